#include "tools/zeph-render/sound/DemuxerInput.h"

#include <cerrno>

#include "tools/zeph-render/sound/AvError.h"

namespace zephrender {
namespace {

int readPacket(void* opaque, uint8_t* bytes, int size) {
    auto* file = static_cast<std::FILE*>(opaque);
    const size_t count = std::fread(bytes, 1, static_cast<size_t>(size), file);
    if (count == 0) {
        return std::ferror(file) != 0 ? AVERROR(EIO) : AVERROR_EOF;
    }
    return static_cast<int>(count);
}

}  // namespace

DemuxerInput::~DemuxerInput() {
    avformat_close_input(&format_);  // leaves our I/O context alone (AVFMT_FLAG_CUSTOM_IO)
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

int DemuxerInput::open(const std::string& name, platform::FileKind& kind) {
    file_ = platform::openRegularFile(name, kind);
    if (file_ == nullptr) {
        return kind == platform::FileKind::kNone ? AVERROR(errno != 0 ? errno : ENOENT)
                                                 : AVERROR(EINVAL);
    }
    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    io_ = buffer != nullptr
              ? avio_alloc_context(buffer, kBufferBytes, 0, file_, &readPacket, nullptr, &seekFile)
              : nullptr;
    format_ = avformat_alloc_context();
    if (io_ == nullptr || format_ == nullptr) {
        if (io_ == nullptr) {
            av_free(buffer);
        }
        return AVERROR(ENOMEM);
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = &refuseOpen;
    // The name is only a hint for the probe (its extension); it is never opened. On failure
    // the context is freed and format_ set to null.
    return avformat_open_input(&format_, name.c_str(), nullptr, nullptr);
}

}  // namespace zephrender

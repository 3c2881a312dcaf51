/*
 * Connects libavformat's buffered output to a stdio file that is already open. attachMuxerOutput
 * installs the callbacks on the format context before the muxer writes its header, and
 * closeMuxerOutput flushes what is left and reports the write error. The OutputFile keeps
 * ownership of its FILE and must stay open until that last flush.
 */
#include "tools/zeph-render/outputs/MuxerOutput.h"

#include <sys/types.h>
#include <cerrno>
#include <cstdio>

namespace zephrender {
namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const uint8_t*;
#else
using PacketBytes = uint8_t*;
#endif

int writePacket(void* opaque, PacketBytes bytes, int size) {
    // Cleared so that a short write reports its own cause, or EIO if none was set, not an older
    // error.
    errno = 0;
    if (std::fwrite(bytes, 1, static_cast<size_t>(size), static_cast<std::FILE*>(opaque)) !=
        static_cast<size_t>(size)) {
        return AVERROR(errno != 0 ? errno : EIO);
    }
    return size;
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    // A query for the file's length, not a move: the position is restored after measuring at the
    // end.
    if ((whence & AVSEEK_SIZE) != 0) {
        const off_t here = ::ftello(file);
        if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) {
            return AVERROR(errno);
        }
        const off_t size = ::ftello(file);
        return ::fseeko(file, here, SEEK_SET) == 0 ? size : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and fseeko would reject it.
    if (::fseeko(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) {
        return AVERROR(errno);
    }
    return ::ftello(file);
}

int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

AVIOContext* attachMuxerOutput(AVFormatContext* format, OutputFile& out) {
    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    AVIOContext* io = buffer != nullptr
                          ? avio_alloc_context(buffer, kBufferBytes, 1, out.file(), nullptr,
                                               &writePacket, out.isStream() ? nullptr : &seekFile)
                          : nullptr;
    if (io == nullptr) {
        // The context takes over the buffer only if it was created; av_free accepts null.
        av_free(buffer);
        return nullptr;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = &refuseOpen;
    return io;
}

bool closeMuxerOutput(AVIOContext*& io, int& status) {
    status = 0;
    if (io == nullptr) {
        return true;
    }
    avio_flush(io);
    status = io->error;
    // Freed through the context because libavformat may have replaced the original buffer, and
    // avio_context_free leaves it alone. That call also nulls io, so closing twice is harmless.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return status >= 0;
}

}  // namespace zephrender

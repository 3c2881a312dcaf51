/*
 * Writes a container through an I/O context of the tool's own, so that libavformat's bytes end up
 * in the file that OutputFile opened. The calls go in order: create(), then streams and tags,
 * begin(), encode() or write() for the packets, and finish(). close() releases both contexts;
 * finish() runs it before the file is committed, and the destructor runs it again for an output
 * that was abandoned halfway.
 */
#include "tools/zeph-render/sound/MuxerOutput.h"

#include <cerrno>
#include <cstdio>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/sound/AvError.h"

namespace zephrender {
namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const uint8_t*;
#else
using PacketBytes = uint8_t*;
#endif

int writePacket(void* opaque, PacketBytes bytes, int size) {
    // A short fwrite need not set errno, so it is cleared first: an older error is then not
    // reported for this write, and EIO stands in when none was set.
    errno = 0;
    if (std::fwrite(bytes, 1, static_cast<size_t>(size), static_cast<std::FILE*>(opaque)) !=
        static_cast<size_t>(size)) {
        return AVERROR(errno != 0 ? errno : EIO);
    }
    return size;
}

// Gives `format` an I/O context over the opened `out`; null when memory ran out.
AVIOContext* attachTo(AVFormatContext* format, OutputFile& out) {
    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    AVIOContext* io = buffer != nullptr
                          ? avio_alloc_context(buffer, kBufferBytes, 1, out.file(), nullptr,
                                               &writePacket, out.isStream() ? nullptr : &seekFile)
                          : nullptr;
    if (io == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    format->pb = io;
    // With this flag libavformat leaves the I/O context to its owner; close() is what frees it.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = &refuseOpen;
    return io;
}

}  // namespace

MuxerOutput::MuxerOutput(ErrorText errorText) : errorText_(errorText) {}

MuxerOutput::~MuxerOutput() {
    int status = 0;
    close(status);
}

bool MuxerOutput::create(const std::string& name, const AVOutputFormat* container,
                         std::string& error) {
    name_ = name;
    // No name for FFmpeg: the muxer writes only through the I/O context begin() makes.
    const int status = avformat_alloc_output_context2(&format_, container, nullptr, nullptr);
    if (status < 0 || format_ == nullptr) {
        error = "cannot write " + quote(name) + ": " + errorText_(status);
        return false;
    }
    return true;
}

void MuxerOutput::setComment(const std::string& comment) {
    av_dict_set(&format_->metadata, "comment", comment.c_str(), 0);
}

bool MuxerOutput::begin(bool overwrite, std::string& error) {
    if (!out_.open(name_, overwrite, error)) {
        return false;
    }
    io_ = attachTo(format_, out_);
    if (io_ == nullptr) {
        error = "out of memory opening " + quote(name_);
        return false;
    }
    const int status = avformat_write_header(format_, nullptr);
    if (status < 0) {
        error = "cannot write " + quote(name_) + ": " + errorText_(status);
        return false;
    }
    return true;
}

int MuxerOutput::encode(AVCodecContext* codec, AVStream* stream, AVPacket* packet,
                        const AVFrame* frame) {
    int status = avcodec_send_frame(codec, frame);
    while (status >= 0) {
        status = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another frame, EOF that it is drained after the null
        // frame; both end the call as a success.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return 0;
        }
        if (status < 0) {
            break;
        }
        // Encoder and muxer may count time differently: at 1/25 s against 1/12800 s, a timestamp
        // of 1 becomes 512.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        status = av_interleaved_write_frame(format_, packet);
    }
    return status;
}

bool MuxerOutput::finish(std::string& error) {
    int status = av_write_trailer(format_);
    if (status < 0) {
        error = "cannot finish " + quote(name_) + ": " + errorText_(status);
        return false;
    }
    // The last buffered bytes can still fail to be written, so the flush must come before commit()
    // puts the file under its final name.
    if (!close(status)) {
        error = "cannot write " + quote(name_) + ": " + errorText_(status);
        return false;
    }
    return out_.commit(error);
}

bool MuxerOutput::close(int& status) {
    status = 0;
    if (io_ != nullptr) {
        avio_flush(io_);
        status = io_->error;
        // The buffer is freed through the context, since libavformat may have replaced the one
        // attachTo() allocated. The status is read above, before the context goes.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (format_ != nullptr) {
        format_->pb = nullptr;
    }
    avformat_free_context(format_);
    format_ = nullptr;
    return status >= 0;
}

}  // namespace zephrender

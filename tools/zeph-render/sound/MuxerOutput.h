// A container written by libavformat into an OutputFile, the one writer of the tool's video files
// (the video sink, its sound and the join): it owns the format context and its streams, drains
// the encoders into it and writes the trailer. FFmpeg gets an I/O context of ours over the file
// the tool opened (seekable for a file, not for a FIFO or a device), never a name, and a muxer
// that would open another file by name (a playlist's segments) is refused, so that no name
// reaches FFmpeg's protocols.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

class MuxerOutput {
public:
    // How a libraries' status is told in the messages below (AvError.h): the video sink adds
    // the line FFmpeg logged, its encoder's reason for refusing a setting.
    using ErrorText = std::string (*)(int status);

    explicit MuxerOutput(ErrorText errorText);
    ~MuxerOutput();
    MuxerOutput(const MuxerOutput&) = delete;
    MuxerOutput& operator=(const MuxerOutput&) = delete;

    // Makes the format context of `container` for the file `name` (chosen by the final name,
    // since the file is first written under another); false with `error` set.
    bool create(const std::string& name, const AVOutputFormat* container, std::string& error);

    AVFormatContext* format() const { return format_; }
    bool globalHeader() const { return (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

    // A stream more, before begin(); null when memory ran out.
    AVStream* addStream() { return avformat_new_stream(format_, nullptr); }

    // The container's "comment" tag, before begin().
    void setComment(const std::string& comment);

    // Opens the file (OutputFile.h) and writes the container's header; false with `error` set.
    bool begin(bool overwrite, std::string& error);

    // Sends `frame` (null: the end) to the encoder and writes the packets that come out into
    // `stream`, `packet` lent for them; the libraries' status, below 0 when it failed.
    int encode(AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame);

    // Writes a packet of one of the streams, interleaved by time; the library's status.
    int write(AVPacket* packet) { return av_interleaved_write_frame(format_, packet); }

    // Writes the trailer and the last bytes, and puts the file in place under its name; false
    // with `error` set.
    bool finish(std::string& error);

private:
    // Frees the I/O context and the format context; false when what was buffered could not be
    // written (the status then in `status`).
    bool close(int& status);

    ErrorText errorText_;
    std::string name_;
    OutputFile out_;  // removes the temporary file unless committed
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

}  // namespace zephrender

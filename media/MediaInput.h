// A media file opened for FFmpeg's demuxers: the file is opened through the platform seam (wide
// paths on Windows, regular files only) and read by libavformat through callbacks, so the
// module never hands FFmpeg a path to open on its own.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/Files.h"

struct AVFormatContext;
struct AVIOContext;

namespace movfx::media {

class MediaInput {
public:
    // How far the streams are read when the file opens. avformat_find_stream_info decodes the
    // first picture of a still to learn its size, which for a file claiming a huge picture
    // takes that much memory: a still's reader asks for the demuxer's headers only and decodes
    // as it chooses.
    enum class Streams { read, headersOnly };

    // The file opened and its streams read; null with the reason in `problem` ("it is a PNG
    // file that FFmpeg's libraries cannot read: ...") when that fails.
    static std::unique_ptr<MediaInput> open(const std::u16string& path, std::string& problem,
                                            Streams streams = Streams::read);
    // The same with the file opened already (taken over, closed in every case).
    static std::unique_ptr<MediaInput> open(std::FILE* file, const std::u16string& path,
                                            std::string& problem, Streams streams = Streams::read);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    AVFormatContext* format() const { return format_; }
    // What the file's first bytes say it is ("a PNG file"), for messages.
    const std::string& kind() const { return kind_; }
    // False when the system cannot tell this version of the file from another.
    bool identified() const { return identified_; }
    const platform::FileIdentity& identity() const { return identity_; }

private:
    MediaInput() = default;

    std::FILE* file_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    std::string kind_;
    bool identified_ = false;
    platform::FileIdentity identity_;
};

// What the first bytes of a file say it is, for messages: "a PNG file", "an MP4 or MOV file",
// "a playlist (M3U)", "a text file", "an empty file"; "a file of a kind not known here"
// otherwise.
std::string describeFileKind(const unsigned char* head, size_t length);

// FFmpeg's error code as words, starting in lower case.
std::string ffmpegError(int code);

// FFmpeg logs process-wide to standard error; the module prints nothing, so its first use of
// the libraries turns that log off (hosts that log FFmpeg themselves set their level after).
void silenceFfmpegLog();

}  // namespace movfx::media

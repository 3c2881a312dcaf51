// A container read by libavformat from a file the tool opened itself: only a regular file is
// opened (a named pipe would hold the read, and every Ctrl+C with it, for ever), FFmpeg gets an
// I/O context of ours over it and never a name, and a demuxer that would open another file by
// name (a playlist's entries) is refused, so that nothing a file holds reaches another file. The
// join reads its parts and the sound its tracks this way.
#pragma once

#include <cstdio>
#include <string>

#include "platform/ToolFiles.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zephrender {

class DemuxerInput {
public:
    DemuxerInput() = default;
    ~DemuxerInput();
    DemuxerInput(const DemuxerInput&) = delete;
    DemuxerInput& operator=(const DemuxerInput&) = delete;

    // Opens the file and reads its container's header; libavformat's status, below 0 when it
    // failed. `kind` is what the name is: a status of AVERROR(EINVAL) with a kind other than
    // kRegular and kNone means it is not a regular file, and nothing was read.
    int open(const std::string& name, platform::FileKind& kind);

    AVFormatContext* format() const { return format_; }

private:
    std::FILE* file_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

}  // namespace zephrender

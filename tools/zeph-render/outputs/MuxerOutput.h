// A container written by libavformat into an OutputFile: FFmpeg gets an I/O context of ours over
// the file the tool opened (seekable for a file, not for a FIFO or a device), never a name, and a
// muxer that would open another file by name (a playlist's segments) is refused, so that no name
// reaches FFmpeg's protocols. The video sink and the join write their files this way.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

// Gives `format` an I/O context over the opened `out`; null when memory ran out. The caller frees
// it with closeMuxerOutput once the trailer is written.
AVIOContext* attachMuxerOutput(AVFormatContext* format, OutputFile& out);

// Flushes and frees the context; false when a write failed (its error is then in `status`).
bool closeMuxerOutput(AVIOContext*& io, int& status);

}  // namespace zephrender

// The kind of file -o names, by the extension of its last part: PNG frames (.png, or no
// extension: a FIFO, a device, a name of one's own), JPEG frames (.jpg, .jpeg), a video file
// (VideoSink.h). Any other extension is refused rather than filled with PNG data under a name
// that promises something else; --format chooses the data outright and takes any name.
#pragma once

#include <string>

namespace zephrender {

// The extension in lower case, without the dot; empty when the last part has none.
std::string outputExtension(const std::string& name);

bool isJpegName(const std::string& name);

// Empty, or why -o `name` is refused: its extension is no kind of output zeph-render writes,
// with the kinds it writes.
std::string unknownOutputKindError(const std::string& name);

}  // namespace zephrender

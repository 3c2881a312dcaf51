// What the BMP file source tells a host before rendering (advice/HostAdvice.h): the picture it
// will hold and why it refuses a file, from the BMP reader's own parse of the file's headers.
#pragma once

#include <optional>
#include <string>

#include "advice/HostAdvice.h"

namespace movfx {

// The decoded picture: its size and bytes for a file the reader decodes, else the one blank
// pixel the node shows.
advice::MemoryShare bmpFileMemory(const advice::NodeValues& values,
                                  const advice::HostPlaces& places);
advice::PictureSize bmpFilePictureSize(const advice::NodeValues& values,
                                       const advice::HostPlaces& places);
// Why the reader refuses the file at `path` (expanded), with the command that writes one it takes.
advice::FileRefusal bmpFileRefusal(const std::u16string& path);

}  // namespace movfx

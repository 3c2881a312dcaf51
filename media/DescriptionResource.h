// The media module's description document as the module holds it: on Windows its resource
// "XML" 101, on Linux the bytes compiled in at build time (media/CMakeLists.txt).
#pragma once

#include <cstdint>

namespace movfx::media {

// The document's bytes and their count; null and 0 when the module holds none.
const char* descriptionDocument(uint32_t& size);

}  // namespace movfx::media

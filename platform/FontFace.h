// Opening a FreeType face from a font file named by a wide path.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace platform {

// Opens face `index` of the font file at `path` into `*face`; FreeType's error code, 0 on
// success. Only regular files are opened: a named pipe would keep the open waiting for a writer.
// Wide paths are opened as wide paths, whatever the system's narrow code page.
FT_Error openFontFace(FT_Library library, const std::u16string& path, FT_Long index, FT_Face* face);

}  // namespace platform

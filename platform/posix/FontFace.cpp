#include "platform/FontFace.h"

#include "platform/FontsFolder.h"
#include "platform/Utf8.h"

namespace platform {

FT_Error openFontFace(FT_Library library, const std::u16string& path, FT_Long index,
                      FT_Face* face) {
    // A broken surrogate pair cuts the UTF-8 path short, so such a path normally fails.
    const std::string name = toUtf8(path);
    if (!isRegularFile(name)) {
        return FT_Err_Cannot_Open_Resource;
    }
    return FT_New_Face(library, name.c_str(), index, face);
}

}  // namespace platform

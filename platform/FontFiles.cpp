#include "FontFiles.h"

#include "Files.h"
#include "FontFace.h"
#include "FontsFolder.h"
#include "Utf8.h"

namespace platform {

std::u16string fallbackFontPath(const std::u16string& folder, int64_t rule) {
    static const std::u16string kArial(u"ARIAL.TTF");
    static const std::u16string kGothic(u"MSGOTHIC.TTC");
    if (rule == 0) {
        const std::u16string arial = findFileInFolder(folder, kArial);
        return !arial.empty() ? arial : findFileInFolder(folder, kGothic);
    }
    if (rule == 1) {
        return findFileInFolder(folder, kGothic);
    }
    return std::u16string();
}

bool canOpenFontFile(const std::u16string& path) {
    // The type is tested before the file is opened: opening a named pipe would wait for a writer.
    return isRegularFile(toUtf8(path)) && fileExists(path);
}

bool canUseFontFile(const std::u16string& path, long faceIndex) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    FT_Face face = nullptr;
    const bool usable = openFontFace(library, path, faceIndex, &face) == 0;
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return usable;
}

}  // namespace platform

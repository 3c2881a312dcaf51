// Which font file a text node opens: the rule shared by the node and by zeph-render's font
// warning, so that the warning says what the node will do.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The font of fallback rule `rule` in the fonts folder `folder` (fontsFolder()), found by
// findFileInFolder: rule 0 is ARIAL.TTF, else MSGOTHIC.TTC; rule 1 is MSGOTHIC.TTC; any other
// rule has none. Empty when the rule finds no file.
std::u16string fallbackFontPath(const std::u16string& folder, int64_t rule);
// The rules fallbackFontPath knows: 0 up to this.
constexpr int64_t kFallbackFontRules = 2;

// True when the node's font library can be handed the file: its UTF-8 name (toUtf8) names a
// regular file that can be opened for reading. Whether the file holds a font the library reads
// is not judged here.
bool canOpenFontFile(const std::u16string& path);

// True when the font library opens face `faceIndex` of the file as a text node's openFontFace
// does: a file that opens but holds no font it reads (random bytes, a truncated font) is false,
// as it gives the node no ink. Only a regular file is opened (openFile), and only once: the
// library reads it through that file. The face is closed again at once.
bool canUseFontFile(const std::u16string& path, long faceIndex);

// The number of faces in the font file, as the font library counts them when it opens face 0; 0
// when the file holds no font it reads. Opened as canUseFontFile opens it.
long countFontFaces(const std::u16string& path);

}  // namespace platform

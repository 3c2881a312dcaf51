// Finding a font file by family and style ("DejaVu Sans Bold"), through fontconfig. Windows
// builds have no fontconfig: there a family finds nothing and the title falls back to the fonts
// folder's fallback font (platform/FontFiles.h).
#pragma once

#include <string>

namespace movfx::media {

struct FontMatch {
    std::string path;  // UTF-8; empty when nothing was found
    int index = 0;     // the face in the file
    // True when the file's family is the one asked for (a style may still be the nearest one);
    // false when fontconfig gave its default for a family it does not know.
    bool familyFound = false;
};

// `name` is a family followed by an optional style, the words split where fontconfig knows the
// family ("DejaVu Sans Bold" is family "DejaVu Sans", style "Bold"); a name holding ':' is a
// fontconfig pattern as it stands ("DejaVu Sans:weight=200"). Safe to call from any thread.
FontMatch findFont(const std::string& name);

}  // namespace movfx::media

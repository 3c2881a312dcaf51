// Finding a font file by family and style ("DejaVu Sans Bold"): through fontconfig on Linux, and
// on Windows, which has no fontconfig, among the system's font files (platform/FontsFolder.h) by
// the family and style names of their name tables.
#pragma once

#include <string>
#include <vector>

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
// fontconfig pattern as it stands ("DejaVu Sans:weight=200"). Windows: findFontAmong over the
// system's font files, and a family it does not find gives the title's fallback font
// (ARIAL.TTF of the fonts folder, where there is one), as fontconfig gives its default. Safe to
// call from any thread.
FontMatch findFont(const std::string& name);

// The system's default sans-serif face, which a title draws in when it names no font that opens:
// fontconfig's "sans-serif" on Linux; on Windows the Arial family, else Segoe UI, else the first
// font file of the system's that the font library reads. An empty path when there is none.
FontMatch defaultSansSerif();

// The font a title draws in when it names none, or none that opens: the fonts folder's ARIAL.TTF
// (the text node's first fallback, platform/FontFiles.h) where the font library reads it, else
// defaultSansSerif().
FontMatch titleFallbackFont();

// The lookup among the faces of `files` (TrueType and OpenType files: .ttf, .ttc, .otf, .otc;
// others are left out), by the names their name tables give each face: the family is the
// longest run of leading words that a face names as its family (its typographic or its plain
// family name, in any language, without regard to ASCII case), and the style the rest. The face
// of that family whose style name is the one asked for is taken, else the one nearest in slant,
// width and weight (none asked: regular), the earlier file first among equals. A name holding ':'
// is family ":style=S", ":weight=W" (a name such as bold, or fontconfig's number) and
// ":slant=italic" (or oblique, roman); other properties are left out. No face of the family:
// an empty path, familyFound false. Each file's names are read once per process (by path).
FontMatch findFontAmong(const std::vector<std::u16string>& files, const std::string& name);

}  // namespace movfx::media

#include "FontLookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#if MOVFX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <strings.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "platform/CaseFold.h"
#include "platform/FontFace.h"
#include "platform/FontFiles.h"
#include "platform/FontsFolder.h"
#include "platform/Utf8.h"

namespace movfx::media {
namespace {

// One scalable face of a font file, by the names of its name table.
struct FaceNames {
    int index = 0;
    std::vector<std::string> families;  // UTF-8, each once (ASCII case aside)
    std::vector<std::string> styles;
    int weight = 400;  // OS/2 usWeightClass: 400 regular, 700 bold
    int width = 5;     // OS/2 usWidthClass: 5 normal, 3 condensed, 7 expanded
    bool italic = false;
};

void addName(std::vector<std::string>& names, const std::string& name) {
    if (name.empty()) {
        return;
    }
    for (const std::string& known : names) {
        if (platform::equalsIgnoringAsciiCase(known, name)) {
            return;
        }
    }
    names.push_back(name);
}

// A name table entry as UTF-8: the Unicode encodings (UTF-16 big-endian) in any language, and
// Macintosh Roman names in English where they are ASCII; empty for any other.
std::string nameText(const FT_SfntName& name) {
    const bool utf16 =
        name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
        (name.platform_id == TT_PLATFORM_MICROSOFT &&
         (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_SYMBOL_CS ||
          name.encoding_id == TT_MS_ID_UCS_4));
    if (utf16) {
        std::u16string text;
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
            text += static_cast<char16_t>((name.string[i] << 8) | name.string[i + 1]);
        }
        return platform::toUtf8(text);
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN &&
        name.language_id == TT_MAC_LANGID_ENGLISH) {
        std::string text;
        for (FT_UInt i = 0; i < name.string_len; ++i) {
            if (name.string[i] >= 0x80) {
                return {};
            }
            text += static_cast<char>(name.string[i]);
        }
        return text;
    }
    return {};
}

FaceNames namesOf(FT_Face face, int index) {
    FaceNames names;
    names.index = index;
    // The typographic names (16, 17) group every weight and width under one family, as
    // FreeType's own family_name does; the plain ones (1, 2) are those of older programs.
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (const FT_UShort id : {TT_NAME_ID_TYPOGRAPHIC_FAMILY, TT_NAME_ID_FONT_FAMILY,
                               TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY, TT_NAME_ID_FONT_SUBFAMILY}) {
        const bool family = id == TT_NAME_ID_TYPOGRAPHIC_FAMILY || id == TT_NAME_ID_FONT_FAMILY;
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName name{};
            if (FT_Get_Sfnt_Name(face, i, &name) == 0 && name.name_id == id) {
                addName(family ? names.families : names.styles, nameText(name));
            }
        }
    }
    addName(names.families, face->family_name != nullptr ? face->family_name : "");
    addName(names.styles, face->style_name != nullptr ? face->style_name : "");
    names.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    names.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF) {
        // Some old fonts give the weight in hundreds (1 to 9).
        const int weight = os2->usWeightClass < 10 ? os2->usWeightClass * 100 : os2->usWeightClass;
        names.weight = weight >= 1 && weight <= 1000 ? weight : names.weight;
        names.width = os2->usWidthClass >= 1 && os2->usWidthClass <= 9 ? os2->usWidthClass : 5;
    }
    return names;
}

// The scalable faces of a font file (a collection holds several); none when it holds no font
// FreeType reads. Bitmap faces are left out: a title sets any pixel size.
std::vector<FaceNames> readFaces(FT_Library library, const std::u16string& path) {
    constexpr FT_Long kMaxFaces = 256;
    std::vector<FaceNames> faces;
    FT_Long count = 1;
    for (FT_Long index = 0; index < count && index < kMaxFaces; ++index) {
        FT_Face face = nullptr;
        if (platform::openFontFace(library, path, index, &face) != 0) {
            continue;
        }
        count = face->num_faces;
        if (FT_IS_SCALABLE(face)) {
            faces.push_back(namesOf(face, static_cast<int>(index)));
        }
        FT_Done_Face(face);
    }
    return faces;
}

bool isFontFileName(const std::u16string& path) {
    const size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || path.size() - dot != 4) {
        return false;
    }
    std::string extension;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        extension += path[i] < 0x80 ? platform::lowerAscii(static_cast<char>(path[i])) : '?';
    }
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "otc";
}

// The faces of every file read so far, by path. A file changed under the same name keeps the
// names first read until the process ends, as a font cache does until it looks again.
std::mutex gCatalogueLock;
std::map<std::u16string, std::vector<FaceNames>>& catalogue() {
    static auto* files = new std::map<std::u16string, std::vector<FaceNames>>;  // never destroyed:
    return *files;  // a title may look a family up while the process ends
}

// What a style asks for, from its words ("Bold Italic", "SemiCondensed", "ExtraLight").
struct StyleWish {
    std::string name;  // as written; a face of that style name is taken first
    int weight = 400;
    int width = 5;
    bool italic = false;
};

std::string squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '-' && c != '_') {
            out += platform::lowerAscii(c);
        }
    }
    return out;
}

// The first entry of a table whose word the text holds; the longer words come first, so that
// "extrabold" is not read as "bold".
struct Word {
    const char* word;
    int value;
};
const Word kWeights[] = {
    {"extralight", 200}, {"ultralight", 200}, {"semilight", 350}, {"extrablack", 950},
    {"ultrablack", 950}, {"extrabold", 800},  {"ultrabold", 800}, {"semibold", 600},
    {"demibold", 600},   {"hairline", 100},   {"thin", 100},      {"light", 300},
    {"medium", 500},     {"black", 900},      {"heavy", 900},     {"bold", 700},
    {"book", 400},       {"regular", 400},    {"normal", 400}};
const Word kWidths[] = {{"ultracondensed", 1}, {"extracondensed", 2}, {"semicondensed", 4},
                        {"condensed", 3},      {"ultraexpanded", 9},  {"extraexpanded", 8},
                        {"semiexpanded", 6},   {"expanded", 7}};

template <size_t N>
bool findWord(const std::string& text, const Word (&table)[N], int& value) {
    for (const Word& entry : table) {
        if (text.find(entry.word) != std::string::npos) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

StyleWish wishOf(const std::string& style) {
    StyleWish wish;
    wish.name = style;
    const std::string words = squeezed(style);
    findWord(words, kWeights, wish.weight);
    findWord(words, kWidths, wish.width);
    wish.italic =
        words.find("italic") != std::string::npos || words.find("oblique") != std::string::npos;
    return wish;
}

// fontconfig's weight numbers (80 regular, 200 bold) as OpenType's, the nearest step.
int weightOfFontconfigNumber(int number) {
    const int kNumbers[] = {0, 40, 50, 55, 75, 80, 100, 180, 200, 205, 210, 215};
    const int kWeightsOf[] = {100, 200, 300, 350, 380, 400, 500, 600, 700, 800, 900, 950};
    size_t best = 0;
    for (size_t i = 1; i < std::size(kNumbers); ++i) {
        if (std::abs(kNumbers[i] - number) < std::abs(kNumbers[best] - number)) {
            best = i;
        }
    }
    return kWeightsOf[best];
}

// A pattern's family and its wish: "DejaVu Sans:weight=bold:slant=italic".
std::string readPattern(const std::string& pattern, StyleWish& wish) {
    size_t colon = pattern.find(':');
    const std::string family = pattern.substr(0, colon);
    while (colon != std::string::npos) {
        const size_t next = pattern.find(':', colon + 1);
        const std::string property = pattern.substr(colon + 1, next - colon - 1);
        colon = next;
        const size_t equals = property.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = squeezed(property.substr(0, equals));
        const std::string value = property.substr(equals + 1);
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        const bool numeric = !value.empty() && end != nullptr && *end == '\0';
        if (key == "style") {
            wish = wishOf(value);
        } else if (key == "weight") {
            if (numeric) {
                wish.weight = weightOfFontconfigNumber(static_cast<int>(number));
            } else {
                findWord(squeezed(value), kWeights, wish.weight);
            }
        } else if (key == "slant") {
            wish.italic = numeric ? number > 0 : squeezed(value) != "roman";
        }
    }
    return family;
}

// Lower is nearer: the slant first, then the width, then the weight; a face of the very style
// name asked for before all.
int distance(const FaceNames& face, const StyleWish& wish) {
    if (!wish.name.empty()) {
        for (const std::string& style : face.styles) {
            if (platform::equalsIgnoringAsciiCase(style, wish.name)) {
                return -1;
            }
        }
    }
    return (face.italic != wish.italic ? 100000 : 0) + std::abs(face.width - wish.width) * 1000 +
           std::abs(face.weight - wish.weight);
}

bool hasFamily(const FaceNames& face, const std::string& family) {
    for (const std::string& name : face.families) {
        if (platform::equalsIgnoringAsciiCase(name, family)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> wordsOf(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : name) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        out += (i > from ? " " : "") + words[i];
    }
    return out;
}

}  // namespace

FontMatch findFontAmong(const std::vector<std::u16string>& files, const std::string& name) {
    StyleWish wish;
    std::vector<std::string> words;
    if (name.find(':') != std::string::npos) {
        words = wordsOf(readPattern(name, wish));
    } else {
        words = wordsOf(name);
    }
    std::lock_guard<std::mutex> lock(gCatalogueLock);
    std::map<std::u16string, std::vector<FaceNames>>& known = catalogue();
    FT_Library library = nullptr;
    std::vector<std::pair<const std::u16string*, const std::vector<FaceNames>*>> fonts;
    for (const std::u16string& file : files) {
        if (!isFontFileName(file)) {
            continue;
        }
        auto found = known.find(file);
        if (found == known.end()) {
            if (library == nullptr && FT_Init_FreeType(&library) != 0) {
                return {};
            }
            found = known.emplace(file, readFaces(library, file)).first;
        }
        fonts.emplace_back(&found->first, &found->second);
    }
    if (library != nullptr) {
        FT_Done_FreeType(library);
    }
    // The longest run of leading words that some face names as its family; the rest is the
    // style, unless a pattern gave it.
    const bool patternStyle = name.find(':') != std::string::npos;
    for (size_t familyWords = words.size(); familyWords >= 1; --familyWords) {
        const std::string family = joined(words, 0, familyWords);
        const StyleWish asked =
            patternStyle ? wish : wishOf(joined(words, familyWords, words.size()));
        FontMatch best;
        int bestDistance = 0;
        for (const auto& [path, faces] : fonts) {
            for (const FaceNames& face : *faces) {
                const int d = hasFamily(face, family) ? distance(face, asked) : INT32_MAX;
                if (d != INT32_MAX && (!best.familyFound || d < bestDistance)) {
                    best = {platform::toUtf8(*path), face.index, true};
                    bestDistance = d;
                }
            }
        }
        if (best.familyFound) {
            return best;
        }
    }
    return {};
}

FontMatch titleFallbackFont() {
    const std::u16string arial = platform::fallbackFontPath(platform::fontsFolder(), 0);
    if (!arial.empty() && platform::canUseFontFile(arial, 0)) {
        return {platform::toUtf8(arial), 0, true};
    }
    return defaultSansSerif();
}

}  // namespace movfx::media

#if MOVFX_HAVE_FONTCONFIG

namespace movfx::media {
namespace {

// fontconfig's default configuration is built on first use; the lock keeps that and every match
// to one thread at a time, whatever the library's own guarantees on the installed version.
std::mutex gFontconfigLock;

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The best match for a pattern, with its family and style as fontconfig names them.
struct Candidate {
    std::string path;
    int index = 0;
    std::string family;
    std::string style;
};

bool match(FcPattern* request, Candidate& out) {
    if (request == nullptr || !FcConfigSubstitute(nullptr, request, FcMatchPattern)) {
        return false;
    }
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    const Pattern found(FcFontMatch(nullptr, request, &result));
    if (!found) {
        return false;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return false;
    }
    out.path = reinterpret_cast<const char*>(file);
    int index = 0;
    out.index = FcPatternGetInteger(found.get(), FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    FcChar8* family = nullptr;
    out.family = FcPatternGetString(found.get(), FC_FAMILY, 0, &family) == FcResultMatch
                     ? reinterpret_cast<const char*>(family)
                     : "";
    FcChar8* style = nullptr;
    out.style = FcPatternGetString(found.get(), FC_STYLE, 0, &style) == FcResultMatch
                    ? reinterpret_cast<const char*>(style)
                    : "";
    return true;
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

FontMatch findFont(const std::string& name) {
    std::lock_guard<std::mutex> lock(gFontconfigLock);
    FontMatch result;
    Candidate candidate;
    if (name.find(':') != std::string::npos) {
        const Pattern request(FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str())));
        if (request && match(request.get(), candidate)) {
            FcChar8* family = nullptr;
            const bool asked =
                FcPatternGetString(request.get(), FC_FAMILY, 0, &family) == FcResultMatch;
            result = {candidate.path, candidate.index,
                      !asked || sameName(candidate.family, reinterpret_cast<const char*>(family))};
        }
        return result;
    }
    // The longest run of leading words that fontconfig knows as a family; the words after it
    // are the style. With no family known, fontconfig's default for the whole name.
    const std::vector<std::string> words = wordsOf(name);
    for (size_t familyWords = words.size(); familyWords >= 1; --familyWords) {
        const std::string family = joined(words, 0, familyWords);
        const std::string style = joined(words, familyWords, words.size());
        const Pattern request(FcPatternCreate());
        if (!request) {
            return result;
        }
        FcPatternAddString(request.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.c_str()));
        if (!style.empty()) {
            FcPatternAddString(request.get(), FC_STYLE,
                               reinterpret_cast<const FcChar8*>(style.c_str()));
        }
        if (match(request.get(), candidate) && sameName(candidate.family, family)) {
            return {candidate.path, candidate.index, true};
        }
    }
    const Pattern fallback(FcPatternCreate());
    if (fallback) {
        FcPatternAddString(fallback.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(name.c_str()));
        if (match(fallback.get(), candidate)) {
            result = {candidate.path, candidate.index, false};
        }
    }
    return result;
}

FontMatch defaultSansSerif() {
    std::lock_guard<std::mutex> lock(gFontconfigLock);
    Candidate candidate;
    const Pattern request(FcPatternCreate());
    if (!request) {
        return {};
    }
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!match(request.get(), candidate)) {
        return {};
    }
    return {candidate.path, candidate.index, true};
}

}  // namespace movfx::media

#else

namespace movfx::media {

FontMatch findFont(const std::string& name) {
    FontMatch match = findFontAmong(platform::systemFontFiles(), name);
    if (!match.familyFound) {
        // As fontconfig gives its default font: the title's own fallback, named here so that
        // the warning can say which file draws.
        match = titleFallbackFont();
        match.familyFound = false;
    }
    return match;
}

FontMatch defaultSansSerif() {
    const std::vector<std::u16string> files = platform::systemFontFiles();
    for (const char* family : {"Arial", "Segoe UI"}) {
        if (FontMatch found = findFontAmong(files, family); found.familyFound) {
            return found;
        }
    }
    for (const std::u16string& file : files) {
        if (isFontFileName(file) && platform::canUseFontFile(file, 0)) {
            return {platform::toUtf8(file), 0, true};
        }
    }
    return {};
}

}  // namespace movfx::media

#endif

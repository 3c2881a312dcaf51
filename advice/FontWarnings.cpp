/*
 * Works out which font a text node will end up with and words a warning when that is not the one
 * asked for or draws nothing. fontWarnings tests the node's own path, then gets a Fallback from
 * the host's memo or by a fresh search, then tries the node's last resort. Texts carry "{}" marks
 * and the names for them travel apart, so whatever is appended to a warning must push its names in
 * the same order.
 */
#include "FontWarnings.h"

#include <deque>
#include <string>

#include "platform/CaseFold.h"
#include "platform/FontFiles.h"
#include "platform/FontsFolder.h"
#include "platform/Utf8.h"

namespace movfx::advice {
namespace {

// What the fallback rules of the fonts folder give the node.
struct Fallback {
    std::string font;     // UTF-8: the first of the rules' files the font library can use, else
                          // the first file found; empty when there is none
    bool usable = false;  // `font` gives ink
    // Why there is no ink, when !usable: a text whose "{}" stand for `names`.
    std::string problem;
    std::vector<std::string> names;
};

// Tries rules 0 to rules - 1 and stops at the first file the library can use. With a folder but a
// count of 0 or less, none is tried and the result says that neither file is there.
Fallback findFallback(const std::u16string& fontsFolder, int64_t rules) {
    const std::string folder = platform::toUtf8(fontsFolder);
    if (folder.empty()) {
        return {"",
                false,
                "the fonts folder cannot be found (neither XDG_DATA_HOME nor HOME is an absolute "
                "path)",
                {}};
    }
    // The node uses the first rule whose face opens.
    std::vector<std::string> unusable;
    for (int64_t rule = 0; rule < rules; ++rule) {
        const std::u16string file = platform::fallbackFontPath(fontsFolder, rule);
        if (file.empty()) {
            continue;
        }
        const std::string name = platform::toUtf8(file);
        if (platform::canUseFontFile(file, 0)) {
            return {name, true, "", {}};
        }
        // Rules in a row may name the same file, which is then listed once. Only the last name is
        // compared: A, A, B gives A, B, but A, B, A keeps all three.
        if (unusable.empty() || unusable.back() != name) {
            unusable.push_back(name);
        }
    }
    if (unusable.empty()) {
        return {
            "", false, "neither ARIAL.TTF nor MSGOTHIC.TTC is in the fonts folder " + folder, {}};
    }
    std::string list;
    // One mark for each name: two give "{} and {}", three give "{}, {} and {}".
    for (size_t i = 0; i < unusable.size(); ++i) {
        list += i == 0 ? "{}" : i + 1 == unusable.size() ? " and {}" : ", {}";
    }
    const std::string first = unusable.front();
    return {first, false,
            list + (unusable.size() > 1 ? " are no fonts" : " is no font") +
                " the font library can read",
            std::move(unusable)};
}

}  // namespace

std::string suggestedFontFile() {
#if defined(_WIN32)
    // An outline font: the fonts folder also holds bitmap fonts (.fon), which scale to no size.
    for (const std::u16string& file : platform::systemFontFiles()) {
        std::string extension =
            platform::toUtf8(file.substr(file.size() > 4 ? file.size() - 4 : 0));
        for (char& c : extension) {
            c = platform::lowerAscii(c);
        }
        if ((extension == ".ttf" || extension == ".otf") && platform::canUseFontFile(file, 0)) {
            return platform::toUtf8(file);
        }
    }
    return {};
#else
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

class FallbackFontMemo {
public:
    // Folder and rule count together form the key, since more rules can reach a file that fewer do
    // not. A search that found no usable font is kept too, so it is not repeated. The reference
    // holds as long as the memo does, as no entry is removed.
    const Fallback& find(const std::u16string& fontsFolder, int64_t rules) {
        for (const Entry& entry : entries_) {
            if (entry.folder == fontsFolder && entry.rules == rules) {
                return entry.fallback;
            }
        }
        entries_.push_back({fontsFolder, rules, findFallback(fontsFolder, rules)});
        return entries_.back().fallback;
    }

private:
    struct Entry {
        std::u16string folder;
        int64_t rules;
        Fallback fallback;
    };
    std::deque<Entry> entries_;  // a deque: references to its entries stay valid
};

// The class is complete only in this file; the shared_ptr made here carries its own deleter, so
// holders can release it knowing just the declaration.
std::shared_ptr<FallbackFontMemo> makeFallbackFontMemo() {
    return std::make_shared<FallbackFontMemo>();
}

std::vector<Warning> fontWarnings(const NodeValues& values, const HostPlaces& places,
                                  const FontChoice& choice) {
    const GivenValue* fontPath = values.ofType("font-path", ZEPH_TYPE_STRING);
    const bool hasPath = fontPath != nullptr && !fontPath->text.empty();
    // A path that is given must itself be usable, even when the node could look a family up;
    // looksUpFamily counts only when the path is missing or empty.
    if (hasPath ? platform::canUseFontFile(fontPath->text, choice.faceIndex)
                : choice.looksUpFamily) {
        return {};
    }
    // A copy, so putting the last resort in its place below leaves the memo's entry as it was
    // found.
    Fallback fallback = places.fallbackFonts
                            ? places.fallbackFonts->find(places.fontsFolder, choice.fallbackRules)
                            : findFallback(places.fontsFolder, choice.fallbackRules);
    if (!fallback.usable && !choice.lastResort.empty() &&
        platform::canUseFontFile(platform::toUtf16(choice.lastResort), choice.lastResortFace)) {
        fallback = {choice.lastResort, true, "", {}};
    }
    if (!hasPath) {
        if (fallback.usable) {
            return {};
        }
        const std::string example = suggestedFontFile();
        Warning warning("",
                        "no \"font-path\" is given and " + fallback.problem +
                            ", so the text will show no ink; set \"font-path\" to a font file" +
                            (example.empty() ? "" : ", for example {}"),
                        fallback.names);
        if (!example.empty()) {
            // Goes last, as its "{}" follows those of the problem text.
            warning.quoted.push_back(example);
        }
        return {warning};
    }
    const std::u16string& path = fontPath->text;
    Warning warning("font-path", "cannot open {}", {platform::toUtf8(path)});
    if (platform::canOpenFontFile(path)) {
        // A font file whose face 0 opens has fewer faces than the index asks for.
        const long faces = platform::countFontFaces(path);
        if (faces > 0) {
            // With faceIndex 3 and a file of two faces the text reads "{} holds 2 faces (0 to 1),
            // so there is no face 3", and the warning concerns the index rather than the path.
            warning.param = "font-index";
            warning.text = "{} holds " +
                           (faces == 1 ? std::string("1 face (index 0)")
                                       : std::to_string(faces) + " faces (0 to " +
                                             std::to_string(faces - 1) + ")") +
                           ", so there is no face " + std::to_string(choice.faceIndex);
        } else {
            warning.text = "{} is no font the font library can read";
        }
    }
    warning.text += "; the text falls back to ";
    if (fallback.usable) {
        warning.text += "{}";
        warning.quoted.push_back(fallback.font);
    } else {
        if (fallback.font.empty()) {
            warning.text += "the fonts folder";
        } else {
            warning.text += "{}";
            warning.quoted.push_back(fallback.font);
        }
        warning.text += ", but " + fallback.problem + ", so it will show no ink";
        // When unusable files were found, the first was pushed just above as the fallback and
        // comes again here among the names, because the text has a mark for it in both places.
        warning.quoted.insert(warning.quoted.end(), fallback.names.begin(), fallback.names.end());
    }
    return {warning};
}

}  // namespace movfx::advice

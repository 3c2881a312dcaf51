#include "FontLookup.h"

#if MOVFX_HAVE_FONTCONFIG

#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <memory>
#include <mutex>
#include <vector>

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

}  // namespace movfx::media

#else

namespace movfx::media {

// Without fontconfig no family is found: the title uses its fallback font.
FontMatch findFont(const std::string&) {
    return {};
}

}  // namespace movfx::media

#endif

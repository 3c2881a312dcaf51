/*
 * Reads and writes the one-line tag by which a video part says which slice of which render it
 * holds, and reads the K/N of --part. formatPartTag writes a start word and then key=value words;
 * parsePartTag takes them apart again, checks each number as it is read, and then checks the
 * numbers against one another with consistent. A tag with a bad number gives nullopt as a whole,
 * so a caller does not get a half-filled one. The small readers at the top return failure instead
 * of throwing, which lets both parsers take any text.
 */
#include "tools/zeph-render/farm/PartTag.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

namespace {

// Digits only, at most 19 of them, so that the number fits in 64 bits.
std::optional<uint64_t> readCount(const std::string& text) {
    // The digit test also refuses a sign or a space, which stoull would accept ("-1" would wrap to
    // a huge number). Empty text needs its own test, since it holds no wrong character and stoull
    // would throw on it.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    return std::stoull(text);
}

// "A-B" or "A/B" into two numbers.
bool readPair(const std::string& text, char separator, uint64_t& a, uint64_t& b) {
    // Splits at the first separator, so a second one falls into the right half and readCount
    // refuses it: "1/2/3" leaves "2/3".
    const size_t at = text.find(separator);
    if (at == std::string::npos) {
        return false;
    }
    const std::optional<uint64_t> first = readCount(text.substr(0, at));
    const std::optional<uint64_t> second = readCount(text.substr(at + 1));
    if (!first || !second) {
        return false;
    }
    a = *first;
    b = *second;
    return true;
}

// A finite number written whole ("0.5", "1e-3"); nullopt for anything else.
std::optional<double> readSeconds(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // For empty text strtod stops at the end as well and gives 0, hence the separate test. A value
    // such as "1e999" reads as infinity and is refused.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Full precision, so that two renders agree on the grid only when their numbers are the same.
std::string exact(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Whether the numbers of a tag fit together: the frames within the whole, no more pictures than
// frames, a rate above 0. Every product the join makes of them then fits in 64 bits.
bool consistent(const PartTag& tag) {
    constexpr uint64_t kMaxRate = std::numeric_limits<int32_t>::max();
    uint64_t num = 0, den = 0;
    if (!readPair(tag.rate, '/', num, den) || num < 1 || den < 1 || num > kMaxRate ||
        den > kMaxRate) {
        return false;
    }
    // The order matters: the subtraction is unsigned and would wrap if first were past the whole.
    // With whole=100 and first=75, a count of 25 passes and 26 does not.
    return tag.wholeFrames <= kMaxTaggedFrames && tag.frames.first <= tag.wholeFrames &&
           tag.frames.count <= tag.wholeFrames - tag.frames.first &&
           tag.pictures <= tag.frames.count;
}
}  // namespace

const char* const kPartTagStart = "zeph-render-part";
const char* const kFilmTagStart = "zeph-render-film";

std::optional<PartSpec> parsePartSpec(const std::string& text, std::string& error) {
    uint64_t k = 0, n = 0;
    if (!readPair(text, '/', k, n) || n < 1 || n > kMaxParts || k < 1 || k > n) {
        error =
            "--part needs K/N, part K of N parts with 1 <= K <= N <= " + std::to_string(kMaxParts) +
            " (such as 2/4), not " + quote(text);
        return std::nullopt;
    }
    return PartSpec{static_cast<uint32_t>(k), static_cast<uint32_t>(n)};
}

std::string formatPartTag(const PartTag& tag) {
    std::ostringstream text;
    // The end of the range is exclusive: first 25 and count 25 are written as frames=25-50.
    text << kPartTagStart << " part=" << tag.part.index << "/" << tag.part.count
         << " frames=" << tag.frames.first << "-" << tag.frames.first + tag.frames.count
         << " whole=" << tag.wholeFrames << " pictures=" << tag.pictures << " rate=" << tag.rate
         << " digest=" << tag.digest << " encoder=" << tag.encoder << " audio=" << tag.audioTracks
         << " from=" << exact(tag.from);
    if (!tag.graphDigest.empty()) {
        text << " graph=" << tag.graphDigest;
    }
    return text.str();
}

std::optional<PartTag> parsePartTag(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    if (!(words >> word) || word != kPartTagStart) {
        return std::nullopt;
    }
    PartTag tag;
    bool part = false, frames = false, whole = false, pictures = false;
    while (words >> word) {
        // Only the first equals sign splits the word, so a value may hold others.
        const size_t equals = word.find('=');
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        uint64_t a = 0, b = 0;
        // A number that fails its test here falls through the chain to the last branch, which
        // refuses the tag. A key that no branch knows is skipped, and the order of the keys is
        // free.
        if (key == "part" && readPair(value, '/', a, b) && a >= 1 && a <= b && b <= kMaxParts) {
            tag.part = {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
            part = true;
        } else if (key == "frames" && readPair(value, '-', a, b) && a <= b &&
                   b <= kMaxTaggedFrames) {
            // Written as the half-open range first-end, so that an empty range reads too.
            tag.frames = {static_cast<size_t>(a), static_cast<size_t>(b - a)};
            frames = true;
        } else if (key == "whole" && readCount(value) && *readCount(value) <= kMaxTaggedFrames) {
            tag.wholeFrames = static_cast<size_t>(*readCount(value));
            whole = true;
        } else if (key == "pictures" && readCount(value) && *readCount(value) <= kMaxTaggedFrames) {
            tag.pictures = static_cast<size_t>(*readCount(value));
            pictures = true;
        } else if (key == "rate") {
            tag.rate = value;
        } else if (key == "digest") {
            tag.digest = value;
        } else if (key == "encoder") {
            tag.encoder = value;
        } else if (key == "audio" && readCount(value)) {
            tag.audioTracks = static_cast<size_t>(*readCount(value));
        } else if (key == "from" && readSeconds(value)) {
            tag.from = *readSeconds(value);
        } else if (key == "graph") {
            tag.graphDigest = value;
        } else if (key == "part" || key == "frames" || key == "whole" || key == "pictures" ||
                   key == "audio" || key == "from") {
            return std::nullopt;  // a number out of bounds: the tag cannot be trusted
        }
    }
    // The rate needs no flag: a missing one is empty, and consistent refuses it for want of a
    // slash. The encoder, audio, from and graph keys may be absent and leave their defaults.
    if (!part || !frames || !whole || !pictures || tag.digest.empty() || !consistent(tag)) {
        return std::nullopt;
    }
    // consistent has found both sides to be from 1 to INT32_MAX, so stoll cannot throw and the
    // casts lose nothing: "30000/1001" gives 30000 and 1001.
    const size_t slash = tag.rate.find('/');
    tag.rateNum = static_cast<int32_t>(std::stoll(tag.rate.substr(0, slash)));
    tag.rateDen = static_cast<int32_t>(std::stoll(tag.rate.substr(slash + 1)));
    return tag;
}

}  // namespace zephrender

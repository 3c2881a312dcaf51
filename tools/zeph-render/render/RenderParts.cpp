/*
 * Splits a render into parts and describes each part in a line of text. checkPartOptions turns
 * away options that do not go together, parsePartSpec reads K/N, and partFrames works out that
 * part's share of the frames. formatPartTag and parsePartTag write and read the same line, so a
 * change to one needs the matching change in the other. The digests are SHA-256 hashes made with
 * libavutil when ZEPH_RENDER_VIDEO is defined, and empty strings otherwise.
 */
#include "tools/zeph-render/render/RenderParts.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

#include "tools/zeph-render/cli/Options.h"
#include "tools/zeph-render/graph/Text.h"
#include "tools/zeph-render/outputs/OutputKind.h"
#include "tools/zeph-render/outputs/OutputTarget.h"

#if defined(ZEPH_RENDER_VIDEO)
extern "C" {
#include <libavutil/mem.h>
#include <libavutil/rational.h>
#include <libavutil/sha.h>
}
#endif

namespace zephrender {

namespace {
constexpr const char* kPartTagStart = "zeph-render-part";

// Takes plain digits only, so a sign, a space or an empty text gives no number. The largest number
// of 19 digits is below 2^64, so stoull cannot overflow and throw.
std::optional<uint64_t> readCount(const std::string& text) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    return std::stoull(text);
}

// "A-B" or "A/B" into two numbers.
bool readPair(const std::string& text, char separator, uint64_t& a, uint64_t& b) {
    const size_t at = text.find(separator);
    if (at == std::string::npos) {
        return false;
    }
    // The text is cut at the first separator, and a second one makes the last half unreadable:
    // "1/2/3" leaves "2/3", which readCount refuses. The outputs are written only when both halves
    // are good.
    const std::optional<uint64_t> first = readCount(text.substr(0, at));
    const std::optional<uint64_t> second = readCount(text.substr(at + 1));
    if (!first || !second) {
        return false;
    }
    a = *first;
    b = *second;
    return true;
}

// Full precision, so that two renders agree on the grid only when their numbers are the same.
std::string exact(double value) {
    // The longest double in this format takes 24 characters, such as -1.7976931348623157e+308, so
    // 32 bytes are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}
}  // namespace

const char* const kFilmTagStart = "zeph-render-film";

// Answers the first complaint found, or an empty string when the options fit together.
std::string checkPartOptions(const Options& options) {
    if (options.join) {
        // The chain picks the first render option given, so the message names just one even when
        // several are present. A null pointer means there is none.
        const char* renderOption = options.part       ? "--part"
                                   : options.node     ? "--node"
                                   : options.at       ? "--at"
                                   : options.from     ? "--from"
                                   : options.to       ? "--to"
                                   : options.format   ? "--format"
                                   : options.pixel    ? "--pixel"
                                   : options.info     ? "--info"
                                   : options.list     ? "--list"
                                   : options.describe ? "--describe"
                                                      : options.videoOption();
        if (renderOption != nullptr) {
            return std::string("--join copies the parts as they were rendered; ") + renderOption +
                   " is an option of the render, give it to each --part";
        }
        if (options.joinParts.empty()) {
            return "--join needs the video parts to join, such as parts/part-*.mp4";
        }
        if (!options.outputGiven || !targetIsVideoFile(options)) {
            return "--join writes the film to a video file: give -o NAME.mp4 (or .mkv, .mov, "
                   ".webm)";
        }
        return {};
    }
    if (options.part) {
        if (options.at) {
            return "--part splits the frames of a range; --at renders one frame";
        }
        if (options.pixel || options.info || options.list || options.describe) {
            return "--part renders frames; it cannot be combined with --pixel, --info, --list "
                   "or --describe";
        }
        // The GIF container keeps no comment, so a GIF part could not say which part it is.
        if (outputExtension(options.output) == "gif") {
            return "a GIF file cannot carry a part's tag for --join: render the parts as .mkv "
                   "or .mp4 (and join them into the film)";
        }
    }
    return {};
}

// The limits are checked on the 64-bit numbers, before they are narrowed to 32 bits. They also
// keep partFrames sound: K of at least 1 stops K - 1 from wrapping round, and N of at least 1
// avoids a division by zero.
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

FrameRange partFrames(size_t wholeFrames, PartSpec part) {
    // Part K holds frames floor((K-1)·F/N) to floor(K·F/N) - 1: F ≤ 10^7 and N ≤ 10^6, so the
    // products fit in 64 bits.
    const uint64_t frames = wholeFrames;
    // Each part ends where the next begins, so no frame is lost or rendered twice. With 10 frames
    // in 4 parts the bounds are 0, 2, 5, 7 and 10, giving 2, 3, 2 and 3 frames. With more parts
    // than frames some parts are empty: part 1 of 4 over 2 frames runs from 0 to 0.
    const uint64_t begin = (part.index - 1) * frames / part.count;
    const uint64_t end = part.index * frames / part.count;
    return FrameRange{static_cast<size_t>(begin), static_cast<size_t>(end - begin)};
}

// Values are written without quotes and parsePartTag splits at white space, so a value must
// contain none. The frames go out as first and end: first 2 with count 3 becomes frames=2-5.
std::string formatPartTag(const PartTag& tag) {
    std::ostringstream text;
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
    // Words may come in any order, and the last of a repeated key counts. An unknown key is
    // skipped, and so is a numeric field whose value does not read, while a word without an equals
    // sign makes the whole tag invalid.
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) {
            return std::nullopt;
        }
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        uint64_t a = 0, b = 0;
        if (key == "part" && readPair(value, '/', a, b) && a >= 1 && a <= b && b <= kMaxParts) {
            tag.part = {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
            part = true;
        } else if (key == "frames" && readPair(value, '-', a, b) && a <= b) {
            // Written as the half-open range first-end, so that an empty range reads too.
            tag.frames = {static_cast<size_t>(a), static_cast<size_t>(b - a)};
            frames = true;
        } else if (key == "whole" && readCount(value)) {
            tag.wholeFrames = static_cast<size_t>(*readCount(value));
            whole = true;
        } else if (key == "pictures" && readCount(value)) {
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
        } else if (key == "from") {
            // The 17 digits written by exact bring back the very same double.
            tag.from = std::strtod(value.c_str(), nullptr);
        } else if (key == "graph") {
            tag.graphDigest = value;
        }
    }
    // These fields are required, and a malformed one counts as absent. The encoder, audio, from
    // and graph fields may be absent and then keep the defaults of PartTag.
    if (!part || !frames || !whole || !pictures || tag.rate.empty() || tag.digest.empty()) {
        return std::nullopt;
    }
    return tag;
}

#if defined(ZEPH_RENDER_VIDEO)

namespace {
// Gives "sha256:" and 64 lower-case hex digits, two for each of the 32 bytes of the hash.
std::string sha256(const std::string& input) {
    AVSHA* sha = av_sha_alloc();
    if (sha == nullptr) {
        throw std::bad_alloc();
    }
    uint8_t hash[32];
    av_sha_init(sha, 256);
    av_sha_update(sha, reinterpret_cast<const uint8_t*>(input.data()), input.size());
    av_sha_final(sha, hash);
    av_free(sha);
    std::string digest = "sha256:";
    for (const uint8_t byte : hash) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        digest += hex;
    }
    return digest;
}
}  // namespace

std::string renderDigest(const std::string& graphText, const std::string& node, double fps,
                         double from, double to, size_t frames) {
    // Each field with its length before it, so that no two renders share the bytes hashed.
    std::string input;
    // Without the lengths, the fields "ab", "c" and "a", "bc" would both join to "abc"; with them
    // they become "2:ab;1:c;" and "1:a;2:bc;". The order and form of the fields are part of the
    // digest, so changing either makes new parts disagree with those already rendered.
    for (const std::string& field :
         {graphText, node, exact(fps), exact(from), exact(to), std::to_string(frames)}) {
        input += std::to_string(field.size()) + ":" + field + ";";
    }
    return sha256(input);
}

// Hashes the graph's bytes alone, so it stays the same when the node, rate or range differs, but
// even a changed space in the file alters it.
std::string graphDigest(const std::string& graphText) {
    return sha256(graphText);
}

// A rate of 25 gives "25/1" and 29.97 gives "2997/100".
std::string videoRateText(double fps) {
    // As the video sink sets it: fps as a fraction with a denominator of at most 10^6.
    const AVRational rate = av_d2q(fps, 1'000'000);
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

#else

// parsePartTag refuses a tag whose digest is empty, so a tag made with this value does not read
// back.
std::string renderDigest(const std::string&, const std::string&, double, double, double, size_t) {
    return {};
}

std::string graphDigest(const std::string&) {
    return {};
}

std::string videoRateText(double fps) {
    return exact(fps);
}

#endif

}  // namespace zephrender

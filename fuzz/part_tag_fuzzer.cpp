// Fuzzes the tag a video part carries in its container's comment, as the join reads it from a
// file it did not write (tools/zeph-render/farm/PartTag.h).
//
// The promises: a tag read has every number within its bounds and agreeing with the others (the
// frames within the whole, no more pictures than frames, part K of N with K <= N, a rate above
// 0 that fits 32 bits, a finite start), so that the join's arithmetic on them cannot overflow;
// and written again it reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "tools/zeph-render/farm/PartTag.h"

namespace {

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

bool same(const zephrender::PartTag& a, const zephrender::PartTag& b) {
    return a.part.index == b.part.index && a.part.count == b.part.count &&
           a.frames.first == b.frames.first && a.frames.count == b.frames.count &&
           a.wholeFrames == b.wholeFrames && a.pictures == b.pictures && a.rate == b.rate &&
           a.rateNum == b.rateNum && a.rateDen == b.rateDen && a.digest == b.digest &&
           a.encoder == b.encoder && a.audioTracks == b.audioTracks && a.from == b.from &&
           a.graphDigest == b.graphDigest;
}

void checkTag(const std::string& text) {
    using namespace zephrender;
    const std::optional<PartTag> tag = parsePartTag(text);
    if (!tag) {
        return;
    }
    check(tag->part.index >= 1 && tag->part.index <= tag->part.count &&
          tag->part.count <= kMaxParts);
    check(tag->wholeFrames <= kMaxTaggedFrames);
    check(tag->frames.first <= tag->wholeFrames &&
          tag->frames.count <= tag->wholeFrames - tag->frames.first);
    check(tag->pictures <= tag->frames.count);
    check(tag->rateNum >= 1 && tag->rateDen >= 1);
    check(std::isfinite(tag->from));
    check(!tag->digest.empty());
    // The join's own arithmetic: the part's expected frames, the last frame's time.
    const FrameRange expected = partFrames(tag->wholeFrames, tag->part);
    check(expected.first + expected.count <= tag->wholeFrames);
    const std::optional<PartTag> again = parsePartTag(formatPartTag(*tag));
    check(again && same(*tag, *again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkTag(text);
    // The words of a tag after its start, so that the fuzzer need not find the start first.
    checkTag(std::string(zephrender::kPartTagStart) + " " + text);
    return 0;
}

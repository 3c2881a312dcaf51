// What a video part of a render (--part K/N) says of itself, in its container's comment: which
// part it is, which frames of the whole it holds and of which render. The join reads it from a
// file it did not write, so every field is read within bounds and checked before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

// The most parts a render is split into.
constexpr uint32_t kMaxParts = 1'000'000;
// The most frames of a whole that a part's tag may name: the most one render makes (RenderPlan).
constexpr size_t kMaxTaggedFrames = 10'000'000;

// Reads "K/N"; nullopt with a message in `error` otherwise.
std::optional<PartSpec> parsePartSpec(const std::string& text, std::string& error);

struct PartTag {
    PartSpec part;
    FrameRange frames;
    size_t wholeFrames = 0;
    size_t pictures = 0;  // the frames it holds: those of `frames` for which the node gives one
    std::string rate;     // the video's frame rate, "2997/100"
    // `rate` as numbers, both from 1 to INT32_MAX: set by parsePartTag.
    int32_t rateNum = 0;
    int32_t rateDen = 1;
    std::string digest;   // renderDigest() of the whole render
    std::string encoder;  // the encoder's options as given: "libx264/18/fast/-", "-" for none
    // The sound the join adds: the graph's audio tracks (0: none, or --no-audio), the time of
    // the whole's first frame, and graphDigest() of the graph file.
    size_t audioTracks = 0;
    double from = 0.0;
    std::string graphDigest;
};

std::string formatPartTag(const PartTag& tag);
// nullopt for a text that is not a part's tag, or whose numbers are out of bounds or do not
// agree (frames past the whole, more pictures than frames, a rate that is not above 0).
std::optional<PartTag> parsePartTag(const std::string& text);

// A part's tag starts with this; a joined film's with kFilmTagStart, so that a film is not taken
// for a part.
extern const char* const kPartTagStart;
extern const char* const kFilmTagStart;

}  // namespace zephrender

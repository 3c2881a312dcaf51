// Parts of a render: `--part K/N` renders the K-th of N slices of the whole's frame grid, so that
// N machines render one film between them and `--join` puts the parts together again. A video
// part carries a tag (the container's "comment") that says which part it is, which frames it
// holds and of which render, for the join to check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zephrender {

struct Options;

// Part K of N, K from 1 (Slurm's array task ids and GNU parallel's sequences count from 1).
struct PartSpec {
    uint32_t index = 1;
    uint32_t count = 1;
};

// The most parts a render is split into.
constexpr uint32_t kMaxParts = 1'000'000;

// Checks --part and --join against the other options: empty, or why they cannot be combined.
std::string checkPartOptions(const Options& options);

// Reads "K/N"; nullopt with a message in `error` otherwise.
std::optional<PartSpec> parsePartSpec(const std::string& text, std::string& error);

// A run of frames of the whole's grid: frames first ... first + count - 1.
struct FrameRange {
    size_t first = 0;
    size_t count = 0;
    bool empty() const { return count == 0; }
    size_t last() const { return first + count - 1; }
};

// The frames of part K of N of a render of `wholeFrames` frames. The grid is cut by frame
// numbers, not by times, so every frame falls in exactly one part whatever the frame rate; the
// parts differ by at most one frame, and with more parts than frames some parts are empty.
FrameRange partFrames(size_t wholeFrames, PartSpec part);

// What a video part says of itself.
struct PartTag {
    PartSpec part;
    FrameRange frames;
    size_t wholeFrames = 0;
    size_t pictures = 0;  // the frames it holds: those of `frames` for which the node gives one
    std::string rate;     // the video's frame rate, "2997/100"
    std::string digest;   // renderDigest() of the whole render
    std::string encoder;  // the encoder's options as given: "libx264/18/fast/-", "-" for none
    // The sound the join adds: the graph's audio tracks (0: none, or --no-audio), the time of
    // the whole's first frame, and graphDigest() of the graph file.
    size_t audioTracks = 0;
    double from = 0.0;
    std::string graphDigest;
};

std::string formatPartTag(const PartTag& tag);
// nullopt for a text that is not a part's tag.
std::optional<PartTag> parsePartTag(const std::string& text);

// The tag of a joined film starts with this, so that a film is not taken for a part.
extern const char* const kFilmTagStart;

// A digest of what a render shows: the graph file's bytes, the node rendered and the frame grid
// (rate, first and last time, number of frames). The files the graph reads are not in it. Empty
// in a build without FFmpeg's libraries, which writes no video parts.
std::string renderDigest(const std::string& graphText, const std::string& node, double fps,
                         double from, double to, size_t frames);

// A digest of the graph file's bytes alone, to check the graph given to --join; empty without
// FFmpeg's libraries.
std::string graphDigest(const std::string& graphText);

// The frame rate a video of `fps` frames per second is written at, as "N/D".
std::string videoRateText(double fps);

}  // namespace zephrender

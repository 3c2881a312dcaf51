// Parts of a render: `--part K/N` renders the K-th of N slices of the whole's frame grid, so that
// N machines render one film between them and `--join` puts the parts together again. A video
// part carries a tag (the container's "comment") that says which part it is, which frames it
// holds and of which render, for the join to check.
#pragma once

#include <cstddef>
#include <string>

#include "tools/zeph-render/farm/PartTag.h"
#include "tools/zeph-render/render/Render.h"

namespace zephrender {

struct Options;

// Checks --part and --join against the other options: empty, or why they cannot be combined.
std::string checkPartOptions(const Options& options);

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

// The tag of the job's video part (--part): which part, its frames, and the render's digest and
// settings (RenderAdditions::partTag).
std::string partTagOf(const Job& job, const RenderPlan& plan);

}  // namespace zephrender

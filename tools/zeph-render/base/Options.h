// The command line of zeph-render, as option values: what every room of the tool is asked to do
// (cli/CommandLine.h parses them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/PartGrid.h"

namespace zephrender {

struct Options {
    std::optional<std::string> graph;  // none: the built-in demo
    std::string output = "zeph-out/frame-%05d.png";
    bool outputGiven = false;  // -o was given
    std::optional<std::string> node;
    std::optional<double> at;
    double fps = 25.0;
    bool fpsGiven = false;  // --fps was given: it wins over the graph's canvas
    std::optional<double> from;
    std::optional<double> to;
    enum class Format { kPng, kRgba };
    std::optional<Format> format;  // none: PNG, or raw RGBA with "-o -"
    std::optional<std::pair<uint32_t, uint32_t>> pixel;
    bool info = false;
    std::optional<unsigned> threads;
    bool list = false;
    std::optional<std::string> describe;
    bool expand = false;  // print the node graph a timeline stands for
    // --slideshow FILES...: a timeline made of the photos, with --title over the first and
    // --music under them; --write-timeline writes it out.
    bool slideshow = false;
    std::vector<std::string> slideshowFiles;
    std::optional<std::string> music, title, writeTimeline;
    std::vector<std::string> plugins;  // each --plugin, in order
    // The memory budget of decoded pictures and text buffers, in bytes (--memory-limit); none:
    // defaultMemoryBudget().
    std::optional<uint64_t> memoryLimit;
    // -y overwrites existing output files; without it they are refused, and -n says so outright.
    bool overwrite = false;
    bool neverOverwrite = false;
    bool quiet = false;  // -q: no progress line and no closing line
    // Video files, in ffmpeg's words; empty: the container's default.
    std::string codec;
    std::optional<int> crf;
    std::string preset;
    std::string pixFmt;
    bool noAudio = false;  // --no-audio: the graph's "audio" tracks are left out, unopened
    // --part K/N: this run renders part K of N of the frame grid.
    std::optional<PartSpec> part;
    // --join: the parts named on the command line are joined into the video file -o.
    bool join = false;
    std::vector<std::string> joinParts;
    bool help = false;
    bool version = false;
    // --preview serves the preview page instead of rendering, on `listen` (default 127.0.0.1)
    // at `port` (default: a free port the system picks).
    bool preview = false;
    std::optional<uint16_t> port;
    std::optional<std::string> listen;

    bool toStdout() const { return output == "-"; }
    // The first of the video file's options given (--codec, --crf, --preset, --pix-fmt), by
    // name; null when none is.
    const char* videoOption() const {
        return !codec.empty()    ? "--codec"
               : crf             ? "--crf"
               : !preset.empty() ? "--preset"
               : !pixFmt.empty() ? "--pix-fmt"
                                 : nullptr;
    }
    Format outputFormat() const {
        return format.value_or(toStdout() ? Format::kRgba : Format::kPng);
    }
};

}  // namespace zephrender

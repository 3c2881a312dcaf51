// The preview's sound: pieces of the graph's mixed sound, which the page plays while it plays the
// frames. Mixed by the render's own AudioMixer from the graph's tracks, over the span a video
// file of the node shown has (its frames, each lasting 1/F), so that a piece sounds as that
// stretch of the file: faded out at its end, and brought to "normalize"'s loudness by the gain of
// the whole span.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/render/Render.h"

namespace zephrender {

class PreviewSound {
public:
    // The longest piece: 4 s of 48 kHz stereo 16-bit WAV, 768 KiB.
    static constexpr double kPieceSeconds = 4.0;
    static constexpr std::chrono::seconds kBusyWait{10};

    // The sound of one good load: its tracks, its loudness target and the grids of its nodes.
    PreviewSound(std::vector<AudioTrack> tracks, std::optional<double> loudness,
                 std::map<std::string, FrameGrid> grids);

    bool hasSound() const { return !tracks_.empty(); }

    enum class Refusal { kNone, kNotThere, kBusy, kCannotMix };
    // The mix of the node's span from frame `frame`'s time plus `piece` pieces on, as WAV (48 kHz,
    // stereo, 16-bit), at most kPieceSeconds of it; the refusal with `error` otherwise (no such
    // node, frame or piece; kBusy after waiting kBusyWait for another piece; a file that
    // cannot be opened). Safe from any thread; one piece is mixed at a time.
    Refusal piece(const std::string& node, uint64_t frame, uint64_t piece, std::string& wav,
                  std::string& error);

private:
    // The gain of the whole span [from, end) for the loudness; false with `error`.
    bool wholeGain(double from, double end, double& gain, std::string& error);

    std::vector<AudioTrack> tracks_;
    std::optional<double> loudness_;
    std::map<std::string, FrameGrid> grids_;
    // One piece mixed at a time (a flag under a plain mutex: TSan does not follow a timed
    // mutex's timed lock); gains_ belongs to the piece being mixed.
    std::mutex mutex_;
    std::condition_variable free_;
    bool mixing_ = false;
    std::map<std::pair<double, double>, double> gains_;  // by span, measured once
};

}  // namespace zephrender

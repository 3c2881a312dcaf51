// The sound of a video file: the graph's audio tracks decoded, placed on the video's time, given
// their volume and fades, and added together, 48 kHz stereo (kMixRate), as the encoder asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/zeph-render/graph/AudioTracks.h"

namespace zephrender {

class AudioFile;

class AudioMixer {
public:
    ~AudioMixer();

    // The mix of `tracks` for a video whose first frame shows the graph at `from` seconds and
    // that lasts `length` seconds: the tracks are cut to that span, and a fade-out ends at the
    // video's end where the track goes on past it. Each track's file is opened now; null with
    // `error` (a whole message) when one cannot be. `notes` gets a line ("audio track 2: ...")
    // for each track that is not heard in the span.
    static std::unique_ptr<AudioMixer> open(const std::vector<AudioTrack>& tracks, double from,
                                            double length, std::vector<std::string>& notes,
                                            std::string& error);

    // The next `count` samples of each channel, from the video's start on; silence where no
    // track plays. The sum is clipped to -1 ... 1.
    void mix(float* left, float* right, size_t count);

    // What the mix met while it ran, a line each ("audio track 1, key "path": ..."): a file
    // that ended well before the length its container states, damaged packets skipped.
    std::vector<std::string> notes() const;

private:
    struct Voice;
    AudioMixer();
    std::vector<std::unique_ptr<Voice>> voices_;
    double from_ = 0.0;
    int64_t position_ = 0;             // the next sample of the video
    std::vector<float> left_, right_;  // one voice's samples before they are added
};

}  // namespace zephrender

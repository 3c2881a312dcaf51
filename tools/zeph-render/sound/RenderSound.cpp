/*
 * Opens the mix for the planned frames and hands it to the sink through the request; notes from
 * opening it and from playing it go out as graph warnings. closeRenderSound() needs the sound that
 * a successful openRenderSound() set.
 */
#include "tools/zeph-render/sound/RenderSound.h"

#include <memory>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/sound/AudioFile.h"
#include "tools/zeph-render/sound/AudioMixer.h"

namespace zephrender {
namespace {

void printAudioNotes(const Job& job, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        job.graphWarning(terminalSafe(note));
    }
}

// The sound lasts as long as the planned frames, from the first frame's time on; null after
// the message when it cannot be opened.
std::shared_ptr<AudioMixer> openMix(const Job& job, const RenderPlan& plan) {
    size_t frames = plan.frames.size();
    // Planned frames at the end without a picture add no sound: of 100 frames at 25 fps with 5
    // such, 95 count, or 3.8 s. At least one frame must have a picture, for the loop has no other
    // stop.
    while (!plan.frames[frames - 1].picture) {
        --frames;
    }
    std::vector<std::string> notes;
    std::string error;
    std::shared_ptr<AudioMixer> mix = AudioMixer::open(
        job.graph.audio, plan.frames.front().t, static_cast<double>(frames) / job.options.fps,
        notes, error, job.graph.loudness);
    printAudioNotes(job, notes);
    if (!mix) {
        printLines({errorLine(job.fileName, terminalSafe(error))});
    }
    return mix;
}

}  // namespace

AudioProbe soundFileProbe() {
    return audioAvailable() ? AudioProbe(probeAudioFile) : AudioProbe();
}

bool openRenderSound(const Job& job, const RenderPlan& plan, SinkRequest& request) {
    request.sound = openMix(job, plan);
    return request.sound != nullptr;
}

void closeRenderSound(const Job& job, const SinkRequest& request) {
    printAudioNotes(job, request.sound->notes());
}

}  // namespace zephrender

// What the rooms above the render add to it: the target its frames go to (outputs), the graph's
// sound (the sound room) and a part's tag (farm). The render calls them at their moment and never
// looks inside; the wiring of a job (cli/Wiring.cpp) fills them in. A sound or tag hook left
// empty adds nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"

namespace zephrender {

struct Job;
struct RenderPlan;
struct SinkRequest;
class OutputTarget;

struct RenderAdditions {
    // The target of the command line's -o; null with the refusal in `error` (exit status 2).
    // Frames going to standard output are written to `results`.
    std::function<std::unique_ptr<OutputTarget>(const Options& options, std::FILE* results,
                                                std::string& error)>
        chooseTarget;
    // How the graph loader learns a sound file's duration (LoadContext::probeAudio); empty: the
    // tracks are not probed.
    AudioProbe probeAudio;
    // Opens the sound of the planned frames into `request.sound`; false after its message.
    std::function<bool(const Job& job, const RenderPlan& plan, SinkRequest& request)> openSound;
    // After the sink finished with the sound of `request`: what the mix has to say.
    std::function<void(const Job& job, const SinkRequest& request)> closeSound;
    // The tag a video part carries (--part).
    std::function<std::string(const Job& job, const RenderPlan& plan)> partTag;
};

}  // namespace zephrender

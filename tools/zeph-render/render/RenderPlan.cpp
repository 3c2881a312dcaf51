#include "tools/zeph-render/render/RenderPlan.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "platform/ToolFiles.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/render/FrameGrid.h"
#include "tools/zeph-render/render/Renderer.h"
#include "tools/zeph-render/render/SkippedFrames.h"

namespace zephrender {
namespace {

// The frame times: --at T alone, or the grid of FrameGrid.h, whose frames cover the duration for
// a target that does (a video file) when --to is not given. --to before --from was refused with
// the command line.
bool frameTimes(const Job& job, bool coverDuration, std::vector<double>& times) {
    const Options& options = job.options;
    if (options.at) {
        times = {*options.at};
        return true;
    }
    const double from = options.from.value_or(0.0);
    const double duration = job.node()->getDuration();
    GridRefusal why = GridRefusal::kNone;
    const std::optional<FrameGrid> grid =
        frameGrid(from, options.to, options.fps, duration, coverDuration, why);
    if (why == GridRefusal::kForever) {
        job.error("lasts forever; give the range with --to");
        return false;
    }
    if (!grid) {
        const double to = options.to.value_or(std::isfinite(duration) ? duration : from);
        printError("rendering from " + formatSeconds(from) + " to " + formatSeconds(to) + " at " +
                   formatDecimal(options.fps) + " frames per second would make more than " +
                   std::to_string(kMaxFrames) + " frames; give a shorter range with --to");
        return false;
    }
    times.resize(grid->count);
    for (size_t k = 0; k < grid->count; ++k) {
        times[k] = grid->time(k);
    }
    return true;
}

// --part K/N: the part's slice of the whole's frames, numbered as in the whole. false when the
// part has none.
bool slicePart(const Options& options, std::vector<double>& times, RenderPlan& plan) {
    plan.wholeFrames = times.size();
    plan.wholeFrom = times.front();
    plan.wholeTo = times.back();
    plan.part = {0, plan.wholeFrames};
    if (options.part) {
        plan.part = partFrames(plan.wholeFrames, *options.part);
        if (plan.part.empty()) {
            std::fprintf(stderr,
                         "zeph-render: part %u of %u has no frames: the render has %zu; nothing "
                         "written\n",
                         options.part->index, options.part->count, plan.wholeFrames);
            return false;
        }
        times.assign(
            times.begin() + static_cast<std::ptrdiff_t>(plan.part.first),
            times.begin() + static_cast<std::ptrdiff_t>(plan.part.first + plan.part.count));
    }
    plan.firstNumber = plan.part.first;
    plan.frames.resize(times.size());
    for (size_t k = 0; k < times.size(); ++k) {
        plan.frames[k].t = times[k];
    }
    return true;
}

// Whether the graph's sound goes into the output; a warning when the output cannot carry it.
bool withSound(const Job& job, const OutputTarget& target) {
    if (job.graph.audio.empty() || job.options.noAudio) {
        return false;
    }
    const char* soundless = target.soundless();
    if (soundless == nullptr) {
        return true;
    }
    // A warning, not a refusal: the same graph is rendered to frames or a GIF for a look at its
    // pictures, and the sound is then not missed.
    const size_t tracks = job.graph.audio.size();
    job.graphWarning("the " + std::to_string(tracks) + " audio track" + (tracks == 1 ? "" : "s") +
                     (tracks == 1 ? " is" : " are") + " left out: " + soundless +
                     " no sound (a .mp4, .mov, .mkv or .webm file does; --no-audio says to "
                     "leave it out)");
    return false;
}

// The live graph marked for a sizing pass while it lives.
class SizingPass {
public:
    explicit SizingPass(LiveGraph& live) : live_(live) { live_.markSizingPass(true); }
    ~SizingPass() { live_.markSizingPass(false); }
    SizingPass(const SizingPass&) = delete;
    SizingPass& operator=(const SizingPass&) = delete;

private:
    LiveGraph& live_;
};

// A first pass asks for every picture and reads its size, so that a picture too large to
// render, or a range without any picture, is refused before anything is written. The nodes are
// told that no pixel is read (framework/SizingPass.h): a clip then decodes one frame, not all.
int askPictures(const Job& job, RenderPlan& plan) {
    const SizingPass sizing(job.live());
    SkippedFrames withoutPicture(job, "gives no picture");
    SkippedFrames emptyPicture(job, "gives an empty picture");
    for (size_t k = 0; k < plan.frames.size(); ++k) {
        PlannedFrame& p = plan.frames[k];
        if (platform::interrupted()) {
            return interruptedAfter(0);
        }
        if (Picture* picture = job.shown.pictureAt(p.t)) {
            p.picture = true;
            p.width = picture->getWidth();
            p.height = picture->getHeight();
            const bool decoded = job.decodedAt(p.t);
            job.shown.giveBack(picture);
            if (!decoded) {
                job.live().cleanup();
                return kExitFailure;
            }
        } else {
            job.live().observe();
        }
        job.live().cleanUpIfDue();
        if (p.picture && !renderable(p.width, p.height)) {
            job.error("gives a picture of " + std::to_string(p.width) + " x " +
                      std::to_string(p.height) + " at t = " + formatSeconds(p.t) +
                      ", too large to render: at most " + std::to_string(kMaxSide) +
                      " pixels on a side and " + std::to_string(kMaxPixels) +
                      " (2^28) pixels in all");
            return kExitBadInput;
        }
        const std::string frame =
            "frame " + std::to_string(plan.number(k)) + " (t = " + formatSeconds(p.t) + ")";
        if (!p.picture) {
            withoutPicture.skip(plan.number(k), "gives no picture for " + frame + "; skipped");
        } else if (p.width == 0 || p.height == 0) {
            emptyPicture.skip(plan.number(k), "gives an empty picture (" + std::to_string(p.width) +
                                                  " x " + std::to_string(p.height) + ") for " +
                                                  frame + "; skipped");
            p.picture = false;
        } else {
            ++plan.pictures;
        }
    }
    withoutPicture.summarise();
    emptyPicture.summarise();
    if (plan.pictures == 0) {
        const std::vector<PlannedFrame>& frames = plan.frames;
        job.error("gives no picture to render " +
                  (frames.size() == 1 ? "at t = " + formatSeconds(frames.front().t)
                                      : "from t = " + formatSeconds(frames.front().t) + " to " +
                                            formatSeconds(frames.back().t)) +
                  "; nothing written");
        return kExitNoFrame;
    }
    return kExitOk;
}

// The largest frame, and the refusal of pictures of more than one size where the target keeps
// one.
bool measureSizes(const Job& job, const OutputTarget& target, RenderPlan& plan) {
    const PlannedFrame* first = nullptr;
    for (size_t k = 0; k < plan.frames.size(); ++k) {
        const PlannedFrame& p = plan.frames[k];
        plan.largestFrame = std::max(plan.largestFrame, size_t{p.width} * p.height * 4);
        if (!p.picture) {
            continue;
        }
        if (first == nullptr) {
            first = &p;
            plan.firstPicture = k;
        }
        const char* oneSize = target.oneSizeReason();
        if (oneSize != nullptr && (p.width != first->width || p.height != first->height)) {
            refuseOtherSize(job, oneSize, plan, k, p.width, p.height);
            return false;
        }
    }
    return true;
}

// The files the target will write, checked before anything is: a Windows device name, and
// those that may not be overwritten.
int checkFiles(const Job& job, const OutputTarget& target, const RenderPlan& plan) {
    std::vector<size_t> numbers;
    for (size_t k = 0; k < plan.frames.size(); ++k) {
        if (plan.frames[k].picture) {
            numbers.push_back(plan.number(k));
        }
    }
    const std::vector<std::string> names = target.fileNames(numbers);
    for (const std::string& name : names) {
        if (const std::string device = platform::deviceName(name); !device.empty()) {
            printError(quote(name) + " is no file name on Windows: " + device +
                       " names a device in every folder, whatever the extension; choose "
                       "another name");
            return kExitBadInput;
        }
    }
    return mayWriteOutputs(job.options, names) ? kExitOk : kExitFailure;
}

// The frames count in the budget with the graph's pictures: a huge picture needs a frame as
// large, and the encoders hold several. Never more frames than the render has.
bool fitsTheBudget(const Job& job, const OutputTarget& target, RenderPlan& plan) {
    const Options& options = job.options;
    plan.threads = options.threads.value_or(std::max(1u, std::thread::hardware_concurrency()));
    const size_t held = target.framesHeld(plan.threads, plan.largestFrame);
    plan.framesMemory = uint64_t{std::min(held, plan.pictures)} * plan.largestFrame;
    const uint64_t budget = options.memoryLimit.value_or(0);
    if (budget != 0 &&
        (plan.framesMemory > budget || job.pictureMemory > budget - plan.framesMemory)) {
        printError("out of memory: the decoded pictures and text buffers of the graph (" +
                   formatBytes(job.pictureMemory) +
                   ") and the frames being rendered and written (" +
                   formatBytes(plan.framesMemory) + ") would take more than the memory budget of " +
                   formatBytes(budget) + " (--memory-limit); nothing was written");
        return false;
    }
    return true;
}

}  // namespace

void refuseOtherSize(const Job& job, const char* oneSize, const RenderPlan& plan, size_t k,
                     uint32_t width, uint32_t height) {
    const PlannedFrame& first = plan.frames[plan.firstPicture];
    job.error("gives pictures of more than one size: " + std::to_string(first.width) + " x " +
              std::to_string(first.height) + " first, " + std::to_string(width) + " x " +
              std::to_string(height) + " for frame " + std::to_string(plan.number(k)) +
              " (t = " + formatSeconds(plan.frames[k].t) + "); " + oneSize +
              ", so nothing was written (PNG frames may differ)");
}

std::optional<RenderPlan> planRender(const Job& job, const OutputTarget& target, int& status) {
    RenderPlan plan;
    std::vector<double> times;
    status = kExitBadInput;
    if (!frameTimes(job, target.framesCoverDuration(), times)) {
        return std::nullopt;
    }
    if (!slicePart(job.options, times, plan)) {
        status = kExitOk;
        return std::nullopt;
    }
    // A part carries no sound: the join adds the whole's, encoded once.
    plan.sound = !job.options.part && withSound(job, target);
    if (const std::string refusal = target.frameCountRefusal(plan.frames.size());
        !refusal.empty()) {
        printError(refusal);
        return std::nullopt;
    }
    if (status = askPictures(job, plan); status != kExitOk) {
        return std::nullopt;
    }
    if (!measureSizes(job, target, plan)) {
        status = kExitBadInput;
        return std::nullopt;
    }
    if (status = checkFiles(job, target, plan); status != kExitOk) {
        return std::nullopt;
    }
    const PlannedFrame& front = plan.frames.front();
    target.noteSizes(std::none_of(plan.frames.begin(), plan.frames.end(), [&](const auto& p) {
        return p.picture && (p.width != front.width || p.height != front.height);
    }));
    if (!fitsTheBudget(job, target, plan)) {
        status = kExitFailure;
        return std::nullopt;
    }
    return plan;
}

}  // namespace zephrender

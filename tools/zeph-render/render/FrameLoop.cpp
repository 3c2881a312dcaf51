#include "tools/zeph-render/render/FrameLoop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/render/Renderer.h"
#include "tools/zeph-render/render/SkippedFrames.h"

namespace zephrender {
namespace {

// ZEPH_RENDER_PIPELINE=0 makes the graph thread wait for the rows of a frame before it asks for
// the next frame's picture: for comparisons, and for a plug-in whose nodes drop a picture they
// handed out when asked for the next one.
bool pipelineEnabled() {
    const char* setting = std::getenv("ZEPH_RENDER_PIPELINE");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

// What the target's sink is opened for; false after the message when the sound cannot be.
bool sinkRequestOf(const Job& job, const RenderPlan& plan, SinkRequest& request) {
    const PlannedFrame& first = plan.frames[plan.firstPicture];
    request.width = first.width;
    request.height = first.height;
    request.frameBytes = plan.largestFrame;
    request.threads = plan.threads;
    // The sound and a part's tag come from the rooms above (RenderAdditions).
    if (plan.sound && job.additions.openSound && !job.additions.openSound(job, plan, request)) {
        return false;
    }
    if (job.options.part && job.additions.partTag) {
        request.partTag = job.additions.partTag(job, plan);
    }
    // What the budget leaves the encoder's own frames (1 byte when nothing: 0 is no bound).
    const uint64_t budget = job.options.memoryLimit.value_or(0);
    if (budget != 0) {
        request.encoderMemory =
            std::max<uint64_t>(1, budget - plan.framesMemory - job.pictureMemory);
    }
    return true;
}

// The pictures of the planned frames, asked in order; frames for which the node now gives
// none are reported and skipped.
class PlannedPictures {
public:
    PlannedPictures(const Job& job, const RenderPlan& plan)
        : job_(job), plan_(plan), lost_(job, "gives no picture") {}

    // The picture of the next frame to render from frame `k` on; nullptr after the last frame.
    // Memory running out in a BMP node ends the render: outOfMemory() then tells, and nullptr
    // is returned.
    Picture* next(size_t& k) {
        for (; k < plan_.frames.size(); ++k) {
            const PlannedFrame& planned = plan_.frames[k];
            if (!planned.picture) {
                continue;
            }
            if (Picture* picture = job_.shown.pictureAt(planned.t)) {
                if (!job_.decodedAt(planned.t)) {
                    job_.node()->releasePicture(picture);
                    outOfMemory_ = true;
                    return nullptr;
                }
                return picture;
            }
            lost_.skip(plan_.number(k), "gives no picture for frame " +
                                            std::to_string(plan_.number(k)) +
                                            " (t = " + formatSeconds(planned.t) + "); skipped");
        }
        return nullptr;
    }
    bool outOfMemory() const { return outOfMemory_; }
    void summarise() const { lost_.summarise(); }

private:
    const Job& job_;
    const RenderPlan& plan_;
    SkippedFrames lost_;
    bool outOfMemory_ = false;
};

class FrameLoop {
public:
    FrameLoop(const Job& job, const RenderPlan& plan, OutputTarget& target, FrameSink& sink,
              RowPool& rows)
        : job_(job),
          plan_(plan),
          target_(target),
          sink_(sink),
          rows_(rows),
          pictures_(job, plan),
          progress_(plan.pictures, job.options.quiet),
          sizesDiffer_(std::any_of(plan.frames.begin(), plan.frames.end(), [&plan](const auto& p) {
              const PlannedFrame& first = plan.frames[plan.firstPicture];
              return p.picture && (p.width != first.width || p.height != first.height);
          })) {}

    // Every frame handed to the sink, until the last one, Ctrl+C or a failure; kExitOk when the
    // frames went to the sink (or the render was stopped), with the sink not yet finished.
    int putFrames();
    // After putFrames: the sink finished, the closing line, the exit status.
    int close(const SinkRequest& request);
    // A BMP node ran out of memory decoding its file: the render ends as out of memory.
    bool outOfMemory() const { return pictures_.outOfMemory(); }

private:
    // kExitOk when frame k's picture has the planned size or the target takes it.
    int checkPlannedSize(size_t k, uint32_t width, uint32_t height);

    const Job& job_;
    const RenderPlan& plan_;
    OutputTarget& target_;
    FrameSink& sink_;
    RowPool& rows_;
    PlannedPictures pictures_;
    Progress progress_;
    Frame frame_;
    size_t written_ = 0;
    bool stopped_ = false;
    bool sizesDiffer_ = false;  // the target was told the frames differ in size
};

// The plan measured a clip at its first frame's size (framework/SizingPass.h): a frame of
// another size is refused as the plan refuses one where the target keeps one size (a video
// file not yet made is dropped), and noted once where the target says so (a raw stream).
int FrameLoop::checkPlannedSize(size_t k, uint32_t width, uint32_t height) {
    const PlannedFrame& planned = plan_.frames[k];
    if (width == planned.width && height == planned.height) {
        return kExitOk;
    }
    if (const char* oneSize = target_.oneSizeReason()) {
        refuseOtherSize(job_, oneSize, plan_, k, width, height);
        return kExitBadInput;
    }
    if (!sizesDiffer_) {
        sizesDiffer_ = true;
        target_.noteSizes(false);
    }
    return kExitOk;
}

int FrameLoop::putFrames() {
    const bool pipelined = pipelineEnabled();
    size_t k = 0;
    Picture* picture = pictures_.next(k);
    while (picture != nullptr) {
        const uint32_t width = picture->getWidth();
        const uint32_t height = picture->getHeight();
        if (!renderable(width, height) || width == 0 || height == 0) {
            job_.node()->releasePicture(picture);
            job_.error("changed the size of frame " + std::to_string(plan_.number(k)) +
                       " between two requests, to " + std::to_string(width) + " x " +
                       std::to_string(height));
            return kExitFailure;
        }
        if (const int status = checkPlannedSize(k, width, height); status != kExitOk) {
            job_.node()->releasePicture(picture);
            return status;
        }
        frame_.number = plan_.number(k);
        frame_.width = width;
        frame_.height = height;
        beginReading(rows_, *picture, width, height, frame_.rgba);
        // While the row threads read this frame, the graph thread asks for the next frame's
        // picture, unless a cleanup is due: cleanup waits until no picture is out. Nor when
        // parameters move: setting them would change what the row threads are reading (a text
        // picture reads its node's parameters at every pixel), and the nodes they changed are
        // cleaned up.
        size_t nextK = k + 1;
        Picture* next = nullptr;
        const bool fetched = pipelined && !job_.live().cleanupDue() && !job_.shown.moves();
        if (fetched) {
            next = pictures_.next(nextK);
        }
        rows_.finish();
        job_.shown.giveBack(picture);
        if (!fetched) {
            job_.live().cleanUpIfDue();
            next = pictures_.next(nextK);
        }
        target_.wrote(frame_.number);
        if (!sink_.put(frame_)) {
            if (next != nullptr) {
                job_.node()->releasePicture(next);
            }
            printError(sink_.error());
            return platform::interrupted() ? kExitInterrupted : kExitFailure;
        }
        ++written_;
        progress_.step(written_);
        picture = next;
        k = nextK;
        // Ctrl+C or SIGTERM: the frames handed over are written, no further one is rendered.
        if (platform::interrupted()) {
            if (picture != nullptr) {
                job_.node()->releasePicture(picture);
                picture = nullptr;
            }
            stopped_ = true;
        }
    }
    pictures_.summarise();
    if (pictures_.outOfMemory()) {
        progress_.interrupt();
        return kExitFailure;
    }
    return kExitOk;
}

int FrameLoop::close(const SinkRequest& request) {
    std::string error;
    if (!sink_.finish() || !target_.commit(error)) {
        progress_.interrupt();
        printError(sink_.error().empty() ? error : sink_.error());
        return platform::interrupted() ? kExitInterrupted : kExitFailure;
    }
    if (request.sound && job_.additions.closeSound) {
        job_.additions.closeSound(job_, request);
    }
    job_.live().cleanup();
    if (stopped_) {
        progress_.interrupt();
        return interruptedAfter(written_);
    }
    if (written_ == 0) {
        job_.error("gave no picture to render; nothing written");
        return kExitNoFrame;
    }
    std::string what = target_.writtenNames();
    const Options& options = job_.options;
    if (options.part) {
        what += " (part " + std::to_string(options.part->index) + " of " +
                std::to_string(options.part->count) + ": frames " +
                std::to_string(plan_.part.first) + " to " + std::to_string(plan_.part.last()) +
                " of " + std::to_string(plan_.wholeFrames) + ")";
    }
    progress_.finish(written_, what);
    // The other parts' files in the folder are not older ones.
    if (!options.quiet && !options.part) {
        target_.afterWhole();
    }
    return kExitOk;
}

}  // namespace

int renderFrames(const Job& job, const RenderPlan& plan, OutputTarget& target) {
    RowPool rows(plan.threads);
    warnFewerThreads(plan.threads, rows.started(), rows.startError(), "row threads", "rendering");
    SinkRequest request;
    if (!sinkRequestOf(job, plan, request)) {
        return kExitFailure;
    }
    int status = kExitFailure;
    std::unique_ptr<FrameSink> sink = target.open(request, status);
    if (!sink) {
        return status;
    }
    FrameLoop loop(job, plan, target, *sink, rows);
    status = loop.putFrames();
    if (status != kExitOk) {
        sink.reset();  // what it had not written is dropped; a video file is not made
        if (loop.outOfMemory()) {
            job.live().cleanup();
        }
        return status;
    }
    return loop.close(request);
}

}  // namespace zephrender

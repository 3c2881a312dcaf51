// A clip's frames decoded ahead of the render: while the graph composes the frame at t, a worker
// thread of the clip decodes and converts the frames the render will ask for next, into a small
// queue. The next requests are foreseen from the last two: the same step again, as a render at
// a steady frame rate asks. Every frame in the queue is the decoder's answer for its time with
// the times it is shown for (media/VideoDecoder.h), so a request finds its frame there only
// where the decoder would have given the very same frame; a request for the next foreseen frame
// not made yet waits for the worker to make it. A request the queue does not hold (a
// seek, the start of a part, a preview's scrub, a loop starting over) waits for the frame being
// made, drops the queue and asks the decoder itself, which seeks by its own rule.
//
// One thread at a time uses the decoder: the worker while it makes a frame (`busy_`), the
// caller only while the worker is idle and told to stay so. The worker is started at the first
// foreseen frame and joined by the destructor; where the system refuses a thread, frames are
// decoded when asked, as without it.
#pragma once

#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/VideoDecoder.h"

namespace movfx::media {

class FramesAhead {
public:
    // Frames made ahead of the last one asked for. Three cover a frame that takes longer than
    // the others (a key frame, a frame of many references) without holding much memory.
    static constexpr size_t kAheadFrames = 3;
    // The converted frames a clip may hold at once: the decoder's own, the queue, the last frame
    // handed out from it and the one the worker is converting.
    static constexpr size_t kHeldFrames = VideoDecoder::kHeldFrames + kAheadFrames + 2;

    explicit FramesAhead(std::unique_ptr<VideoDecoder> video);
    // Waits for the frame being made, if any, and ends the worker.
    ~FramesAhead();
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // What the decoder tells; fixed once it is open.
    double duration() const { return video_->duration(); }
    uint32_t width() const { return video_->width(); }
    uint32_t height() const { return video_->height(); }
    bool showsFile(const std::u16string& path) const { return video_->showsFile(path); }

    // The frame the decoder shows at `seconds` (VideoDecoder::frameAt), from the queue when it
    // holds it. May throw std::bad_alloc.
    std::shared_ptr<const RgbaFrame> frameAt(double seconds);
    // Drops the decoder's converted frames; the reading position and the frames ahead of it stay.
    void forgetFrames();
    // For tests: waits until the worker has made all the frames it may now; and the frames
    // made on the worker and found in the queue since the start.
    void settle();
    uint64_t framesMadeAhead() const;
    uint64_t framesFoundAhead() const;

private:
    struct Made {
        VideoDecoder::Span span;
        std::shared_ptr<const RgbaFrame> frame;
    };

    void run();
    // Stops foreseeing and waits until the worker has finished the frame it is making.
    void pause(std::unique_lock<std::mutex>& lock);
    bool takeFromQueue(double target, std::shared_ptr<const RgbaFrame>& frame);
    void foresee(double seconds, double asked, double madeUntil);
    bool wantsMore() const;
    bool awaited(double seconds, double target) const;

    const std::unique_ptr<VideoDecoder> video_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the worker waits for work
    std::condition_variable done_;  // the caller waits for the frame being made
    std::deque<Made> queue_;        // in the decoder's order, after `shown_`
    Made shown_;                    // the last frame handed out from the queue
    double asked_ = std::nan("");   // the last request's seconds; not a number before one
    double base_ = 0;               // the requests foreseen: base_ + k × step_, k from next_ on
    double step_ = 0;
    uint64_t next_ = 0;
    double madeUntil_ = 0;  // the end of the span of the last frame made or found
    bool foreseeing_ = false;
    bool busy_ = false;
    bool stop_ = false;
    bool noThread_ = false;  // the system refused the worker
    uint64_t madeAhead_ = 0;
    uint64_t foundAhead_ = 0;
    std::thread worker_;  // last: started after, and joined before, what it uses
};

}  // namespace movfx::media

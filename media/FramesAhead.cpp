#include "FramesAhead.h"

#include <cmath>
#include <utility>

namespace movfx::media {

FramesAhead::FramesAhead(std::unique_ptr<VideoDecoder> video) : video_(std::move(video)) {}

FramesAhead::~FramesAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        foreseeing_ = false;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void FramesAhead::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_ && !wantsMore(); });
}

uint64_t FramesAhead::framesMadeAhead() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return madeAhead_;
}

uint64_t FramesAhead::framesFoundAhead() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return foundAhead_;
}

bool FramesAhead::wantsMore() const {
    return foreseeing_ && queue_.size() < kAheadFrames;
}

void FramesAhead::pause(std::unique_lock<std::mutex>& lock) {
    foreseeing_ = false;
    done_.wait(lock, [this] { return !busy_; });
}

// The worker: makes the foreseen frames in order while the queue has room. A foreseen time
// whose frame was made already (a render faster than the clip's rate) is passed over.
void FramesAhead::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || wantsMore(); });
        if (stop_) {
            return;
        }
        const double seconds = base_ + step_ * static_cast<double>(next_++);
        if (std::isinf(madeUntil_) || seconds > video_->duration()) {
            foreseeing_ = false;  // the last frame was made: nothing is after it
            done_.notify_all();
            continue;
        }
        if (video_->targetOf(seconds) < madeUntil_) {
            done_.notify_all();
            continue;
        }
        busy_ = true;
        lock.unlock();
        Made made;
        try {
            made.frame = video_->frameAt(seconds, &made.span);
        } catch (...) {
            made.frame = nullptr;  // no memory now: the caller asks again when it needs it
        }
        lock.lock();
        busy_ = false;
        // Kept even when the caller paused the worker meanwhile: it may be the frame it waits for.
        if (made.frame) {
            madeUntil_ = made.span.until;
            queue_.push_back(std::move(made));
            ++madeAhead_;
        } else {
            foreseeing_ = false;
        }
        done_.notify_all();
    }
}

// Whether the worker is to make the frame asked for, being the next foreseen (within half a
// step) after those made: then the caller waits for it rather than decode it itself, and
// in-order requests always find their frame made ahead.
bool FramesAhead::awaited(double seconds, double target) const {
    const double next = base_ + step_ * (static_cast<double>(next_) + 0.5);
    return foreseeing_ && (busy_ || queue_.size() < kAheadFrames) && target >= madeUntil_ &&
           seconds < next;
}

bool FramesAhead::takeFromQueue(double target, std::shared_ptr<const RgbaFrame>& frame) {
    for (size_t i = 0; i < queue_.size(); ++i) {
        const VideoDecoder::Span& span = queue_[i].span;
        if (span.from <= target && target < span.until) {
            shown_ = std::move(queue_[i]);
            // The frames before it were passed over by the render.
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            frame = shown_.frame;
            ++foundAhead_;
            return true;
        }
    }
    return false;
}

// After a request for `seconds` that followed one for `asked`: the requests to come, one step
// apart. A request back, or the same again, foresees nothing.
void FramesAhead::foresee(double seconds, double asked, double madeUntil) {
    const double step = seconds - asked;
    if (noThread_ || !(step > 0) || !std::isfinite(step)) {  // false after no request (NaN)
        return;
    }
    base_ = seconds;
    step_ = step;
    next_ = 1;
    madeUntil_ = madeUntil;
    foreseeing_ = true;
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { run(); });
        } catch (...) {
            noThread_ = true;  // no thread to spare: frames are decoded when asked
            foreseeing_ = false;
            return;
        }
    }
    wake_.notify_one();
}

std::shared_ptr<const RgbaFrame> FramesAhead::frameAt(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    const double target = video_->targetOf(seconds);
    const double asked = asked_;
    if (shown_.frame && shown_.span.from <= target && target < shown_.span.until) {
        return shown_.frame;  // asked again: what follows is foreseen already
    }
    asked_ = seconds;
    std::shared_ptr<const RgbaFrame> frame;
    done_.wait(lock, [&] { return takeFromQueue(target, frame) || !awaited(seconds, target); });
    if (!frame && busy_) {
        pause(lock);  // the frame being made may be the one asked for
        takeFromQueue(target, frame);
    }
    if (frame) {
        foresee(seconds, asked, madeUntil_);
        return frame;
    }
    // Not foreseen: the decoder answers it itself, seeking where it must; the worker is idle.
    pause(lock);
    queue_.clear();
    shown_ = Made{};
    VideoDecoder::Span span;
    frame = video_->frameAt(seconds, &span);
    if (frame) {
        foresee(seconds, asked, span.until);
    }
    return frame;
}

// The queue stays: its frames are the reading position's, and dropping them would cost a seek
// back to a key frame at the next request (a render cleans up every few frames).
void FramesAhead::forgetFrames() {
    std::unique_lock<std::mutex> lock(mutex_);
    pause(lock);
    video_->forgetFrames();
}

}  // namespace movfx::media

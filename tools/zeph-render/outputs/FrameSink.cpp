#include "tools/zeph-render/outputs/FrameSink.h"

#include <utility>

namespace zephrender {

namespace {
// An encoder's stack: libpng and zlib keep their state on the heap.
constexpr size_t kWorkerStack = size_t{1} << 20;
}  // namespace

ParallelSink::ParallelSink(unsigned workers, size_t inFlight, Encode encode, Write write)
    : encode_(std::move(encode)), write_(std::move(write)), inFlight_(inFlight < 1 ? 1 : inFlight) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        auto thread = std::make_unique<WorkerThread>();
        if (!thread->start([this] { serve(); }, kWorkerStack, startError_)) {
            break;  // carry on with the workers started so far
        }
        threads_.push_back(std::move(thread));
    }
}

ParallelSink::~ParallelSink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    threads_.clear();  // joins them
}

bool ParallelSink::put(Frame& frame) {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) {
        // No worker: encode and write here, in order since there is one caller.
        Job job{handedOver_++, std::move(frame)};
        ++held_;
        lock.unlock();
        process(job, callerBytes_);
        lock.lock();
    } else {
        changed_.wait(lock, [this] { return failed_ || held_ < inFlight_; });
        if (failed_) {
            return false;
        }
        queue_.push_back({handedOver_++, std::move(frame)});
        ++held_;
        changed_.notify_all();
    }
    frame = Frame{};
    if (!free_.empty()) {
        frame.rgba = std::move(free_.back());
        free_.pop_back();
    }
    return !failed_;
}

bool ParallelSink::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ == 0; });
    return !failed_;
}

std::string ParallelSink::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void ParallelSink::serve() {
    std::vector<uint8_t> bytes;  // this worker's encoded frame, reused
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        process(job, bytes);
    }
}

void ParallelSink::process(Job& job, std::vector<uint8_t>& bytes) {
    std::string error;
    bool ok = true;
    bytes.clear();
    if (encode_) {
        {
            std::lock_guard lock(mutex_);
            ok = !failed_;  // after a failure the frames left are passed over
        }
        ok = ok && encode_(job.frame, bytes, error);
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_ == job.order; });
    if (ok && !failed_) {
        // Only the frame whose turn it is writes, so the lock is not needed while it does.
        lock.unlock();
        ok = write_(job.frame, bytes, error);
        lock.lock();
    }
    if (!ok && !failed_) {
        failed_ = true;
        error_ = error;
    }
    ++written_;
    --held_;
    free_.push_back(std::move(job.frame.rgba));
    changed_.notify_all();
}

}  // namespace zephrender

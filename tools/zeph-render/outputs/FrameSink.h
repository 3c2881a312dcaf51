// The sink most outputs' frames go to (FrameSink in render/FrameTarget.h): frames encoded on
// worker threads while the render loop renders the next one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/render/Render.h"

namespace zephrender {

// A sink whose frames are encoded on worker threads, one frame per worker and several frames
// in flight, and written one at a time in the order they were handed over.
class ParallelSink final : public FrameSink {
public:
    // Runs on the workers, on several frames at once; fills `bytes` (the worker's own buffer)
    // and may use up the frame's pixels.
    using Encode =
        std::function<bool(Frame& frame, std::vector<uint8_t>& bytes, std::string& error)>;
    // Runs on one frame at a time, in order, with what Encode made (empty without Encode).
    using Write = std::function<bool(const Frame& frame, const std::vector<uint8_t>& bytes,
                                     std::string& error)>;

    // Up to `workers` threads (started() tells how many the system allowed; with none, put()
    // encodes and writes on the calling thread) and at most `inFlight` frames held at once,
    // queued or being encoded or written. `encode` may be empty: the frames are written as they
    // are.
    ParallelSink(unsigned workers, size_t inFlight, Encode encode, Write write);
    ~ParallelSink() override;

    unsigned started() const { return static_cast<unsigned>(threads_.size()); }
    int startError() const { return startError_; }

    bool put(Frame& frame) override;
    bool finish() override;
    std::string error() const override;

private:
    struct Job {
        uint64_t order = 0;
        Frame frame;
    };
    void serve();
    // Encodes and writes one frame; returns its buffer to the free ones.
    void process(Job& job, std::vector<uint8_t>& bytes);

    const Encode encode_;
    const Write write_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::vector<uint8_t>> free_;  // buffers handed back, to render into again
    size_t held_ = 0;                         // frames queued, being encoded or written
    size_t inFlight_;
    uint64_t handedOver_ = 0;
    uint64_t written_ = 0;  // the frames written or passed over, in order
    bool failed_ = false;
    bool stopping_ = false;
    std::string error_;
    int startError_ = 0;
    std::vector<uint8_t> callerBytes_;  // the encoding buffer when no worker started
    // Last: the workers are joined before the members they use go.
    std::vector<std::unique_ptr<WorkerThread>> threads_;
};

}  // namespace zephrender

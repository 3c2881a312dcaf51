// Where rendered frames go: PNG files, a raw RGBA stream, and later a video encoder, each a
// FrameSink. The render loop hands every frame over and renders the next one while the sink
// encodes and writes.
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

#include "tools/zeph-render/render/Renderer.h"

namespace zephrender {

struct Frame {
    size_t number = 0;  // the frame's place in the range, from 0
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width × height × 4 bytes, rows from the top
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Takes the frame's pixels. `frame.rgba` comes back holding a buffer to render the next
    // frame into (of any content). Waits while the most frames are in flight. false once a frame
    // could not be written; error() says why.
    virtual bool put(Frame& frame) = 0;
    // Waits until every frame handed over is written; false when one could not be.
    virtual bool finish() = 0;
    virtual std::string error() const = 0;
};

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

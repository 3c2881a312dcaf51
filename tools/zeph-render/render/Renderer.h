// Reads finished pictures into RGBA bytes, their rows spread over row threads, and starts the
// threads of the tool. Only reading pixels (a picture's rows, or its getPixel) runs on the row
// threads; pictures are made and given back
// by the caller, on the caller's thread (the graph thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/zeph.h"

namespace zephrender {

// The largest picture zeph-render renders: 16384 on a side and 2^28 pixels (1 GiB of RGBA).
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
inline bool renderable(uint32_t width, uint32_t height) {
    return width <= kMaxSide && height <= kMaxSide && uint64_t{width} * height <= kMaxPixels;
}

// The stack of each row thread. A pixel walks down the whole graph, one getPixel frame per
// node on the way. The largest frame among movfx's pictures, the parallel combination's, takes
// about 150 bytes on x86-64 (six saved registers, 88 bytes of locals, the return address and
// the seventh argument), so a chain of the few thousand nodes a graph may hold needs well under
// 1 MiB. 8 MiB, the usual main thread's stack on Linux, leaves a margin of eight times that or
// more; the pages are only reserved, and memory is used only as deep as a chain reaches.
constexpr size_t kRowThreadStack = size_t{8} << 20;

// A thread with a stack of a chosen size. start() returns false, with the system's error
// number, when the system refuses the thread (EAGAIN: too many threads, or no memory for the
// stack), so that callers carry on with the threads they have.
class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool start(std::function<void()> body, size_t stackBytes, int& error);
    void join();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One frame to read: `picture` is width × height, `rgba` holds width × height × 4 bytes.
struct RowJob {
    const Picture* picture = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* rgba = nullptr;
};

// Threads that stay for the whole run and read the rows of every frame. begin() hands a frame to
// them and returns at once, so that the graph thread can make the next frame's picture in the
// meantime; finish() waits for the last row. Rows are handed out in bands of a few, so a slow
// region does not hold up one thread alone. Every pixel starts as (0, 0, 0, 0), cleared by the
// thread that reads it, and is computed alone, so the bytes are the same whatever the number of
// threads.
class RowPool {
public:
    // Starts up to `threads` row threads; started() tells how many the system allowed. With none,
    // finish() reads the rows on the calling thread.
    explicit RowPool(unsigned threads);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    unsigned started() const { return static_cast<unsigned>(threads_.size()); }
    int startError() const { return startError_; }

    void begin(const RowJob& job);
    void finish();

private:
    void serve();
    void readRows(const RowJob& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    RowJob job_;
    bool pending_ = false;
    uint64_t generation_ = 0;
    size_t working_ = 0;
    bool stopping_ = false;
    int startError_ = 0;
    std::atomic<uint32_t> nextRow_{0};
    // Last: the threads are joined before the members they use go.
    std::vector<std::unique_ptr<WorkerThread>> threads_;
};

}  // namespace zephrender

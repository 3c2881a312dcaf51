// Reads finished pictures into RGBA bytes, their rows spread over row threads. Only reading pixels
// (a picture's rows, or its getPixel) runs on the row threads; pictures are made and given back by
// the caller, on the caller's thread (the graph thread).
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
#include "tools/zeph-render/base/Base.h"

namespace zephrender {

// The largest picture zeph-render renders: 16384 on a side and 2^28 pixels (1 GiB of RGBA).
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
inline bool renderable(uint32_t width, uint32_t height) {
    return width <= kMaxSide && height <= kMaxSide && uint64_t{width} * height <= kMaxPixels;
}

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

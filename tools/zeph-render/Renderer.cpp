#include "Renderer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace zephrender {
namespace {

// Every pixel starts as (0, 0, 0, 0), cleared just before it is read, by the thread that reads
// it: one pass over the frame instead of two, spread over the threads with the rows.
void readRow(const Picture& picture, uint32_t y, uint32_t width, uint8_t* row) {
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t* pixel = row + size_t{x} * 4;
        std::memset(pixel, 0, 4);
        picture.getPixel(x, y, pixel, pixel + 1, pixel + 2, pixel + 3);
    }
}

struct Frame {
    const Picture* picture;
    uint32_t width;
    uint32_t height;
    uint8_t* rgba;
};

// Threads that stay for the whole run and take the rows of every frame with the calling thread:
// starting and joining threads for each frame would hold up a frame that renders in a few
// milliseconds. Rows are handed out one at a time, so a slow region does not hold up one thread
// alone.
class RowPool {
public:
    explicit RowPool(unsigned helpers) {
        try {
            helpers_.reserve(helpers);
            for (unsigned i = 0; i < helpers; ++i) {
                helpers_.emplace_back([this] { serve(); });
            }
        } catch (...) {
            stop();  // the helpers already started end, and are joined as helpers_ goes
            throw;
        }
    }
    // The helpers are joined by their destructors.
    ~RowPool() { stop(); }
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    size_t helpers() const { return helpers_.size(); }

    // Returns when every row of the frame is written.
    void render(const Frame& frame) {
        {
            std::lock_guard lock(mutex_);
            frame_ = &frame;
            nextRow_ = 0;
            working_ = helpers_.size();
            ++generation_;
        }
        wake_.notify_all();
        readRows(frame);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return working_ == 0; });
        frame_ = nullptr;
    }

private:
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
    }

    void serve() {
        uint64_t served = 0;
        for (;;) {
            const Frame* frame = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || generation_ != served; });
                if (stopping_) {
                    return;
                }
                served = generation_;
                frame = frame_;
            }
            readRows(*frame);
            std::lock_guard lock(mutex_);
            if (--working_ == 0) {
                done_.notify_one();
            }
        }
    }

    void readRows(const Frame& frame) {
        const size_t rowBytes = size_t{frame.width} * 4;
        for (uint32_t y = nextRow_++; y < frame.height; y = nextRow_++) {
            readRow(*frame.picture, y, frame.width, frame.rgba + rowBytes * y);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Frame* frame_ = nullptr;
    uint64_t generation_ = 0;
    size_t working_ = 0;
    bool stopping_ = false;
    std::atomic<uint32_t> nextRow_{0};
    // Last: the helpers stop and are joined before the members they use go.
    std::vector<std::jthread> helpers_;
};

}  // namespace

void readPixels(const Picture& picture, uint32_t width, uint32_t height, unsigned threads,
                std::vector<uint8_t>& rgba) {
    // Every byte is written by readRow, so the buffer of the previous frame is reused as it is.
    rgba.resize(size_t{width} * 4 * height);
    if (width == 0 || height == 0) {
        return;
    }
    const Frame frame{&picture, width, height, rgba.data()};
    if (threads <= 1 || height == 1) {
        for (uint32_t y = 0; y < height; ++y) {
            readRow(picture, y, width, frame.rgba + size_t{width} * 4 * y);
        }
        return;
    }
    // One pool for the run, made again only if a later call asks for another number of threads.
    static std::unique_ptr<RowPool> pool;
    if (pool == nullptr || pool->helpers() != threads - 1) {
        pool.reset();
        pool = std::make_unique<RowPool>(threads - 1);
    }
    pool->render(frame);
}

}  // namespace zephrender

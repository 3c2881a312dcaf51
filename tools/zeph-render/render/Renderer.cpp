#include "tools/zeph-render/render/Renderer.h"

#include "host/PictureRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zephrender {

namespace {

// The bytes of frame a row thread asks for at once: a band of whole rows that stays in the
// core's second-level cache (512 KiB here, 256 KiB on smaller cores) with the inputs it reads,
// and small enough that a frame is cut into a few hundred bands, so that a slow region does not
// hold up one thread alone.
constexpr size_t kBandBytes = size_t{32} << 10;

uint32_t bandRows(uint32_t width) {
    const size_t rowBytes = std::max<size_t>(size_t{width} * 4, 1);
    return static_cast<uint32_t>(std::clamp<size_t>(kBandBytes / rowBytes, 1, 64));
}

// Every pixel starts as (0, 0, 0, 0). A picture that says it writes every byte is read straight
// into the frame, which is then written once; any other may leave a byte unwritten (a text of
// an unknown alignment leaves its alpha, one of another module may leave any), and its row is
// cleared first, by the thread that reads it, while the row is in the nearest cache.
void readRow(const movfx::RowReader& picture, uint32_t y, uint32_t width, uint8_t* row) {
    if (!picture.fills()) {
        std::memset(row, 0, size_t{width} * 4);
    }
    picture.read(0, y, width, row);
}

}  // namespace

RowPool::RowPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        auto thread = std::make_unique<WorkerThread>();
        if (!thread->start([this] { serve(); }, kRowThreadStack, startError_)) {
            break;  // carry on with the threads started so far
        }
        threads_.push_back(std::move(thread));
    }
}

RowPool::~RowPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins them
}

void RowPool::begin(const RowJob& job) {
    {
        std::lock_guard lock(mutex_);
        job_ = job;
        nextRow_ = 0;
        pending_ = true;
        working_ = threads_.size();
        ++generation_;
    }
    wake_.notify_all();
}

void RowPool::finish() {
    if (!pending_) {
        return;
    }
    if (threads_.empty()) {
        readRows(job_);
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return working_ == 0; });
    pending_ = false;
}

void RowPool::serve() {
    uint64_t served = 0;
    for (;;) {
        RowJob job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != served; });
            if (stopping_) {
                return;
            }
            served = generation_;
            job = job_;
        }
        readRows(job);
        std::lock_guard lock(mutex_);
        if (--working_ == 0) {
            done_.notify_one();
        }
    }
}

void RowPool::readRows(const RowJob& job) {
    const size_t rowBytes = size_t{job.width} * 4;
    const uint32_t band = bandRows(job.width);
    // Found once per frame: the picture's own rows, or its getPixel.
    const movfx::RowReader picture(job.picture);
    for (uint32_t first = nextRow_.fetch_add(band); first < job.height;
         first = nextRow_.fetch_add(band)) {
        const uint32_t end = first + std::min(band, job.height - first);
        for (uint32_t y = first; y < end; ++y) {
            readRow(picture, y, job.width, job.rgba + rowBytes * y);
        }
    }
}

}  // namespace zephrender

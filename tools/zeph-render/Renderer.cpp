/*
 * Turns a picture's getPixel answers into RGBA bytes with a pool of threads that stays alive
 * between jobs. begin publishes a job under mutex_ and wakes the pool, the threads take row
 * numbers from the shared nextRow_ until none are left, and finish waits for the last of them.
 * Each begin needs its finish before the next begin, since nextRow_ and working_ describe a single
 * job.
 */
#include "Renderer.h"

#include <pthread.h>

#include <cstring>
#include <utility>

namespace zephrender {

// Kept on the heap so that body stays at one address: the new thread holds a pointer to it, even
// while start is still moving the State into state_.
struct WorkerThread::State {
    std::function<void()> body;
    pthread_t thread{};
};

namespace {

void* runBody(void* state) {
    static_cast<std::function<void()>*>(state)->operator()();
    return nullptr;
}

// Every pixel starts as (0, 0, 0, 0), cleared just before it is read, by the thread that reads
// it: one pass over the frame instead of two, spread over the threads with the rows.
void readRow(const Picture& picture, uint32_t y, uint32_t width, uint8_t* row) {
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t* pixel = row + size_t{x} * 4;
        std::memset(pixel, 0, 4);
        picture.getPixel(x, y, pixel, pixel + 1, pixel + 2, pixel + 3);
    }
}

}  // namespace

bool WorkerThread::start(std::function<void()> body, size_t stackBytes, int& error) {
    join();
    auto state = std::make_unique<State>();
    state->body = std::move(body);
    pthread_attr_t attributes;
    error = pthread_attr_init(&attributes);
    if (error != 0) {
        return false;
    }
    error = pthread_attr_setstacksize(&attributes, stackBytes);
    if (error == 0) {
        error = pthread_create(&state->thread, &attributes, &runBody, &state->body);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
    join();
}

void WorkerThread::join() {
    if (state_ != nullptr) {
        pthread_join(state_->thread, nullptr);
        state_.reset();
    }
}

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
        // Set before any thread can see the new generation; each of them takes one off after its
        // last row.
        working_ = threads_.size();
        ++generation_;
    }
    wake_.notify_all();
}

// With no threads the caller reads the rows itself here, and working_ is already 0, so the wait
// falls through.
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
            // Comparing generations keeps a thread from serving one job twice, and lets one that
            // was not yet waiting at the notify still find the job.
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
    // Each increment hands out a different row, so threads never write the same bytes. With height
    // 2, rows 0 and 1 are read and whoever draws 2 or more stops.
    for (uint32_t y = nextRow_++; y < job.height; y = nextRow_++) {
        readRow(*job.picture, y, job.width, job.rgba + rowBytes * y);
    }
}

}  // namespace zephrender

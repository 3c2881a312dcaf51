/*
 * Owns one platform thread at a time, joining it before another is started or the object is
 * destroyed.
 */
#include "tools/zeph-render/base/WorkerThread.h"

#include <utility>

namespace zephrender {

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
    join();
}

bool WorkerThread::start(std::function<void()> body, size_t stackBytes, int& error) {
    join();
    error = platform::startThread(std::move(body), stackBytes, thread_);
    return error == 0;
}

void WorkerThread::join() {
    platform::joinThread(thread_);
    // Forgets the joined handle, so that the destructor cannot join the same thread twice.
    thread_ = nullptr;
}

}  // namespace zephrender

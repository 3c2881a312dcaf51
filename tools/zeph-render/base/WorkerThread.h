// The threads of the tool: every thread zeph-render starts (row threads, encoders, the preview's
// graph thread) is a WorkerThread with a stack of the size it needs.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/Threads.h"

namespace zephrender {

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
    platform::Thread* thread_ = nullptr;
};

}  // namespace zephrender

// zeph-render's threads, each with a stack of the size it asks for: the system's default (1 MiB
// on Windows, the limit of `ulimit -s` on Linux) is not what a deep graph needs. One
// implementation in posix/Threads.cpp (pthreads), one in win32/Threads.cpp (_beginthreadex), in
// the library movfx_tool_files.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// A running thread, until joinThread.
struct Thread;

// Starts `body` on a new thread whose stack is `stackBytes` (reserved, not committed). Returns 0
// with `thread` set, or the system's error number when it refuses the thread (EAGAIN: too many
// threads or no memory for the stack; EINVAL: a size it does not take), `thread` unchanged.
int startThread(std::function<void()> body, size_t stackBytes, Thread*& thread);

// Waits for the thread to end and frees it; a null thread is nothing to wait for.
void joinThread(Thread* thread);

}  // namespace platform

#include "platform/Threads.h"

// windows.h before the headers that build on it.
#include <windows.h>

#include <process.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

namespace platform {

struct Thread {
    std::function<void()> body;
    HANDLE handle = nullptr;
};

namespace {

unsigned __stdcall runBody(void* thread) {
    static_cast<Thread*>(thread)->body();
    return 0;
}

}  // namespace

int startThread(std::function<void()> body, size_t stackBytes, Thread*& thread) {
    if (stackBytes > UINT_MAX) {
        return EINVAL;
    }
    auto started = std::make_unique<Thread>();
    started->body = std::move(body);
    // _beginthreadex rather than CreateThread: the C runtime sets up its own per-thread state
    // (errno, strtok, locale) for the thread. The size is the stack's reservation, as on Linux;
    // without the flag it would be what is committed, and the reservation the program's default.
    errno = 0;
    const uintptr_t handle =
        _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), &runBody, started.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        return errno != 0 ? errno : EAGAIN;
    }
    started->handle = reinterpret_cast<HANDLE>(handle);
    thread = started.release();
    return 0;
}

void joinThread(Thread* thread) {
    if (thread != nullptr) {
        WaitForSingleObject(thread->handle, INFINITE);
        CloseHandle(thread->handle);
        delete thread;
    }
}

}  // namespace platform

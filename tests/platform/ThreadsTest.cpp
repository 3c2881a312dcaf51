#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

// Walks `depth` frames of 64 KiB each down the stack, touching every frame, and returns a sum
// that depends on all of them so that the compiler keeps the frames.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
uint64_t
deepWalk(int depth) {
    volatile unsigned char frame[64 * 1024];
    for (size_t i = 0; i < sizeof frame; i += 4096) {
        frame[i] = static_cast<unsigned char>(depth + i);
    }
    const uint64_t below = depth > 1 ? deepWalk(depth - 1) : 0;
    return below + frame[0] + frame[sizeof frame - 4096];
}

// A thread runs its body once with the stack it asked for: 12 MiB of frames fit in a 16 MiB
// stack, more than the system gives a thread of its own accord (1 MiB on Windows, 8 MiB on
// Linux), so a size that is not honoured ends the test process.
TEST(PlatformThreads, RunsTheBodyOnAStackOfTheSizeAskedFor) {
    std::atomic<int> runs{0};
    uint64_t sum = 0;
    platform::Thread* thread = nullptr;
    ASSERT_EQ(platform::startThread(
                  [&] {
                      sum = deepWalk(12 * 16);
                      ++runs;
                  },
                  size_t{16} << 20, thread),
              0);
    ASSERT_NE(thread, nullptr);
    platform::joinThread(thread);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_NE(sum, 0u);
    platform::joinThread(nullptr);  // nothing to wait for
}

// A stack the system cannot give is an error number, and no thread: the body never runs.
TEST(PlatformThreads, ReportsAStackItCannotGive) {
    bool ran = false;
    platform::Thread* thread = nullptr;
    const size_t tooLarge = sizeof(void*) == 4 ? size_t{3} << 30 : size_t{1} << 62;
    EXPECT_NE(platform::startThread([&] { ran = true; }, tooLarge, thread), 0);
    EXPECT_EQ(thread, nullptr);
    EXPECT_FALSE(ran);
}

}  // namespace

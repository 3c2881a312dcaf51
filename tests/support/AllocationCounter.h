// Counts the allocations made through the global operator new while counting is on, so that a
// test can show that a code path allocates nothing. The replacement lives in its own file.
#pragma once

#include <cstddef>

namespace movfx::test {

void startCountingAllocations();
// Stops counting and answers how many allocations were made since the start.
size_t stopCountingAllocations();

}  // namespace movfx::test

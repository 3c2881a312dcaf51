// Makes the global operator new fail (std::bad_alloc) for requests of at least a given size, so
// that a test can run a path short of memory. The replacement lives in its own file, linked into
// the one test program that needs it.
#pragma once

#include <cstddef>

namespace movfx::test {

// Requests of `bytes` or more fail until the guard is destroyed; 0 fails every request.
class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace movfx::test

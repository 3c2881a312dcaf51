/*
 * Replaces the program's global new and delete with malloc and free, and makes new throw for
 * requests at or above a size that a guard object sets and clears.
 */
#include "tests/sources/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
constexpr size_t kNever = ~size_t{0};
std::atomic<size_t> gFailFrom{kNever};
}  // namespace

void* operator new(std::size_t size) {
    if (size >= gFailFrom.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    // malloc may answer null for zero bytes, which would look like a failure, so one is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return ::operator new(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace movfx::test {

FailingAllocations::FailingAllocations(size_t bytes) {
    gFailFrom = bytes;
}

FailingAllocations::~FailingAllocations() {
    gFailFrom = kNever;
}

}  // namespace movfx::test

/*
 * Wraps a heap-allocated CRITICAL_SECTION, which its owning thread may enter again, leaving once
 * per entry.
 */
#include "platform/CritSection.h"

#include <windows.h>

namespace lumo {
namespace {

CRITICAL_SECTION* sectionOf(void* section) {
    return static_cast<CRITICAL_SECTION*>(section);
}

}  // namespace

CritSection::CritSection() : section_(new CRITICAL_SECTION) {
    InitializeCriticalSection(sectionOf(section_));
}

CritSection::~CritSection() {
    DeleteCriticalSection(sectionOf(section_));
    delete sectionOf(section_);
}

void CritSection::lock() {
    EnterCriticalSection(sectionOf(section_));
}

// Returns at once, false when another thread is the owner; a true result must be paired with
// unlock.
bool CritSection::tryLock() {
    return TryEnterCriticalSection(sectionOf(section_)) != 0;
}

void CritSection::unlock() {
    LeaveCriticalSection(sectionOf(section_));
}

}  // namespace lumo

// The plug-in's lock classes: a re-entrant critical section and its scoped guard.
#pragma once

namespace lumo {

// A critical section that its owning thread may enter again: a Windows CRITICAL_SECTION, a
// recursive pthread mutex elsewhere.
class CritSection {
public:
    CritSection();
    CritSection(const CritSection&) = delete;
    CritSection& operator=(const CritSection&) = delete;
    virtual ~CritSection();
    virtual void lock();
    virtual bool tryLock();
    virtual void unlock();

private:
    // The operating system's lock, allocated by the constructor; opaque here so that this header
    // needs no system header.
    void* section_;
};

// Locks on construction and unlocks on destruction; accepts a null section.
class CritLock {
public:
    explicit CritLock(CritSection* section);
    CritLock(const CritLock&) = delete;
    CritLock& operator=(const CritLock&) = delete;
    virtual ~CritLock();

private:
    CritSection* section_;
};

}  // namespace lumo

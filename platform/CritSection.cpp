/*
 * Implements the lock on a recursive pthread mutex, and the guard that holds it for a scope.
 */
#include "CritSection.h"

namespace lumo {

CritSection::CritSection() : mutex_(new pthread_mutex_t) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // A default mutex could deadlock when its owner locks it again; a recursive one counts, and
    // needs one unlock for each lock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CritSection::~CritSection() {
    pthread_mutex_destroy(mutex_);
    delete mutex_;
}

void CritSection::lock() {
    pthread_mutex_lock(mutex_);
}

bool CritSection::tryLock() {
    // Gives false at once when another thread holds the mutex.
    return pthread_mutex_trylock(mutex_) == 0;
}

void CritSection::unlock() {
    pthread_mutex_unlock(mutex_);
}

CritLock::CritLock(CritSection* section) : section_(section) {
    if (section_ != nullptr) {
        section_->lock();
    }
}

CritLock::~CritLock() {
    if (section_ != nullptr) {
        section_->unlock();
    }
}

}  // namespace lumo

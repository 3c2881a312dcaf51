/*
 * A recursive pthread mutex behind an untyped pointer, allocated by the constructor and freed by
 * the destructor, so no thread may hold it by then.
 */
#include "platform/CritSection.h"

#include <pthread.h>

namespace lumo {
namespace {

pthread_mutex_t* mutexOf(void* section) {
    return static_cast<pthread_mutex_t*>(section);
}

}  // namespace

CritSection::CritSection() : section_(new pthread_mutex_t) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The default type need not let the owner lock again; with this one each lock needs its own
    // unlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutexOf(section_), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CritSection::~CritSection() {
    pthread_mutex_destroy(mutexOf(section_));
    delete mutexOf(section_);
}

void CritSection::lock() {
    pthread_mutex_lock(mutexOf(section_));
}

bool CritSection::tryLock() {
    return pthread_mutex_trylock(mutexOf(section_)) == 0;
}

void CritSection::unlock() {
    pthread_mutex_unlock(mutexOf(section_));
}

}  // namespace lumo

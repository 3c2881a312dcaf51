/*
 * Ties the holding of a borrowed critical section to a scope.
 */
#include "platform/CritSection.h"

namespace lumo {

CritLock::CritLock(CritSection* section) : section_(section) {
    if (section_ != nullptr) {
        section_->lock();
    }
}

CritLock::~CritLock() {
    if (section_ != nullptr) {
        // The section must outlive this guard.
        section_->unlock();
    }
}

}  // namespace lumo

/*
 * A node destroyed before its manager takes itself out of the manager's map.
 */
#include "VideoObject.h"

#include "ZEPHMgr.h"

VideoObject::VideoObject(const ZephString& name) : name_(name) {}

VideoObject::~VideoObject() {
    if (getParent() != nullptr) {
        getParent()->removeVideoObject(this);
    }
}

#include "VOFrameCapture.h"

#include "framework/Parameters.h"

VOFrameCapture::VOFrameCapture(const ZephString& name) : VOFilter(name) {
    setImplGuid(kImplGuid);
}

void VOFrameCapture::cleanup() {
    cache_.clear();
    setNeedsCleanup(false);
}

// The requested timestamp plays no part; the offered picture is passed on unchanged.
Picture* VOFrameCapture::getPicture(double, Picture* offered) {
    movfx::ReentryGuard::Scope scope(reentry_);
    if (!scope.entered()) {
        return nullptr;
    }
    const double instant = getTimestamp();
    if (!(instant >= 0.0)) {
        return nullptr;
    }
    VideoObject* input = getInput();
    if (input == nullptr) {
        return nullptr;
    }
    return cache_.record(*this, input->getPicture(instant, offered), input);
}

void VOFrameCapture::releasePicture(Picture* picture) {
    cache_.release(picture);
}

double VOFrameCapture::getDuration() {
    return 0.0;
}

double VOFrameCapture::getTimestamp() const {
    static const ZephString kTimestamp(u"timestamp");
    const _ZEPHParameter& p = getParameter(kTimestamp);
    if (p.type != ZEPH_TYPE_DECIMAL) {
        return -1.0;
    }
    VideoObject* input = getInput();
    if (input == nullptr) {
        return -1.0;
    }
    const double value = p.value.decimal;
    // Written so that a value that is not a number fails.
    return value >= 0.0 && value <= input->getDuration() ? value : -1.0;
}

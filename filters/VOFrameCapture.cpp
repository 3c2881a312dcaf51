#include "VOFrameCapture.h"

#include "framework/ParameterTable.h"

// The requested timestamp plays no part; the offered picture is passed on unchanged.
Picture* VOFrameCapture::makePicture(double, Picture* offered) {
    const double instant = getTimestamp();
    if (!(instant >= 0.0)) {
        return nullptr;
    }
    VideoObject* input = getInput();
    if (input == nullptr) {
        return nullptr;
    }
    return passOn(input->getPicture(instant, offered), input);
}

double VOFrameCapture::getTimestamp() const {
    constexpr double kUnusable = kTimestamp.fallback;
    const _ZEPHParameter& p = getParameter(movfx::parameterName<kTimestamp>());
    if (p.type != ZEPH_TYPE_DECIMAL) {
        return kUnusable;
    }
    VideoObject* input = getInput();
    if (input == nullptr) {
        return kUnusable;
    }
    const double value = p.value.decimal;
    // Written so that a value that is not a number fails.
    return value >= 0.0 && value <= input->getDuration() ? value : kUnusable;
}

#include "VOTransition.h"

#include "framework/Parameters.h"

double VOTransition::getDuration() {
    static const ZephString kDuration(u"duration");
    const double duration = movfx::readDecimal(*this, kDuration, 0.0);
    return duration >= 0.0 ? duration : 0.0;  // false for NaN too
}

VideoObject* VOTransition::getInitial() const {
    static const ZephString kInitial(u"initial");
    return movfx::readReference(*this, kInitial);
}

VideoObject* VOTransition::getFinal() const {
    static const ZephString kFinal(u"final");
    return movfx::readReference(*this, kFinal);
}

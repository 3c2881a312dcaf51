/*
 * Answers a transition's parameters through the typed readers; only the duration is adjusted, so
 * callers never get a negative or NaN.
 */
#include "VOTransition.h"

#include "framework/ParameterTable.h"

double VOTransition::getDuration() {
    const double duration = movfx::readDecimal<kDuration>(*this);
    return duration >= 0.0 ? duration : 0.0;  // false for NaN too
}

VideoObject* VOTransition::getInitial() const {
    return movfx::readReference<kInitial>(*this);
}

VideoObject* VOTransition::getFinal() const {
    return movfx::readReference<kFinal>(*this);
}

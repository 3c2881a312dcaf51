#include "VOFilter.h"

#include "framework/Parameters.h"

VideoObject* VOFilter::getInput() const {
    static const ZephString kInput(u"input");
    return movfx::readReference(*this, kInput);
}

double VOFilter::inputDuration() const {
    VideoObject* input = getInput();
    return input != nullptr ? input->getDuration() : 0.0;
}

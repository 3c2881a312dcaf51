/*
 * Reads the input through the virtual getInput, so an override changes inputDuration too.
 */
#include "VOFilter.h"

#include "framework/ParameterTable.h"

VideoObject* VOFilter::getInput() const {
    return movfx::readReference<kInput>(*this);
}

double VOFilter::inputDuration() const {
    VideoObject* input = getInput();
    return input != nullptr ? input->getDuration() : 0.0;
}

#include "VOSeriesCombination.h"

// Walks the list from its start for every request. An input takes the timestamps up to and
// including its end, so the end instant of an input belongs to it and not to the next one, and
// a zero-length input is reached only by a local time of 0 or less.
Picture* VOSeriesCombination::makePicture(double timestamp, Picture*) {
    const uint64_t count = getInputCount();
    double local = timestamp;
    for (uint64_t index = 0; index < count; ++index) {
        VideoObject* input = getInput(index);
        // An entry that names no node has no stretch of the timeline: it is skipped, as the
        // parallel combination skips it.
        if (input == nullptr) {
            continue;
        }
        // Asked once: the same duration serves the test and the step to the next input.
        const double duration = input->getDuration();
        if (local <= duration) {  // false when either side is not a number
            return passOn(input->getPicture(local, nullptr), input);
        }
        local -= duration;
    }
    return nullptr;
}

double VOSeriesCombination::measureDuration() {
    const uint64_t count = getInputCount();
    double sum = 0.0;
    for (uint64_t index = 0; index < count; ++index) {
        // Entries that name no node are skipped, as in the picture walk.
        if (VideoObject* input = getInput(index)) {
            sum += input->getDuration();
        }
    }
    return sum;
}

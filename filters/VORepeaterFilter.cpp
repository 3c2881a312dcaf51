#include "VORepeaterFilter.h"

#include <cmath>

#include "framework/Parameters.h"

namespace movfx {

double repeatedInstant(double t, double d) {
    if (!(d > 0.0) || !(t > d) || std::isinf(t)) {
        return t;
    }
    // std::fmod is exact: it gives t − n × d for n = ⌊t ÷ d⌋ without rounding, in [0, d). Taking
    // off one period fewer when it is 0 gives the (0, d] the periods are counted for. Removing
    // periods one by one or with a rounded count could loop for ages, or leave (0, d].
    const double remainder = std::fmod(t, d);
    return remainder > 0.0 ? remainder : d;
}

}  // namespace movfx

Picture* VORepeaterFilter::makePicture(double timestamp, Picture* offered) {
    VideoObject* input = getInput();
    if (input == nullptr) {
        return nullptr;
    }
    const double period = input->getDuration();
    // A still input shows the same picture at every instant: a picture of it that this
    // repeater handed out, offered back, is handed out again without asking the input. It is a
    // second loan of the same picture, given back as the first one is, so the input's own loan
    // goes back to it only when both holders are done.
    if (period == 0.0 && offered != nullptr && pictureCache().lentBy(offered, input)) {
        return lendAgain(offered);
    }
    return passOn(input->getPicture(movfx::repeatedInstant(timestamp, period), offered), input);
}

double VORepeaterFilter::getDuration() {
    static const ZephString kDuration(u"duration");
    return movfx::readDecimal(*this, kDuration, 0.0);
}

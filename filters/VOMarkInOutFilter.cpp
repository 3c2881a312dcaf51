#include "VOMarkInOutFilter.h"

#include <cmath>

#include "framework/ParameterTable.h"

namespace {

const ZephString& markInName() {
    return movfx::parameterName<VOMarkInOutFilter::kMarkIn>();
}

const ZephString& markOutName() {
    return movfx::parameterName<VOMarkInOutFilter::kMarkOut>();
}

// What the accessors report for a mark that cannot be used; span() tells it by its sign.
constexpr double kUnusable = VOMarkInOutFilter::kMarkIn.fallback;
static_assert(kUnusable < 0.0 && VOMarkInOutFilter::kMarkOut.fallback == kUnusable);

// The whole seconds of a decimal mark, the fraction dropped toward zero; not a number when the
// mark is missing or not a decimal. std::trunc gives what a round trip through a 64-bit integer
// gives wherever that is defined, without its undefined results for values that are too large,
// infinite or not a number; adding 0.0 turns the −0.0 of a mark in (−1, 0) into 0.0.
double wholeSeconds(const _ZEPHParameter& p) {
    return p.type == ZEPH_TYPE_DECIMAL ? std::trunc(p.value.decimal) + 0.0 : std::nan("");
}

// A mark as its accessor reports it against the input's duration: −1.0 when it cannot be used.
double usableMark(const VOFilter& node, const ZephString& name, double inputDuration) {
    const double whole = wholeSeconds(node.getParameter(name));
    return whole >= 0.0 && whole <= inputDuration ? whole : kUnusable;  // false for NaN too
}

// The same with the input's duration asked for: −1.0 without an input.
double usableMark(const VOFilter& node, const ZephString& name) {
    if (std::isnan(wholeSeconds(node.getParameter(name)))) {
        return kUnusable;
    }
    VideoObject* input = node.getInput();
    return input != nullptr ? usableMark(node, name, input->getDuration()) : kUnusable;
}

}  // namespace

// A mark the accessor reports as unusable (−1.0) is taken as 0 when it is missing, not a
// decimal, negative or not a number; a mark beyond the input's duration leaves nothing to play:
// duration 0 and no pictures.
VOMarkInOutFilter::Span VOMarkInOutFilter::span(double inputDuration) const {
    Span result;
    const auto settle = [&](double reported, const ZephString& name, double& mark) {
        if (reported >= 0.0) {
            mark = reported;
        } else if (wholeSeconds(getParameter(name)) > inputDuration) {
            result.playable = false;
        }
    };
    settle(usableMark(*this, markInName(), inputDuration), markInName(), result.markIn);
    settle(usableMark(*this, markOutName(), inputDuration), markOutName(), result.markOut);
    return result;
}

Picture* VOMarkInOutFilter::makePicture(double timestamp, Picture* offered) {
    VideoObject* input = getInput();
    if (input == nullptr) {
        return nullptr;
    }
    const double inputDuration = input->getDuration();
    const Span marks = span(inputDuration);
    if (!marks.playable) {
        return nullptr;
    }
    // There is no lower bound: a timestamp below 0 reaches the input below the mark in.
    const double instant = marks.markIn + timestamp;
    if (!(instant <= inputDuration - marks.markOut)) {
        return nullptr;
    }
    return passOn(input->getPicture(instant, offered), input);
}

double VOMarkInOutFilter::measureDuration() {
    VideoObject* input = getInput();
    if (input == nullptr) {
        return 0.0;
    }
    const double inputDuration = input->getDuration();
    const Span marks = span(inputDuration);
    if (!marks.playable) {
        return 0.0;
    }
    const double rest = (inputDuration - marks.markIn) - marks.markOut;
    return rest > 0.0 ? rest : 0.0;
}

double VOMarkInOutFilter::getMarkIn() const {
    return usableMark(*this, markInName());
}

double VOMarkInOutFilter::getMarkOut() const {
    return usableMark(*this, markOutName());
}

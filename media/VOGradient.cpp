/*
 * Parses a text of colour stops, bakes the blend between them into a table, and answers each pixel
 * by working out its position along the gradient and looking up the nearest entry. The picture's
 * constructor does the parsing, the blending and the geometry, leaving a few constants for the
 * per-pixel work. Single pixels and rows share the same position and lookup methods, so they give
 * the same bytes. The node gathers its parameters into one settings value, which both builds a
 * picture and decides whether a held one still fits.
 */
#include "VOGradient.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>

#include "colour/ColourStrings.h"
#include "framework/PixelOut.h"
#include "media/VOTitle.h"
#include "platform/Utf8.h"

namespace movfx::media {

namespace {

// Only spaces and tabs are cut; a text of nothing else becomes empty.
std::u16string trimmed(const std::u16string& text) {
    const size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(u" \t");
    return text.substr(first, last - first + 1);
}

// One "#colour [position]" entry; a missing position is NaN, spread later.
bool parseStop(const std::u16string& entry, GradientStop& stop, std::string& problem) {
    // The first blank ends the colour, so a colour text cannot contain one itself. Without a blank
    // the whole entry is the colour.
    const std::u16string text = trimmed(entry);
    const size_t space = text.find_first_of(u" \t");
    const std::u16string colour = text.substr(0, space);
    TitleColor parsed;
    if (!parseColor(colour, parsed)) {
        problem = "a stop's colour: " + movfx::colourProblem(platform::toUtf8(colour));
        return false;
    }
    stop.rgba[0] = parsed.red;
    stop.rgba[1] = parsed.green;
    stop.rgba[2] = parsed.blue;
    stop.rgba[3] = parsed.alpha;
    stop.position = std::nan("");
    if (space == std::u16string::npos) {
        return true;
    }
    // Trimmed again because several blanks may stand between the colour and the number.
    const std::string number = platform::toUtf8(trimmed(text.substr(space)));
    double position = 0.0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), position);
    // The number must use up the whole text, so "50%" is refused. Writing the lower bound as a
    // negated comparison also refuses "nan", which from_chars accepts.
    if (error != std::errc() || end != number.data() + number.size() || !(position >= 0.0) ||
        position > 1.0) {
        problem = "a stop's position is a number from 0 to 1, got \"" + number + "\"";
        return false;
    }
    stop.position = position;
    return true;
}

}  // namespace

bool parseGradientStops(const std::u16string& text, std::vector<GradientStop>& stops,
                        std::string& problem) {
    // After a failure `stops` may hold the entries parsed so far, so the result must be checked
    // before they are used.
    stops.clear();
    size_t at = 0;
    // The `<=` gives an empty text one turn, and a text ending in a comma one more, so that the
    // empty entry is judged too. It also means there is at least one stop after the loop.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(u',', at), text.size());
        GradientStop stop;
        if (!parseStop(text.substr(at, comma - at), stop, problem)) {
            return false;
        }
        stops.push_back(stop);
        at = comma + 1;
    }
    // Stops without a position lie evenly between their neighbours, the first at 0 and the last
    // at 1 when they have none.
    if (std::isnan(stops.front().position)) {
        stops.front().position = 0.0;
    }
    if (std::isnan(stops.back().position)) {
        stops.back().position = stops.size() > 1 ? 1.0 : 0.0;
    }
    // The stop before i always has its position by now. Equal positions pass and make a hard edge
    // between two colours.
    for (size_t i = 1; i < stops.size(); ++i) {
        if (!std::isnan(stops[i].position)) {
            if (stops[i].position < stops[i - 1].position) {
                problem = "the stops' positions go back from " +
                          std::to_string(stops[i - 1].position) + " to " +
                          std::to_string(stops[i].position);
                return false;
            }
            continue;
        }
        // This search ends because the last stop was given a position above.
        size_t next = i;
        while (std::isnan(stops[next].position)) {
            ++next;
        }
        const double from = stops[i - 1].position;
        // Stops at 0, none, none and 0.9 give a step of 0.9 / 3 = 0.3, so the gaps become 0.3 and
        // 0.6. If the next position lies below `from`, the step is negative and the order check
        // refuses the text on a later turn.
        const double step = (stops[next].position - from) / double(next - i + 1);
        for (size_t k = i; k < next; ++k) {
            stops[k].position = from + step * double(k - i + 1);
        }
    }
    return true;
}

}  // namespace movfx::media

using movfx::media::GradientSettings;
using movfx::media::GradientStop;

namespace {

// Zero stands for a side out of range; the constructor then makes the picture empty.
uint32_t side(int32_t value) {
    return value >= 1 && value <= 16384 ? static_cast<uint32_t>(value) : 0u;
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The colour at `t` between the stops, premultiplied while blended; before the first stop the
// first colour, past the last the last.
void blendAt(const std::vector<GradientStop>& stops, double t, uint8_t* out) {
    // The stops must be sorted and not empty. The search stops at the first one at or past t, so
    // where two share a position, t exactly there gets the earlier one's colour and anything
    // beyond starts from the later one.
    size_t next = 0;
    while (next < stops.size() && stops[next].position < t) {
        ++next;
    }
    if (next == 0 || next == stops.size()) {
        std::memcpy(out, stops[next == 0 ? 0 : stops.size() - 1].rgba, 4);
        return;
    }
    const GradientStop& a = stops[next - 1];
    const GradientStop& b = stops[next];
    const double span = b.position - a.position;
    const double share = span > 0.0 ? (t - a.position) / span : 1.0;
    const double alpha = a.rgba[3] * (1.0 - share) + b.rgba[3] * share;
    out[3] = static_cast<uint8_t>(std::lround(alpha));
    for (int c = 0; c < 3; ++c) {
        // Halfway from opaque red to fully transparent blue, alpha is 127.5 and red is 32512.5 /
        // 127.5 = 255 with no blue, so the red fades without changing hue. Dividing by the
        // unrounded alpha keeps the channel exact.
        const double premultiplied =
            a.rgba[c] * a.rgba[3] * (1.0 - share) + b.rgba[c] * b.rgba[3] * share;
        out[c] = alpha > 0.0 ? static_cast<uint8_t>(std::lround(premultiplied / alpha)) : 0;
    }
    // An alpha such as 0.3 is above zero yet rounds to 0; its channels are cleared so that a fully
    // transparent entry is always transparent black.
    if (out[3] == 0) {
        std::memset(out, 0, 4);
    }
}

}  // namespace

VOGradientPicture::VOGradientPicture(const GradientSettings& settings)
    : settings_(settings),
      width_(side(settings.width)),
      height_(side(settings.height)),
      radial_(settings.kind == GradientSettings::kRadial) {
    // One unusable side empties both, so no picture has a width without a height.
    if (width_ == 0 || height_ == 0) {
        width_ = height_ = 0;
    }
    setResolution(width_, height_);
    std::vector<GradientStop> stops;
    std::string problem;
    if (!movfx::media::parseGradientStops(settings.stops, stops, problem)) {
        // Two default stops are opaque black at 0; the second is then moved to 1 and made opaque
        // white.
        stops.assign(2, GradientStop{});
        stops[1].position = 1.0;
        std::memset(stops[1].rgba, 255, 4);
    }
    table_.resize(size_t{kSteps} * 4);
    // Dividing by kSteps - 1 puts the first entry exactly at 0 and the last exactly at 1.
    for (uint32_t i = 0; i < kSteps; ++i) {
        blendAt(stops, i / double(kSteps - 1), table_.data() + size_t{i} * 4);
    }
    const double w = width_, h = height_;
    if (radial_) {
        centreX_ = w * finiteOr(settings.centreX, 0.5);
        centreY_ = h * finiteOr(settings.centreY, 0.5);
        // All four corners are measured because the centre may lie anywhere, even outside the
        // picture. For 200 × 100 with the centre in the middle the farthest is about 111.8 away,
        // and a radius of 0.5 gives a reach of about 55.9.
        const double farthest = std::max(
            std::max(std::hypot(centreX_, centreY_), std::hypot(w - centreX_, centreY_)),
            std::max(std::hypot(centreX_, h - centreY_), std::hypot(w - centreX_, h - centreY_)));
        const double radius = std::clamp(finiteOr(settings.radius, 1.0), 0.001, 1000.0);
        // The floor keeps positionAt from dividing by zero when the picture is empty.
        reach_ = std::max(farthest * radius, 1e-9);
        return;
    }
    // The line through the middle along the angle, as long as the picture's extent along it:
    // the first stop at one corner, the last at the opposite one.
    const double angle = finiteOr(settings.angle, 0.0) * std::numbers::pi / 180.0;
    const double dx = std::cos(angle), dy = std::sin(angle);
    const double length = std::max(std::fabs(w * dx) + std::fabs(h * dy), 1e-9);
    stepX_ = dx / length;
    stepY_ = dy / length;
    // Chosen so that the picture's middle gets position 0.5. At angle 0 and width 200 the step is
    // 1/200 and the offset 0, so the first pixel lies at 0.0025 and the last at 0.9975.
    offset_ = 0.5 - (w / 2.0 * dx + h / 2.0 * dy) / length;
}

inline double VOGradientPicture::positionAt(uint32_t x, uint32_t y) const {
    // Positions are taken at pixel centres, hence the halves.
    const double px = x + 0.5, py = y + 0.5;
    if (radial_) {
        const double dx = px - centreX_, dy = py - centreY_;
        return std::sqrt(dx * dx + dy * dy) / reach_;
    }
    return px * stepX_ + py * stepY_ + offset_;
}

inline const uint8_t* VOGradientPicture::colourAt(double position) const {
    // Adding 0.5 before the cast rounds to the nearest entry: 0.5 gives 2048, and 1.0 gives 4095,
    // the last entry. The clamp holds the end colours beyond the gradient.
    const double at = std::clamp(position, 0.0, 1.0) * (kSteps - 1) + 0.5;
    return table_.data() + static_cast<size_t>(at) * 4;
}

void VOGradientPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                 uint8_t* blue, uint8_t* alpha) const {
    if (x >= width_ || y >= height_) {
        movfx::writeTransparent(red, green, blue, alpha);
        return;
    }
    const uint8_t* p = colourAt(positionAt(x, y));
    movfx::writePixel(p[0], p[1], p[2], p[3], red, green, blue, alpha);
}

void VOGradientPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    // Counts the run's pixels that lie left of the right edge; a row below the picture has none.
    const uint32_t inside = y < height_ ? movfx::countBefore(x, count, width_) : 0;
    for (uint32_t i = 0; i < inside; ++i) {
        std::memcpy(rgba + size_t{i} * 4, colourAt(positionAt(x + i, y)), 4);
    }
    // The rest must be written as well, since fillsRows promises a complete run.
    movfx::writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
}

GradientSettings VOGradient::getSettings() const {
    GradientSettings settings;
    settings.width = movfx::readInteger<kWidth>(*this);
    settings.height = movfx::readInteger<kHeight>(*this);
    settings.kind = movfx::readEnum<kKind>(*this);
    settings.angle = movfx::readDecimal<kAngle>(*this);
    settings.centreX = movfx::readDecimal<kCentreX>(*this);
    settings.centreY = movfx::readDecimal<kCentreY>(*this);
    settings.radius = movfx::readDecimal<kRadius>(*this);
    settings.stops = movfx::readString<kStops>(*this);
    // Not a number never equals itself, which would make the picture again for every request:
    // such a value is its row's fallback.
    const auto number = [](double value, const movfx::Parameter& row) {
        // Infinity is left alone: it equals itself, so a held picture still fits, and the
        // constructor deals with it.
        return std::isnan(value) ? row.fallback : value;
    };
    settings.angle = number(settings.angle, kAngle);
    settings.centreX = number(settings.centreX, kCentreX);
    settings.centreY = number(settings.centreY, kCentreY);
    settings.radius = number(settings.radius, kRadius);
    return settings;
}

std::unique_ptr<VOGradientPicture> VOGradient::makePicture() const {
    // The picture keeps a copy of these settings, against which `fits` compares later readings.
    return std::make_unique<VOGradientPicture>(getSettings());
}

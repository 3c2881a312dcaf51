// VOGradient: a picture of "width" × "height" filled with colours blended between "stops":
// a colour string each (colour/ColourStrings.h: "#RRGGBB", "#RRGGBBAA", "orange"), with a position
// from 0 to 1 after it ("#000000 0, #FF8800 0.7, #FFFFFF 1"; stops without positions are spread
// evenly). "kind" "linear" runs the stops along "angle" degrees (0 from left to right, 90 from top
// to bottom) across the whole picture; "radial" runs them from the point "center-x", "center-y"
// (fractions of the width and height) out to "radius" times the distance to the farthest corner.
// Colours blend premultiplied by alpha, so that a transparent stop lends no colour. Every parameter
// can move.
//   "sky": {"type": "VOGradient", "width": 1280, "height": 720, "angle": 90,
//           "stops": "#1E3C72 0, #2A5298 0.6, #F0C27B 1"}
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/ParameterTable.h"
#include "framework/PictureRows.h"
#include "framework/SourceNode.h"
#include "host/zeph.h"

namespace movfx::media {

struct GradientStop {
    double position = 0.0;
    uint8_t rgba[4] = {0, 0, 0, 255};
};

// The stops a text gives, in order of position; `problem` says what is wrong with a text that
// gives none (an empty text is refused as well).
bool parseGradientStops(const std::u16string& text, std::vector<GradientStop>& stops,
                        std::string& problem);

struct GradientSettings {
    enum Kind : int32_t { kLinear = 0, kRadial = 1 };
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = kLinear;
    double angle = 0.0;
    double centreX = 0.5;
    double centreY = 0.5;
    double radius = 1.0;
    std::u16string stops;

    bool operator==(const GradientSettings&) const = default;
};

}  // namespace movfx::media

// The colours are a table of kSteps along the gradient, made once; a pixel is its position's
// entry. Positions are worked out per pixel (a product and a sum for linear, a root for radial).
class VOGradientPicture final : public Picture, public movfx::PictureRows {
public:
    static constexpr uint32_t kSteps = 4096;

    explicit VOGradientPicture(const movfx::media::GradientSettings& settings);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }

    const movfx::media::GradientSettings& settings() const { return settings_; }

private:
    double positionAt(uint32_t x, uint32_t y) const;
    const uint8_t* colourAt(double position) const;

    movfx::media::GradientSettings settings_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool radial_ = false;
    // Linear: position = (x + 0.5) × stepX + (y + 0.5) × stepY + offset. Radial: the distance
    // from (centreX, centreY) over `reach`.
    double stepX_ = 0.0, stepY_ = 0.0, offset_ = 0.0;
    double centreX_ = 0.0, centreY_ = 0.0, reach_ = 1.0;
    std::vector<uint8_t> table_;
};

class VOGradient final : public movfx::SourceNode<VOGradient, VOGradientPicture> {
public:
    static constexpr char kImplGuid[] = "{0B7C5E29-D3A4-4F61-8E9B-C4A1F6273D80}";

    using SourceNode::SourceNode;

    static constexpr movfx::Parameter kWidth = movfx::bounded(
        movfx::integer(u"width", "1280", 1280, "pixels, 1 to 16384", "The picture's width."), 1,
        16384);
    static constexpr movfx::Parameter kHeight = movfx::bounded(
        movfx::integer(u"height", "720", 720, "pixels, 1 to 16384", "The picture's height."), 1,
        16384);
    static constexpr movfx::Parameter kKind = movfx::enumeration(
        u"kind", {"linear", "radial"}, "linear", movfx::media::GradientSettings::kLinear,
        "index 0 to 1", "Whether the stops run along a line or out from a point.");
    static constexpr movfx::Parameter kAngle =
        movfx::decimal(u"angle", {"0", movfx::ParameterType::kDecimal}, 0.0,
                       "degrees clockwise from rightwards", "The way a linear gradient runs.");
    static constexpr movfx::Parameter kCentreX =
        movfx::decimal(u"center-x", {"0.5", movfx::ParameterType::kDecimal}, 0.5,
                       "a fraction of the width", "Where a radial gradient starts.");
    static constexpr movfx::Parameter kCentreY =
        movfx::decimal(u"center-y", {"0.5", movfx::ParameterType::kDecimal}, 0.5,
                       "a fraction of the height", "Where a radial gradient starts.");
    static constexpr movfx::Parameter kRadius =
        movfx::bounded(movfx::decimal(u"radius", {"1", movfx::ParameterType::kDecimal}, 1.0,
                                      "0.001 to 1000 times the distance to the farthest corner",
                                      "How far a radial gradient reaches."),
                       0.001, 1000.0);
    static constexpr movfx::Parameter kStops = movfx::string(
        u"stops",
        "\"COLOUR POSITION, ...\" (#RRGGBB[AA], a CSS name); none, or a text that gives none, is "
        "black to white",
        "The colours and where they lie.");
    static constexpr const movfx::Parameter* kParameters[] = {
        &kWidth, &kHeight, &kKind, &kAngle, &kCentreX, &kCentreY, &kRadius, &kStops};

    virtual movfx::media::GradientSettings getSettings() const;

private:
    friend SourceNode;
    std::unique_ptr<VOGradientPicture> makePicture() const;
    // A held picture fits while the settings are the same: a moving gradient is made again.
    bool fits(const VOGradientPicture& held) const { return held.settings() == getSettings(); }
};

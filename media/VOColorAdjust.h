// VOColorAdjust: its input with the colour changed, alpha kept: "contrast" stretches each
// channel about the middle grey, "brightness" adds to it (a fraction of full scale), "gamma"
// bends it (above 1 lightens the shadows), and "saturation" moves each pixel from its luma (BT.709
// weights) towards or past its colour. The neutral values, 1, 0, 1 and 1, give the input's bytes.
//   "graded": {"type": "VOColorAdjust", "input": "clip", "contrast": 1.1, "saturation": 1.2,
//              "brightness": {"keyframes": [[0, -1], [1, 0, "ease"]]}}
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/ParameterTable.h"
#include "host/zeph.h"
#include "media/PointFilterPicture.h"

namespace movfx::media {

struct ColorAdjustSettings {
    double brightness = 0.0;
    double contrast = 1.0;
    double saturation = 1.0;
    double gamma = 1.0;
};

// The change of one pixel: contrast, brightness and gamma are one table per level, the same for
// the three channels; saturation is a mix about the luma of the tabled levels, in 1/256ths, a
// table of every luma and level (none at saturation 1).
class ColorAdjustChange {
public:
    explicit ColorAdjustChange(const ColorAdjustSettings& settings);
    void apply(uint8_t* rgba, uint32_t count) const;

private:
    std::array<uint8_t, 256> levels_{};
    std::vector<uint8_t> mixed_;
};

}  // namespace movfx::media

class VOColorAdjust : public movfx::FilterNode<VOColorAdjust, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{A7F3D1C2-5E86-4B0D-9C21-7D4E8B3A6F05}";

    using GuardedNode::GuardedNode;

    static constexpr movfx::Parameter kBrightness = movfx::bounded(
        movfx::decimal(u"brightness", {"0", movfx::ParameterType::kDecimal}, 0.0, "{}",
                       "What is added to each channel, as a fraction of full scale."),
        -1.0, 1.0);
    static constexpr movfx::Parameter kContrast = movfx::bounded(
        movfx::decimal(u"contrast", {"1", movfx::ParameterType::kDecimal}, 1.0, "{}",
                       "The factor of each channel's distance from the middle grey."),
        0.0, 4.0);
    static constexpr movfx::Parameter kSaturation =
        movfx::bounded(movfx::decimal(u"saturation", {"1", movfx::ParameterType::kDecimal}, 1.0,
                                      "{}", "The factor of each pixel's distance from its grey."),
                       0.0, 4.0);
    static constexpr movfx::Parameter kGamma =
        movfx::bounded(movfx::decimal(u"gamma", {"1", movfx::ParameterType::kDecimal}, 1.0, "{}",
                                      "The gamma each channel is raised by: level^(1/gamma)."),
                       0.1, 10.0);
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kBrightness, &kContrast,
                                                              &kSaturation, &kGamma};

    virtual movfx::media::ColorAdjustSettings getSettings() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
};

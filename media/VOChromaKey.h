// VOChromaKey: its input with the pixels near the "key-color" made transparent: a pixel's
// distance to the key is measured in chroma alone (the Cb, Cr of full-range BT.601, as a fraction
// of the largest), so that a shadow on the screen keys as the screen does. Within "tolerance"
// it is transparent, past tolerance + "softness" kept as it was, and between partly transparent.
// "spill" takes that share of the key's hue out of what stays (a green fringe on hair turns
// grey), keeping each pixel's luma.
//   "keyed": {"type": "VOChromaKey", "input": "studio", "key-color": "#00FF00",
//             "tolerance": 0.2, "softness": 0.1, "spill": 0.6}
#pragma once

#include <cstdint>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/ParameterTable.h"
#include "host/zeph.h"
#include "media/PointFilterPicture.h"

namespace movfx::media {

struct ChromaKeySettings {
    uint8_t red = 0, green = 255, blue = 0;
    double tolerance = 0.1;
    double softness = 0.1;
    double spill = 0.0;
};

// The key's chroma and what each pixel's distance to it makes of its alpha.
class ChromaKeyChange {
public:
    explicit ChromaKeyChange(const ChromaKeySettings& settings);
    void apply(uint8_t* rgba, uint32_t count) const;

private:
    void applyOne(uint8_t* p) const;

    float keyCb_ = 0.0f;
    float keyCr_ = 0.0f;
    // The key's chroma direction, of length 1; none for a grey key, which has no hue to take.
    float spillCb_ = 0.0f;
    float spillCr_ = 0.0f;
    float spill_ = 0.0f;
    float tolerance_ = 0.0f;
    float softness_ = 0.0f;
    // The squares of the tolerance and of tolerance + softness.
    float tolerance2_ = 0.0f;
    float outer2_ = 0.0f;
};

}  // namespace movfx::media

class VOChromaKey : public movfx::FilterNode<VOChromaKey, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{C2E8A4F1-93B7-4D6C-8F05-1A6D3E9B7C24}";

    using GuardedNode::GuardedNode;

    static constexpr movfx::Parameter kKeyColor =
        movfx::string(u"key-color", "an opaque colour, as a title's; none keys green, #00FF00",
                      "The colour made transparent.", movfx::ValueUse::kOpaqueColour);
    static constexpr movfx::Parameter kTolerance = movfx::bounded(
        movfx::decimal(u"tolerance", {"0.1", movfx::ParameterType::kDecimal}, 0.1, "0 to 1",
                       "How far from the key, in chroma, a pixel is still wholly transparent."),
        0.0, 1.0);
    static constexpr movfx::Parameter kSoftness = movfx::bounded(
        movfx::decimal(u"softness", {"0.1", movfx::ParameterType::kDecimal}, 0.1, "0 to 1",
                       "How far past the tolerance the transparency fades out."),
        0.0, 1.0);
    static constexpr movfx::Parameter kSpill = movfx::bounded(
        movfx::decimal(u"spill", {"0", movfx::ParameterType::kDecimal}, 0.0, "0 to 1",
                       "The share of the key's hue taken out of what stays."),
        0.0, 1.0);
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kKeyColor, &kTolerance,
                                                              &kSoftness, &kSpill};

    virtual movfx::media::ChromaKeySettings getSettings() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
};

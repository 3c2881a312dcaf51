// VOLayer: its input placed on a transparent canvas of "width" × "height". The input is sized by
// "fit" ("contain", "cover" or "fill" the canvas, centred), times "scale", or, with "fit" "none",
// by "scale" alone from the canvas's top-left corner; "x" and "y" then move it by that many pixels,
// fractions included. "rotation" turns the input clockwise: quarter turns exactly, before it is
// sized (90 shows a landscape picture portrait), and what is left of the angle about the placed
// input's centre, "opacity" multiplies its alpha, and "filter" samples it where it grows or moves
// by a fraction ("bilinear", "bicubic", "lanczos"); where it shrinks each canvas pixel is the
// average of the input area it covers. "zoom" multiplies the size the fit (or scale) gives, "pan-x"
// and "pan-y" place a fitted input in the travel that size leaves (keyframed, a Ken Burns move),
// and "fill" "blur" shows a blurred copy covering the canvas behind it (LayerBackdrop).
//   "inset": {"type": "VOLayer", "input": "clip", "width": 1280, "height": 720,
//             "scale": 0.3, "x": 860, "y": 40, "opacity": 0.9, "filter": "lanczos"}
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "host/zeph.h"
#include "media/LayerBackdrop.h"

namespace movfx::media {

// How the input is placed, as the node's parameters say it.
struct LayerPlacement {
    enum Fit : int32_t { kNone = 0, kContain = 1, kCover = 2, kFill = 3 };
    enum Filter : int32_t { kBilinear = 0, kBicubic = 1, kLanczos = 2 };
    int32_t width = 0;
    int32_t height = 0;
    double x = 0.0;
    double y = 0.0;
    double scale = 1.0;
    int32_t fit = kNone;
    double opacity = 1.0;
    double rotation = 0.0;
    int32_t filter = kBilinear;
    // Ken Burns: the fitted size times `zoom`, and where the placed input lies in the travel its
    // size leaves on each axis (0 its left or top edge on the canvas's, 1 its right or bottom
    // edge on the canvas's, 0.5 centred, as a fit alone places it).
    double zoom = 1.0;
    double panX = 0.5;
    double panY = 0.5;
    // What shows where the placed input does not cover the canvas: nothing, or a copy of the
    // input covering the canvas, blurred by `fillRadius`.
    enum Fill : int32_t { kNoFill = 0, kBlurFill = 1 };
    int32_t fill = kNoFill;
    double fillRadius = 32.0;

    // The same placement, field by field (a number that is not a number equals nothing).
    bool operator==(const LayerPlacement&) const = default;
};

// The source pixels each canvas column (or row) mixes, and their weights, summing to 1 where
// the column lies inside the placed input; none outside it.
struct AxisTaps {
    std::vector<uint32_t> first;   // per canvas position: its first tap in `source`/`weight`
    std::vector<uint32_t> count;   // per canvas position: how many taps
    std::vector<uint32_t> source;  // the input position of each tap
    std::vector<float> weight;
};

// The taps of one axis: `length` canvas positions, an input of `inputLength` placed from
// `start` at `scale` canvas pixels per input pixel, sampled by `filter` when it grows and by
// area when it shrinks.
AxisTaps axisTaps(uint32_t length, uint32_t inputLength, double start, double scale,
                  int32_t filter);

// The filter kernels, of an offset in input pixels.
double filterWeight(int32_t filter, double offset);

}  // namespace movfx::media

// The placed input. Unturned, each row is sampled from the input's rows as it is asked, on the
// thread asking (zeph-render's row threads): the input rows its taps reach are read a window at a
// time and premultiplied by alpha (so that a transparent neighbour lends no colour), the columns'
// taps summed across, four channels in a vector, then the rows' taps down. Turned, the input is
// copied once, turned and premultiplied. The taps of each axis are made once, with the picture.
//
// A row of a still's picture, or any row asked a second time (a dissolve reads it in pieces), is
// sampled into a copy held by the picture, which then answers every later read of it: a still is
// sampled once and copied after that, while a layer whose input changes every frame (a clip)
// keeps no copy. Like VOParallelCombination's reuse, this
// takes an input picture to answer the same pixels for as long as it is lent.
class VOLayerPicture : public Picture, public movfx::PictureRows, public movfx::PromisingPicture {
public:
    // The loan must hold a picture; `still` when it is a still's, whose rows are then copied as
    // they are first read; the placed input is shown over `backdrop` where there is one (the
    // canvas's size). Throws std::bad_alloc without memory for its tables.
    VOLayerPicture(movfx::PictureLoan input, const movfx::media::LayerPlacement& placement,
                   bool still = false,
                   std::shared_ptr<const movfx::media::LayerBackdrop> backdrop = nullptr);
    ~VOLayerPicture() override;

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }
    // Transparent outside the canvas positions the taps reach; opaque where an opaque input
    // covers a canvas pixel whole, at full opacity and unturned.
    movfx::PixelPromise pixelPromise() const override { return promise_; }

    // Whether this picture shows `input`'s picture placed as `placement` says: it can then be
    // lent again instead of made anew.
    bool shows(const movfx::PictureLoan& input,
               const movfx::media::LayerPlacement& placement) const {
        return input.node() == input_.node() && input.picture() == input_.picture() &&
               placement == placement_;
    }
    // The backdrop shown behind the picture of `node`, with `key`, if this picture has it.
    std::shared_ptr<const movfx::media::LayerBackdrop> backdropOf(
        const VideoObject* node, const Picture* picture,
        const movfx::media::LayerBackdrop::Key& key) const {
        const bool same = backdrop_ != nullptr && node == input_.node() &&
                          picture == input_.picture() && backdrop_->key() == key;
        return same ? backdrop_ : nullptr;
    }

    // Which of its node's pictures this is, 1 onward; 0 before the node numbers it.
    uint64_t serial() const { return serial_; }
    void setSerial(uint64_t serial) { serial_ = serial; }

    // The largest canvas side and input side the layer takes; larger ones show nothing.
    static constexpr uint32_t kLargestSide = 16384;
    // The largest copy of its rows a picture keeps, in bytes; a larger one is sampled at every
    // read.
    static constexpr size_t kLargestCopy = size_t{64} << 20;

private:
    // Sets the taps (or the turn) from the placement; false when it places nothing.
    bool place(const movfx::media::LayerPlacement& placement, double residual);
    void copyTurned(int quarter);
    void promise();
    // Writes canvas pixels (x, y) onward, all within the content, from the held copy or sampled.
    void readContent(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    // Canvas pixels (x, y) onward: the backdrop with the placed input over it.
    void readOver(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    void sample(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    void sampleRows(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    bool sampleKept(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    void makeLines();
    void pixelAt(uint32_t x, uint32_t y, uint8_t* out) const;
    // Adds the premultiplied sums of a pixel turned by an angle other than quarter turns.
    void turnedPixelAt(uint32_t x, uint32_t y, float* sum) const;
    // The pixel of premultiplied sums, opacity applied.
    void finish(const float* sum, uint8_t* out) const;
    bool copyReady() const;

    movfx::PictureLoan input_;
    movfx::media::LayerPlacement placement_;
    bool still_ = false;
    movfx::RowReader inputRows_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t inputWidth_ = 0;
    // Nothing placed: transparent everywhere.
    bool placed_ = false;
    // Unturned: sampled from the input's rows; otherwise from `premultiplied_`.
    bool fromRows_ = false;
    // Each canvas column's (row's) taps are input columns (rows) one after another.
    bool consecutive_ = false;
    bool rowsConsecutive_ = false;
    struct AcrossLines;
    std::unique_ptr<AcrossLines[]> lines_;
    // The turned input: its size, and per pixel red, green, blue times alpha, and alpha.
    uint32_t sourceWidth_ = 0;
    uint32_t sourceHeight_ = 0;
    std::vector<uint16_t> premultiplied_;
    movfx::media::AxisTaps columns_;
    movfx::media::AxisTaps rows_;
    float opacity_ = 1.0f;
    int32_t filter_ = movfx::media::LayerPlacement::kBilinear;
    // Turned by what quarter turns leave: the angle's cosine and sine, the scales, the placed
    // size and its centre on the canvas.
    bool turned_ = false;
    double cos_ = 1.0;
    double sin_ = 0.0;
    double xScale_ = 1.0;
    double yScale_ = 1.0;
    double placedWidth_ = 0.0;
    double placedHeight_ = 0.0;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    // The canvas positions outside which every pixel is transparent black.
    uint32_t left_ = 0;
    uint32_t top_ = 0;
    uint32_t right_ = 0;
    uint32_t bottom_ = 0;
    movfx::PixelPromise promise_;
    // Behind the placed input, sampled then at full opacity and `layerOpacity_` applied to both.
    std::shared_ptr<const movfx::media::LayerBackdrop> backdrop_;
    float layerOpacity_ = 1.0f;
    uint64_t serial_ = 0;
    // Per content row: not read yet, read once, being copied, copied (into `copy_`).
    mutable std::unique_ptr<std::atomic<uint8_t>[]> rowStates_;
    mutable std::once_flag copyMade_;
    mutable std::unique_ptr<uint8_t[]> copy_;
};

class VOLayer : public movfx::FilterNode<VOLayer, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{E52C15E5-6063-4FE0-A84B-C77ED66E02DF}";

    using GuardedNode::GuardedNode;

    static constexpr movfx::Parameter kWidth = movfx::integer(
        u"width", nullptr, 0, "pixels, 0 to 16384; others show nothing", "The canvas's width.");
    static constexpr movfx::Parameter kHeight = movfx::integer(
        u"height", nullptr, 0, "pixels, 0 to 16384; others show nothing", "The canvas's height.");
    static constexpr movfx::Parameter kX = movfx::decimal(
        u"x", {"0", movfx::ParameterType::kDecimal}, 0.0, "canvas pixels, fractions included",
        "How far right the input is moved from where its size puts it.");
    static constexpr movfx::Parameter kY = movfx::decimal(
        u"y", {"0", movfx::ParameterType::kDecimal}, 0.0, "canvas pixels, fractions included",
        "How far down the input is moved from where its size puts it.");
    static constexpr movfx::Parameter kScale = movfx::decimal(
        u"scale", {"1", movfx::ParameterType::kDecimal}, 1.0, "above 0; others show nothing",
        "The input's size: canvas pixels per input pixel, or with a fit the fitted size's "
        "multiple.");
    static constexpr movfx::Parameter kFit = movfx::enumeration(
        u"fit", {"none", "contain", "cover", "fill"}, "none", movfx::media::LayerPlacement::kNone,
        "index 0 to 3", "How the input is sized to the canvas.");
    static constexpr movfx::Parameter kOpacity =
        movfx::decimal(u"opacity", {"1", movfx::ParameterType::kDecimal}, 1.0,
                       "0 to 1; beyond clamped", "The factor of the input's alpha.");
    static constexpr movfx::Parameter kRotation = movfx::decimal(
        u"rotation", {"0", movfx::ParameterType::kDecimal}, 0.0,
        "degrees clockwise; quarter turns move pixels exactly", "How the input is turned.");
    static constexpr movfx::Parameter kFilter =
        movfx::enumeration(u"filter", {"bilinear", "bicubic", "lanczos"}, "bilinear",
                           movfx::media::LayerPlacement::kBilinear, "index 0 to 2",
                           "How the input is sampled where it grows or moves by a fraction.");
    // Ken Burns moves these with keyframes ("ease" for a slow start and end); they take no time
    // of their own, so a layer moves over whatever span its keyframes give.
    static constexpr movfx::Parameter kZoom = movfx::bounded(
        movfx::decimal(u"zoom", {"1", movfx::ParameterType::kDecimal}, 1.0, "0.01 to 100",
                       "The input's size as a multiple of what the fit (or scale) gives it."),
        0.01, 100.0);
    static constexpr movfx::Parameter kPanX = movfx::bounded(
        movfx::decimal(u"pan-x", {"0.5", movfx::ParameterType::kDecimal}, 0.5, "0 to 1",
                       "Where a fitted input lies across the travel its size leaves: 0 its left "
                       "edge on the canvas's, 1 its right edge on the canvas's."),
        0.0, 1.0);
    static constexpr movfx::Parameter kPanY = movfx::bounded(
        movfx::decimal(u"pan-y", {"0.5", movfx::ParameterType::kDecimal}, 0.5, "0 to 1",
                       "Where a fitted input lies down the travel its size leaves: 0 its top "
                       "edge on the canvas's, 1 its bottom edge on the canvas's."),
        0.0, 1.0);
    static constexpr movfx::Parameter kFill = movfx::enumeration(
        u"fill", {"none", "blur"}, "none", movfx::media::LayerPlacement::kNoFill, "index 0 to 1",
        "What shows where the input leaves the canvas: nothing, or a blurred copy covering it.");
    static constexpr movfx::Parameter kFillRadius =
        movfx::bounded(movfx::decimal(u"fill-radius", {"32", movfx::ParameterType::kDecimal}, 32.0,
                                      "pixels, 0 to 256",
                                      "The Gaussian's standard deviation of the blurred fill."),
                       0.0, 256.0);
    static constexpr const movfx::Parameter* kParameters[] = {
        &kInput,    &kWidth,  &kHeight, &kX,    &kY,    &kScale, &kFit,       &kOpacity,
        &kRotation, &kFilter, &kZoom,   &kPanX, &kPanY, &kFill,  &kFillRadius};

    virtual movfx::media::LayerPlacement getPlacement() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    std::shared_ptr<const movfx::media::LayerBackdrop> backdropFor(
        const movfx::PictureLoan& input, const movfx::media::LayerPlacement& placement);

    // Keeps `made` lent to the node itself when it shows a still over a blurred fill, in place
    // of the one kept before: zeph-render gives each frame's picture back before it asks the
    // next, and the next frame then finds the fill (or the whole picture) held. Cleanup deletes
    // it with the others, giving its input back first.
    void keepStill(Picture* made, bool still);
    const VOLayerPicture* keptPicture() const;

    std::shared_ptr<movfx::media::BlurTablePool> pool_;
    uint64_t serials_ = 0;
    const Picture* kept_ = nullptr;
    uint64_t keptSerial_ = 0;
};

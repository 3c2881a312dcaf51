// VOBlur: its input blurred by a Gaussian of standard deviation "radius" pixels (0, or a radius
// that is not a number, passes the input on as it is), across the rows and then down the columns,
// the kernel reaching three deviations each way and the input's edge pixels standing in past its
// edges (no dark border). Colours are blurred premultiplied by alpha, so that a transparent
// neighbour lends no colour. The radius can move: a picture is made for each request.
//   "soft": {"type": "VOBlur", "input": "photo", "radius": {"keyframes": [[0, 0], [2, 12]]}}
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/ParameterTable.h"
#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "host/zeph.h"

namespace movfx::media {

// The kernel's weights from its middle out, summing to 1 over both sides; one weight (1) for a
// radius of 0 or one that is not a number.
std::vector<float> gaussianWeights(double radius);

// The tables of a blurred picture.
struct BlurTables {
    std::vector<uint16_t> source;
    std::vector<uint16_t> across;
};

// The tables of the pictures a node has given back, kept for its next picture: a frame of the
// same size then reuses memory already mapped and written, where a fresh allocation of tens of
// megabytes a frame took a third of the time in page faults and clearing. One set is kept.
class BlurTablePool {
public:
    std::unique_ptr<BlurTables> take();
    void giveBack(std::unique_ptr<BlurTables> tables);

private:
    std::mutex mutex_;
    std::unique_ptr<BlurTables> spare_;
};

}  // namespace movfx::media

// The pass across the rows is made a row at a time the first time a row is needed, by a thread
// that needs it, into a table of 16-bit premultiplied sums; the pass down the columns is made
// for each run read, from that table. Row threads reading different bands so share the work.
class VOBlurPicture : public Picture, public movfx::PictureRows {
public:
    // The most bytes its tables take; a larger input is not blurred, and the node answers none.
    static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

    // The loan must hold a picture. Throws std::bad_alloc without memory for its tables.
    VOBlurPicture(movfx::PictureLoan input, double radius,
                  std::shared_ptr<movfx::media::BlurTablePool> pool);
    // Gives the tables back to the pool.
    ~VOBlurPicture() override;

    uint32_t getWidth() const override { return width_; }
    uint32_t getHeight() const override { return height_; }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }

private:
    // Makes rows `first` to `last` of the pass across the rows, each once, whichever thread
    // asks first.
    void prepareRows(uint32_t first, uint32_t last) const;
    void blurAcross(uint32_t y) const;
    // `count` ≤ kRowChunk pixels of row y from column x, all inside the picture.
    void blurDown(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    // A chunk of sums of the taps about `middle`, the others given by `tap(offset)`.
    template <class Tap>
    void weigh(const uint16_t* middle, Tap tap, uint16_t* sum) const;

    movfx::PictureLoan input_;
    movfx::RowReader rows_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // The kernel's weights from its middle out to `reach_`, in 1/65536ths.
    uint32_t reach_ = 0;
    std::vector<uint16_t> fixedWeights_;
    // The input's rows premultiplied, colour × alpha and alpha × 255, with `reach_` copies of
    // the edge pixels either side; then the pass across them, the same sums (at most 65025). Rows
    // lie `sourceStride_` and `acrossStride_` pixels apart.
    uint32_t sourceStride_ = 0;
    uint32_t acrossStride_ = 0;
    std::shared_ptr<movfx::media::BlurTablePool> pool_;
    std::unique_ptr<movfx::media::BlurTables> tables_;
    uint16_t* source_ = nullptr;
    uint16_t* across_ = nullptr;
    // Per row: waiting, being made, made.
    static constexpr uint8_t kWaiting = 0;
    static constexpr uint8_t kBeingMade = 1;
    static constexpr uint8_t kMade = 2;
    std::unique_ptr<std::atomic<uint8_t>[]> state_;
};

class VOBlur : public movfx::FilterNode<VOBlur, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{F4A2C8E1-7B3D-4E95-A1C6-58D0E2B9F317}";

    using GuardedNode::GuardedNode;

    static constexpr movfx::Parameter kRadius =
        movfx::bounded(movfx::decimal(u"radius", {"4", movfx::ParameterType::kDecimal}, 4.0,
                                      "pixels, {}", "The Gaussian's standard deviation."),
                       0.0, 256.0);
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kRadius};

    double getRadius() const { return movfx::readDecimal<kRadius>(*this); }

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);

    std::shared_ptr<movfx::media::BlurTablePool> pool_ =
        std::make_shared<movfx::media::BlurTablePool>();
};

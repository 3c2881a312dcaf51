// VOBlur: its input blurred by a Gaussian of standard deviation "radius" pixels (0, or a radius
// that is not a number, passes the input on as it is), across the rows and then down the columns,
// the input's edge pixels standing in past its edges (no dark border). Colours are blurred
// premultiplied by alpha, so that a transparent neighbour lends no colour. The radius can move: a
// picture is made for each request.
//   "soft": {"type": "VOBlur", "input": "photo", "radius": {"keyframes": [[0, 0], [2, 12]]}}
// Below a radius of 4 the kernel is the sampled Gaussian itself, reaching three deviations each
// way. A larger radius is blurred on the picture shrunk by a whole factor, max(2, ⌊radius / 3⌋)
// (the mean of each factor × factor block), with the deviation left after the shrinking and the
// stretching back (bilinear) take their share, so that the kernel keeps 6 to 14 taps each way
// whatever the radius and the cost does not grow with it; the result stays within a level or two of
// the sampled Gaussian (tests/media/BlurAccuracyTest.cpp).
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
    std::vector<uint16_t> across;
    std::vector<uint16_t> down;
    // Of a shrunk picture: per column of the picture, the shrunk column left of it and the
    // weight of the one right of it.
    std::vector<uint32_t> columnIndex;
    std::vector<float> columnWeight;
    // The same weight in 1/65535ths, four times a column.
    std::vector<uint16_t> columnShare;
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
// for each run read, from that table, or, on a shrunk picture, into a second table a row at a
// time as the first run that needs the row is read, and the runs read are stretched back from
// it. Row threads reading different bands so share the work.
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

    // The factor the picture is blurred smaller by: 1 below a radius of 4.
    uint32_t factor() const { return factor_; }

private:
    // Makes rows `first` to `last` of a table whose rows' states are `state`, each once by
    // `make(row)`, whichever thread asks first.
    template <class Make>
    void prepare(std::atomic<uint8_t>* state, uint32_t first, uint32_t last, Make make) const;
    void prepareAcross(uint32_t first, uint32_t last) const;
    void prepareDown(uint32_t first, uint32_t last) const;
    void blurAcross(uint32_t row) const;
    // Row `row` of the shrunk picture, premultiplied, from the input's rows it covers.
    void shrinkRow(uint32_t row, uint16_t* source) const;
    // The sums of the pass down the columns at row `row` of the across table, `kRowChunk`
    // pixels from column x.
    void sumDown(uint32_t x, uint32_t row, uint16_t* sum) const;
    void blurDown(uint32_t row) const;
    // `count` pixels of row y from column x, all inside the picture.
    void readWhole(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    void readShrunk(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;
    // readShrunk of an opaque input, from the rows above and below y and the share of the
    // lower one.
    void mixOpaque(uint32_t x, uint32_t count, const uint16_t* above, const uint16_t* below,
                   float lower, uint8_t* rgba) const;

    movfx::PictureLoan input_;
    movfx::RowReader rows_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // The input promises alpha 255 everywhere: its alpha sums need no division.
    bool opaque_ = false;
    // The tables' sizes: the picture's, or the shrunk picture's.
    uint32_t factor_ = 1;
    // Shrunk pixels either side past the input's edges.
    uint32_t margin_ = 0;
    uint32_t tableWidth_ = 0;
    uint32_t tableHeight_ = 0;
    // The kernel's weights from its middle out to `reach_`, in 1/65536ths.
    uint32_t reach_ = 0;
    std::vector<uint16_t> fixedWeights_;
    // The pass across the input's rows (or the shrunk picture's) premultiplied and halved,
    // (colour × alpha + 1) / 2 and (alpha × 255 + 1) / 2, at most 32513 so that two of them add
    // up in 16 bits; on a shrunk picture, the pass down those. Rows lie `tableStride_` pixels
    // apart, room for a row with `reach_` copies of the edge pixels either side and a chunk.
    uint32_t tableStride_ = 0;
    std::shared_ptr<movfx::media::BlurTablePool> pool_;
    std::unique_ptr<movfx::media::BlurTables> tables_;
    uint16_t* across_ = nullptr;
    uint16_t* down_ = nullptr;
    // Per row of the across and down tables: waiting, being made, made.
    static constexpr uint8_t kWaiting = 0;
    static constexpr uint8_t kBeingMade = 1;
    static constexpr uint8_t kMade = 2;
    std::unique_ptr<std::atomic<uint8_t>[]> acrossState_;
    std::unique_ptr<std::atomic<uint8_t>[]> downState_;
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

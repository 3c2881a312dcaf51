// VOAlphaBlendTransition: cross-fades over its "duration" from the last frame of its "initial"
// node to the first frame of its "final" node: the initial picture fades out while the final
// picture fades in and is laid over it.
#pragma once

#include <array>
#include <cstdint>

#include "framework/OwningPictureCache.h"
#include "framework/PictureLoan.h"
#include "framework/VOTransition.h"
#include "host/zeph.h"

// Blends the two input pictures pixel by pixel at one progress through the transition. Either
// side may be without a picture: it then counts as size 0 and as transparent black.
class VOAlphaBlendPicture : public Picture {
public:
    VOAlphaBlendPicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final);
    // Gives the initial picture back, then the final one.
    ~VOAlphaBlendPicture() override;

    // The larger width and height of the two pictures, 0 for a side without a picture.
    uint32_t getWidth() const override { return width_; }
    uint32_t getHeight() const override { return height_; }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;

    // The progress the blend uses: the request's timestamp over the duration, within 0…1.
    double getProgress() const { return progress_; }

private:
    double progress_;
    movfx::PictureLoan initial_;
    movfx::PictureLoan final_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // The faded alphas for every input alpha, worked out once for the picture's progress.
    std::array<uint8_t, 256> fadedInitial_{};
    std::array<uint8_t, 256> fadedFinal_{};
};

class VOAlphaBlendTransition : public VOTransition {
public:
    static constexpr char kImplGuid[] = "{2E072D63-10D4-498c-B74C-A9D5FD46E903}";

    explicit VOAlphaBlendTransition(const ZephString& name);
    // Destroys every picture still held, which gives their input pictures back.
    ~VOAlphaBlendTransition() override;

    void cleanup() override;
    Picture* getPicture(double timestamp, Picture* offered) override;
    void releasePicture(Picture* picture) override;

private:
    movfx::OwningPictureCache cache_;
};

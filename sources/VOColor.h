// VOColor: a still of one solid colour of a given size. The node hands the same picture out for
// as long as its six parameters keep their values.
#pragma once

#include <cstdint>

#include "framework/SinglePictureCache.h"
#include "host/zeph.h"

// Answers the same four bytes for every position, inside its size or not.
class VOColorPicture : public Picture {
public:
    VOColorPicture(uint32_t width, uint32_t height);
    void setColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;

private:
    uint8_t red_ = 0;
    uint8_t green_ = 0;
    uint8_t blue_ = 0;
    uint8_t alpha_ = 0;
};

class VOColor : public VideoObject {
public:
    static constexpr char kImplGuid[] = "{BD03CE06-0DCE-4016-8BFC-9028670C57E3}";

    explicit VOColor(const ZephString& name);

    void cleanup() override;
    Picture* getPicture(double timestamp, Picture* offered) override;
    void releasePicture(Picture* picture) override;
    double getDuration() override;

    virtual uint8_t getRed() const;
    virtual uint8_t getGreen() const;
    virtual uint8_t getBlue() const;
    virtual uint8_t getAlpha() const;
    virtual int32_t getWidth() const;
    virtual int32_t getHeight() const;

private:
    // The values the held picture was made with; they count only while a picture is held.
    struct Made {
        uint8_t red = 0, green = 0, blue = 0, alpha = 0;
        int32_t width = 0, height = 0;
        bool operator==(const Made&) const = default;
    };

    movfx::SinglePictureCache<VOColorPicture> cache_;
    Made made_;
};

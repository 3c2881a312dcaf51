// Base of every picture: a size and RGBA pixels answered one at a time.
#pragma once

#include <cstdint>

#include "ZephTypes.h"

class ZEPHM_API Picture {
public:
    Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Virtual operations in the host's slot order.
    virtual ~Picture();
    virtual void getResolution(uint32_t& width, uint32_t& height) const;
    virtual uint32_t getWidth() const;
    virtual uint32_t getHeight() const;
    // Writes each channel through its pointer when that pointer is not null. Pictures are
    // complete once built: getPixel may be called from several threads at once.
    virtual void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                          uint8_t* alpha) const = 0;

protected:
    virtual void setResolution(uint32_t width, uint32_t height);
    virtual void setWidth(uint32_t width);
    virtual void setHeight(uint32_t height);

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

/*
 * Keeps a picture's width and height, both 0 until a derived class sets them.
 */
#include "Picture.h"

Picture::Picture() = default;

Picture::~Picture() = default;

void Picture::getResolution(uint32_t& width, uint32_t& height) const {
    width = width_;
    height = height_;
}

uint32_t Picture::getWidth() const {
    return width_;
}

uint32_t Picture::getHeight() const {
    return height_;
}

// Writes both fields directly, so overrides of setWidth and setHeight are not called.
void Picture::setResolution(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
}

void Picture::setWidth(uint32_t width) {
    width_ = width;
}

void Picture::setHeight(uint32_t height) {
    height_ = height;
}

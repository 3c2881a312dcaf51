/*
 * Sets a frame's moving parameters before its picture is requested, and hands its pixels to the
 * row threads.
 */
#include "tools/zeph-render/render/RenderedNode.h"

namespace zephrender {

void RenderedNode::moveTo(double t) const {
    live_.cleanup(animation_.apply(t, [this](size_t i) { return live_.node(i); }));
}

Picture* RenderedNode::pictureAt(double t) const {
    moveTo(t);
    return node()->getPicture(t, nullptr);
}

void RenderedNode::giveBack(Picture* picture) const {
    node()->releasePicture(picture);
    live_.observe();
}

void beginReading(RowPool& rows, const Picture& picture, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& rgba) {
    // Reserved first, so appending the extra bytes never reallocates: 2 x 3 pixels take 24 bytes,
    // with room for 27.
    rgba.reserve(size_t{width} * 4 * height + height);
    rgba.resize(size_t{width} * 4 * height);
    // The job keeps raw pointers: neither picture nor rgba's storage may go before rows.finish()
    // returns.
    rows.begin({&picture, width, height, rgba.data()});
}

}  // namespace zephrender

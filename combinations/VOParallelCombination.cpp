#include "VOParallelCombination.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/PixelOut.h"

namespace {

// The positions from `first` up to, not including, `end` as a span; none when `end` is not past
// `first`.
template <class Span>
Span spanOf(int64_t first, int64_t end) {
    return first < end ? Span{static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)}
                       : Span{};
}

// In doubles: a side may hold 2^32 positions, so the exact product may not fit 64 bits. It only
// chooses which layer's opaque area the picture promises, and any layer's is true.
double surface(const movfx::Area& area) {
    return area.empty() ? 0.0
                        : static_cast<double>(area.right - area.left) *
                              static_cast<double>(area.bottom - area.top);
}

}  // namespace

VOParallelCombinationPicture::VOParallelCombinationPicture(std::vector<const Picture*> layers,
                                                           Sources sources)
    : layers_(std::move(layers)), sources_(std::move(sources)) {
    // The input pictures never change, so the size is worked out once here rather than at
    // every call.
    for (const auto& source : sources_) {
        width_ = std::max(width_, source.first->getWidth());
        height_ = std::max(height_, source.first->getHeight());
    }
    // The host's own getResolution answers the same size.
    setResolution(width_, height_);

    // What each layer promises within this picture's size (getPixel reads nothing outside it).
    // The composite restarts at a layer that is opaque over the whole picture: the plan starts
    // at the highest such layer.
    const movfx::Area size = movfx::Area::sized(width_, height_);
    size_t base = 0;
    std::vector<movfx::PixelPromise> promises;
    promises.reserve(layers_.size());
    for (size_t index = 0; index < layers_.size(); ++index) {
        const movfx::PixelPromise promise = movfx::promiseOf(layers_[index]);
        const movfx::Area content = promise.content.within(size);
        const movfx::Area opaque = promise.opaque.within(content);
        promises.push_back(movfx::PixelPromise{content, opaque, promise.stored});
        if (!size.empty() && opaque.covers(size)) {
            base = index;
        }
        // Outside every layer's content every layer answers (0, 0, 0, 0), and so does the
        // composite; a layer's opaque area is the composite's (pixelPromise).
        content_ = content_.around(content);
        if (surface(opaque) > surface(opaque_)) {
            opaque_ = opaque;
        }
    }

    // Reading what the layers promise pays where some layer above the base may not show, or
    // is opaque, at some positions and not at others.
    bool varies = false;
    for (size_t index = base; index < layers_.size(); ++index) {
        const movfx::PixelPromise& promise = promises[index];
        Layer layer;
        layer.picture = layers_[index];
        layer.stored = promise.stored;
        layer.contentColumns = spanOf<Span>(promise.content.left, promise.content.right);
        layer.contentRows = spanOf<Span>(promise.content.top, promise.content.bottom);
        layer.opaqueColumns = spanOf<Span>(promise.opaque.left, promise.opaque.right);
        layer.opaqueRows = spanOf<Span>(promise.opaque.top, promise.opaque.bottom);
        plan_.push_back(layer);
        varies =
            varies || !promise.content.covers(size) || (index > base && !promise.opaque.empty());
    }
    if (!layers_.empty() && base + 1 == layers_.size() && !size.empty() &&
        promises[base].opaque.covers(size)) {
        reading_ = Reading::kTop;
    } else if (varies) {
        reading_ = Reading::kPromised;
    }
}

VOParallelCombinationPicture::~VOParallelCombinationPicture() {
    for (const auto& [picture, node] : sources_) {
        node->releasePicture(picture);
    }
}

// Once a layer is opaque the running alpha is 255, and every later layer leaves it at 255
// (255 × (255 − a) + 255 × a = 255 × 255), whatever it writes.
movfx::PixelPromise VOParallelCombinationPicture::pixelPromise() const {
    return movfx::PixelPromise{content_, opaque_, {}};
}

namespace {

// The composite of the layers read so far.
struct Run {
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Lays one pixel over the run: "over" in integers with truncating divisions. The new alpha is at
// least a, so it never divides by 0, and q never exceeds it, so no channel passes 255.
inline void layOver(Run& run, const uint8_t (&pixel)[4]) {
    const uint32_t a = pixel[3];
    if (a == 255) {
        run = Run{pixel[0], pixel[1], pixel[2], 255};
    } else if (a != 0 && run.alpha == 255) {
        // Over an opaque run the new alpha is 255 and w = 255 × (255 − a), so that
        // q = ⌊255 × (C × (255 − a) + c × a) ÷ 65025⌋ = ⌊(C × (255 − a) + c × a) ÷ 255⌋, and the
        // last step, × 255 ÷ 255, leaves it as it is: the same bytes without a division.
        const uint32_t under = 255 - a;
        run.red = (run.red * under + pixel[0] * a) / 255;
        run.green = (run.green * under + pixel[1] * a) / 255;
        run.blue = (run.blue * under + pixel[2] * a) / 255;
    } else if (a != 0) {
        const uint32_t under = run.alpha * (255 - a);
        const uint32_t newA = (under + 255u * a) / 255;
        const uint32_t over = 255u * a;
        run.red = (run.red * under + pixel[0] * over) / 65025 * 255 / newA;
        run.green = (run.green * under + pixel[1] * over) / 65025 * 255 / newA;
        run.blue = (run.blue * under + pixel[2] * over) / 65025 * 255 / newA;
        run.alpha = newA;
    }
}

void writeRun(const Run& run, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) {
    movfx::writePixel(static_cast<uint8_t>(run.red), static_cast<uint8_t>(run.green),
                      static_cast<uint8_t>(run.blue), static_cast<uint8_t>(run.alpha), red, green,
                      blue, alpha);
}

}  // namespace

void VOParallelCombinationPicture::compositeEvery(uint32_t x, uint32_t y, uint8_t* red,
                                                  uint8_t* green, uint8_t* blue,
                                                  uint8_t* alpha) const {
    Run run;
    // Set once: a layer that leaves a channel unwritten passes on the previous layer's.
    uint8_t pixel[4] = {0, 0, 0, 0};
    for (const Layer& layer : plan_) {
        layer.read(x, y, &pixel[0], &pixel[1], &pixel[2], &pixel[3]);
        layOver(run, pixel);
    }
    writeRun(run, red, green, blue, alpha);
}

// The composite starts afresh at the highest layer known to be opaque here, and a layer known
// to be transparent here changes nothing, so only the layers from there up that may show are
// read, bottom first. Reading a pixel changes nothing, so reading fewer is invisible.
void VOParallelCombinationPicture::compositeFrom(const Layer* highest, uint32_t x, uint32_t y,
                                                 uint8_t* red, uint8_t* green, uint8_t* blue,
                                                 uint8_t* alpha) const {
    const Layer* layer = highest;
    while (layer != plan_.data() && !layer->opaqueAt(x, y)) {
        --layer;
    }
    Run run;
    // Shared by the layers as in compositeEvery: the opaque layer writes all four, so what
    // lay below it cannot reach the layers above, and a transparent one writes four zeros.
    uint8_t pixel[4] = {0, 0, 0, 0};
    for (; layer != highest + 1; ++layer) {
        if (layer->shows(x, y)) {
            layer->read(x, y, &pixel[0], &pixel[1], &pixel[2], &pixel[3]);
            layOver(run, pixel);
        } else {
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
        }
    }
    writeRun(run, red, green, blue, alpha);
}

void VOParallelCombinationPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                            uint8_t* blue, uint8_t* alpha) const {
    if (!(x < width_ && y < height_)) {
        movfx::writeTransparent(red, green, blue, alpha);
        return;
    }
    if (reading_ == Reading::kEvery) {
        compositeEvery(x, y, red, green, blue, alpha);
        return;
    }
    if (reading_ == Reading::kTop) {
        // Opaque over the whole picture, it hides every layer below: its answer is the answer.
        plan_.back().read(x, y, red, green, blue, alpha);
        return;
    }
    // The layers above the highest one that may show here answer (0, 0, 0, 0): nothing.
    const Layer* layer = plan_.data() + plan_.size();
    do {
        if (layer == plan_.data()) {
            movfx::writeTransparent(red, green, blue, alpha);
            return;
        }
        --layer;
    } while (!layer->shows(x, y));
    if (layer->opaqueAt(x, y)) {
        // Nothing above it shows and the composite restarts at it: its answer is the answer.
        layer->read(x, y, red, green, blue, alpha);
        return;
    }
    compositeFrom(layer, x, y, red, green, blue, alpha);
}

Picture* VOParallelCombination::makePicture(double timestamp, Picture*) {
    // Every input is asked at the same timestamp, whatever its own duration.
    std::vector<const Picture*> layers;
    VOParallelCombinationPicture::Sources sources;
    const uint64_t count = getInputCount();
    for (uint64_t index = 0; index < count; ++index) {
        VideoObject* input = getInput(index);
        if (input == nullptr) {
            continue;
        }
        Picture* picture = input->getPicture(timestamp, nullptr);
        if (picture == nullptr) {
            continue;
        }
        layers.push_back(picture);
        sources[picture] = input;  // a picture two nodes handed out names the later one
    }
    // A combined picture made from the same (picture, node) pairs is handed out again: inputs
    // that keep their pictures then yield one combined picture for every timestamp. It already
    // holds a loan of each of those input pictures, so the loans just taken go back, and the
    // combined picture is lent once more: each holder gives it back once, and it lives until
    // the last one has (a frame still being read while the next is asked for).
    for (const auto& entry : pictures()) {
        auto* held = static_cast<VOParallelCombinationPicture*>(entry.second.picture.get());
        if (held->sources() == sources) {
            for (const auto& [picture, node] : sources) {
                node->releasePicture(picture);
            }
            return lendAgain(held);
        }
    }
    return keep(
        std::make_unique<VOParallelCombinationPicture>(std::move(layers), std::move(sources)));
}

double VOParallelCombination::measureDuration() {
    double longest = 0.0;
    const uint64_t count = getInputCount();
    for (uint64_t index = 0; index < count; ++index) {
        if (VideoObject* input = getInput(index)) {
            const double duration = input->getDuration();
            // Also taken when either is not a number: a duration that is not a number stands
            // until the next input's duration replaces it.
            if (!(longest >= duration)) {
                longest = duration;
            }
        }
    }
    // A negative duration that replaced one that is not a number would end below 0; a
    // duration is never negative.
    return longest < 0.0 ? 0.0 : longest;
}

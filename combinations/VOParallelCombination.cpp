#include "VOParallelCombination.h"

#include <algorithm>
#include <memory>
#include <utility>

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
}

VOParallelCombinationPicture::~VOParallelCombinationPicture() {
    for (const auto& [picture, node] : sources_) {
        node->releasePicture(picture);
    }
}

void VOParallelCombinationPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                            uint8_t* blue, uint8_t* alpha) const {
    uint32_t runR = 0, runG = 0, runB = 0, runA = 0;
    if (x < width_ && y < height_) {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        for (const Picture* layer : layers_) {
            layer->getPixel(x, y, &r, &g, &b, &a);
            if (a == 255) {
                runR = r;
                runG = g;
                runB = b;
                runA = 255;
            } else if (a != 0) {
                // "Over" in integers with truncating divisions. The new alpha is at least a, so
                // it never divides by 0, and q never exceeds it, so no channel passes 255.
                const uint32_t under = runA * (255 - a);
                const uint32_t newA = (under + 255u * a) / 255;
                const uint32_t over = 255u * a;
                runR = (runR * under + r * over) / 65025 * 255 / newA;
                runG = (runG * under + g * over) / 65025 * 255 / newA;
                runB = (runB * under + b * over) / 65025 * 255 / newA;
                runA = newA;
            }
        }
    }
    if (red != nullptr) {
        *red = static_cast<uint8_t>(runR);
    }
    if (green != nullptr) {
        *green = static_cast<uint8_t>(runG);
    }
    if (blue != nullptr) {
        *blue = static_cast<uint8_t>(runB);
    }
    if (alpha != nullptr) {
        *alpha = static_cast<uint8_t>(runA);
    }
}

VOParallelCombination::VOParallelCombination(const ZephString& name) : VOCombination(name) {
    setImplGuid(kImplGuid);
}

VOParallelCombination::~VOParallelCombination() {
    cache_.clear();
}

void VOParallelCombination::cleanup() {
    cache_.clear();
    setNeedsCleanup(false);
}

Picture* VOParallelCombination::getPicture(double timestamp, Picture*) {
    movfx::ReentryGuard::Scope scope(reentry_);
    if (!scope.entered()) {
        return nullptr;
    }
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
    // that keep their pictures then yield one combined picture for every timestamp. The input
    // pictures just gathered are the very ones it holds, so none is given back here.
    for (const auto& entry : cache_.entries()) {
        auto* held = static_cast<VOParallelCombinationPicture*>(entry.second.get());
        if (held->sources() == sources) {
            return held;
        }
    }
    return cache_.record(*this, std::make_unique<VOParallelCombinationPicture>(std::move(layers),
                                                                               std::move(sources)));
}

void VOParallelCombination::releasePicture(Picture* picture) {
    cache_.release(picture);
}

double VOParallelCombination::getDuration() {
    movfx::ReentryGuard::Scope scope(reentry_);
    if (!scope.entered()) {
        return 0.0;
    }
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

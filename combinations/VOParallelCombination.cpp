#include "VOParallelCombination.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/PixelOut.h"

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
    firstLayer_ = layers_.data();
    endLayer_ = layers_.data() + layers_.size();
}

VOParallelCombinationPicture::~VOParallelCombinationPicture() {
    for (const auto& [picture, node] : sources_) {
        node->releasePicture(picture);
    }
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

}  // namespace

void VOParallelCombinationPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                            uint8_t* blue, uint8_t* alpha) const {
    Run run;
    if (x < width_ && y < height_) {
        // Set once: a layer that leaves a channel unwritten passes on the previous layer's.
        uint8_t pixel[4] = {0, 0, 0, 0};
        for (const Picture* const* layer = firstLayer_; layer != endLayer_; ++layer) {
            (*layer)->getPixel(x, y, &pixel[0], &pixel[1], &pixel[2], &pixel[3]);
            layOver(run, pixel);
        }
    }
    movfx::writePixel(static_cast<uint8_t>(run.red), static_cast<uint8_t>(run.green),
                      static_cast<uint8_t>(run.blue), static_cast<uint8_t>(run.alpha), red, green,
                      blue, alpha);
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
    // that keep their pictures then yield one combined picture for every timestamp. The input
    // pictures just gathered are the very ones it holds, so none is given back here.
    for (const auto& entry : pictures()) {
        auto* held = static_cast<VOParallelCombinationPicture*>(entry.second.get());
        if (held->sources() == sources) {
            return held;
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

// The stack each level of a straight chain takes, in bytes, for every chain shape: asking the
// top for a picture, for its duration, reading a pixel of its picture, and giving the picture
// back. Each figure is the difference between chains of 200 and 400 nodes, over 200, so the
// host's frames and the leaf's own do not count. Run it in each build whose stack matters
// (RelWithDebInfo, and under ASan, whose frames are larger); the bound of
// host/RequestDepth.h is chosen from its worst figure.
//   build/bench/stack-per-level
#include <cstdint>
#include <cstdio>

#include "tests/torture/ChainShapes.h"

namespace {

using movfx::chains::Chain;
using movfx::chains::Shape;

struct Lowest {
    uintptr_t picture, duration, pixel, release;
};

// Lowest frames reached below this function's frame, for a chain of the given length.
[[gnu::noinline]] Lowest measure(const Shape& shape, size_t length) {
    const auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    Lowest depth{};
    {
        Chain chain(shape, length);
        chain.top->getDuration();
        depth.duration = top - chain.leaf.lowestDurationFrame;
    }
    Chain chain(shape, length);
    Picture* picture = chain.top->getPicture(0.0, nullptr);
    depth.picture = top - chain.leaf.lowestPictureFrame;
    if (picture != nullptr) {
        uint8_t alpha = 0;
        picture->getPixel(0, 0, nullptr, nullptr, nullptr, &alpha);
        depth.pixel = top - chain.leaf.picture.lowestPixelFrame;
        chain.top->releasePicture(picture);
        depth.release = top - chain.leaf.lowestReleaseFrame;
    }
    return depth;
}

// Bytes per level (0 where the compiler made the call to the next level a jump), or "-" where
// that request does not go through every level.
void print(bool nests, uintptr_t shallow, uintptr_t deep, size_t levels) {
    if (nests) {
        std::printf(" %9zu", static_cast<size_t>(deep > shallow ? (deep - shallow) / levels : 0));
    } else {
        std::printf(" %9s", "-");
    }
}

}  // namespace

int main() {
    constexpr size_t kShort = 200;
    constexpr size_t kLong = 400;
    std::printf("%-14s %9s %9s %9s %9s\n", "bytes/level", "picture", "duration", "pixel",
                "release");
    for (const Shape& shape : movfx::chains::shapes()) {
        const Lowest shallow = measure(shape, kShort);
        const Lowest deep = measure(shape, kLong);
        std::printf("%-14s", shape.name);
        print(true, shallow.picture, deep.picture, kLong - kShort);
        print(shape.durationNests, shallow.duration, deep.duration, kLong - kShort);
        print(shape.pixelNests, shallow.pixel, deep.pixel, kLong - kShort);
        print(true, shallow.release, deep.release, kLong - kShort);
        std::printf("\n");
    }
    return 0;
}

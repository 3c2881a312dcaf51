// The floor the picture benchmarks are read against: a plain chain of virtual getPixel calls,
// without any parameter, cache or node behind it.
#pragma once

#include <memory>

#include "host/zeph.h"

namespace movfx::bench {

// A chain of `depth` pictures of 1920 x 1080: the last writes four fixed bytes through the
// pointers that are not null; each one before it asks the next for the pixel one column on, then
// adds one to the red byte (real work after each call, as a filter does). Made in a file of its
// own, so that the calls cannot be devirtualized where the frame is read.
std::unique_ptr<Picture> makeFloorChain(int depth);

}  // namespace movfx::bench

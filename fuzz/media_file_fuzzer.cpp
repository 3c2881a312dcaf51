// Fuzzes the media module's readers with files: the still decoder, its size probe and the clip
// reader (opened, then asked for the first frame, one in the middle, one past the end and the
// first again, so that seeks and decoding on both run). Besides surviving every input, each must
// keep its promises: a refused still has a reason and no pixels, an accepted one exactly its
// pixels, and the probe its size; every frame answered holds exactly its pixels.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/ImageDecoder.h"
#include "media/VideoDecoder.h"

namespace {

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

bool whole(const movfx::media::RgbaFrame& picture) {
    return picture.width > 0 && picture.height > 0 &&
           picture.pixels.size() == size_t{picture.width} * picture.height * 4;
}

// The input as a file of its own: the readers take files, as the nodes do.
std::string writeInput(const uint8_t* data, size_t size) {
    char name[] = "/tmp/media-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    check(fd >= 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        check(n > 0);
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = writeInput(data, size);
    const std::u16string path(name.begin(), name.end());
    try {
        const movfx::media::DecodedImage still =
            movfx::media::decodeImage(std::fopen(name.c_str(), "rb"), path);
        if (still.read) {
            check(whole(still.picture));
        } else {
            check(!still.problem.empty() && still.picture.pixels.empty());
        }
        // The size probe, which decodes nothing, knows the size of every picture that decodes:
        // the stored one, which a turn may swap.
        movfx::media::ImageProbe probe;
        std::string problem;
        const bool probed = movfx::media::probeImage(path, probe, problem);
        check(probed || !problem.empty());
        if (still.read) {
            const uint32_t w = still.picture.width;
            const uint32_t h = still.picture.height;
            check(probed && probe.decodingBytes > 0 &&
                  ((probe.width == w && probe.height == h) ||
                   (probe.width == h && probe.height == w)));
        }
        if (auto video = movfx::media::VideoDecoder::open(path, problem)) {
            check(video->width() > 0 && video->height() > 0 && video->duration() >= 0);
            for (const double t : {0.0, video->duration() / 2, video->duration() + 1, 0.0}) {
                if (const auto frame = video->frameAt(t)) {
                    check(whole(*frame));
                }
            }
        } else {
            check(!problem.empty());
        }
    } catch (const std::bad_alloc&) {
        // A claimed size the allocator refuses: the nodes answer no picture then.
    }
    std::remove(name.c_str());
    return 0;
}

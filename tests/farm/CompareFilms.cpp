// compare_films WHOLE FILM [MIN_PSNR]: whether FILM (joined from parts) is the film WHOLE (one
// machine's render): the same number of frames at the same timestamps, and the same decoded
// frames, or every frame within MIN_PSNR dB (PSNR of the colour channels) of WHOLE's for a lossy
// encoder. Prints what differs; exit status 0 when they agree, 1 when not, 2 when a file
// cannot be read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/zeph-render/VideoDecoder.h"

namespace {

double colourPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squares = 0;
    size_t samples = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 != 3) {
            const double d = double(a[i]) - double(b[i]);
            squares += d * d;
            ++samples;
        }
    }
    return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: compare_films WHOLE FILM [MIN_PSNR]\n");
        return 2;
    }
    const std::optional<render_test::Video> whole = render_test::decodeVideo(argv[1]);
    const std::optional<render_test::Video> film = render_test::decodeVideo(argv[2]);
    if (!whole || !film) {
        std::fprintf(stderr, "compare_films: cannot decode %s\n", !whole ? argv[1] : argv[2]);
        return 2;
    }
    const bool lossless = argc == 3;
    const double minPsnr = lossless ? INFINITY : std::atof(argv[3]);
    int differences = 0;
    if (whole->frames.size() != film->frames.size() || whole->width != film->width ||
        whole->height != film->height) {
        std::printf("%s has %zu frames of %d x %d, %s has %zu of %d x %d\n", argv[1],
                    whole->frames.size(), whole->width, whole->height, argv[2], film->frames.size(),
                    film->width, film->height);
        return 1;
    }
    double worst = INFINITY;
    for (size_t i = 0; i < whole->frames.size(); ++i) {
        const double wholeTime = double(whole->times[i]) * whole->timeBase;
        const double filmTime = double(film->times[i]) * film->timeBase;
        if (std::fabs(wholeTime - filmTime) > 1e-6) {
            std::printf("frame %zu is at %.6f s in the whole render, at %.6f s in the film\n", i,
                        wholeTime, filmTime);
            ++differences;
        }
        const double psnr = colourPsnr(whole->frames[i], film->frames[i]);
        worst = std::min(worst, psnr);
        if (lossless ? whole->frames[i] != film->frames[i] : psnr < minPsnr) {
            std::printf("frame %zu differs: %.2f dB\n", i, psnr);
            ++differences;
        }
    }
    std::printf("%zu frames, %d differences, the least PSNR %.2f dB\n", whole->frames.size(),
                differences, worst);
    return differences == 0 ? 0 : 1;
}

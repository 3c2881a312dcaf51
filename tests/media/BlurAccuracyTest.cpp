// VOBlur held to a plain floating-point blur by the sampled Gaussian (three deviations each way,
// premultiplied, the edge pixels standing past the edges): on a made-up photo (smooth shading,
// hard-edged shapes, fine texture and stripes) opaque and with transparent parts, and on a
// one-pixel checkerboard, at radii on both sides of where the blur starts shrinking the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "media/VOBlur.h"
#include "tests/support/TestNodes.h"

namespace {

using movfx::test::FunctionPicture;
using movfx::test::Rgba;

// A picture that promises to be opaque, as a decoded photo does.
class OpaquePicture : public FunctionPicture, public movfx::PromisingPicture {
public:
    using FunctionPicture::FunctionPicture;
    movfx::PixelPromise pixelPromise() const override {
        movfx::PixelPromise promise;
        promise.content = promise.opaque = movfx::Area::sized(getWidth(), getHeight());
        return promise;
    }
};

uint32_t noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth shading under a hard-edged disc and bar, a patch of noise like foliage, a patch of
// two-pixel stripes; with `holes`, a transparent band and a half-transparent disc.
Rgba photo(uint32_t x, uint32_t y, bool holes) {
    const double fx = x, fy = y;
    Rgba p{static_cast<uint8_t>(128 + 100 * std::sin(fx / 37.0) * std::cos(fy / 23.0)),
           static_cast<uint8_t>(90 + fy / 3), static_cast<uint8_t>(200 - fx / 2), 255};
    if (std::hypot(fx - 100, fy - 120) < 60) {
        p = {230, 40, 30, 255};
    }
    if (x >= 180 && x < 200) {
        p = {20, 20, 20, 255};
    }
    if (x >= 220 && y >= 20 && y < 100) {
        const auto n = static_cast<uint8_t>(noise(x, y) % 120);
        p = {static_cast<uint8_t>(40 + n), static_cast<uint8_t>(100 + n), 30, 255};
    }
    if (x >= 220 && y >= 140 && y < 220) {
        p = (x / 2) % 2 == 0 ? Rgba{250, 250, 250, 255} : Rgba{5, 5, 5, 255};
    }
    if (holes) {
        if (y >= 200 && y < 216) {
            p = {};
        }
        if (std::hypot(fx - 260, fy - 60) < 30) {
            p.a = 100;
        }
    }
    return p;
}

Rgba checkerboard(uint32_t x, uint32_t y) {
    const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
    return {v, v, v, 255};
}

// The blur in doubles: premultiplied by alpha, across and then down, the sampled Gaussian to
// three deviations each way, edge pixels repeated, rounded at the end.
std::vector<Rgba> referenceBlur(const Picture& input, double sigma) {
    const uint32_t w = input.getWidth(), h = input.getHeight();
    const auto reach = static_cast<int64_t>(std::ceil(3 * sigma));
    std::vector<double> weights(reach + 1);
    double total = 0;
    for (int64_t k = 0; k <= reach; ++k) {
        weights[k] = std::exp(-double(k * k) / (2 * sigma * sigma));
        total += k == 0 ? weights[k] : 2 * weights[k];
    }
    std::vector<double> a(size_t{w} * h * 4), b(a.size());
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba p = movfx::test::pixelOf(input, x, y);
            double* q = &a[(size_t{y} * w + x) * 4];
            q[0] = p.r * p.a / 255.0;
            q[1] = p.g * p.a / 255.0;
            q[2] = p.b * p.a / 255.0;
            q[3] = p.a;
        }
    }
    const auto pass = [&](const std::vector<double>& from, std::vector<double>& to, bool down) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (int64_t k = -reach; k <= reach; ++k) {
                        const int64_t at = (down ? int64_t{y} : int64_t{x}) + k;
                        const auto held = static_cast<uint32_t>(
                            std::clamp<int64_t>(at, 0, int64_t{down ? h : w} - 1));
                        const size_t i = down ? size_t{held} * w + x : size_t{y} * w + held;
                        sum += weights[std::abs(k)] * from[i * 4 + c];
                    }
                    to[(size_t{y} * w + x) * 4 + c] = sum / total;
                }
            }
        }
    };
    pass(a, b, false);
    pass(b, a, true);
    std::vector<Rgba> out(size_t{w} * h);
    for (size_t i = 0; i < out.size(); ++i) {
        const double* q = &a[i * 4];
        const auto level = [](double v) {
            return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
        };
        const uint8_t alpha = level(q[3]);
        out[i] = alpha == 0 ? Rgba{}
                            : Rgba{level(q[0] * 255 / q[3]), level(q[1] * 255 / q[3]),
                                   level(q[2] * 255 / q[3]), alpha};
    }
    return out;
}

struct Difference {
    double largest = 0;
    double mean = 0;
};

// Every channel of every pixel of the blurred picture, read by rows, against the reference; the
// colours as they show over black (premultiplied, in levels): the straight colour of a pixel
// nearly transparent carries its sums' rounding divided by its alpha, and shows none of it.
Difference differenceFromReference(Picture& input, double sigma) {
    auto pool = std::make_shared<movfx::media::BlurTablePool>();
    const VOBlurPicture blurred(movfx::PictureLoan(nullptr, &input), sigma, pool);
    const std::vector<Rgba> expected = referenceBlur(input, sigma);
    const uint32_t w = input.getWidth(), h = input.getHeight();
    std::vector<Rgba> row(w);
    const movfx::RowReader rows(&blurred);
    Difference d;
    double total = 0;
    for (uint32_t y = 0; y < h; ++y) {
        rows.read(0, y, w, &row[0].r);
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba e = expected[size_t{y} * w + x], g = row[x];
            const uint8_t ev[4] = {e.r, e.g, e.b, e.a}, gv[4] = {g.r, g.g, g.b, g.a};
            for (int c = 0; c < 4; ++c) {
                const double off =
                    c == 3 ? std::abs(e.a - g.a) : std::fabs(ev[c] * e.a - gv[c] * g.a) / 255.0;
                d.largest = std::max(d.largest, off);
                total += off;
            }
        }
    }
    d.mean = total / (double(w) * h * 4);
    return d;
}

struct Bound {
    double largest;
    double mean;
};

// Below a radius of 4 the kernel is the sampled Gaussian itself, and the 16-bit sums round a
// level at most (on the checkerboard the mean of 0 and 255, 127.5, rounds either way: a mean
// difference of a third). From 4 on the picture is shrunk, and what a block's mean forgets of
// where its pixels lie within it shows: at most 2 levels on the photo, a tenth on average; up to
// 6 at the checkerboard's corners, whose edge pixels alternate in blocks of 2; 5 at the edge of
// a patch of stripes whose period is the factor (4, at radius 12), where every block forgets the
// same.
TEST(VOBlurAccuracy, StaysNearTheSampledGaussian) {
    const Bound sampled{1, 0.12}, sampledHoles{2, 0.12}, sampledChecker{1, 0.35};
    const Bound shrunk{2, 0.15}, shrunkHoles{2.5, 0.3}, shrunkChecker{6, 0.4};
    const struct Case {
        double radius;
        Bound opaque, holes, checker;
    } cases[] = {
        {0.8, sampled, sampledHoles, sampledChecker}, {2, sampled, sampledHoles, sampledChecker},
        {3.9, sampled, sampledHoles, sampledChecker}, {4, shrunk, shrunkHoles, shrunkChecker},
        {5.9, shrunk, shrunkHoles, shrunkChecker},    {9, shrunk, shrunkHoles, shrunkChecker},
        {10, shrunk, shrunkHoles, shrunkChecker},     {12, {5, 0.25}, {5.5, 0.3}, shrunkChecker},
        {17.5, shrunk, shrunkHoles, shrunkChecker},   {30, shrunk, shrunkHoles, shrunkChecker},
        {64, shrunk, shrunkHoles, shrunkChecker},
    };
    OpaquePicture opaque(333, 241, [](uint32_t x, uint32_t y) { return photo(x, y, false); });
    FunctionPicture holes(333, 241, [](uint32_t x, uint32_t y) { return photo(x, y, true); });
    FunctionPicture checker(96, 80, checkerboard);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        const std::pair<Picture*, Bound> inputs[] = {
            {&opaque, c.opaque}, {&holes, c.holes}, {&checker, c.checker}};
        for (const auto& [input, bound] : inputs) {
            const Difference d = differenceFromReference(*input, c.radius);
            EXPECT_LE(d.largest, bound.largest) << input->getWidth() << " wide";
            EXPECT_LE(d.mean, bound.mean) << input->getWidth() << " wide";
        }
    }
}

}  // namespace

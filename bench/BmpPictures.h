// The benchmarks' input pictures: uncompressed BMP files computed from the position alone, so
// that the same request gives the same bytes on every machine. make-bmp writes them for the
// FFmpeg comparison and the instruction counts; the benchmarks make them in memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace movfx::bench {

enum class BmpKind { kPhoto, kCards };

namespace detail {

struct Rgb {
    double r, g, b;
};

inline uint8_t clampByte(double v) {
    return static_cast<uint8_t>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : std::lround(v));
}

inline Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A small fixed hash for film grain.
inline double grain(uint32_t x, uint32_t y) {
    uint32_t n = x * 374761393u + y * 668265263u;
    n = (n ^ (n >> 13)) * 1274126177u;
    return static_cast<double>((n ^ (n >> 16)) & 0xFF) / 255.0 - 0.5;
}

inline Rgb photo(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const double u = static_cast<double>(x) / width;
    const double v = static_cast<double>(y) / height;
    Rgb c = mix({255, 150, 90}, {40, 60, 140}, 1.0 - v / 0.6);
    const double dx = u - 0.7, dy = v - 0.35;
    const double sun = std::exp(-(dx * dx + dy * dy) * 400.0);
    c = mix(c, {255, 240, 200}, sun);
    const double ridge = 0.55 + 0.05 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
    if (v > ridge) {
        c = mix({70, 60, 80}, {20, 40, 30}, (v - ridge) / (1.0 - ridge));
    }
    const double n = 12.0 * grain(x, y);
    return {c.r + n, c.g + n, c.b + n};
}

inline Rgb cards(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const uint32_t column = x * 8 / width;
    const uint32_t row = y * 6 / height;
    const uint32_t k = column + 8 * row;
    Rgb c{static_cast<double>((k * 53) % 256), static_cast<double>((k * 97 + 60) % 256),
          static_cast<double>((k * 151 + 120) % 256)};
    // A lighter border around each card.
    const uint32_t cx = x * 8 % width, cy = y * 6 % height;
    if (cx < width / 40 || cy < height / 30) {
        c = mix(c, {255, 255, 255}, 0.6);
    }
    return c;
}

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace detail

// The file's bytes: "photo" is a smooth landscape-like picture (sky, hills, a sun), "cards" a
// grid of coloured cards. At 32 bits the alpha falls from 255 at the top to 0 at the bottom, so
// that every alpha value occurs and compositing takes its general path.
inline std::vector<uint8_t> makeBmp(uint32_t w, uint32_t h, BmpKind kind, int bits) {
    using namespace detail;
    const uint32_t rowBytes = (w * static_cast<uint32_t>(bits) + 31) / 32 * 4;
    const uint32_t imageBytes = rowBytes * h;
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + imageBytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, w);
    put32(out, h);  // positive: rows bottom-up
    put16(out, 1);
    put16(out, static_cast<uint32_t>(bits));
    put32(out, 0);  // uncompressed
    put32(out, imageBytes);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t y = h - 1 - row;
        const size_t start = out.size();
        for (uint32_t x = 0; x < w; ++x) {
            const Rgb c = kind == BmpKind::kPhoto ? photo(x, y, w, h) : cards(x, y, w, h);
            out.push_back(clampByte(c.b));
            out.push_back(clampByte(c.g));
            out.push_back(clampByte(c.r));
            if (bits == 32) {
                out.push_back(static_cast<uint8_t>(255 - uint64_t{y} * 255 / (h > 1 ? h - 1 : 1)));
            }
        }
        out.resize(start + rowBytes, 0);
    }
    return out;
}

}  // namespace movfx::bench

/*
 * Turns a frame number into a file name and writes pixels as PNG or raw bytes. FramePattern::parse
 * vets the pattern once, and fileName relies on that when it hands the pattern to snprintf with a
 * single int. Both writers flush before they report success, and they leave the file open for the
 * caller to close.
 */
#include "FrameWriter.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zephrender {

std::optional<FramePattern> FramePattern::parse(const std::string& pattern, std::string& error) {
    FramePattern result;
    result.pattern_ = pattern;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            continue;
        }
        // Steps past the percent sign. A pattern that ends here leaves i at the end, so no
        // conversion is found and the pattern is refused.
        ++i;
        if (i < pattern.size() && pattern[i] == '%') {
            continue;
        }
        while (i < pattern.size() && std::strchr("0-+ ", pattern[i]) != nullptr) {
            ++i;
        }
        size_t width = 0;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
            // Capped at 33, one past the limit, so that a long run of digits cannot overflow: for
            // %100d the width goes 1, 10, 33. In %05d the 0 was already taken as a flag, so the
            // width is 5.
            width = std::min<size_t>(width * 10 + static_cast<size_t>(pattern[i] - '0'), 33);
            ++i;
        }
        const bool conversion = i < pattern.size() && (pattern[i] == 'd' || pattern[i] == 'i');
        // The width matters only for a real conversion; %40x gets the general message below
        // instead.
        if (conversion && width > 32) {
            error = "the output pattern " + pattern +
                    " gives the frame number a width of more than 32 digits; at most 32 are "
                    "allowed, such as %05d";
            return std::nullopt;
        }
        if (!conversion) {
            error = "the output pattern " + pattern +
                    " may hold one frame number, written %d or with a width such as %05d, and %% "
                    "for a percent sign";
            return std::nullopt;
        }
        if (result.numbered_) {
            error = "the output pattern " + pattern + " holds more than one frame number";
            return std::nullopt;
        }
        result.numbered_ = true;
    }
    if (pattern.empty()) {
        error = "the output pattern is empty";
        return std::nullopt;
    }
    return result;
}

std::string FramePattern::fileName(int frame) const {
    // The pattern holds at most one integer conversion, checked by parse.
    std::vector<char> buffer(pattern_.size() + 64);
    const int length = std::snprintf(buffer.data(), buffer.size(), pattern_.c_str(), frame);
    if (length < 0) {
        return pattern_;
    }
    // snprintf returns the length without the terminating null, so a length equal to the buffer
    // size was already cut short.
    if (static_cast<size_t>(length) >= buffer.size()) {
        buffer.resize(static_cast<size_t>(length) + 1);
        std::snprintf(buffer.data(), buffer.size(), pattern_.c_str(), frame);
    }
    return std::string(buffer.data(), static_cast<size_t>(length));
}

bool writePng(std::FILE* file, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // 8-bit RGBA, not interlaced, libpng's default compression and filters. The simplified
    // interface always states a colour space; the pixels are sRGB, so the file says so with an
    // sRGB chunk (13 bytes) rather than a gAMA chunk that would only approximate it.
    const png_int_32 rowStride = static_cast<png_int_32>(size_t{width} * 4);
    if (!png_image_write_to_stdio(&image, file, 0, rgba.data(), rowStride, nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    // Bytes may still sit in the stream's buffer, and a full disk can show only when they are
    // flushed.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool writeRaw(std::FILE* file, const std::vector<uint8_t>& rgba, std::string& error) {
    // An empty vector may have a null data pointer, so fwrite is skipped for it; the flush still
    // runs.
    if ((!rgba.empty() && std::fwrite(rgba.data(), 1, rgba.size(), file) != rgba.size()) ||
        std::fflush(file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace zephrender

#include "FrameWriter.h"

#include <png.h>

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
        ++i;
        if (i < pattern.size() && pattern[i] == '%') {
            continue;
        }
        while (i < pattern.size() && std::strchr("0-+ ", pattern[i]) != nullptr) {
            ++i;
        }
        size_t width = 0;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width <= 32) {
            width = width * 10 + static_cast<size_t>(pattern[i] - '0');
            ++i;
        }
        const bool conversion = i < pattern.size() && (pattern[i] == 'd' || pattern[i] == 'i');
        if (!conversion || width > 32) {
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
    if (static_cast<size_t>(length) >= buffer.size()) {
        buffer.resize(static_cast<size_t>(length) + 1);
        std::snprintf(buffer.data(), buffer.size(), pattern_.c_str(), frame);
    }
    return std::string(buffer.data(), static_cast<size_t>(length));
}

namespace {

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr) {
        *error = message != nullptr ? message : "libpng error";
    }
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePng(std::FILE* file, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    std::string pngError;
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgba.data() + size_t{width} * 4 * y);
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, onPngError, onPngWarning);
    if (png == nullptr) {
        error = "libpng cannot start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng cannot start";
        return false;
    }
    // libpng reports errors by a long jump back here; nothing is constructed after this point.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        error = "PNG: " + pngError;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool writeRaw(std::FILE* file, const std::vector<uint8_t>& rgba, std::string& error) {
    if ((!rgba.empty() && std::fwrite(rgba.data(), 1, rgba.size(), file) != rgba.size()) ||
        std::fflush(file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace zephrender

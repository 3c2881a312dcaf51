#include "tools/zeph-render/outputs/FrameWriter.h"

#include <png.h>
#include <zlib.h>
#ifdef ZEPH_RENDER_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace zephrender {

std::optional<FramePattern> FramePattern::parse(const std::string& pattern, std::string& error) {
    FramePattern result;
    result.pattern_ = pattern;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            continue;
        }
        const size_t start = i;
        ++i;
        if (i < pattern.size() && pattern[i] == '%') {
            continue;
        }
        while (i < pattern.size() && std::strchr("0-+ ", pattern[i]) != nullptr) {
            ++i;
        }
        size_t width = 0;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
            width = std::min<size_t>(width * 10 + static_cast<size_t>(pattern[i] - '0'), 33);
            ++i;
        }
        const bool conversion = i < pattern.size() && (pattern[i] == 'd' || pattern[i] == 'i');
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
        result.conversionStart_ = start;
        result.conversionEnd_ = i + 1;
    }
    if (pattern.empty()) {
        error = "the output pattern is empty";
        return std::nullopt;
    }
    return result;
}

namespace {
std::string unescapePercents(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        }
    }
    return out;
}
}  // namespace

std::optional<std::pair<std::string, std::string>> FramePattern::fileParts() const {
    if (!numbered_) {
        return std::nullopt;
    }
    const std::string prefix = unescapePercents(pattern_.substr(0, conversionStart_));
    const std::string suffix = unescapePercents(pattern_.substr(conversionEnd_));
    if (suffix.find_first_of("/\\") != std::string::npos) {
        return std::nullopt;
    }
    return std::pair(prefix, suffix);
}

std::optional<int> FramePattern::numberOf(const std::string& name) const {
    const auto parts = fileParts();
    if (!parts || name.size() <= parts->first.size() + parts->second.size() ||
        name.compare(0, parts->first.size(), parts->first) != 0 ||
        name.compare(name.size() - parts->second.size(), parts->second.size(), parts->second) !=
            0) {
        return std::nullopt;
    }
    const std::string middle =
        name.substr(parts->first.size(), name.size() - parts->first.size() - parts->second.size());
    // The digits with the padding and sign the flags may add; the name must come back the same.
    const size_t digits = middle.find_first_not_of(" +-0");
    const std::string number = digits == std::string::npos ? "0" : middle.substr(digits);
    if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const bool negative = middle.find('-') != std::string::npos &&
                          middle.find('-') < (digits == std::string::npos ? middle.size() : digits);
    const int value = (negative ? -1 : 1) * std::stoi(number);
    if (fileName(value) != name) {
        return std::nullopt;
    }
    return value;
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

const PngCompression kPngCompression{1, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY};

namespace {

// What libpng's callbacks share with the encoder. libpng reports an error by calling the error
// function, which must not return: it keeps the message and jumps back to encodeRows.
struct PngContext {
    std::vector<uint8_t>* out;
    char message[128];
};

void onPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}  // nothing in these files warrants one

void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    try {
        context->out->insert(context->out->end(), data, data + length);
        return;
    } catch (...) {
    }
    png_error(png, "out of memory");  // outside the handler: it jumps
}

void onPngFlush(png_structp) {}

// The part of the encoder that libpng may leave by its jump: it holds nothing with a
// destructor, so the jump skips no clean-up.
bool encodeRows(png_structp png, png_infop info, uint32_t width, uint32_t height,
                const uint8_t* rgba, const PngCompression& compression) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, png_get_error_ptr(png), &onPngWrite, &onPngFlush);
    png_set_compression_level(png, compression.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
    png_set_compression_strategy(png, compression.strategy);
    // Larger deflate output blocks: fewer calls of onPngWrite for a frame of several MiB.
    png_set_compression_buffer_size(png, 1 << 16);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // The pixels are sRGB: an sRGB chunk (13 bytes) says so.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const size_t rowBytes = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(png, rgba + rowBytes * y);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool encodePngWithLibpng(uint32_t width, uint32_t height, const uint8_t* rgba,
                         std::vector<uint8_t>& png, std::string& error,
                         const PngCompression& compression) {
    png.clear();
    PngContext context{&png, {}};
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, &onPngError, &onPngWarning);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    const bool ok = info != nullptr && encodeRows(writer, info, width, height, rgba, compression);
    png_destroy_write_struct(&writer, &info);
    if (!ok) {
        error =
            std::string("PNG: ") + (context.message[0] != '\0' ? context.message : "out of memory");
    }
    return ok;
}

#ifdef ZEPH_RENDER_LIBDEFLATE
namespace {

void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// Completes the chunk at `start` whose `size` bytes of data are in place after room for its
// length and type: writes the length, the type and the CRC of type and data.
void closeChunk(std::vector<uint8_t>& png, size_t start, const char* type, size_t size) {
    putBigEndian(png.data() + start, static_cast<uint32_t>(size));
    std::memcpy(png.data() + start + 4, type, 4);
    putBigEndian(png.data() + start + 8 + size,
                 libdeflate_crc32(0, png.data() + start + 4, size + 4));
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// A compressor with the buffer its stream goes to, of the largest size a stream has taken so far.
// The buffer is never cleared, so that only the pages a stream reaches are used.
struct Deflater {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
    std::unique_ptr<uint8_t[]> stream;
    size_t capacity = 0;
};

// The deflaters not in use, kept for the next frames of any thread. Not thread_local: MinGW's
// thread-local storage can be freed before its destructors run at a thread's end, which then
// freed a pointer read from freed memory. Never destroyed, as a frame may still be encoded while
// the process ends.
class DeflaterPool {
public:
    std::unique_ptr<Deflater> take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<Deflater> deflater = std::move(idle_.back());
                idle_.pop_back();
                return deflater;
            }
        }
        auto deflater = std::make_unique<Deflater>();
        deflater->compressor.reset(libdeflate_alloc_compressor(1));
        return deflater->compressor ? std::move(deflater) : nullptr;
    }
    void giveBack(std::unique_ptr<Deflater> deflater) {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(deflater));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Deflater>> idle_;
};

DeflaterPool& deflaters() {
    static auto* pool = new DeflaterPool;
    return *pool;
}

// Hands its deflater back however the encoding ends.
struct DeflaterLoan {
    std::unique_ptr<Deflater> deflater = deflaters().take();
    ~DeflaterLoan() {
        if (deflater) {
            deflaters().giveBack(std::move(deflater));
        }
    }
};

}  // namespace

bool encodePng(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba,
               std::vector<uint8_t>& png, std::string& error) {
    try {
        const DeflaterLoan loan;
        if (!loan.deflater) {
            error = "PNG: out of memory";
            return false;
        }
        Deflater& deflater = *loan.deflater;
        // Every row is preceded by its filter type, 0: none. The rows move apart from the last
        // one up, so that none is overwritten before it has moved.
        const size_t rowBytes = size_t{width} * 4;
        rgba.resize((rowBytes + 1) * height);
        for (uint32_t y = height; y-- > 0;) {
            uint8_t* row = rgba.data() + (rowBytes + 1) * y;
            std::memmove(row + 1, rgba.data() + rowBytes * y, rowBytes);
            row[0] = 0;
        }
        const std::vector<uint8_t>& rows = rgba;
        const size_t bound = libdeflate_zlib_compress_bound(deflater.compressor.get(), rows.size());
        if (deflater.capacity < bound) {
            deflater.stream.reset();
            deflater.stream.reset(new uint8_t[bound]);
            deflater.capacity = bound;
        }
        const size_t size = libdeflate_zlib_compress(deflater.compressor.get(), rows.data(),
                                                     rows.size(), deflater.stream.get(), bound);
        if (size == 0) {  // cannot happen: the buffer holds the largest stream possible
            error = "PNG: the frame could not be compressed";
            return false;
        }
        static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        png.resize(8 + 25 + 13 + 12 + size + 12);
        std::memcpy(png.data(), kSignature, 8);
        // IHDR: width, height, 8 bits, colour type 6 (RGBA), deflate, filter method 0, no
        // interlace.
        uint8_t* header = png.data() + 16;
        putBigEndian(header, width);
        putBigEndian(header + 4, height);
        const uint8_t rest[5] = {8, 6, 0, 0, 0};
        std::memcpy(header + 8, rest, 5);
        closeChunk(png, 8, "IHDR", 13);
        // sRGB with the perceptual intent: the pixels are sRGB.
        png[33 + 8] = 0;
        closeChunk(png, 33, "sRGB", 1);
        std::memcpy(png.data() + 46 + 8, deflater.stream.get(), size);
        closeChunk(png, 46, "IDAT", size);
        closeChunk(png, 58 + size, "IEND", 0);
        return true;
    } catch (const std::bad_alloc&) {
        error = "PNG: out of memory";
        return false;
    }
}
#else
bool encodePng(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba,
               std::vector<uint8_t>& png, std::string& error) {
    return encodePngWithLibpng(width, height, rgba.data(), png, error);
}
#endif

}  // namespace zephrender

#include "BMP.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "BmpHeaders.h"
#include "platform/Files.h"
#include "platform/Utf8.h"

namespace movfx {
namespace {

constexpr BMP::Pixel kWhite{255, 255, 255, 255};

constexpr uint32_t kMaxColors = 256;

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr char kError[] = "EasyBMP Error: ";
constexpr char kWarning[] = "EasyBMP Warning: ";

std::string number(uint64_t n) {
    return std::to_string(n);
}

// A path as it can stand in one line of output: control characters (C0, DEL and C1, U+0080 to
// U+009F, which a terminal may take as the start of an escape sequence) become '?'.
std::string printable(const std::u16string& path) {
    std::u16string text = path;
    for (char16_t& c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            c = u'?';
        }
    }
    return platform::toUtf8(text);
}

}  // namespace

// Where the bytes of a file come from.
class BMP::Source {
public:
    virtual ~Source() = default;
    // The length of the file in bytes.
    virtual uint64_t size() const = 0;
    // Reads `count` bytes at `offset`; false when they cannot all be read.
    virtual bool read(uint64_t offset, uint8_t* out, size_t count) = 0;
};

class BMP::MemorySource : public BMP::Source {
public:
    MemorySource(const uint8_t* data, size_t size)
        : data_(data), size_(data != nullptr ? size : 0) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, uint8_t* out, size_t count) override {
        if (offset > size_ || count > size_ - offset) {
            return false;
        }
        std::copy_n(data_ + offset, count, out);
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
};

class BMP::FileSource : public BMP::Source {
public:
    // Takes the open file and closes it when done. A length that cannot be told counts as 0.
    explicit FileSource(std::FILE* file) : file_(file) {
        if (::fseeko(file_, 0, SEEK_END) == 0) {
            const off_t end = ::ftello(file_);
            size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        position_ = size_;
    }
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, uint8_t* out, size_t count) override {
        if (offset > size_ || count > size_ - offset) {
            return false;
        }
        // Rows are read one after another: seek only when the reading jumps.
        if (offset != position_ && ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
            position_ = size_ + 1;
            return false;
        }
        const size_t got = std::fread(out, 1, count, file_);
        position_ = offset + got;
        return got == count;
    }

private:
    std::FILE* file_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

BMP::BMP() : pixels_(1, kWhite) {}

void BMP::start() {
    lines_.clear();
    outOfMemory_ = false;
}

void BMP::tell(const char* prefix, const std::string& text) {
    // One write per line, so that lines from several readers never interleave.
    const std::string line = prefix + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    lines_ += line;
}

bool BMP::fail(const std::string& text) {
    tell(kError, text);
    resetToBlank();
    return false;
}

bool BMP::ReadFromFile(const std::u16string& path) {
    start();
    std::FILE* file = nullptr;
    try {
        file = platform::openFile(path, "rb");
        if (file == nullptr) {
            return fail("cannot open file " + printable(path) + " for reading.");
        }
    } catch (...) {
        return outOfMemory();
    }
    return ReadFromOpenFile(file);
}

bool BMP::ReadFromOpenFile(std::FILE* file) {
    start();
    if (file == nullptr) {
        try {
            return fail("cannot read the file.");
        } catch (...) {
            return outOfMemory();
        }
    }
    FileSource source(file);
    try {
        return read(source);
    } catch (...) {
        return outOfMemory();
    }
}

bool BMP::ReadFromMemory(const uint8_t* data, size_t size) {
    start();
    try {
        MemorySource source(data, size);
        return read(source);
    } catch (...) {
        return outOfMemory();
    }
}

bool BMP::ReadHeaders(const std::u16string& path, BmpHeaders& headers) {
    try {
        std::FILE* file = platform::openFile(path, "rb");
        if (file == nullptr) {
            return false;
        }
        FileSource source(file);
        const uint64_t length = source.size();
        uint8_t head[kBmpHeadBytes] = {};
        const size_t headLength = static_cast<size_t>(std::min<uint64_t>(length, kBmpHeadBytes));
        if (!source.read(0, head, headLength)) {
            return false;
        }
        headers = parseBmpHeaders(head, headLength, length);
        return true;
    } catch (...) {
        return false;
    }
}

// Only memory can run out while reading (the image, a row, a message): the file is then refused.
bool BMP::outOfMemory() {
    outOfMemory_ = true;
    try {
        tell(kError, "not enough memory to read the file.");
    } catch (...) {
    }
    resetToBlank();
    return false;
}

void BMP::resetToBlank() {
    width_ = 1;
    height_ = 1;
    bitDepth_ = 24;
    try {
        std::vector<Pixel>(1, kWhite).swap(pixels_);
    } catch (const std::bad_alloc&) {
        // Keep the old storage (never empty); only its first pixel counts now.
    }
    // A file that is not a BMP file at all leaves this one pixel: white and opaque.
    pixels_[0] = kWhite;
}

bool BMP::read(Source& source) {
    const uint64_t length = source.size();
    uint8_t head[kBmpHeadBytes] = {};
    const size_t headLength = static_cast<size_t>(std::min<uint64_t>(length, kBmpHeadBytes));
    if (!source.read(0, head, headLength)) {
        return fail("cannot read the file.");
    }
    const BmpHeaders headers = parseBmpHeaders(head, headLength, length);
    if (!headers.problem.empty()) {
        return fail(headers.problem);
    }
    if (headers.sizeField != length) {
        tell(kWarning, "the file's size field says " + number(headers.sizeField) +
                           " bytes; the file has " + number(length) + ".");
    }
    const uint32_t colorCount = headers.colorCount;
    const uint16_t bits = headers.bits;
    const uint64_t rowBytes = headers.rowBytes;
    const uint64_t offset = headers.dataOffset;
    const BmpChannel* channels = headers.channels;

    // Table entries are blue, green, red and a byte that carries no alpha.
    Pixel palette[kMaxColors];
    for (uint32_t i = 0; i < colorCount; ++i) {
        const uint8_t* entry = head + headers.paletteOffset + 4 * i;
        palette[i] = Pixel{entry[0], entry[1], entry[2], 255};
    }

    const uint32_t w = headers.width;
    const uint32_t h = headers.height;
    std::vector<Pixel> pixels(uint64_t{w} * h);
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t r = 0; r < h; ++r) {
        if (!source.read(offset + uint64_t{r} * rowBytes, row.data(), row.size())) {
            return fail("cannot read the pixel data.");
        }
        // The first row stored is the bottom row as displayed.
        const uint32_t y = h - 1 - r;
        Pixel* out = pixels.data() + static_cast<size_t>(y) * w;
        const uint8_t* in = row.data();
        if (bits <= 8) {
            const uint32_t perByte = 8 / bits;
            const uint32_t indexMask = (1u << bits) - 1;
            for (uint32_t x = 0; x < w; ++x) {
                // The leftmost pixel of a byte is in its high bits.
                const uint32_t shift = (perByte - 1 - x % perByte) * bits;
                const uint32_t index = (in[x / perByte] >> shift) & indexMask;
                if (index >= colorCount) {
                    return fail("the colour index " + number(index) + " of pixel (" + number(x) +
                                ", " + number(y) + ") is past the end of the colour table (" +
                                number(colorCount) + (colorCount == 1 ? " entry)." : " entries)."));
                }
                out[x] = palette[index];
            }
        } else if (bits == 16) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t value = get16(in + 2 * x);
                out[x] =
                    Pixel{channels[2].of(value), channels[1].of(value), channels[0].of(value), 255};
            }
        } else if (bits == 24) {
            for (uint32_t x = 0; x < w; ++x) {
                out[x] = Pixel{in[3 * x], in[3 * x + 1], in[3 * x + 2], 255};
            }
        } else {
            for (uint32_t x = 0; x < w; ++x) {
                out[x] = Pixel{in[4 * x], in[4 * x + 1], in[4 * x + 2], in[4 * x + 3]};
            }
        }
    }

    pixels_.swap(pixels);
    width_ = w;
    height_ = h;
    bitDepth_ = bits;
    return true;
}

}  // namespace movfx

#include "BMP.h"

#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <new>

#include "platform/Files.h"
#include "platform/Utf8.h"

namespace movfx {
namespace {

constexpr BMP::Pixel kWhite{255, 255, 255, 255};

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kMaskBytes = 12;
constexpr uint32_t kMaxColors = 256;
// The headers, the masks and the colour table all lie within this many bytes of the start:
// the longest information header (124 bytes) followed by a full table of 256 entries. The masks
// that follow a 40-byte header come only with 16-bit files, which have no table.
constexpr size_t kHeadBytes = kFileHeaderBytes + 124 + 4 * kMaxColors;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

int32_t getSigned32(const uint8_t* p) {
    return static_cast<int32_t>(get32(p));
}

constexpr char kError[] = "EasyBMP Error: ";
constexpr char kWarning[] = "EasyBMP Warning: ";

std::string number(uint64_t n) {
    return std::to_string(n);
}

std::string hex(uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", n);
    return text;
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

// One colour channel of a 16-bit bit-field pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 1;

    // The channel's value scaled to 0…255, so that a full channel is 255 whatever its width.
    uint8_t of(uint32_t value) const {
        const uint32_t v = (value & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

// Only masks that are one run of set bits within the 16 bits of a pixel are usable.
bool makeChannel(uint32_t mask, Channel& channel) {
    if (mask == 0 || mask > 0xFFFF) {
        return false;
    }
    channel.mask = mask;
    channel.shift = std::countr_zero(mask);
    channel.max = mask >> channel.shift;
    return (channel.max & (channel.max + 1)) == 0;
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
    uint8_t head[kHeadBytes] = {};
    const size_t headLength = static_cast<size_t>(std::min<uint64_t>(length, kHeadBytes));
    if (!source.read(0, head, headLength)) {
        return fail("cannot read the file.");
    }
    if (headLength < 2) {
        return fail("the file is too short to be a BMP file.");
    }
    if (head[0] != 'B' || head[1] != 'M') {
        return fail("not a BMP file: it does not begin with \"BM\".");
    }
    if (headLength < kFileHeaderBytes + 4) {
        return fail("the file ends inside its headers.");
    }

    // The 40-byte information header and its longer versions share their first 40 bytes.
    const uint32_t headerSize = get32(head + 14);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        return fail("an information header of " + number(headerSize) + " bytes is not supported.");
    }
    uint64_t headersEnd = kFileHeaderBytes + headerSize;
    if (length < headersEnd) {
        return fail("the file ends inside its headers.");
    }

    const int32_t width = getSigned32(head + 18);
    const int32_t height = getSigned32(head + 22);
    const uint16_t planes = get16(head + 26);
    const uint16_t bits = get16(head + 28);
    const uint32_t compression = get32(head + 30);
    const uint32_t colorsUsed = get32(head + 46);

    if (width <= 0) {
        return fail("the width " + std::to_string(width) + " is not positive.");
    }
    if (height < 0) {
        return fail("top-down files (height " + std::to_string(height) + ") are not supported.");
    }
    if (height == 0) {
        return fail("the height is 0.");
    }
    if (planes != 1) {
        return fail("the file has " + number(planes) + " planes; only 1 is supported.");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return fail("a bit depth of " + number(bits) + " is not supported.");
    }
    if (compression == kRle8 || compression == kRle4) {
        return fail("run-length compressed files are not supported.");
    }
    if (compression == kBitFields && bits != 16) {
        return fail("bit fields are supported for 16-bit files only, not for " + number(bits) +
                    "-bit files.");
    }
    if (compression != kRgb && compression != kBitFields) {
        return fail("compression " + number(compression) + " is not supported.");
    }

    // 16-bit pixels: 5-5-5 unless the file gives its own masks, which follow a 40-byte header
    // and lie inside the longer ones, at the same place either way.
    Channel channels[3];
    if (bits == 16) {
        uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (compression == kBitFields) {
            if (headerSize == 40) {
                headersEnd += kMaskBytes;
                if (length < headersEnd) {
                    return fail("the file ends inside its bit-field masks.");
                }
            }
            for (int i = 0; i < 3; ++i) {
                masks[i] = get32(head + 54 + 4 * i);
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (!makeChannel(masks[i], channels[i])) {
                return fail("the bit-field mask " + hex(masks[i]) +
                            " is not one run of bits within 16 bits.");
            }
        }
        if ((masks[0] & masks[1]) != 0 || (masks[0] & masks[2]) != 0 ||
            (masks[1] & masks[2]) != 0) {
            return fail("the bit-field masks overlap.");
        }
    }

    // The colour table of the 1-, 4- and 8-bit files (other depths do not use one).
    uint32_t colorCount = 0;
    if (bits <= 8) {
        const uint32_t allowed = 1u << bits;
        colorCount = colorsUsed == 0 ? allowed : colorsUsed;
        if (colorCount > allowed) {
            return fail("a colour table of " + number(colorCount) + " entries is more than " +
                        number(bits) + " bits allow.");
        }
        if (headersEnd + 4 * uint64_t{colorCount} > length) {
            return fail("the colour table runs past the end of the file.");
        }
    }
    const uint64_t tableEnd = headersEnd + 4 * uint64_t{colorCount};

    // Width and height are below 2^31, so their product cannot overflow 64 bits.
    const uint64_t pixelCount = uint64_t(width) * uint64_t(height);
    if (pixelCount > kMaxImageBytes / sizeof(Pixel)) {
        return fail("an image of " + number(width) + " x " + number(height) +
                    " pixels is larger than 1 GiB decoded.");
    }
    // Rows are padded to 4 bytes. A row takes at most 4 bytes a pixel, so the pixel data is at
    // most as large as the decoded image.
    const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t dataBytes = rowBytes * uint64_t(height);
    const uint64_t offset = get32(head + 10);
    if (offset < tableEnd) {
        return fail("the pixel data offset " + number(offset) +
                    " lies inside the headers or the colour table.");
    }
    if (offset > length || dataBytes > length - offset) {
        return fail("the pixel data is cut short: " + number(dataBytes) + " bytes from offset " +
                    number(offset) + " in a file of " + number(length) + " bytes.");
    }
    const uint32_t sizeField = get32(head + 2);
    if (sizeField != length) {
        tell(kWarning, "the file's size field says " + number(sizeField) + " bytes; the file has " +
                           number(length) + ".");
    }

    // Table entries are blue, green, red and a byte that carries no alpha.
    Pixel palette[kMaxColors];
    for (uint32_t i = 0; i < colorCount; ++i) {
        const uint8_t* entry = head + headersEnd + 4 * i;
        palette[i] = Pixel{entry[0], entry[1], entry[2], 255};
    }

    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    std::vector<Pixel> pixels(pixelCount);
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

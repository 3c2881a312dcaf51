/*
 * Tells a picture file's kind from its first 32 bytes and takes the claimed size from fixed
 * offsets in them. A TIFF file's head holds only the place of its directory, so that branch seeks
 * there and walks the entries. A field is set only from bytes that were read, so a file that is
 * unknown or too short keeps the zeros of ImageHeaders. The sizes are the file's claims, not
 * checked here.
 */
#include "ImageHeaders.h"

#include <cstring>
#include <vector>

namespace movfx::media {
namespace {

// The most directory entries read from a TIFF file: far more than any writer puts in its first.
constexpr uint32_t kMaxTiffEntries = 4096;

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Goes from the last byte down so that the first ends lowest: 80 07 gives 0x0780, 1920. More than
// 4 bytes would push the high ones out.
uint32_t littleEndian(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | p[i];
    }
    return value;
}

// A TIFF file's numbers in its own byte order.
struct TiffOrder {
    bool little = true;
    uint32_t read(const unsigned char* p, int bytes) const {
        if (little) {
            return littleEndian(p, bytes);
        }
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = value << 8 | p[i];
        }
        return value;
    }
};

// A short read counts as a failure, though `into` may then be partly written.
bool readAt(std::FILE* file, long offset, unsigned char* into, size_t bytes) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(into, 1, bytes, file) == bytes;
}

// The width (256), height (257) and orientation (274) of the first directory, each a SHORT or
// LONG held in its entry.
void readTiffDirectory(std::FILE* file, const unsigned char* head, ImageHeaders& headers) {
    const TiffOrder order{head[0] == 'I'};
    const uint32_t offset = order.read(head + 4, 4);
    unsigned char count[2];
    // Offsets kept well within a long of 32 bits (Windows), the table read after them included.
    if (offset > 0x7F000000 || !readAt(file, static_cast<long>(offset), count, 2)) {
        return;
    }
    const uint32_t entries = order.read(count, 2);
    if (entries > kMaxTiffEntries) {
        return;
    }
    std::vector<unsigned char> table(size_t{entries} * 12);
    if (!readAt(file, static_cast<long>(offset) + 2, table.data(), table.size())) {
        return;
    }
    for (uint32_t k = 0; k < entries; ++k) {
        const unsigned char* entry = table.data() + size_t{k} * 12;
        const uint32_t tag = order.read(entry, 2);
        const uint32_t type = order.read(entry + 2, 2);
        // A single value of these types fits the entry's last four bytes; otherwise they may hold
        // an offset instead.
        if (order.read(entry + 4, 4) != 1 || (type != 3 && type != 4)) {
            continue;
        }
        // A SHORT fills the first two of the four bytes: big-endian 1920 is 07 80 00 00, which
        // read as four would give 125829120.
        const uint32_t value = order.read(entry + 8, type == 3 ? 2 : 4);
        if (tag == 256) {
            headers.width = value;
        } else if (tag == 257) {
            headers.height = value;
        } else if (tag == 274 && value >= 1 && value <= 8) {
            headers.tiffOrientation = static_cast<Orientation>(value);
        }
    }
}

}  // namespace

ImageHeaders readImageHeaders(std::FILE* file) {
    ImageHeaders headers;
    unsigned char head[32] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    // The length check keeps the zeros after a short read out of the match. strlen stops at a zero
    // byte, so the TIFF marks are compared with memcmp.
    const auto starts = [&](const char* magic, size_t at = 0) {
        const size_t length = std::strlen(magic);
        return got >= at + length && std::memcmp(head + at, magic, length) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n") && starts("IHDR", 12) && got >= 24) {
        headers.width = bigEndian32(head + 16);
        headers.height = bigEndian32(head + 20);
    } else if ((starts("GIF87a") || starts("GIF89a")) && got >= 10) {
        headers.width = littleEndian(head + 6, 2);
        headers.height = littleEndian(head + 8, 2);
    } else if (starts("BM") && got >= 26) {
        headers.width = littleEndian(head + 18, 4);
        const auto height = static_cast<int32_t>(littleEndian(head + 22, 4));  // < 0: top down
        // Negated as unsigned, so that even the least int32_t does not overflow; -1080 gives 1080.
        headers.height = height < 0 ? 0u - static_cast<uint32_t>(height) : uint32_t(height);
    } else if (starts("RIFF") && starts("WEBPVP8X", 8) && got >= 30) {
        headers.animatedWebp = (head[20] & 0x02) != 0;
        // Stored less one in three bytes: 7F 07 00 is 1919, a width of 1920.
        headers.width = littleEndian(head + 24, 3) + 1;
        headers.height = littleEndian(head + 27, 3) + 1;
    } else if (got >= 8 &&
               (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) {
        readTiffDirectory(file, head, headers);
    }
    // decodeImage hands the same file to MediaInput next; rewind also clears the end-of-file mark
    // a short read leaves.
    std::rewind(file);
    return headers;
}

}  // namespace movfx::media

/*
 * Estimates what a graph's decoded pictures and text buffers would take and refuses the graph when
 * the sum passes a budget. The budget is the one asked for or half the memory known, cut to what
 * the process limit leaves. checkMemoryBudget picks an estimate by node type: the header of a BMP
 * file, the length and size of a text, or the media module's answer. Each share keeps a
 * description, so that the error can name the largest.
 */
#include "tools/zeph-render/graph/MemoryBudget.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>

#include "bmp/BMP.h"
#include "platform/Files.h"
#include "platform/Utf8.h"
#include "sources/VOText.h"
#include "tools/zeph-render/System.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/MediaFiles.h"
#include "tools/zeph-render/graph/Text.h"

namespace zephrender {
namespace {

constexpr uint64_t kBmpPixelBytes = sizeof(movfx::BMP::Pixel);
// A file the reader refuses leaves its one white pixel.
constexpr uint64_t kBlankBytes = kBmpPixelBytes;

// Reads little-endian bytes whatever the machine's own order. Each byte is widened before its
// shift, so the top one cannot run into a sign bit.
uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Null when the parameter is absent or holds another type, so a caller can read the field of that
// type directly. The pointer leads into the node and lasts no longer than it.
const Value* valueOf(const CheckedNode& node, const char* name, int32_t type) {
    const ParamValue* param = node.param(name);
    return param != nullptr && param->value.type == type ? &param->value : nullptr;
}

struct Share {
    size_t node;
    uint64_t bytes;
    std::string what;  // "VOBmpFile, "/x/a.bmp""
};

}  // namespace

// Zero from either query means that it gives no figure. With 16 GiB of memory and a process limit
// of 6 GiB, the budget is 3 GiB.
uint64_t defaultMemoryBudget() {
    uint64_t physical = sys::physicalMemory();
    const uint64_t limit = sys::processMemoryLimit();
    if (limit != 0 && (physical == 0 || limit < physical)) {
        physical = limit;
    }
    // Nothing known: 2 GiB, the budget of a machine of 4 GiB.
    return physical != 0 ? physical / 2 : uint64_t{2} << 30;
}

uint64_t memoryBudget(std::optional<uint64_t> asked, bool& capped) {
    capped = false;
    const uint64_t budget = asked ? *asked : defaultMemoryBudget();
    // What is mapped already (the libraries, FFmpeg's among them) is not free for the budget.
    const uint64_t limit = sys::processMemoryLimit();
    const uint64_t mapped = sys::mappedMemory();
    // A limit already used up leaves 1 byte instead of wrapping round to a huge number. Without a
    // limit this value is not used.
    const uint64_t free = limit > mapped ? limit - mapped : 1;
    if (limit != 0 && budget > free) {
        // Set only when a budget that was asked for is cut; a default one is lowered without a
        // sign.
        capped = asked.has_value();
        return free;
    }
    return budget;
}

// A number with an optional K, M or G in either case, in powers of 1024: "64M" gives 67108864.
// Zero, negative and overflowing sizes give nullopt.
std::optional<uint64_t> parseByteSize(std::string_view text) {
    uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K':
            case 'k':
                unit = uint64_t{1} << 10;
                break;
            case 'M':
            case 'm':
                unit = uint64_t{1} << 20;
                break;
            case 'G':
            case 'g':
                unit = uint64_t{1} << 30;
                break;
            default:
                break;
        }
        if (unit != 1) {
            text.remove_suffix(1);
        }
    }
    const std::optional<int64_t> count = parseInteger(text);
    // Divides so that the check itself cannot overflow: with G the largest count is 17179869183.
    if (!count || *count < 1 || uint64_t(*count) > UINT64_MAX / unit) {
        return std::nullopt;
    }
    return uint64_t(*count) * unit;
}

std::string formatBytes(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Stops at TiB, so larger sizes show as many TiB; 1536 bytes show as "1.5 KiB".
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

// Returns nullopt when the file cannot be read or its header is of a kind not accepted here; a
// good header whose pixels are too many or cut short is returned with decodable false.
std::optional<BmpHeader> readBmpHeader(const ZephString& path) {
    std::FILE* file = platform::openFile(path, "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    // The file header (14 bytes) and the part of the information header the size depends on.
    uint8_t head[54] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    const bool sought = ::fseeko(file, 0, SEEK_END) == 0;
    const off_t length = sought ? ::ftello(file) : -1;
    std::fclose(file);
    if (got < sizeof head || length < 0 || head[0] != 'B' || head[1] != 'M') {
        return std::nullopt;
    }
    const uint32_t headerSize = get32(head + 14);
    const auto width = static_cast<int32_t>(get32(head + 18));
    // Signed, so that a top-down picture, stored with a negative height, is refused below.
    const auto height = static_cast<int32_t>(get32(head + 22));
    const uint16_t bits = get16(head + 28);
    const uint32_t compression = get32(head + 30);
    const bool knownHeader = headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                             headerSize == 108 || headerSize == 124;
    const bool knownDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool knownCompression = compression == 0 || (compression == 3 && bits == 16);
    if (!knownHeader || width <= 0 || height <= 0 || get16(head + 26) != 1 || !knownDepth ||
        !knownCompression) {
        return std::nullopt;
    }
    BmpHeader header;
    header.width = static_cast<uint32_t>(width);
    header.height = static_cast<uint32_t>(height);
    const uint64_t pixels = uint64_t{header.width} * header.height;
    header.tooLarge = pixels > movfx::BMP::kMaxImageBytes / kBmpPixelBytes;
    // Rows are padded to whole groups of 4 bytes: 10 pixels of 24 bits are 240 bits, which take 32
    // bytes.
    const uint64_t rowBytes = (uint64_t{header.width} * bits + 31) / 32 * 4;
    const uint64_t offset = get32(head + 10);
    const auto fileBytes = static_cast<uint64_t>(length);
    // The offset is compared first, because the subtraction after it would wrap for an offset past
    // the end of the file.
    header.decodable =
        !header.tooLarge && offset <= fileBytes && rowBytes * header.height <= fileBytes - offset;
    return header;
}

// Allows a full em of width for every element of the string and two ems of height: 10 elements at
// size 32 give 320 * 64 = 20480 bytes. An empty text or a size out of range counts as nothing.
uint64_t textBufferBytes(const CheckedNode& node) {
    const Value* text = valueOf(node, "text", ZEPH_TYPE_STRING);
    if (text == nullptr || text->text.empty()) {
        return 0;
    }
    const Value* sizeValue = valueOf(node, "font-size", ZEPH_TYPE_INTEGER);
    const int32_t size = sizeValue != nullptr ? sizeValue->integer : 32;
    if (size < 1 || size > VOTextPicture::kMaxPixelSize) {
        return 0;
    }
    // The second fallback font raises sizes up to 22 to 23.
    const uint64_t em = std::max<uint64_t>(uint64_t(size), 23);
    uint64_t width = em * text->text.size();
    const Value* truncate = valueOf(node, "truncate", ZEPH_TYPE_BOOLEAN);
    if (truncate != nullptr && truncate->boolean) {
        const Value* nodeWidth = valueOf(node, "width", ZEPH_TYPE_INTEGER);
        // Truncation can only lower the estimate: a negative width turns into a huge unsigned
        // number and leaves it as it was, and an absent width counts as 1.
        width = std::min<uint64_t>(
            width, nodeWidth != nullptr ? static_cast<uint32_t>(nodeWidth->integer) : 1u);
    }
    const uint64_t rows = 2 * em;
    // A buffer past the bound is never made, but a text estimated past it may still need one
    // just below it.
    if (width > VOTextPicture::kMaxCoverageBytes / rows) {
        return VOTextPicture::kMaxCoverageBytes;
    }
    return width * rows;
}

// Sets `total` whether or not the graph fits, and reports only when it does not; a total equal to
// the budget fits.
bool checkMemoryBudget(const CheckedGraph& graph, const std::vector<size_t>& nodes,
                       const ZephString& baseFolder, uint64_t budget, Messages& messages,
                       uint64_t& total) {
    std::vector<Share> shares;
    total = 0;
    for (const size_t n : nodes) {
        const CheckedNode& node = graph.nodes[n];
        if (node.type == nullptr) {
            continue;
        }
        Share share{n, 0, node.type->name};
        if (node.type->name == "VOBmpFile") {
            const Value* path = valueOf(node, "path", ZEPH_TYPE_STRING);
            // Stays at this figure when the path is missing or the header is unreadable or not
            // decodable.
            share.bytes = kBlankBytes;
            if (path != nullptr) {
                const ZephString file = expandedPath(baseFolder, path->text);
                const std::optional<BmpHeader> header = readBmpHeader(file);
                if (header && header->decodable) {
                    share.bytes = uint64_t{header->width} * header->height * kBmpPixelBytes;
                    share.what += ", " + std::to_string(header->width) + " x " +
                                  std::to_string(header->height) + " pixels in " +
                                  quote(platform::toUtf8(file));
                }
            }
        } else if (node.type->name == "VOText") {
            share.bytes = textBufferBytes(node);
            share.what += ", its text buffer";
        } else if (const Value* path = valueOf(node, "path", ZEPH_TYPE_STRING)) {
            const ZephString file = expandedPath(baseFolder, path->text);
            const std::optional<MediaFileMemory> memory = mediaFileMemory(node.type->guid, file);
            if (!memory) {
                // A node with a path that the media module gives no figure for adds nothing to the
                // total.
                continue;
            }
            share.bytes = memory->bytes;
            if (memory->bytes > 0) {
                share.what += ", " + std::to_string(memory->width) + " x " +
                              std::to_string(memory->height) + " pixels in " +
                              quote(platform::toUtf8(file));
            }
        } else {
            continue;
        }
        // Stays at the largest number instead of wrapping, since a wrapped total could seem to fit
        // the budget.
        total = total > UINT64_MAX - share.bytes ? UINT64_MAX : total + share.bytes;
        shares.push_back(std::move(share));
    }
    if (total <= budget) {
        return true;
    }
    // The largest first; among equals, in file order.
    std::sort(shares.begin(), shares.end(), [](const Share& a, const Share& b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.node < b.node;
    });
    constexpr size_t kLargestShown = 3;
    std::string largest;
    for (size_t k = 0; k < shares.size() && k < kLargestShown; ++k) {
        largest += (k > 0 ? "; " : "") + at(graph.nodes[shares[k].node].name) + " (" +
                   shares[k].what + "): " + formatBytes(shares[k].bytes);
    }
    messages.outOfMemory("", "out of memory: the decoded pictures and text buffers of the graph " +
                                 std::string("would take ") + formatBytes(total) +
                                 ", more than the memory budget of " + formatBytes(budget) +
                                 " (--memory-limit); the largest: " + largest);
    return false;
}

}  // namespace zephrender

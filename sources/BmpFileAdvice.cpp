#include "BmpFileAdvice.h"

#include <cstdio>

#include "bmp/BMP.h"
#include "bmp/BmpFileKind.h"
#include "platform/Files.h"

namespace movfx {
namespace {

constexpr uint64_t kPixelBytes = sizeof(BMP::Pixel);

// The headers of the file the node's "path" names, when the reader takes them and the pixel
// data lies inside the file.
std::optional<BmpHeaders> decodableHeaders(const advice::NodeValues& values,
                                           const advice::HostPlaces& places, std::u16string& file) {
    const advice::GivenValue* path = values.ofType("path", ZEPH_TYPE_STRING);
    if (path == nullptr) {
        return std::nullopt;
    }
    file = places.expandPath ? places.expandPath(path->text) : path->text;
    BmpHeaders headers;
    if (!BMP::ReadHeaders(file, headers) || !headers.problem.empty()) {
        return std::nullopt;
    }
    return headers;
}

}  // namespace

advice::MemoryShare bmpFileMemory(const advice::NodeValues& values,
                                  const advice::HostPlaces& places) {
    std::u16string file;
    const std::optional<BmpHeaders> headers = decodableHeaders(values, places, file);
    if (!headers) {
        // A file the reader refuses leaves its one white pixel.
        return {kPixelBytes, {}, 0, 0, {}};
    }
    return {uint64_t{headers->width} * headers->height * kPixelBytes,
            file,
            headers->width,
            headers->height,
            {}};
}

advice::PictureSize bmpFilePictureSize(const advice::NodeValues& values,
                                       const advice::HostPlaces& places) {
    std::u16string file;
    const std::optional<BmpHeaders> headers = decodableHeaders(values, places, file);
    return headers ? advice::PictureSize{headers->width, headers->height}
                   : advice::PictureSize{1, 1};
}

advice::FileRefusal bmpFileRefusal(const std::u16string& path) {
    advice::FileRefusal refusal;
    // An image the reader would not decode for its size is a lack of memory, not a bad file.
    BmpHeaders headers;
    if (BMP::ReadHeaders(path, headers) && headers.tooLarge) {
        refusal.tooLarge = true;
        refusal.width = headers.width;
        refusal.height = headers.height;
        refusal.bytes = uint64_t{headers.width} * headers.height * kPixelBytes;
        refusal.limit = BMP::kMaxImageBytes;
        return refusal;
    }
    uint8_t head[kBmpKindBytes] = {};
    size_t got = 0;
    if (std::FILE* file = platform::openFile(path, "rb")) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    const std::string kind = bmpRefusalReason(head, got);
    if (!kind.empty()) {
        // ImageMagick's "bmp3": 24-bit or 32-bit rows from the bottom, no compression, a 40-byte
        // header.
        refusal.reason = "it is " + kind +
                         ", which the BMP reader does not read; ImageMagick writes a BMP file it "
                         "reads: convert photo.png -define bmp:format=bmp3 photo.bmp (add -define "
                         "bmp3:alpha=true to keep transparency)";
    }
    return refusal;
}

}  // namespace movfx

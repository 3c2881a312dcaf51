#include "RgbaFrame.h"

#include <cmath>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace movfx::media {
namespace {

// Room below the last row swscale writes: more than its widest vector store.
constexpr size_t kScalerSlackBytes = 256;

bool swapsSides(Orientation orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The swscale coefficients of the frame's matrix.
int matrixOf(const AVFrame& frame, FrameKind kind) {
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return kind == FrameKind::video && frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The deprecated full-range "J" formats are the plain ones with the range stated apart, which
// swscale wants for setting the range itself.
AVPixelFormat withoutJ(AVPixelFormat format, bool& fullRange) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            fullRange = true;
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            fullRange = true;
            return AV_PIX_FMT_YUV411P;
        default:
            return format;
    }
}

// Where the pixel (x, y) of the turned picture lies in the stored one of `width` × `height`.
void sourceOf(Orientation orientation, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
              uint32_t& sx, uint32_t& sy) {
    switch (orientation) {
        case 2:
            sx = width - 1 - x, sy = y;
            return;
        case 3:
            sx = width - 1 - x, sy = height - 1 - y;
            return;
        case 4:
            sx = x, sy = height - 1 - y;
            return;
        case 5:
            sx = y, sy = x;
            return;
        case 6:
            sx = y, sy = height - 1 - x;
            return;
        case 7:
            sx = width - 1 - y, sy = height - 1 - x;
            return;
        case 8:
            sx = width - 1 - y, sy = x;
            return;
        default:
            sx = x, sy = y;
            return;
    }
}

}  // namespace

Orientation orientationOfClockwiseTurn(double degrees) {
    if (!std::isfinite(degrees)) {
        return 1;
    }
    const long quarters = std::lround(degrees / 90.0);
    switch (((quarters % 4) + 4) % 4) {
        case 1:
            return 6;
        case 2:
            return 3;
        case 3:
            return 8;
        default:
            return 1;
    }
}

Orientation orientationOfDisplayMatrix(const uint8_t* matrix, size_t bytes) {
    if (matrix == nullptr || bytes < 9 * sizeof(int32_t)) {
        return 1;
    }
    int32_t numbers[9];
    std::memcpy(numbers, matrix, sizeof numbers);
    // av_display_rotation_get answers the anticlockwise turn.
    return orientationOfClockwiseTurn(-av_display_rotation_get(numbers));
}

void orientedSize(Orientation orientation, uint32_t& width, uint32_t& height) {
    if (swapsSides(orientation)) {
        std::swap(width, height);
    }
}

bool convertFrame(const AVFrame& frame, Orientation orientation, FrameKind kind,
                  SwsContext*& scaler, RgbaFrame& out, std::string& problem) {
    if (frame.width <= 0 || frame.height <= 0) {
        problem = "its picture has no size";
        return false;
    }
    const auto width = static_cast<uint32_t>(frame.width);
    const auto height = static_cast<uint32_t>(frame.height);
    const uint64_t bytes = uint64_t{width} * height * 4;
    if (bytes > kMaxPictureBytes) {
        problem = "its picture of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels would take " + std::to_string(bytes) +
                  " bytes decoded, more than the 1 GiB a picture may take";
        return false;
    }
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = withoutJ(static_cast<AVPixelFormat>(frame.format), fullRange);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor == nullptr) {
        problem = "its pictures are in a pixel format that cannot be converted";
        return false;
    }
    // Frames are converted at their own size, never scaled; chroma is interpolated at full
    // resolution either way (FrameKind says why stills get the slower filter).
    // Deeper than 8 bits a channel (16-bit PNG, 10-bit video), swscale goes to 16 bits and the
    // values are rounded to 8 here: its own 8-bit output truncates, and v × 257 must come back
    // as v.
    const bool deep = descriptor->comp[0].depth > 8;
    const int flags = kind == FrameKind::still ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT
                                               : SWS_BILINEAR | SWS_FULL_CHR_H_INT;
    scaler = sws_getCachedContext(scaler, frame.width, frame.height, format, frame.width,
                                  frame.height, deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA, flags,
                                  nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        problem = std::string("its pictures are in the pixel format ") + descriptor->name +
                  ", which cannot be converted to RGBA";
        return false;
    }
    if ((descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        const int* coefficients = sws_getCoefficients(matrixOf(frame, kind));
        sws_setColorspaceDetails(scaler, coefficients, fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }

    // swscale's vector code writes whole blocks of pixels, past the end of a row (into the next,
    // written after) and past the last one (seen with a JPEG of 6 x 4 pixels): the buffer it
    // writes into has room to spare below. 8-bit pixels go straight to their place; 16-bit
    // ones are rounded from a buffer of their own.
    const bool turned = orientation >= 2 && orientation <= 8;
    std::vector<uint8_t> stored;
    std::vector<uint8_t>& target = turned ? stored : out.pixels;
    std::vector<uint8_t> wide;
    std::vector<uint8_t>& written = deep ? wide : target;
    const size_t stride = size_t{width} * (deep ? 8 : 4);
    written.resize(stride * height + kScalerSlackBytes);
    uint8_t* planes[4] = {written.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides) !=
        frame.height) {
        problem = "its picture cannot be converted to RGBA";
        return false;
    }
    target.resize(static_cast<size_t>(bytes));
    for (size_t i = 0; deep && i < target.size(); ++i) {
        uint16_t value = 0;
        std::memcpy(&value, wide.data() + i * 2, 2);  // RGBA64 in the machine's byte order
        target[i] = static_cast<uint8_t>((uint32_t{value} * 255 + 32767) / 65535);
    }
    out.width = width;
    out.height = height;
    orientedSize(orientation, out.width, out.height);
    if (turned) {
        out.pixels.resize(static_cast<size_t>(bytes));
        for (uint32_t y = 0; y < out.height; ++y) {
            uint8_t* row = out.pixels.data() + size_t{y} * out.width * 4;
            for (uint32_t x = 0; x < out.width; ++x) {
                uint32_t sx = 0;
                uint32_t sy = 0;
                sourceOf(orientation, x, y, width, height, sx, sy);
                std::memcpy(row + size_t{x} * 4, stored.data() + (size_t{sy} * width + sx) * 4, 4);
            }
        }
    }
    out.opaque = true;
    if ((descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 || format == AV_PIX_FMT_PAL8) {
        for (size_t i = 3; i < out.pixels.size() && out.opaque; i += 4) {
            out.opaque = out.pixels[i] == 255;
        }
    }
    return true;
}

}  // namespace movfx::media

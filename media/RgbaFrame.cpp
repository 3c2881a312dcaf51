#include "RgbaFrame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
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

// Where the pixel (sx, sy) of the stored picture of `width` × `height` goes in the turned one
// (the inverse of sourceOf).
size_t placeOf(Orientation orientation, uint32_t sx, uint32_t sy, uint32_t width, uint32_t height) {
    uint32_t x = sx;
    uint32_t y = sy;
    uint32_t turnedWidth = width;
    switch (orientation) {
        case 2:
            x = width - 1 - sx;
            break;
        case 3:
            x = width - 1 - sx, y = height - 1 - sy;
            break;
        case 4:
            y = height - 1 - sy;
            break;
        case 5:
            x = sy, y = sx, turnedWidth = height;
            break;
        case 6:
            x = height - 1 - sy, y = sx, turnedWidth = height;
            break;
        case 7:
            x = height - 1 - sy, y = width - 1 - sx, turnedWidth = height;
            break;
        case 8:
            x = sy, y = width - 1 - sx, turnedWidth = height;
            break;
        default:
            break;
    }
    return size_t{y} * turnedWidth + x;
}

// Rows converted at a time where a still goes through a buffer of its own.
constexpr uint32_t kStripRows = 64;

// Whether each row of the format converts alone: no chroma shared between rows, no Bayer
// pattern, which swscale reads from the rows around.
bool rowsStandAlone(const AVPixFmtDescriptor& descriptor) {
    return descriptor.log2_chroma_h == 0 && (descriptor.flags & AV_PIX_FMT_FLAG_BAYER) == 0 &&
           (descriptor.flags & AV_PIX_FMT_FLAG_HWACCEL) == 0;
}

struct Conversion {
    const AVFrame& frame;
    FrameKind kind;
    AVPixelFormat format;
    const AVPixFmtDescriptor* descriptor;
    bool fullRange;
    bool deep;
    int flags;
};

// The scaler for `rows` rows of the frame's width, to RGBA or (deep) RGBA64, with the frame's
// matrix and range.
bool prepareScaler(const Conversion& c, int rows, SwsContext*& scaler, std::string& problem) {
    scaler = sws_getCachedContext(scaler, c.frame.width, rows, c.format, c.frame.width, rows,
                                  c.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA, c.flags, nullptr,
                                  nullptr, nullptr);
    if (scaler == nullptr) {
        problem = std::string("its pictures are in the pixel format ") + c.descriptor->name +
                  ", which cannot be converted to RGBA";
        return false;
    }
    if ((c.descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        const int* coefficients = sws_getCoefficients(matrixOf(c.frame, c.kind));
        sws_setColorspaceDetails(scaler, coefficients, c.fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    return true;
}

// RGBA64 values in the machine's byte order rounded to 8 bits.
void roundToBytes(const uint8_t* wide, uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint16_t value = 0;
        std::memcpy(&value, wide + i * 2, 2);
        bytes[i] = static_cast<uint8_t>((uint32_t{value} * 255 + 32767) / 65535);
    }
}

// A still of at least this many pixels is converted on swscale's slice threads: a photo of 12
// megapixels takes some 75 ms on one core, and is decoded while a graph is checked, before the
// row threads have work.
constexpr uint64_t kThreadedPixels = uint64_t{1} << 20;
// At most this many slice threads, however many cores the process may use.
constexpr int kMostScalerThreads = 8;

struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// The frame converted into `written` (rows of `stride` bytes) by a scaler of its own on slice
// threads, one for each core the process may run on (av_cpu_count follows its affinity). Each
// thread converts a band of the output's rows from the whole frame, as one thread converts
// them: the same bytes. The scaler's writers of this path (full chroma, accurate rounding)
// write each row's own pixels only, so the bands never touch. False when swscale refuses.
bool scaleOnThreads(const Conversion& c, std::vector<uint8_t>& written, size_t stride,
                    std::string& problem) {
    const std::unique_ptr<SwsContext, ScalerFree> scaler(sws_alloc_context());
    const std::unique_ptr<AVFrame, FrameFree> target(av_frame_alloc());
    if (!scaler || !target) {
        throw std::bad_alloc();
    }
    const AVPixelFormat to = c.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    const int threads = std::clamp(av_cpu_count(), 1, kMostScalerThreads);
    SwsContext* const s = scaler.get();
    if (av_opt_set_int(s, "srcw", c.frame.width, 0) < 0 ||
        av_opt_set_int(s, "srch", c.frame.height, 0) < 0 ||
        av_opt_set_int(s, "src_format", c.format, 0) < 0 ||
        av_opt_set_int(s, "dstw", c.frame.width, 0) < 0 ||
        av_opt_set_int(s, "dsth", c.frame.height, 0) < 0 ||
        av_opt_set_int(s, "dst_format", to, 0) < 0 ||
        av_opt_set_int(s, "sws_flags", c.flags, 0) < 0 ||
        av_opt_set_int(s, "threads", threads, 0) < 0 || sws_init_context(s, nullptr, nullptr) < 0) {
        problem = std::string("its pictures are in the pixel format ") + c.descriptor->name +
                  ", which cannot be converted to RGBA";
        return false;
    }
    if ((c.descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        const int* coefficients = sws_getCoefficients(matrixOf(c.frame, c.kind));
        sws_setColorspaceDetails(s, coefficients, c.fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    // The target frame shows `written` without owning it.
    target->buf[0] = av_buffer_create(
        written.data(), written.size(), [](void*, uint8_t*) {}, nullptr, 0);
    if (target->buf[0] == nullptr) {
        throw std::bad_alloc();
    }
    target->data[0] = written.data();
    target->linesize[0] = static_cast<int>(stride);
    target->width = c.frame.width;
    target->height = c.frame.height;
    target->format = to;
    if (sws_scale_frame(s, target.get(), &c.frame) < 0) {
        problem = "its picture cannot be converted to RGBA";
        return false;
    }
    return true;
}

// The whole frame at once: formats whose rows share chroma, and video. swscale's vector code
// writes whole blocks of pixels, past the end of a row (into the next, written after) and past
// the last one (seen with a JPEG of 6 x 4 pixels): the buffer it writes into has room to spare
// below. 8-bit pixels go straight to their place; 16-bit ones are rounded from a buffer of
// their own, and a turned picture is turned from one.
bool convertWhole(const Conversion& c, Orientation orientation, SwsContext*& scaler, RgbaFrame& out,
                  std::string& problem) {
    const auto width = static_cast<uint32_t>(c.frame.width);
    const auto height = static_cast<uint32_t>(c.frame.height);
    const size_t bytes = size_t{width} * height * 4;
    const bool turned = orientation >= 2 && orientation <= 8;
    std::vector<uint8_t> stored;
    std::vector<uint8_t>& target = turned ? stored : out.pixels;
    std::vector<uint8_t> wide;
    std::vector<uint8_t>& written = c.deep ? wide : target;
    const size_t stride = size_t{width} * (c.deep ? 8 : 4);
    written.resize(stride * height + kScalerSlackBytes);
    if (c.kind == FrameKind::still && uint64_t{width} * height >= kThreadedPixels) {
        if (!scaleOnThreads(c, written, stride, problem)) {
            return false;
        }
    } else {
        if (!prepareScaler(c, c.frame.height, scaler, problem)) {
            return false;
        }
        uint8_t* planes[4] = {written.data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(stride), 0, 0, 0};
        if (sws_scale(scaler, c.frame.data, c.frame.linesize, 0, c.frame.height, planes, strides) !=
            c.frame.height) {
            problem = "its picture cannot be converted to RGBA";
            return false;
        }
    }
    target.resize(bytes);
    if (c.deep) {
        roundToBytes(wide.data(), target.data(), target.size());
    }
    if (turned) {
        out.pixels.resize(bytes);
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
    return true;
}

// kStripRows rows at a time, each strip converted as a picture of its own (the planes' rows
// from its first), rounded and turned into its place.
bool convertInStrips(const Conversion& c, Orientation orientation, SwsContext*& scaler,
                     RgbaFrame& out, std::string& problem) {
    const auto width = static_cast<uint32_t>(c.frame.width);
    const auto height = static_cast<uint32_t>(c.frame.height);
    out.pixels.resize(size_t{width} * height * 4);
    const size_t stride = size_t{width} * (c.deep ? 8 : 4);
    std::vector<uint8_t> written(stride * kStripRows + kScalerSlackBytes);
    const bool turned = orientation >= 2 && orientation <= 8;
    std::vector<uint8_t> rounded(c.deep && turned ? size_t{width} * 4 * kStripRows : 0);
    // A palette (the second plane of a paletted format) is not a plane of rows.
    const bool palette = (c.descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0;
    for (uint32_t top = 0; top < height; top += kStripRows) {
        const uint32_t rows = std::min(kStripRows, height - top);
        if (!prepareScaler(c, static_cast<int>(rows), scaler, problem)) {
            return false;
        }
        const uint8_t* from[4] = {};
        for (int p = 0; p < 4; ++p) {
            from[p] = c.frame.data[p] == nullptr || (palette && p == 1)
                          ? c.frame.data[p]
                          : c.frame.data[p] + static_cast<ptrdiff_t>(top) * c.frame.linesize[p];
        }
        uint8_t* planes[4] = {written.data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(stride), 0, 0, 0};
        if (sws_scale(scaler, from, c.frame.linesize, 0, static_cast<int>(rows), planes, strides) !=
            static_cast<int>(rows)) {
            problem = "its picture cannot be converted to RGBA";
            return false;
        }
        const size_t stripBytes = size_t{width} * 4 * rows;
        uint8_t* const place = out.pixels.data() + size_t{top} * width * 4;
        uint8_t* strip = written.data();
        if (c.deep) {
            strip = turned ? rounded.data() : place;
            roundToBytes(written.data(), strip, stripBytes);
        }
        if (!turned) {
            if (!c.deep) {
                std::memcpy(place, strip, stripBytes);
            }
            continue;
        }
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const size_t to = placeOf(orientation, x, top + y, width, height);
                std::memcpy(out.pixels.data() + to * 4, strip + (size_t{y} * width + x) * 4, 4);
            }
        }
    }
    return true;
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

uint64_t stillConversionBytes(int pixelFormat, uint32_t width, uint32_t height) {
    bool fullRange = false;
    const AVPixFmtDescriptor* descriptor =
        av_pix_fmt_desc_get(withoutJ(static_cast<AVPixelFormat>(pixelFormat), fullRange));
    if (descriptor == nullptr) {
        return 0;
    }
    const bool deep = descriptor->comp[0].depth > 8;
    const uint64_t pixel = deep ? 8 : 4;
    if (rowsStandAlone(*descriptor)) {
        return uint64_t{width} * kStripRows * (pixel + (deep ? 4 : 0)) + kScalerSlackBytes;
    }
    return uint64_t{width} * height * ((deep ? pixel : 0) + 4) + kScalerSlackBytes;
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
    Conversion conversion{frame, kind, AV_PIX_FMT_NONE, nullptr, false, false, 0};
    conversion.fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    conversion.format = withoutJ(static_cast<AVPixelFormat>(frame.format), conversion.fullRange);
    conversion.descriptor = av_pix_fmt_desc_get(conversion.format);
    if (conversion.descriptor == nullptr) {
        problem = "its pictures are in a pixel format that cannot be converted";
        return false;
    }
    // Deeper than 8 bits a channel (16-bit PNG, 10-bit video), swscale goes to 16 bits and the
    // values are rounded to 8 here: its own 8-bit output truncates, and v × 257 must come back
    // as v.
    conversion.deep = conversion.descriptor->comp[0].depth > 8;
    conversion.flags = kind == FrameKind::still
                           ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT
                           : SWS_BILINEAR | SWS_FULL_CHR_H_INT;
    const bool turned = orientation >= 2 && orientation <= 8;
    out.width = width;
    out.height = height;
    orientedSize(orientation, out.width, out.height);
    // A still whose rows stand alone that needs a second buffer (16-bit values, a turn) goes
    // through one of a strip of rows: a picture of the whole would take 8 bytes a pixel more.
    const bool inStrips = kind == FrameKind::still && rowsStandAlone(*conversion.descriptor) &&
                          (conversion.deep || turned);
    const bool converted = inStrips ? convertInStrips(conversion, orientation, scaler, out, problem)
                                    : convertWhole(conversion, orientation, scaler, out, problem);
    if (!converted) {
        return false;
    }
    out.opaque = true;
    if ((conversion.descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 ||
        conversion.format == AV_PIX_FMT_PAL8) {
        for (size_t i = 3; i < out.pixels.size() && out.opaque; i += 4) {
            out.opaque = out.pixels[i] == 255;
        }
    }
    return true;
}

}  // namespace movfx::media

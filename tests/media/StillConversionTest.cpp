// A large still is converted to RGBA on swscale's slice threads: the bytes must be those of one
// scaler converting the whole frame on one thread, whatever the size (bands of rows that do not
// divide it evenly, odd widths), the chroma layout and the depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/RgbaFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// A frame of that format and size whose planes hold noise, as a decoder hands one out.
std::unique_ptr<AVFrame, FrameFree> noiseFrame(AVPixelFormat format, int width, int height) {
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = AVCOL_RANGE_JPEG;
    frame->colorspace = AVCOL_SPC_BT470BG;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    std::mt19937 random(static_cast<unsigned>(width * 31 + height));
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const int depth = descriptor->comp[0].depth;
    for (int p = 0; p < 4 && frame->data[p] != nullptr; ++p) {
        const int rows =
            p == 1 || p == 2 ? AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p];
            if (depth > 8) {
                for (int x = 0; x < frame->linesize[p] / 2; ++x) {
                    const auto value = static_cast<uint16_t>(random() & ((1u << depth) - 1));
                    std::memcpy(row + x * 2, &value, 2);
                }
            } else {
                for (int x = 0; x < frame->linesize[p]; ++x) {
                    row[x] = static_cast<uint8_t>(random());
                }
            }
        }
    }
    return frame;
}

// The frame converted by one scaler on one thread, as stills were converted before the slice
// threads: rounded from 16 bits where the format is deeper than 8.
std::vector<uint8_t> oneThread(const AVFrame& frame, AVPixelFormat plain, bool fullRange) {
    const bool deep = av_pix_fmt_desc_get(plain)->comp[0].depth > 8;
    const std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(
        frame.width, frame.height, plain, frame.width, frame.height,
        deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if ((av_pix_fmt_desc_get(plain)->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_ITU601),
                                 fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
    }
    const size_t stride = size_t(frame.width) * (deep ? 8 : 4);
    std::vector<uint8_t> written(stride * frame.height + 256);
    uint8_t* planes[4] = {written.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    EXPECT_EQ(sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides),
              frame.height);
    std::vector<uint8_t> rgba(size_t(frame.width) * frame.height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        if (deep) {
            uint16_t value = 0;
            std::memcpy(&value, written.data() + i * 2, 2);
            rgba[i] = static_cast<uint8_t>((uint32_t{value} * 255 + 32767) / 65535);
        } else {
            rgba[i] = written[i];
        }
    }
    return rgba;
}

TEST(StillConversionTest, LargeStillsConvertOnThreadsToTheBytesOfOneThread) {
    struct Case {
        AVPixelFormat format;  // as decoded
        AVPixelFormat plain;   // the same with the range apart
        int width;
        int height;
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P, 1283, 1031},  // a JPEG, odd sizes
        {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P, 2048, 1536},
        {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P, 1201, 999},
        {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P10LE, 1285, 1027},  // 16-bit path
        {AV_PIX_FMT_RGB24, AV_PIX_FMT_RGB24, 1283, 1031},              // rows alone, unscaled
        {AV_PIX_FMT_RGBA, AV_PIX_FMT_RGBA, 1025, 1025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + " " + std::to_string(c.width) +
                     " x " + std::to_string(c.height));
        const auto frame = noiseFrame(c.format, c.width, c.height);
        const bool fullRange = c.format != c.plain || c.format == AV_PIX_FMT_YUV420P10LE;
        if (c.format == AV_PIX_FMT_YUV420P10LE) {
            frame->color_range = AVCOL_RANGE_JPEG;
        }
        SwsContext* scaler = nullptr;
        movfx::media::RgbaFrame out;
        std::string problem;
        ASSERT_TRUE(movfx::media::convertFrame(*frame, 1, movfx::media::FrameKind::still, scaler,
                                               out, problem))
            << problem;
        sws_freeContext(scaler);
        ASSERT_EQ(out.width, static_cast<uint32_t>(c.width));
        ASSERT_EQ(out.height, static_cast<uint32_t>(c.height));
        const std::vector<uint8_t> expected = oneThread(*frame, c.plain, fullRange);
        ASSERT_EQ(out.pixels.size(), expected.size());
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (out.pixels[i] != expected[i] && differing++ == 0) {
                first = i;
            }
        }
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 << " (row "
                                 << first / 4 / c.width << ")";
    }
}

}  // namespace

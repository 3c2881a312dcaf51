/*
 * Builds small image and video files, plus deliberately odd byte strings, from RGBA pictures so
 * that tests know which pixels a reader should give back. Stills and clips share one path: a
 * picture becomes an AVFrame in the encoder's pixel format, a named FFmpeg encoder turns it into
 * packets, and those go either straight to disk or through a muxer. Headers that need exact
 * control, such as EXIF orientation, bit-field BMP, TIFF, animated WebP and images whose header
 * claims a size their data does not fill, are put together byte by byte. Numbered frames carry
 * their index in the pixels, so a test can tell which frame it was handed.
 */
#include "MediaFixtures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace media_test {
namespace {

// FFmpeg's free functions take the address of the pointer in order to null it. Here that is the
// deleter's own by-value copy, so nothing outside is touched.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// Format and size must be set before av_frame_get_buffer, which works out the planes from them. An
// alignment of 0 lets FFmpeg choose, so linesize may exceed the bytes of a row; code that fills a
// frame has to step by linesize and not by the width. Gives null when the buffer cannot be
// allocated.
Frame newFrame(AVPixelFormat format, uint32_t width, uint32_t height) {
    av_log_set_level(AV_LOG_QUIET);  // swscale's notes on the JPEG formats
    Frame frame(av_frame_alloc());
    frame->format = format;
    frame->width = static_cast<int>(width);
    frame->height = static_cast<int>(height);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    return frame;
}

// Converts an RGBA picture into a frame of `format` with swscale, in the given matrix and range.
Frame converted(const Rgba& picture, AVPixelFormat format, int matrix, bool fullRange) {
    Frame frame = newFrame(format, picture.width, picture.height);
    // Source and target sizes are equal, so swscale changes only the pixel format and nothing is
    // resampled except chroma, where the target stores less of it.
    SwsContext* scaler = sws_getContext(
        static_cast<int>(picture.width), static_cast<int>(picture.height), AV_PIX_FMT_RGBA,
        static_cast<int>(picture.width), static_cast<int>(picture.height), format,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    // Both resources are tested together after both were requested; sws_freeContext accepts null,
    // so this one exit serves either failure.
    if (!frame || scaler == nullptr) {
        sws_freeContext(scaler);
        return nullptr;
    }
    const int* coefficients = sws_getCoefficients(matrix);
    // The RGBA source is declared full range (1), while the target's range follows fullRange.
    // Brightness 0 and contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
    // leave the colours otherwise unchanged.
    sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, fullRange ? 1 : 0, 0, 1 << 16,
                             1 << 16);
    // RGBA is packed, so only the first plane and stride are used; the picture's rows follow each
    // other without padding, hence width * 4.
    const uint8_t* source[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(picture.width * 4), 0, 0, 0};
    sws_scale(scaler, source, strides, 0, static_cast<int>(picture.height), frame->data,
              frame->linesize);
    sws_freeContext(scaler);
    return frame;
}

// Stores the high byte first whatever the host's byte order, as the BE pixel formats require:
// 0xC8C9 becomes C8 then C9.
void put16be(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

// The picture in a palette frame: each distinct colour one entry, in order of first use.
Frame paletteFrame(const Rgba& picture) {
    Frame frame = newFrame(AV_PIX_FMT_PAL8, picture.width, picture.height);
    std::map<uint32_t, uint8_t> entries;
    // For PAL8, data[0] holds one index per pixel and data[1] holds 256 native-endian 32-bit ARGB
    // entries, 1024 bytes. Entries that stay unused are cleared so that they hold no stray memory.
    auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
    std::memset(palette, 0, 1024);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.at(x, y);
            const uint32_t argb =
                (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            // entries.size() is read before the insertion, so the first colour gets index 0: red,
            // blue, red gives 0, 1, 0. Indices are eight bits wide, so the picture may hold at
            // most 256 distinct colours, counting alpha as part of the colour; a 257th would wrap
            // round to index 0.
            auto [it, added] = entries.try_emplace(argb, static_cast<uint8_t>(entries.size()));
            if (added) {
                palette[it->second] = argb;
            }
            frame->data[0][y * frame->linesize[0] + x] = it->second;
        }
    }
    return frame;
}

// Lays the picture out in the pixel format the layout's encoder takes, and reports that format
// through `format`. Null means that the layout is unknown or that a conversion failed.
Frame frameFor(StillLayout layout, const Rgba& picture, AVPixelFormat& format) {
    const uint32_t w = picture.width;
    const uint32_t h = picture.height;
    Frame frame;
    // Calls write once per pixel with the start of the target row, the column and the source RGBA
    // bytes. It captures `frame` by reference, so each case must assign the new frame before
    // calling it.
    auto each = [&](auto write) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                write(frame->data[0] + y * frame->linesize[0], x, picture.at(x, y));
            }
        }
    };
    switch (layout) {
        case StillLayout::pngRgba:
        case StillLayout::tiffRgba:
            format = AV_PIX_FMT_RGBA;
            frame = newFrame(format, w, h);
            each(
                [](uint8_t* row, uint32_t x, const uint8_t* p) { std::memcpy(row + x * 4, p, 4); });
            return frame;
        case StillLayout::webpLossless:
            format = AV_PIX_FMT_BGRA;
            frame = newFrame(format, w, h);
            each([](uint8_t* row, uint32_t x, const uint8_t* p) {
                // Swaps red and blue and keeps alpha: RGBA 10, 20, 30, 255 is stored as 30, 20,
                // 10, 255.
                const uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
                std::memcpy(row + x * 4, bgra, 4);
            });
            return frame;
        case StillLayout::pngRgb:
        case StillLayout::bmp24:
            // The two layouts differ only in channel order: BMP stores blue first, PNG red first.
            // The same test inside the lambda has to agree with the format picked here.
            format = layout == StillLayout::bmp24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
            frame = newFrame(format, w, h);
            each([layout](uint8_t* row, uint32_t x, const uint8_t* p) {
                const bool bgr = layout == StillLayout::bmp24;
                row[x * 3] = bgr ? p[2] : p[0];
                row[x * 3 + 1] = p[1];
                row[x * 3 + 2] = bgr ? p[0] : p[2];
            });
            return frame;
        case StillLayout::pngRgba64:
            format = AV_PIX_FMT_RGBA64BE;
            frame = newFrame(format, w, h);
            each([](uint8_t* row, uint32_t x, const uint8_t* p) {
                for (int c = 0; c < 4; ++c) {
                    // Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 255
                    // becomes 65535 and 200 becomes 0xC8C8. Dropping the low byte again gives back
                    // the exact 8-bit value.
                    put16be(row + x * 8 + c * 2, p[c] * 257u);
                }
            });
            return frame;
        case StillLayout::pngGrey:
            format = AV_PIX_FMT_GRAY8;
            frame = newFrame(format, w, h);
            // Only red is stored. A caller that compares against the picture must therefore pass
            // one whose red, green and blue are equal; the same holds for the other grey layouts.
            each([](uint8_t* row, uint32_t x, const uint8_t* p) { row[x] = p[0]; });
            return frame;
        case StillLayout::pngGrey16:
            format = AV_PIX_FMT_GRAY16BE;
            frame = newFrame(format, w, h);
            each([](uint8_t* row, uint32_t x, const uint8_t* p) {
                put16be(row + x * 2, p[0] * 257u);
            });
            return frame;
        case StillLayout::pngGreyAlpha:
            format = AV_PIX_FMT_YA8;
            frame = newFrame(format, w, h);
            each([](uint8_t* row, uint32_t x, const uint8_t* p) {
                row[x * 2] = p[0];
                row[x * 2 + 1] = p[3];
            });
            return frame;
        case StillLayout::pngPalette:
        case StillLayout::gif:
            format = AV_PIX_FMT_PAL8;
            return paletteFrame(picture);
        case StillLayout::jpeg:
            format = AV_PIX_FMT_YUVJ420P;
            // JPEG files conventionally hold full-range BT.601 samples, so the matrix and range
            // are fixed here instead of being left to the caller.
            return converted(picture, format, SWS_CS_ITU601, true);
        case StillLayout::bmp32:
            format = AV_PIX_FMT_BGRA;
            frame = newFrame(format, w, h);
            each([](uint8_t* row, uint32_t x, const uint8_t* p) {
                const uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
                std::memcpy(row + x * 4, bgra, 4);
            });
            return frame;
    }
    return nullptr;
}

// The default branch serves the PNG layouts, which share one encoder and differ only in the
// frame's pixel format.
const char* encoderOf(StillLayout layout) {
    switch (layout) {
        case StillLayout::jpeg:
            return "mjpeg";
        case StillLayout::webpLossless:
            return "libwebp";
        case StillLayout::tiffRgba:
            return "tiff";
        case StillLayout::gif:
            return "gif";
        case StillLayout::bmp24:
        case StillLayout::bmp32:
            return "bmp";
        default:
            return "png";
    }
}

// Owns the output context through every early return of encodeInto. The I/O handle is closed
// first, because avformat_free_context does not close it and the path to it would be lost with the
// context. Either pointer may still be null when setup stopped early.
struct Muxer {
    AVFormatContext* format = nullptr;
    ~Muxer() {
        if (format != nullptr) {
            if (format->pb != nullptr) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }
};

// Encodes the frames (pts in the codec's time base) into a file through the muxer; each packet
// lasts `frameTicks` of the codec's time base.
bool encodeInto(const fs::path& path, const char* muxerName, const char* encoderName,
                int64_t frameTicks, const std::vector<AVFrame*>& frames,
                const std::function<void(AVCodecContext&)>& setUp,
                const std::function<void(AVStream&)>& setUpStream, AVPixelFormat format,
                std::string& problem) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (encoder == nullptr) {
        problem = std::string("no encoder ") + encoderName;
        return false;
    }
    Muxer muxer;
    // The container comes from muxerName and is not guessed from the path, so the file's extension
    // need not match it.
    if (avformat_alloc_output_context2(&muxer.format, nullptr, muxerName, path.string().c_str()) <
        0) {
        problem = std::string("no muxer ") + muxerName;
        return false;
    }
    if (std::strcmp(muxerName, "mpeg") == 0) {
        // Packs of 100 bytes: each frame then starts a packet of its own, with its presentation
        // time, as the frames of real program streams, far larger than these, do. (Several tiny
        // frames to a packet get their times guessed by FFmpeg's parser, differently after a
        // seek than from the start.)
        muxer.format->packet_size = 100;
    }
    std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(encoder));
    // The first frame decides the size for the whole stream, so `frames` must not be empty and its
    // frames should share one size.
    codec->width = frames.front()->width;
    codec->height = frames.front()->height;
    codec->pix_fmt = format;
    // Millisecond ticks are the default. setUp runs after these assignments and before the encoder
    // opens, so it can replace them, as writeClip does for clips with a frame rate.
    codec->time_base = AVRational{1, 1000};
    codec->framerate = AVRational{25, 1};
    codec->thread_count = 1;
    // Such containers keep the codec's headers once in the file header instead of in the packets.
    // The encoder has to know this before it opens.
    if (muxer.format->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    setUp(*codec);
    int status = avcodec_open2(codec.get(), encoder, nullptr);
    if (status < 0) {
        problem = "the encoder does not open";
        return false;
    }
    AVStream* stream = avformat_new_stream(muxer.format, nullptr);
    // Must follow avcodec_open2, since opening is what fills in the extradata that the container's
    // header may need.
    avcodec_parameters_from_context(stream->codecpar, codec.get());
    stream->time_base = codec->time_base;
    // Side data such as a rotation has to be on the stream before the header is written.
    setUpStream(*stream);
    // The order matters: the header goes through the handle that avio_open has just stored in the
    // context.
    if (avio_open(&muxer.format->pb, path.string().c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(muxer.format, nullptr) < 0) {
        problem = "the file cannot be written";
        return false;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    auto drain = [&]() {
        while (avcodec_receive_packet(codec.get(), packet.get()) == 0) {
            // The last frame's duration ends the stream; the others' come from the next times.
            packet->duration = frameTicks;
            // Writing the header may replace the stream's time base with one the container
            // supports, so times are converted for each packet. If the muxer chose 1/100, a pts of
            // 1000 in 1/1000 becomes 100.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's reference and leaves the packet blank, so the same
            // AVPacket can serve the next receive without being unreferenced here.
            av_interleaved_write_frame(muxer.format, packet.get());
        }
    };
    for (AVFrame* frame : frames) {
        if (avcodec_send_frame(codec.get(), frame) < 0) {
            problem = "a frame is refused by the encoder";
            return false;
        }
        drain();
    }
    // A null frame tells the encoder that the input has ended. Frames it held back, for instance
    // to order B-frames, come out only now and need this second drain before the trailer.
    avcodec_send_frame(codec.get(), nullptr);
    drain();
    if (av_write_trailer(muxer.format) < 0) {
        problem = "the trailer cannot be written";
        return false;
    }
    return true;
}

// The one packet an image encoder gives for a frame: the whole file for PNG, JPEG, TIFF, BMP
// and WebP.
bool encodeStill(const char* encoderName, AVFrame& frame, std::string& bytes,
                 const std::function<void(AVCodecContext&)>& setUp) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (encoder == nullptr) {
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(encoder));
    // Size and pixel format come from the frame itself, so the encoder must accept the format the
    // frame was built in.
    codec->width = frame.width;
    codec->height = frame.height;
    codec->pix_fmt = static_cast<AVPixelFormat>(frame.format);
    // An encoder wants a time base even for a single picture; the value does not reach the file,
    // since only the packet's bytes are kept.
    codec->time_base = AVRational{1, 25};
    setUp(*codec);
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    frame.pts = 0;
    if (avcodec_send_frame(codec.get(), &frame) < 0) {
        return false;
    }
    // Ends the input so that an encoder that buffers gives up its packet. The loop stops at the
    // first receive that does not succeed, and an empty result counts as failure.
    avcodec_send_frame(codec.get(), nullptr);
    while (avcodec_receive_packet(codec.get(), packet.get()) == 0) {
        bytes.append(reinterpret_cast<const char*>(packet->data),
                     static_cast<size_t>(packet->size));
        av_packet_unref(packet.get());
    }
    return !bytes.empty();
}

// Binary mode keeps newline bytes in the image data from being translated on platforms that do so.
// An existing file is replaced.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

Rgba flat(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Rgba picture{width, height, {}};
    // The product is taken in size_t so that a large width and height do not overflow 32 bits.
    // Pixels are stored row by row, four bytes each, without padding.
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        picture.pixels.insert(picture.pixels.end(), {r, g, b, a});
    }
    return picture;
}

// Writes the picture in the given layout and sets `expected` to what a reader should return: the
// picture itself, with alpha forced to 255 for the layouts listed as opaque. False means that no
// frame could be built or that encoding failed.
bool writeStill(const fs::path& path, StillLayout layout, const Rgba& picture, Rgba& expected) {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    Frame frame = frameFor(layout, picture, format);
    if (!frame) {
        return false;
    }
    expected = picture;
    const bool opaqueLayout = layout == StillLayout::pngRgb || layout == StillLayout::bmp24 ||
                              layout == StillLayout::pngGrey || layout == StillLayout::pngGrey16 ||
                              layout == StillLayout::jpeg || layout == StillLayout::gif;
    if (opaqueLayout) {
        // Alpha is the fourth byte of each pixel, so the walk starts at 3 and steps by 4.
        for (size_t i = 3; i < expected.pixels.size(); i += 4) {
            expected.pixels[i] = 255;
        }
    }
    if (layout == StillLayout::gif) {
        // Two frames: the second, all one colour, must not show.
        const Rgba other = flat(picture.width, picture.height, 1, 2, 3);
        Frame second = paletteFrame(other);
        // encodeInto's default time base is milliseconds, so the second frame appears after one
        // second, and the 1000 passed below makes it last as long. The vector only borrows the
        // frames, which outlive the call.
        frame->pts = 0;
        second->pts = 1000;
        std::string problem;
        return encodeInto(
            path, "gif", "gif", 1000, {frame.get(), second.get()}, [](AVCodecContext&) {},
            [](AVStream&) {}, AV_PIX_FMT_PAL8, problem);
    }
    std::string bytes;
    const bool encoded =
        encodeStill(encoderOf(layout), *frame, bytes, [layout](AVCodecContext& codec) {
            if (layout == StillLayout::jpeg) {
                // Fine quantisation: the test's tolerance is for the colour conversion and
                // rounding.
                codec.flags |= AV_CODEC_FLAG_QSCALE;
                // The quality is given in lambda units, so quantiser 2 is scaled by FF_QP2LAMBDA;
                // the encoder heeds it only with the QSCALE flag set above.
                codec.global_quality = FF_QP2LAMBDA * 2;
                // Has to agree with the full-range samples that frameFor produces for this layout.
                codec.color_range = AVCOL_RANGE_JPEG;
            } else if (layout == StillLayout::webpLossless) {
                av_opt_set_int(codec.priv_data, "lossless", 1, 0);
            }
        });
    if (!encoded) {
        return false;
    }
    writeBytes(path, bytes);
    return true;
}

// Writes an ordinary JPEG, reads it back and rewrites it with an EXIF segment added. The
// compressed pixels stay as they were, so only the tag asks a reader to turn the picture.
bool writeJpegWithOrientation(const fs::path& path, const Rgba& picture, int orientation) {
    Rgba expected;
    if (!writeStill(path, StillLayout::jpeg, picture, expected)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the same path is opened again for writing.
    in.close();
    // APP1: "Exif\0\0", a little-endian TIFF header, one IFD of one entry: tag 274 (orientation),
    // type SHORT, count 1.
    const unsigned char exif[] = {0xFF,
                                  0xE1,
                                  0x00,
                                  0x22,
                                  'E',
                                  'x',
                                  'i',
                                  'f',
                                  0,
                                  0,
                                  'I',
                                  'I',
                                  0x2A,
                                  0x00,
                                  0x08,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x01,
                                  0x00,
                                  0x12,
                                  0x01,
                                  0x03,
                                  0x00,
                                  0x01,
                                  0x00,
                                  0x00,
                                  0x00,
                                  static_cast<unsigned char>(orientation),
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00};
    // Offset 2 is just after the start-of-image marker, where APP1 belongs. The segment's length
    // field 0x0022 is 34: the array's 36 bytes less the two of the marker, since the length counts
    // itself but not the marker.
    bytes.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
    writeBytes(path, bytes);
    return true;
}

// Writes a 32-bit BMP by hand, with explicit channel masks and an alpha mask, which sets it apart
// from the encoder's bmp32.
void writeBitFieldBmp(const fs::path& path, const Rgba& picture) {
    std::string bytes;
    auto u16 = [&](unsigned v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    };
    // Low half first, each half low byte first, which gives the little-endian order of BMP fields.
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t pixelBytes = picture.width * picture.height * 4;
    // The pixels start after the 14-byte file header and the 124-byte info header, at 138. A 2 by
    // 2 picture has 16 pixel bytes, so the file size field holds 154.
    const uint32_t offset = 14 + 124;
    bytes += "BM";
    u32(offset + pixelBytes);
    u32(0);
    u32(offset);
    u32(124);  // BITMAPV5HEADER
    u32(picture.width);
    u32(picture.height);  // rows from the bottom
    u16(1);
    u16(32);
    u32(3);  // BI_BITFIELDS
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // Masks for red, green, blue and alpha in a little-endian 32-bit pixel. They match the byte
    // order blue, green, red, alpha written below; a change to one needs the other changed too.
    u32(0x00FF0000);
    u32(0x0000FF00);
    u32(0x000000FF);
    u32(0xFF000000);
    u32(0x73524742);              // 'sRGB'
    bytes.append(36 + 12, '\0');  // end points and gamma
    u32(4);                       // intent
    u32(0);
    u32(0);
    u32(0);
    // The test reads y before decrementing it, so an unsigned y runs from height - 1 down to 0 and
    // stops; a height of 2 visits 1, then 0. Rows of four-byte pixels already end on the four-byte
    // boundary BMP asks for.
    for (uint32_t y = picture.height; y-- > 0;) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.at(x, y);
            bytes += static_cast<char>(p[2]);
            bytes += static_cast<char>(p[1]);
            bytes += static_cast<char>(p[0]);
            bytes += static_cast<char>(p[3]);
        }
    }
    writeBytes(path, bytes);
}

// Draws the low eight bits of the number as eight 8 by 8 squares along the top left, highest bit
// first, white for 1 and black for 0, on grey. Number 5 is 00000101, so squares 5 and 7 are white.
// Numbers repeat after 255, and a picture under 64 by 8 loses part of the pattern.
Rgba numberedFrame(uint32_t width, uint32_t height, unsigned number) {
    Rgba picture = flat(width, height, 128, 128, 128);
    for (unsigned bit = 0; bit < 8; ++bit) {
        const uint8_t level = (number >> (7 - bit)) & 1 ? 255 : 0;
        for (uint32_t y = 0; y < 8 && y < height; ++y) {
            for (uint32_t x = bit * 8; x < bit * 8 + 8 && x < width; ++x) {
                uint8_t* p = picture.pixels.data() + (size_t{y} * width + x) * 4;
                p[0] = p[1] = p[2] = level;
            }
        }
    }
    return picture;
}

// Reverses numberedFrame by sampling green at the middle of each square, away from edges that
// lossy coding may blur: bit 5 is read at x = 44, y = 4. Shifting left first rebuilds the number
// from the highest bit. The picture must be at least 61 wide and 5 high.
unsigned readNumber(const Rgba& picture) {
    unsigned number = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        number = (number << 1) | (picture.at(bit * 8 + 4, 4)[1] > 128 ? 1 : 0);
    }
    return number;
}

// Builds all frames first, then hands them to encodeInto together with the codec and stream
// settings. `problem` is filled in by encodeInto when it fails.
bool writeClip(const fs::path& path, const ClipOptions& options, std::string& problem) {
    const bool png = options.codec == "png";
    const AVPixelFormat format = png ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
    const int matrix = options.colorspace == "bt601" ? SWS_CS_ITU601 : SWS_CS_ITU709;
    std::vector<Frame> frames;
    std::vector<AVFrame*> raw;
    // A positive rate puts frames on a regular grid, with times counted in frames; otherwise each
    // time comes from ptsMilliseconds, whose length then decides the number of frames.
    const bool onGrid = options.rateNum > 0;
    const size_t count =
        onGrid ? static_cast<size_t>(options.frameCount) : options.ptsMilliseconds.size();
    for (size_t k = 0; k < count; ++k) {
        // A caller's own frame function takes precedence over the numbered pattern, and its
        // picture then sets the frame's size.
        const Rgba picture =
            options.frame ? options.frame(k)
                          : numberedFrame(options.width, options.height, static_cast<unsigned>(k));
        Frame frame;
        if (png) {
            frame = newFrame(format, picture.width, picture.height);
            for (uint32_t y = 0; y < picture.height; ++y) {
                // Copied row by row because the frame's linesize may be larger than width * 4.
                std::memcpy(frame->data[0] + y * frame->linesize[0], picture.at(0, y),
                            picture.width * 4);
            }
        } else {
            frame = converted(picture, format, matrix, options.fullRange);
        }
        // On the grid, firstFrame shifts the whole clip: with 10, the first three frames get times
        // 10, 11 and 12.
        frame->pts =
            onGrid ? options.firstFrame + static_cast<int64_t>(k) : options.ptsMilliseconds[k];
        // The raw pointer is taken before the move. It stays valid because moving the owner, or
        // growing the vector, does not move the AVFrame itself.
        raw.push_back(frame.get());
        frames.push_back(std::move(frame));
    }
    return encodeInto(
        path, options.container.c_str(), options.codec.c_str(),
        onGrid ? 1 : options.frameMilliseconds, raw,
        [&](AVCodecContext& codec) {
            if (onGrid) {
                // The time base is the inverse of the rate, so one tick is one frame: 30000/1001
                // gives ticks of 1001/30000 second. This is why the packet duration passed above
                // is 1.
                codec.time_base = AVRational{options.rateDen, options.rateNum};
                codec.framerate = AVRational{options.rateNum, options.rateDen};
            }
            codec.gop_size = options.gop;
            codec.color_range = options.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            // Without a tag of its own the clip is labelled with the matrix its pixels were
            // converted in. Setting tagColorspace lets the label differ from the pixels; it
            // changes the metadata only, not the conversion.
            const bool tag601 = (options.tagColorspace.empty() ? options.colorspace
                                                               : options.tagColorspace) == "bt601";
            codec.colorspace = tag601 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
            codec.color_primaries = tag601 ? AVCOL_PRI_SMPTE170M : AVCOL_PRI_BT709;
            codec.color_trc = tag601 ? AVCOL_TRC_SMPTE170M : AVCOL_TRC_BT709;
            if (options.codec == "mpeg2video") {
                codec.flags |= AV_CODEC_FLAG_QSCALE;  // fine quantisation, as for the stills
                codec.global_quality = FF_QP2LAMBDA * 2;
            } else if (options.codec == "libvpx-vp9") {
                av_opt_set_int(codec.priv_data, "lossless", 1, 0);
                av_opt_set(codec.priv_data, "deadline", "realtime", 0);
                av_opt_set_int(codec.priv_data, "cpu-used", 8, 0);
            }
            if (!png) {
                // B-frames make packets leave the encoder in an order other than that of display.
                // This branch runs for each codec but PNG; options an encoder does not have give
                // an error code, which is ignored.
                codec.max_b_frames = 2;
                av_opt_set(codec.priv_data, "preset", "veryfast", 0);
                // qp=0 is lossless in x264. With scene cuts off and equal key frame limits, key
                // frames fall at fixed steps: a gop of 12 puts them at frames 0, 12 and 24.
                av_opt_set(codec.priv_data, "x264-params",
                           ("qp=0:scenecut=0:keyint=" + std::to_string(options.gop) +
                            ":min-keyint=" + std::to_string(options.gop))
                               .c_str(),
                           0);
            }
        },
        [&](AVStream& stream) {
            if (options.displayRotation != 0) {
                // The display matrix is nine 32-bit integers, 36 bytes, in memory the stream owns.
                // A rotation of 0 adds no matrix at all, rather than an identity one.
                uint8_t* matrixData = av_stream_new_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                              9 * sizeof(int32_t));
                av_display_rotation_set(reinterpret_cast<int32_t*>(matrixData),
                                        options.displayRotation);
            }
        },
        format, problem);
}

namespace {

// Appends the low `count` bytes of the value, for counts of 1 to 4. With 0x0102 and a count of 2,
// big-endian gives 01 02 and little-endian 02 01.
void put(std::string& bytes, uint32_t value, int count, bool bigEndian) {
    for (int i = 0; i < count; ++i) {
        const int shift = 8 * (bigEndian ? count - 1 - i : i);
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The length counts the data alone, while the checksum covers type and data, hence the separate
// body. PNG's CRC-32 starts from all ones and is inverted at the end, which av_crc leaves to the
// caller. The type must have four characters.
std::string pngChunk(const char* type, const std::string& data) {
    std::string chunk;
    put(chunk, static_cast<uint32_t>(data.size()), 4, true);
    std::string body = std::string(type, 4) + data;
    const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), 0xFFFFFFFFu,
                                reinterpret_cast<const uint8_t*>(body.data()), body.size()) ^
                         0xFFFFFFFFu;
    chunk += body;
    put(chunk, crc, 4, true);
    return chunk;
}

// A RIFF chunk, padded to an even size.
std::string riffChunk(const char* type, const std::string& data) {
    std::string chunk(type, 4);
    // The size is that of the data without the padding: 7 bytes are recorded as 7 although 8
    // follow.
    put(chunk, static_cast<uint32_t>(data.size()), 4, false);
    chunk += data;
    if (data.size() % 2 != 0) {
        chunk.push_back('\0');
    }
    return chunk;
}

}  // namespace

// Makes a PNG whose chunks are well formed, with correct lengths and checksums, but whose declared
// size has nothing to do with the amount of pixel data.
std::string pngClaiming(uint32_t width, uint32_t height, int bitDepth, int colourType) {
    std::string header;
    put(header, width, 4, true);
    put(header, height, 4, true);
    // The three zeros are the compression, filter and interlace methods.
    header += {static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, 0};
    // A zlib stream of one row's filter byte and a few samples, far short of the picture.
    const std::string data("\x78\x9c\x63\x60\x60\x00\x00\x00\x04\x00\x01", 11);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", "");
}

// Makes a GIF of any claimed size from a handful of bytes. The size appears twice, for the screen
// and for the image, so both claim the same, while the data codes a single pixel.
std::string gifClaiming(uint16_t width, uint16_t height) {
    std::string bytes = "GIF89a";
    put(bytes, width, 2, false);
    put(bytes, height, 2, false);
    bytes += std::string("\x80\x00\x00", 3);              // a global table of 2 colours
    bytes += std::string("\x00\x00\x00\xff\xff\xff", 6);  // black, white
    bytes += std::string("\x2c\x00\x00\x00\x00", 5);      // the image at (0, 0)
    put(bytes, width, 2, false);
    put(bytes, height, 2, false);
    bytes += std::string("\x00\x02\x02\x44\x01\x00\x3b", 7);  // LZW: clear, 0, end; trailer
    return bytes;
}

// Writes an uncompressed little-endian RGB TIFF with 16-bit samples when asked and 8-bit ones
// otherwise. Alpha is dropped, and an orientation of 0 leaves that tag out.
std::string tiffOf(const Rgba& picture, int bitsPerChannel, int orientation) {
    std::string pixels;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            const uint8_t v = picture.pixels[i + c];
            if (bitsPerChannel == 16) {
                // Little-endian, to match the "II" header; 257 widens the byte as in the 16-bit
                // PNG layouts.
                put(pixels, uint32_t{v} * 257, 2, false);
            } else {
                pixels.push_back(static_cast<char>(v));
            }
        }
    }
    struct Entry {
        uint16_t tag;
        uint16_t type;  // 3 SHORT, 4 LONG
        uint32_t count;
        uint32_t value;
    };
    std::vector<Entry> entries = {
        {256, 4, 1, picture.width},
        {257, 4, 1, picture.height},
        {258, 3, 3, 0},  // the offset of the three sizes, below
        {259, 3, 1, 1},  // no compression
        {262, 3, 1, 2},  // RGB
        {273, 4, 1, 0},  // the offset of the strip, below
        {277, 3, 1, 3},
        {278, 4, 1, picture.height},
        {279, 4, 1, static_cast<uint32_t>(pixels.size())},
    };
    if (orientation != 0) {
        // Directory entries must be in ascending tag order. Index 6 puts 274 between 273 and 277,
        // so adding an earlier entry to the list means changing this number.
        entries.insert(entries.begin() + 6, {274, 3, 1, static_cast<uint32_t>(orientation)});
    }
    const uint32_t directory = 8;
    // The directory takes a 2-byte count, 12 bytes per entry and a 4-byte link. With 9 entries the
    // sizes start at 8 + 2 + 108 + 4 = 122 and the strip, after three 2-byte sizes, at 128; the
    // orientation entry moves both by 12. Hence the offsets are computed only after that
    // insertion.
    const uint32_t sizes = directory + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    const uint32_t strip = sizes + 6;
    std::string bytes("II*\0", 4);
    put(bytes, directory, 4, false);
    put(bytes, static_cast<uint32_t>(entries.size()), 2, false);
    for (Entry entry : entries) {
        // The loop works on a copy of each entry, so the two offsets are filled in here and the
        // table keeps its placeholders.
        entry.value = entry.tag == 258 ? sizes : entry.tag == 273 ? strip : entry.value;
        put(bytes, entry.tag, 2, false);
        put(bytes, entry.type, 2, false);
        put(bytes, entry.count, 4, false);
        // A single SHORT sits in the first two bytes of the four-byte value field and is padded
        // after it. Three SHORTs need six bytes and do not fit, so that entry holds an offset
        // instead.
        put(bytes, entry.value, entry.type == 3 && entry.count == 1 ? 2 : 4, false);
        if (entry.type == 3 && entry.count == 1) {
            put(bytes, 0, 2, false);
        }
    }
    put(bytes, 0, 4, false);  // no next directory
    for (int k = 0; k < 3; ++k) {
        put(bytes, static_cast<uint32_t>(bitsPerChannel), 2, false);
    }
    return bytes + pixels;
}

// Wraps a still lossless WebP as the only frame of an animation without encoding it again. The
// input must have its VP8L chunk directly after the 12-byte RIFF header.
std::string animatedWebpOf(const std::string& still) {
    // The still: "RIFF", its size, "WEBP", then its one image chunk; its header says the size.
    const std::string image = still.substr(12);
    // Going through uint8_t stops a negative char from being sign-extended, which would spoil the
    // bits combined below.
    const auto byteAt = [&still](size_t at) { return static_cast<uint32_t>(uint8_t(still[at])); };
    // VP8L: a signature byte, then 14 bits of width - 1 and 14 of height - 1.
    const uint32_t bits = byteAt(21) | byteAt(22) << 8 | byteAt(23) << 16 | byteAt(24) << 24;
    // The 12-byte file header and 8-byte chunk header put the signature at 20 and the size bits at
    // 21. A 64 by 32 image stores 63 | 31 << 14, from which 64 and 32 come back.
    const uint32_t width = (bits & 0x3FFF) + 1;
    const uint32_t height = ((bits >> 14) & 0x3FFF) + 1;
    std::string canvas;
    put(canvas, width - 1, 3, false);
    put(canvas, height - 1, 3, false);
    // The first byte's bit 0x02 marks the file as animated; the other three are reserved.
    const std::string vp8x = std::string("\x02\0\0\0", 4) + canvas;
    const std::string anim("\0\0\0\0\0\0", 6);          // background, loop for ever
    std::string frame = std::string(6, '\0') + canvas;  // at (0, 0), the canvas's size
    put(frame, 100, 3, false);                          // 100 ms
    frame.push_back('\0');
    // The image goes in with its own chunk header and padding, since a frame chunk contains whole
    // chunks after its 16 bytes of fields.
    frame += image;
    const std::string body =
        "WEBP" + riffChunk("VP8X", vp8x) + riffChunk("ANIM", anim) + riffChunk("ANMF", frame);
    std::string bytes = "RIFF";
    // The RIFF size counts from "WEBP" onwards, not the eight bytes before it.
    put(bytes, static_cast<uint32_t>(body.size()), 4, false);
    return bytes + body;
}

}  // namespace media_test

#include "ImageDecoder.h"

#include <cstdlib>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "media/ImageHeaders.h"
#include "media/MediaInput.h"
#include "platform/Files.h"

namespace movfx::media {
namespace {

// FFmpeg's free functions for contexts, frames and packets take the address of a pointer so that
// they can null it; here that is the deleter's own copy.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The decoder's request for its frame's memory (its get_buffer2), which every decoder makes
// once it knows the picture's size and pixel format and before it decodes a pixel: the probe
// refuses it, a decode refuses a picture past kMaxPictureBytes.
struct FrameRequest {
    bool probing = false;
    bool asked = false;
    bool tooLarge = false;
    // A second request for a picture of another size or format (a JPEG with a second SOF, say):
    // refused, since what the probe found must be what is decoded, or a small first picture
    // would slip a large one past the memory budget.
    bool changed = false;
    uint32_t width = 0;  // the frame's memory, coded size (a video codec's whole blocks)
    uint32_t height = 0;
    int format = AV_PIX_FMT_NONE;
    uint32_t shownWidth = 0;  // the picture once cropped to the decoder's size
    uint32_t shownHeight = 0;
};

int frameMemory(AVCodecContext* decoder, AVFrame* frame, int flags) {
    FrameRequest& request = *static_cast<FrameRequest*>(decoder->opaque);
    if (request.asked && (static_cast<uint32_t>(frame->width) != request.width ||
                          static_cast<uint32_t>(frame->height) != request.height ||
                          frame->format != request.format)) {
        request.changed = true;
        return AVERROR_INVALIDDATA;
    }
    request.asked = true;
    request.width = static_cast<uint32_t>(frame->width);
    request.height = static_cast<uint32_t>(frame->height);
    request.format = frame->format;
    const bool cropped = decoder->width > 0 && decoder->height > 0 &&
                         decoder->width <= frame->width && decoder->height <= frame->height;
    request.shownWidth = static_cast<uint32_t>(cropped ? decoder->width : frame->width);
    request.shownHeight = static_cast<uint32_t>(cropped ? decoder->height : frame->height);
    if (request.probing) {
        return AVERROR(ENOMEM);
    }
    if (uint64_t{request.width} * request.height * 4 > kMaxPictureBytes) {
        request.tooLarge = true;
        return AVERROR(ENOMEM);
    }
    return avcodec_default_get_buffer2(decoder, frame, flags);
}

// The decoder of the stream, single-threaded (decoding stays on the graph's thread), asking
// `request` for its frames; null with FFmpeg's code in `status` when it cannot start.
std::unique_ptr<AVCodecContext, CodecFree> openDecoder(const AVStream& stream, const AVCodec* codec,
                                                       FrameRequest& request, int& status) {
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) {
        throw std::bad_alloc();
    }
    decoder->thread_count = 1;
    decoder->opaque = &request;
    decoder->get_buffer2 = &frameMemory;
    status = avcodec_open2(decoder.get(), codec, nullptr);
    if (status < 0) {
        decoder.reset();
    }
    return decoder;
}

// Packets until the decoder gives a frame (0), then the decoder drained; else FFmpeg's code,
// AVERROR_EOF when the file holds no whole picture.
int decodeFirstFrame(AVFormatContext* format, int index, AVCodecContext* decoder, AVFrame* frame,
                     AVPacket* packet) {
    bool draining = false;
    for (;;) {
        int status = avcodec_receive_frame(decoder, frame);
        if (status == 0 || status != AVERROR(EAGAIN) || draining) {
            return status;
        }
        status = av_read_frame(format, packet);
        if (status < 0) {
            draining = true;
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (packet->stream_index == index) {
            const int sent = avcodec_send_packet(decoder, packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet);
                return sent;
            }
        }
        av_packet_unref(packet);
    }
}

// The stream of the picture and its decoder. Image demuxers name it in their headers; a
// container that finds its streams only by reading on (MPEG-TS, say) has its streams read then.
int pictureStream(AVFormatContext* format, const AVCodec*& codec) {
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if ((index < 0 || codec == nullptr) && avformat_find_stream_info(format, nullptr) >= 0) {
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    }
    return codec != nullptr ? index : -1;
}

// The orientation the frame carries: EXIF's tag 274 as the JPEG decoder leaves it in the
// frame's metadata (mirrored ones included), else a TIFF file's own tag 274, which its decoder
// drops, else a display matrix (turns only).
Orientation orientationOf(const AVFrame& frame, const AVStream& stream,
                          const ImageHeaders& headers) {
    if (const AVDictionaryEntry* tag = av_dict_get(frame.metadata, "Orientation", nullptr, 0)) {
        const long value = std::strtol(tag->value, nullptr, 10);
        return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : 1;
    }
    if (headers.tiffOrientation != 0) {
        return headers.tiffOrientation;
    }
    if (const AVFrameSideData* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_DISPLAYMATRIX)) {
        return orientationOfDisplayMatrix(side->data, side->size);
    }
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return orientationOfDisplayMatrix(matrix, size);
}

std::string sizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Why the decoder gave no picture. A file claiming a picture past the bound, or past the size
// FFmpeg's decoders take, is refused for that size, and an animated WebP file for being one:
// they are not damaged. A picture file whose decoder gives up otherwise is damaged; a file of
// another kind that a demuxer took for a picture (a text file named photo.jpg) is simply not
// one.
void explainRefusal(const std::string& kind, const ImageHeaders& headers,
                    const FrameRequest& request, int status, DecodedImage& result) {
    const uint32_t width = request.asked ? request.width : headers.width;
    const uint32_t height = request.asked ? request.height : headers.height;
    const uint64_t bytes = uint64_t{width} * height * 4;
    if (request.tooLarge || bytes > kMaxPictureBytes) {
        result.tooLarge = true;
        result.claimedWidth = width;
        result.claimedHeight = height;
        result.problem = "it is " + kind + " whose picture of " + sizeText(width, height) +
                         " would take " + std::to_string(bytes) +
                         " bytes decoded, more than the 1 GiB a picture may take";
        return;
    }
    if (width > 0 && height > 0 && av_image_check_size(width, height, 0, nullptr) < 0) {
        result.problem = "it is " + kind + " whose picture of " + sizeText(width, height) +
                         " is larger than FFmpeg's decoders read (about 268 million pixels, " +
                         "their padding included)";
        return;
    }
    if (request.changed) {
        result.problem = "it is " + kind + ", damaged (its picture changes size as it decodes)";
        return;
    }
    if (headers.animatedWebp) {
        result.problem =
            "it is an animated WebP file, which FFmpeg's libraries here do not "
            "decode: they read still WebP pictures only";
        return;
    }
    const std::string reason =
        status == AVERROR_EOF ? std::string("it holds no whole picture") : ffmpegError(status);
    const bool picture = kind != "an empty file" && kind != "a text file" &&
                         kind != "a file of a kind not known here";
    result.problem =
        "it is " + kind +
        (picture ? ", damaged or cut short (" : ", not a picture FFmpeg's libraries decode (") +
        reason + ")";
}

}  // namespace

DecodedImage decodeImage(std::FILE* file, const std::u16string& path) {
    DecodedImage result;
    const ImageHeaders headers = file != nullptr ? readImageHeaders(file) : ImageHeaders();
    const std::unique_ptr<MediaInput> input =
        MediaInput::open(file, path, result.problem, MediaInput::Streams::headersOnly);
    if (!input) {
        return result;
    }
    const std::string& kind = input->kind();
    AVFormatContext* format = input->format();
    const AVCodec* codec = nullptr;
    const int index = pictureStream(format, codec);
    if (index < 0) {
        result.problem = "it is " + kind + " without a picture FFmpeg's libraries can decode";
        return result;
    }
    const AVStream& stream = *format->streams[index];
    FrameRequest request;
    int status = 0;
    const std::unique_ptr<AVCodecContext, CodecFree> decoder =
        openDecoder(stream, codec, request, status);
    if (!decoder) {
        result.problem =
            "it is " + kind + " whose decoder cannot start (" + ffmpegError(status) + ")";
        return result;
    }
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!frame || !packet) {
        throw std::bad_alloc();
    }
    status = decodeFirstFrame(format, index, decoder.get(), frame.get(), packet.get());
    if (status != 0) {
        if (status == AVERROR(ENOMEM) && request.asked && !request.tooLarge) {
            throw std::bad_alloc();  // the frame itself could not be had
        }
        explainRefusal(kind, headers, request, status, result);
        return result;
    }
    SwsContext* scaler = nullptr;
    std::string problem;
    const bool converted = convertFrame(*frame, orientationOf(*frame, stream, headers),
                                        FrameKind::still, scaler, result.picture, problem);
    std::unique_ptr<SwsContext, ScalerFree> freeScaler(scaler);
    if (!converted) {
        result.picture = RgbaFrame();
        result.problem = "it is " + kind + ", but " + problem;
        return result;
    }
    result.read = true;
    return result;
}

bool probeImage(const std::u16string& path, ImageProbe& probe, std::string& problem) {
    const std::unique_ptr<MediaInput> input = MediaInput::open(
        platform::openFile(path, "rb"), path, problem, MediaInput::Streams::headersOnly);
    if (!input) {
        return false;
    }
    AVFormatContext* format = input->format();
    const AVCodec* codec = nullptr;
    const int index = pictureStream(format, codec);
    if (index < 0) {
        problem = "it holds no picture";
        return false;
    }
    FrameRequest request;
    request.probing = true;
    int status = 0;
    const std::unique_ptr<AVCodecContext, CodecFree> decoder =
        openDecoder(*format->streams[index], codec, request, status);
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!decoder || !frame || !packet) {
        problem = "its decoder cannot start";
        return false;
    }
    decodeFirstFrame(format, index, decoder.get(), frame.get(), packet.get());
    const AVPixFmtDescriptor* descriptor =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(request.format));
    if (!request.asked || request.width == 0 || request.height == 0 || descriptor == nullptr) {
        problem = "its picture cannot be decoded";
        return false;
    }
    probe.width = request.shownWidth;
    probe.height = request.shownHeight;
    // The frame as FFmpeg's own allocator pads it, with a palette where the format has one.
    int width = static_cast<int>(request.width);
    int height = static_cast<int>(request.height);
    int strideAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(decoder.get(), &width, &height, strideAlign);
    const uint64_t frameBytes = uint64_t(width) * uint64_t(height) *
                                    uint64_t(av_get_padded_bits_per_pixel(descriptor)) / 8 +
                                ((descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0 ? 1024 : 0);
    const int64_t fileBytes = avio_size(format->pb);
    probe.decodingBytes = frameBytes + (fileBytes > 0 ? uint64_t(fileBytes) : 0) +
                          stillConversionBytes(request.format, request.width, request.height);
    return true;
}

}  // namespace movfx::media

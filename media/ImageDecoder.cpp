/*
 * Turns the first picture of an image file into an upright RGBA frame through FFmpeg, or into a
 * sentence saying why it cannot. decodeImage opens the input, picks the best video stream, feeds
 * packets to a decoder until one frame comes out, then converts it with the orientation found on
 * the frame or its stream. probeImage takes the shorter path, reading the size from the stream's
 * parameters without starting a decoder.
 */
#include "ImageDecoder.h"

#include <cstdlib>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include "media/MediaInput.h"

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

// The orientation the frame carries: EXIF's tag 274 as the JPEG and TIFF decoders leave it in
// the frame's metadata (mirrored ones included), else a display matrix (turns only).
Orientation orientationOf(const AVFrame& frame, const AVStream& stream) {
    // The tag's value is text: "6" gives orientation 6, while "0", "9" or text without a number
    // gives 1. A tag that is present decides alone, and the matrices are then not looked at.
    if (const AVDictionaryEntry* tag = av_dict_get(frame.metadata, "Orientation", nullptr, 0)) {
        const long value = std::strtol(tag->value, nullptr, 10);
        return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : 1;
    }
    if (const AVFrameSideData* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_DISPLAYMATRIX)) {
        return orientationOfDisplayMatrix(side->data, side->size);
    }
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return orientationOfDisplayMatrix(matrix, size);
}

// A picture file whose decoder gives up is damaged; a file of another kind that a demuxer
// took for a picture (a text file named photo.jpg) is simply not one.
std::string undecodable(const std::string& kind, const std::string& reason) {
    // These literals are compared with the text from MediaInput::kind(), so rewording a kind there
    // without changing it here would switch the message to the "damaged" form.
    const bool picture = kind != "an empty file" && kind != "a text file" &&
                         kind != "a file of a kind not known here";
    return "it is " + kind +
           (picture ? ", damaged or cut short (" : ", not a picture FFmpeg's libraries decode (") +
           reason + ")";
}

}  // namespace

DecodedImage decodeImage(std::FILE* file, const std::u16string& path) {
    DecodedImage result;
    const std::unique_ptr<MediaInput> input = MediaInput::open(file, path, result.problem);
    if (!input) {
        return result;
    }
    const std::string& kind = input->kind();
    AVFormatContext* format = input->format();
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        result.problem = "it is " + kind + " without a picture FFmpeg's libraries can decode";
        return result;
    }
    const AVStream& stream = *format->streams[index];
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // Lack of memory leaves as an exception and not as a problem text, so that it is not reported
    // as a fault of the file.
    if (!decoder || !frame || !packet) {
        throw std::bad_alloc();
    }
    if (avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) {
        throw std::bad_alloc();
    }
    decoder->thread_count = 1;  // decoding stays on the graph's thread
    int status = avcodec_open2(decoder.get(), codec, nullptr);
    if (status < 0) {
        result.problem =
            "it is " + kind + " whose decoder cannot start (" + ffmpegError(status) + ")";
        return result;
    }
    // The first frame: packets until the decoder gives one, then the decoder drained.
    bool draining = false;
    // The decoder is asked for a frame before it is given a packet. EAGAIN means it needs more
    // input, so one more packet is read; once draining, no input is left and any status but
    // success ends the search. AVERROR_EOF then means the decoder ran dry without a frame.
    for (;;) {
        status = avcodec_receive_frame(decoder.get(), frame.get());
        if (status == 0) {
            break;
        }
        if (status != AVERROR(EAGAIN) || draining) {
            result.problem =
                undecodable(kind, status == AVERROR_EOF ? std::string("it holds no whole picture")
                                                        : ffmpegError(status));
            return result;
        }
        status = av_read_frame(format, packet.get());
        // Any read failure, not just the end of the file, starts the drain. The null packet makes
        // the decoder release frames it still holds back, without which a picture delayed inside
        // the decoder would be lost.
        if (status < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (packet->stream_index == index) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet.get());
                result.problem = undecodable(kind, ffmpegError(sent));
                return result;
            }
        }
        // Packets of other streams are released here as well, since av_read_frame fills the same
        // packet again on the next round.
        av_packet_unref(packet.get());
    }
    SwsContext* scaler = nullptr;
    std::string problem;
    const bool converted = convertFrame(*frame, orientationOf(*frame, stream), FrameKind::still,
                                        scaler, result.picture, problem);
    // Takes ownership before either return below, so a context that convertFrame left in the
    // pointer is freed on failure too.
    std::unique_ptr<SwsContext, ScalerFree> freeScaler(scaler);
    if (!converted) {
        // Drops whatever the conversion had already written, so a failed result carries no partial
        // picture.
        result.picture = RgbaFrame();
        result.problem = "it is " + kind + ", but " + problem;
        return result;
    }
    result.read = true;
    return result;
}

bool probeImage(const std::u16string& path, uint32_t& width, uint32_t& height,
                std::string& problem) {
    const std::unique_ptr<MediaInput> input = MediaInput::open(path, problem);
    if (!input) {
        return false;
    }
    // With no decoder asked for, a stream counts even if this FFmpeg build cannot decode it;
    // decodeImage may therefore refuse a file that passes here.
    const int index = av_find_best_stream(input->format(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        problem = "it holds no picture";
        return false;
    }
    const AVCodecParameters& parameters = *input->format()->streams[index]->codecpar;
    // Checked while still signed: a width of -1 would become 4294967295 after the cast.
    if (parameters.width <= 0 || parameters.height <= 0) {
        problem = "its picture has no size";
        return false;
    }
    width = static_cast<uint32_t>(parameters.width);
    height = static_cast<uint32_t>(parameters.height);
    return true;
}

}  // namespace movfx::media

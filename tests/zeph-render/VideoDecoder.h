// Reads a video file back with FFmpeg's libraries: its size, duration and every frame as 8-bit
// RGBA, to check what zeph-render wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace render_test {

// Decodes the best video stream of a file completely into memory, so a test can compare any frame
// without touching FFmpeg's state. The function opens the container, picks a stream, opens its
// decoder and then alternates between feeding packets and collecting frames, ending with a flush.
// Each frame is converted to tightly packed RGBA at its own size. `frames`, `times` and
// `keyFrames` grow together, so one index addresses the same frame in all three.
struct Video {
    std::string codec;   // the encoder's codec name: h264, vp9, mpeg4, gif
    std::string pixFmt;  // yuv420p...
    int width = 0;
    int height = 0;
    double duration = 0;                       // seconds, the container's
    double fps = 0;                            // the stream's average frame rate
    std::vector<std::vector<uint8_t>> frames;  // RGBA, rows from the top
    std::vector<int64_t> times;                // each frame's time in the stream's time base
    double timeBase = 0;                       // seconds per tick of `times`
    std::vector<bool> keyFrames;               // whether each frame is a key frame
    std::string comment;                       // the container's "comment" tag
};

// Gives nullopt when the file cannot be opened, no video stream or decoder is usable, a packet is
// refused or no scaler can be made. A stream that yields no frames still gives a Video, with empty
// vectors.
inline std::optional<Video> decodeVideo(const std::filesystem::path& path) {
    // The log level is global to the process, so it stays quiet after the return.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    // A failed open frees the context itself, so this early return has nothing to release.
    if (avformat_open_input(&format, path.string().c_str(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    std::optional<Video> result;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    // Either failure gives a negative index, which skips decoding but still reaches the cleanup at
    // the end.
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVStream* stream = format->streams[index];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        if (decoder != nullptr && codec != nullptr &&
            avcodec_parameters_to_context(codec, stream->codecpar) >= 0 &&
            avcodec_open2(codec, decoder, nullptr) >= 0) {
            Video video;
            video.codec = avcodec_get_name(stream->codecpar->codec_id);
            video.width = codec->width;
            video.height = codec->height;
            video.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
            video.fps = av_q2d(stream->avg_frame_rate);
            video.timeBase = av_q2d(stream->time_base);
            if (const AVDictionaryEntry* comment =
                    av_dict_get(format->metadata, "comment", nullptr, 0)) {
                video.comment = comment->value;
            }
            bool ok = true;
            // Takes all frames that are ready. A negative result ends the loop, as when the
            // decoder wants another packet or is fully drained.
            auto receive = [&] {
                while (avcodec_receive_frame(codec, frame) >= 0) {
                    video.pixFmt = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
                    // Reuses the scaler while size and format stay the same, and replaces it when
                    // they change.
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format),
                                                  frame->width, frame->height, AV_PIX_FMT_RGBA,
                                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
                    // swscale writes whole rows only to strides of a multiple of 64 bytes:
                    // the rows are converted there, then packed.
                    const size_t rowBytes = size_t(frame->width) * 4;
                    // Rounds up to the next multiple of 64: a width of 33 has 132 bytes a row and
                    // gets a stride of 192.
                    const int stride = static_cast<int>((rowBytes + 63) / 64 * 64);
                    std::vector<uint8_t> aligned(size_t(stride) * frame->height + 64);
                    uint8_t* planes[1] = {aligned.data()};
                    ok = ok && scaler != nullptr;
                    if (scaler != nullptr) {
                        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes,
                                  &stride);
                    }
                    std::vector<uint8_t> rgba(rowBytes * frame->height);
                    for (int y = 0; y < frame->height; ++y) {
                        std::copy_n(aligned.data() + size_t(y) * stride, rowBytes,
                                    rgba.data() + size_t(y) * rowBytes);
                    }
                    video.frames.push_back(std::move(rgba));
                    video.times.push_back(frame->best_effort_timestamp);
                    video.keyFrames.push_back(frame->key_frame != 0);
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == index) {
                    // Once false, `ok` stays false and the short circuit sends no further packets
                    // from this loop.
                    ok = ok && avcodec_send_packet(codec, packet) >= 0;
                    receive();
                }
                av_packet_unref(packet);
            }
            // A null packet starts draining: frames the decoder held back for reordering or delay
            // come out in the last receive().
            avcodec_send_packet(codec, nullptr);
            receive();
            if (ok) {
                result = std::move(video);
            }
        }
    }
    // Shared by success and failure after opening; these calls accept pointers that are still
    // null.
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return result;
}

}  // namespace render_test

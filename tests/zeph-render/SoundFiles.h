// Sound for the zeph-render tests, through FFmpeg's libraries: files made here (a sine with
// clicks at known times, as WAV, MP3, or the sound of a small clip), and the sound of a video
// file read back, each sample at the place its timestamp gives it against the video's first
// frame, as a player would play it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace render_test {

// What a made file sounds like: a sine on both channels (or one), with clicks, one sample at
// full scale each.
struct SoundSpec {
    int rate = 48000;
    int channels = 2;
    double seconds = 2.0;
    double frequency = 440.0;
    double amplitude = 0.5;
    std::vector<double> clicks;  // seconds from the start
    bool withPictures = false;   // a clip: a small video stream beside the sound

    float sampleAt(int64_t n) const {
        for (const double click : clicks) {
            if (n == std::llround(click * rate)) {
                return 1.0f;
            }
        }
        return static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * n / rate));
    }
};

namespace detail {

struct Encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&codec); }
};

inline bool drain(AVFormatContext* format, Encoder& encoder, AVFrame* frame, AVPacket* packet) {
    if (avcodec_send_frame(encoder.codec, frame) < 0) {
        return false;
    }
    while (avcodec_receive_packet(encoder.codec, packet) >= 0) {
        av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        if (av_interleaved_write_frame(format, packet) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

// Writes the sound of `spec` into `path`: PCM in .wav, MP3 in .mp3 (libmp3lame), AAC in .mp4
// and .mkv; with `withPictures` a grey mpeg4 stream of 25 frames a second goes beside it.
inline bool writeSound(const std::filesystem::path& path, const SoundSpec& spec) {
    av_log_set_level(AV_LOG_QUIET);
    const std::string name = path.string();
    const std::string extension = path.extension().string();
    const char* codecName = extension == ".wav"   ? "pcm_s16le"
                            : extension == ".mp3" ? "libmp3lame"
                                                  : "aac";
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, nullptr, name.c_str()) < 0) {
        return false;
    }
    bool ok = true;
    detail::Encoder sound, pictures;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto openEncoder = [&](detail::Encoder& encoder, const AVCodec* codec, auto setUp) {
        if (codec == nullptr || (encoder.codec = avcodec_alloc_context3(codec)) == nullptr) {
            return false;
        }
        setUp(encoder.codec);
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        encoder.stream = avformat_new_stream(format, nullptr);
        return encoder.stream != nullptr && avcodec_open2(encoder.codec, codec, nullptr) >= 0 &&
               avcodec_parameters_from_context(encoder.stream->codecpar, encoder.codec) >= 0 &&
               ((encoder.stream->time_base = encoder.codec->time_base), true);
    };
    ok = openEncoder(sound, avcodec_find_encoder_by_name(codecName), [&](AVCodecContext* c) {
        const AVCodec* codec = c->codec;
        c->sample_rate = spec.rate;
        c->sample_fmt = codec->sample_fmts[0];
        av_channel_layout_default(&c->ch_layout, spec.channels);
        c->time_base = AVRational{1, spec.rate};
        c->bit_rate = 192000;
    });
    if (ok && spec.withPictures) {
        ok = openEncoder(pictures, avcodec_find_encoder(AV_CODEC_ID_MPEG4), [](AVCodecContext* c) {
            c->width = 64;
            c->height = 48;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = AVRational{1, 25};
            c->framerate = AVRational{25, 1};
        });
    }
    ok = ok && avio_open(&format->pb, name.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(format, nullptr) >= 0;
    const int64_t total = std::llround(spec.seconds * spec.rate);
    const int frameSize =
        sound.codec != nullptr && sound.codec->frame_size > 0 ? sound.codec->frame_size : 1024;
    int64_t pictureCount = 0;
    for (int64_t n = 0; ok && n < total; n += frameSize) {
        // The pictures up to this point of the sound.
        while (ok && spec.withPictures && pictureCount * spec.rate <= n * 25) {
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = 64;
            frame->height = 48;
            ok = av_frame_get_buffer(frame, 0) >= 0;
            for (int p = 0; ok && p < 3; ++p) {
                std::fill_n(frame->data[p], frame->linesize[p] * (p == 0 ? 48 : 24), 128);
            }
            frame->pts = pictureCount++;
            ok = ok && detail::drain(format, pictures, frame, packet);
            av_frame_unref(frame);
        }
        const int count = static_cast<int>(std::min<int64_t>(frameSize, total - n));
        frame->format = sound.codec->sample_fmt;
        frame->sample_rate = spec.rate;
        frame->nb_samples = count;
        av_channel_layout_copy(&frame->ch_layout, &sound.codec->ch_layout);
        ok = ok && av_frame_get_buffer(frame, 0) >= 0;
        const auto sampleFormat = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(sampleFormat);
        for (int i = 0; ok && i < count; ++i) {
            const float value = spec.sampleAt(n + i);
            for (int c = 0; c < spec.channels; ++c) {
                const int plane = planar ? c : 0;
                const int at = planar ? i : i * spec.channels + c;
                if (sampleFormat == AV_SAMPLE_FMT_S16 || sampleFormat == AV_SAMPLE_FMT_S16P) {
                    reinterpret_cast<int16_t*>(frame->data[plane])[at] =
                        static_cast<int16_t>(std::lrint(value * 32767));
                } else if (sampleFormat == AV_SAMPLE_FMT_S32P) {
                    reinterpret_cast<int32_t*>(frame->data[plane])[at] =
                        static_cast<int32_t>(std::lrint(value * 2147483520.0));
                } else {
                    reinterpret_cast<float*>(frame->data[plane])[at] = value;
                }
            }
        }
        frame->pts = n;
        ok = ok && detail::drain(format, sound, frame, packet);
        av_frame_unref(frame);
    }
    ok = ok && detail::drain(format, sound, nullptr, packet) &&
         (!spec.withPictures || detail::drain(format, pictures, nullptr, packet)) &&
         av_write_trailer(format) >= 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (format->pb != nullptr) {
        avio_closep(&format->pb);
    }
    avformat_free_context(format);
    return ok;
}

// The sound of a file as it plays: both channels at the stream's rate, sample 0 at the time of
// the video's first frame (of the file's start when it has no video), the samples following the
// first frame's timestamp one after the other.
struct Sound {
    std::string codec;  // "aac", "opus"
    int rate = 0;
    int channels = 0;
    double streamDuration = 0;  // seconds, as the container states the sound stream's length
    size_t decoded = 0;         // samples decoded from time 0 on
    std::vector<float> left, right;

    // The root mean square of both channels from `from` to `to` seconds.
    double rms(double from, double to) const {
        const auto a = static_cast<size_t>(std::max(0.0, from * rate));
        const auto b = std::min(left.size(), static_cast<size_t>(to * rate));
        double sum = 0;
        for (size_t i = a; i < b; ++i) {
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        return b > a ? std::sqrt(sum / (2.0 * double(b - a))) : 0.0;
    }
    // The largest magnitude of a sample of either channel.
    float loudest() const {
        float most = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            most = std::max({most, std::fabs(left[i]), std::fabs(right[i])});
        }
        return most;
    }
    // The sample of the loudest left value from `from` to `to` seconds.
    size_t peak(double from, double to) const {
        const auto a = static_cast<size_t>(std::max(0.0, from * rate));
        const auto b = std::min(left.size(), static_cast<size_t>(to * rate));
        size_t best = a;
        for (size_t i = a; i < b; ++i) {
            if (std::fabs(left[i]) > std::fabs(left[best])) {
                best = i;
            }
        }
        return best;
    }
};

// nullopt when the file cannot be opened or has no sound.
inline std::optional<Sound> decodeSound(const std::filesystem::path& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.string().c_str(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    std::optional<Sound> result;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const bool found = avformat_find_stream_info(format, nullptr) >= 0;
    const int index =
        found ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    const int video =
        found ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (index >= 0) {
        const AVStream* stream = format->streams[index];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        if (decoder != nullptr && codec != nullptr &&
            avcodec_parameters_to_context(codec, stream->codecpar) >= 0 &&
            ((codec->pkt_timebase = stream->time_base), true) &&  // for the skipped samples
            avcodec_open2(codec, decoder, nullptr) >= 0) {
            Sound sound;
            sound.codec = avcodec_get_name(stream->codecpar->codec_id);
            sound.rate = codec->sample_rate;
            sound.channels = codec->ch_layout.nb_channels;
            if (stream->duration != AV_NOPTS_VALUE) {
                sound.streamDuration = double(stream->duration) * av_q2d(stream->time_base);
            }
            // The first picture is the one of the smallest timestamp.
            double videoStart = 0;
            bool videoSeen = false;
            struct Piece {
                double time;
                std::vector<float> left, right;
            };
            std::vector<Piece> pieces;
            auto receive = [&] {
                while (avcodec_receive_frame(codec, frame) >= 0) {
                    Piece piece;
                    piece.time = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
                    for (int i = 0; i < frame->nb_samples; ++i) {
                        auto at = [&](int channel) {
                            const int c = std::min(channel, frame->ch_layout.nb_channels - 1);
                            switch (frame->format) {
                                case AV_SAMPLE_FMT_FLTP:
                                    return reinterpret_cast<const float*>(frame->data[c])[i];
                                case AV_SAMPLE_FMT_FLT:
                                    return reinterpret_cast<const float*>(
                                        frame->data[0])[i * frame->ch_layout.nb_channels + c];
                                case AV_SAMPLE_FMT_S16:
                                    return reinterpret_cast<const int16_t*>(
                                               frame->data[0])[i * frame->ch_layout.nb_channels +
                                                               c] /
                                           32768.0f;
                                default:
                                    return 0.0f;
                            }
                        };
                        piece.left.push_back(at(0));
                        piece.right.push_back(at(1));
                    }
                    pieces.push_back(std::move(piece));
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
                    const double t =
                        double(packet->pts) * av_q2d(format->streams[video]->time_base);
                    videoStart = videoSeen ? std::min(videoStart, t) : t;
                    videoSeen = true;
                } else if (packet->stream_index == index) {
                    avcodec_send_packet(codec, packet);
                    receive();
                }
                av_packet_unref(packet);
            }
            avcodec_send_packet(codec, nullptr);
            receive();
            // Played one after the other from the first frame's time, as a player plays them:
            // the later frames' timestamps may be rounded (to milliseconds in Matroska).
            int64_t next =
                pieces.empty() ? 0 : std::llround((pieces.front().time - videoStart) * sound.rate);
            for (const Piece& piece : pieces) {
                const int64_t at = next;
                next += static_cast<int64_t>(piece.left.size());
                for (size_t i = 0; i < piece.left.size(); ++i) {
                    const int64_t n = at + static_cast<int64_t>(i);
                    if (n < 0) {
                        continue;
                    }
                    if (static_cast<size_t>(n) >= sound.left.size()) {
                        sound.left.resize(static_cast<size_t>(n) + 1);
                        sound.right.resize(static_cast<size_t>(n) + 1);
                    }
                    sound.left[static_cast<size_t>(n)] = piece.left[i];
                    sound.right[static_cast<size_t>(n)] = piece.right[i];
                    ++sound.decoded;
                }
            }
            result = std::move(sound);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return result;
}

}  // namespace render_test

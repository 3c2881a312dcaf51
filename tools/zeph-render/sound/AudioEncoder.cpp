#include "tools/zeph-render/sound/AudioEncoder.h"

#include <algorithm>
#include <cmath>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/sound/AudioFile.h"
#include "tools/zeph-render/sound/AudioMixer.h"

#if defined(ZEPH_RENDER_VIDEO)
#include "tools/zeph-render/sound/AvError.h"
#include "tools/zeph-render/sound/MuxerOutput.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}
#endif

namespace zephrender {

const char* soundCodecFor(const std::string& videoName) {
    const std::string extension = outputExtension(videoName);
    if (extension == "mp4" || extension == "mov" || extension == "mkv") {
        return "aac";
    }
    if (extension == "webm") {
        return "opus";  // WebM holds Opus or Vorbis only
    }
    return nullptr;
}

#if defined(ZEPH_RENDER_VIDEO)

namespace {

// 192 kb/s for FFmpeg's own AAC encoder, which needs more than others for music to sound clean;
// 128 kb/s for Opus, where that is already transparent for stereo.
constexpr int64_t kAacBitRate = 192'000;
constexpr int64_t kOpusBitRate = 128'000;

// The encoder of the codec: libopus for Opus where the build has it, else FFmpeg's own (marked
// experimental, so allowed as such).
const AVCodec* findEncoder(const std::string& codec, bool& experimental) {
    experimental = false;
    if (codec == "opus") {
        if (const AVCodec* libopus = avcodec_find_encoder_by_name("libopus")) {
            return libopus;
        }
        experimental = true;
        return avcodec_find_encoder_by_name("opus");
    }
    return avcodec_find_encoder_by_name(codec.c_str());
}

// The first of the sample formats the mix converts to that the encoder takes.
AVSampleFormat sampleFormatFor(const AVCodec* codec) {
    for (const AVSampleFormat wanted : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16}) {
        for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
             ++f) {
            if (*f == wanted) {
                return wanted;
            }
        }
    }
    return AV_SAMPLE_FMT_NONE;
}

}  // namespace

AudioEncoder::AudioEncoder(std::shared_ptr<AudioMixer> mixer) : mixer_(std::move(mixer)) {}

AudioEncoder::~AudioEncoder() {
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool AudioEncoder::open(MuxerOutput& file, const std::string& videoName, std::string& error) {
    file_ = &file;
    const char* codecName = soundCodecFor(videoName);
    bool experimental = false;
    const AVCodec* codec = codecName != nullptr ? findEncoder(codecName, experimental) : nullptr;
    if (codec == nullptr) {
        error = std::string("this build of FFmpeg has no ") +
                (codecName != nullptr ? codecName : "sound") + " encoder for the sound of " +
                videoName;
        return false;
    }
    const AVSampleFormat sampleFormat = sampleFormatFor(codec);
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (sampleFormat == AV_SAMPLE_FMT_NONE || codec_ == nullptr || frame_ == nullptr ||
        packet_ == nullptr) {
        error = std::string("cannot set up the ") + codec->name + " encoder";
        return false;
    }
    codec_->sample_rate = kMixRate;
    codec_->sample_fmt = sampleFormat;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&codec_->ch_layout, &stereo);
    codec_->time_base = AVRational{1, kMixRate};
    codec_->bit_rate = std::string(codecName) == "opus" ? kOpusBitRate : kAacBitRate;
    if (experimental) {
        codec_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
    if (file.globalHeader()) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int status = avcodec_open2(codec_, codec, nullptr);
    if (status < 0) {
        error = std::string("cannot open the ") + codec->name + " encoder: " + avError(status);
        return false;
    }
    stream_ = file.addStream();
    if (stream_ == nullptr) {
        error = "out of memory adding the sound stream";
        return false;
    }
    stream_->time_base = codec_->time_base;
    status = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (status < 0) {
        error = "cannot add the sound stream: " + avError(status);
        return false;
    }
    // The encoder puts initial_padding samples of its own before the sound (AAC 1024, Opus 312),
    // and the packets' times say so by starting below 0. Each container keeps that delay its own
    // way, and the video's first sample must play with its first frame:
    // - MP4 and MOV write it in an edit list, from the packets' times as they are;
    // - WebM writes Opus's in its CodecDelay, to be taken off times that start at 0, so the
    //   packets are moved up by the delay;
    // - Matroska keeps no delay for AAC: the muxer moves every stream by the first packet's
    //   time below 0, in whole milliseconds, so silence goes first until the delay is a whole
    //   number of milliseconds (1024 + 32 samples: 22 ms).
    if (codec->id == AV_CODEC_ID_OPUS) {
        ptsShift_ = codec_->initial_padding;
    } else if (outputExtension(videoName) == "mkv") {
        constexpr int kMillisecond = kMixRate / 1000;
        written_ = -((kMillisecond - codec_->initial_padding % kMillisecond) % kMillisecond);
    }
    return true;
}

bool AudioEncoder::writeUntil(double seconds, std::string& error) {
    target_ = std::max<int64_t>(target_, std::llround(seconds * kMixRate));
    const int frameSize = codec_->frame_size > 0 ? codec_->frame_size : 1024;
    while (target_ - written_ >= frameSize) {
        if (!fillAndEncode(frameSize, error)) {
            return false;
        }
    }
    return true;
}

bool AudioEncoder::finish(std::string& error) {
    if (target_ > written_ && !fillAndEncode(static_cast<int>(target_ - written_), error)) {
        return false;
    }
    return encode(nullptr, error);
}

// Mixes `count` samples into the frame in the encoder's sample format and encodes them.
bool AudioEncoder::fillAndEncode(int count, std::string& error) {
    const auto n = static_cast<size_t>(count);
    left_.assign(n, 0.0f);
    right_.assign(n, 0.0f);
    // The lead-in silence comes before the video's first sample.
    const auto silent = static_cast<size_t>(std::clamp<int64_t>(-written_, 0, count));
    mixer_->mix(left_.data() + silent, right_.data() + silent, n - silent);
    frame_->nb_samples = count;
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = kMixRate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    int status = av_frame_get_buffer(frame_, 0);
    if (status < 0) {
        error = "cannot encode the sound: " + avError(status);
        return false;
    }
    switch (codec_->sample_fmt) {
        case AV_SAMPLE_FMT_FLTP:
            std::copy_n(left_.data(), n, reinterpret_cast<float*>(frame_->data[0]));
            std::copy_n(right_.data(), n, reinterpret_cast<float*>(frame_->data[1]));
            break;
        case AV_SAMPLE_FMT_FLT: {
            auto* out = reinterpret_cast<float*>(frame_->data[0]);
            for (size_t i = 0; i < n; ++i) {
                out[2 * i] = left_[i];
                out[2 * i + 1] = right_[i];
            }
            break;
        }
        default: {  // AV_SAMPLE_FMT_S16; the mix is within -1 ... 1
            auto* out = reinterpret_cast<int16_t*>(frame_->data[0]);
            for (size_t i = 0; i < n; ++i) {
                out[2 * i] = static_cast<int16_t>(std::lrint(left_[i] * 32767.0f));
                out[2 * i + 1] = static_cast<int16_t>(std::lrint(right_[i] * 32767.0f));
            }
            break;
        }
    }
    frame_->pts = written_ + ptsShift_;
    written_ += count;
    const bool ok = encode(frame_, error);
    av_frame_unref(frame_);
    return ok;
}

// Sends a frame (null: the end) and writes the packets that come out.
bool AudioEncoder::encode(const AVFrame* frame, std::string& error) {
    const int status = file_->encode(codec_, stream_, packet_, frame);
    if (status < 0) {
        error = "cannot encode the sound: " + avError(status);
        return false;
    }
    return true;
}

#endif

}  // namespace zephrender

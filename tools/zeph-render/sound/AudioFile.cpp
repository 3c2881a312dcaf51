#include "tools/zeph-render/sound/AudioFile.h"

#include <algorithm>
#include <cmath>

#if defined(ZEPH_RENDER_VIDEO)
#include "tools/zeph-render/sound/AvError.h"
#include "tools/zeph-render/sound/DemuxerInput.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#endif

namespace zephrender {

#if !defined(ZEPH_RENDER_VIDEO)

bool audioAvailable() {
    return false;
}

bool probeAudioFile(const std::string&, AudioFileInfo&, std::string& error) {
    error = "cannot be read: this build of zeph-render has no FFmpeg libraries";
    return false;
}

#else

namespace {

// A gap in a stream's timestamps longer than this is filled with silence, so that a clip's sound
// stays with its pictures; shorter ones are the rounding of the timestamps.
constexpr double kLongestIgnoredGap = 0.01;
// Both output channels take the one input channel whole.
constexpr double kMonoToStereo[2] = {1.0, 1.0};
// The most silence one gap gets, in seconds.
constexpr int kLongestSilence = 10;
// The samples of the mix one step of the resampler aims at: a frame's samples go in chunks of
// about this many, so that a file of a low rate, each of whose samples makes thousands of the
// mix's (2 Hz: 24000), never has a whole packet resampled at once (gigabytes). The most one step
// makes is then this or one input sample's worth (48000 at 1 Hz), a few hundred KiB.
constexpr int kChunkSamples = 8192;
// The most bytes of input one step takes: a file of many channels at a high rate.
constexpr int64_t kChunkInputBytes = 1 << 20;
// The input samples of one step at `rate`, for frames of `channels` of `bytes` each.
int chunkOf(int rate, int channels, int bytes) {
    const int64_t byRate = int64_t{kChunkSamples} * rate / kMixRate;
    const int64_t byBytes = kChunkInputBytes / std::max(1, channels * bytes);
    return static_cast<int>(std::max<int64_t>(1, std::min(byRate, byBytes)));
}

// Sets every sample of `frame` that is not a finite number to silence; how many there were.
// Only floating-point samples can hold one.
template <typename Sample>
size_t silenceNonFinite(AVFrame* frame, int channels, bool planar) {
    const size_t planes = planar ? static_cast<size_t>(channels) : 1;
    const size_t perPlane =
        static_cast<size_t>(frame->nb_samples) * (planar ? 1 : static_cast<size_t>(channels));
    size_t found = 0;
    for (size_t p = 0; p < planes; ++p) {
        auto* samples = reinterpret_cast<Sample*>(frame->extended_data[p]);
        for (size_t i = 0; i < perPlane; ++i) {
            if (!std::isfinite(samples[i])) {
                samples[i] = 0;
                ++found;
            }
        }
    }
    return found;
}

}  // namespace

struct AudioFile::Decoder {
    DemuxerInput input;
    AVFormatContext* format = nullptr;  // the input's
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    const AVStream* stream = nullptr;
    // The time the file starts, in seconds: its earliest stream's start, so that a clip's sound
    // keeps its place against the clip's pictures.
    double origin = 0.0;
    // What the resampler was set up for.
    int rate = 0;
    int sampleFormat = -1;
    AVChannelLayout layout{};
    // The source sample (at the stream's rate, from the file's start) that comes next.
    int64_t position = 0;
    bool draining = false;               // the packets are read; the decoder gives its last frames
    std::vector<const uint8_t*> planes;  // a frame's samples from the first one kept
    // `frame` holds samples not yet resampled, from `frameAt` on, after `silence` samples of
    // silence (a gap in the timestamps), all at the frame's rate; they go a chunk at a time.
    bool holding = false;
    int frameAt = 0;
    int64_t silence = 0;
    int chunk = 1;
    std::vector<uint8_t> silent;  // one chunk of silence in the frame's format

    // Whether `frame` holds another kind of samples (rate, format, channels) than the
    // resampler was set up for, or there is none yet; the kind is then the frame's.
    bool newKind();

    ~Decoder() {
        swr_free(&resampler);
        av_channel_layout_uninit(&layout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

bool audioAvailable() {
    return true;
}

bool probeAudioFile(const std::string& file, AudioFileInfo& info, std::string& error) {
    AudioFile audio;
    if (!audio.open(file, error)) {
        return false;
    }
    // The first samples must decode: a stream whose header reads but whose data does not is
    // refused here, not found silent in the finished video.
    float left = 0, right = 0;
    if (audio.read(&left, &right, 1) == 0) {
        error = "holds no sound that can be decoded" +
                (audio.damaged() > 0 ? std::string(" (its packets are damaged)") : std::string());
        return false;
    }
    info.duration = audio.duration();
    info.clip = audio.hasPictures();
    return true;
}

AudioFile::AudioFile() = default;
AudioFile::~AudioFile() = default;

bool AudioFile::open(const std::string& file, std::string& error) {
    // FFmpeg's own messages would reach standard error; the tool says what went wrong itself.
    ownLibraryLog();
    decoder_ = std::make_unique<Decoder>();
    Decoder& d = *decoder_;
    // The name is a regular local file, whatever it looks like (a name such as "pipe:0" chooses
    // no protocol), and nothing it holds reaches another file: a playlist naming http://
    // segments, or local ones, is refused, never fetched. A file swapped for a FIFO since the
    // graph was loaded is refused too, never waited on.
    platform::FileKind kind = platform::FileKind::kNone;
    int status = d.input.open(file, kind);
    d.format = d.input.format();
    if (kind != platform::FileKind::kRegular && kind != platform::FileKind::kNone) {
        error = "is not a regular file";
        return false;
    }
    // FFmpeg finds no container it knows: what it says then differs between its versions.
    if (status == AVERROR_INVALIDDATA || status == AVERROR(EINVAL)) {
        error = "is not a sound or video file that FFmpeg reads, or it is cut short";
        return false;
    }
    if (status < 0) {
        error = "cannot be opened: " + avError(status);
        return false;
    }
    status = avformat_find_stream_info(d.format, nullptr);
    if (status < 0) {
        error = "cannot be read: " + avError(status);
        return false;
    }
    const AVCodec* codec = nullptr;
    status = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (status == AVERROR_DECODER_NOT_FOUND) {
        const int any = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        error = std::string("holds sound in ") +
                avcodec_get_name(d.format->streams[any]->codecpar->codec_id) +
                ", which this build of FFmpeg cannot decode";
        return false;
    }
    if (status < 0) {
        const bool clip =
            av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
        error = clip ? "has no audio stream: the clip has pictures but no sound"
                     : "has no audio stream";
        return false;
    }
    d.stream = d.format->streams[status];
    d.codec = avcodec_alloc_context3(codec);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (d.codec == nullptr || d.packet == nullptr || d.frame == nullptr) {
        error = "cannot be read: out of memory";
        return false;
    }
    status = avcodec_parameters_to_context(d.codec, d.stream->codecpar);
    // The decoder moves a frame's timestamp past the samples it drops (an encoder's delay) only
    // when it knows the stream's time base.
    d.codec->pkt_timebase = d.stream->time_base;
    if (status >= 0) {
        status = avcodec_open2(d.codec, codec, nullptr);
    }
    if (status < 0) {
        error = std::string("holds sound in ") + codec->name +
                " that cannot be decoded: " + avError(status);
        return false;
    }
    // The mix down to two channels needs to know which channel is which: the file's layout, or
    // FFmpeg's usual one for so many channels, which it has up to 24 (22.2). Past that, with no
    // layout of its own, the file is refused here rather than every packet failing to mix.
    AVChannelLayout usual{};
    av_channel_layout_default(&usual, std::max(d.codec->ch_layout.nb_channels, 1));
    const bool named = d.codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
                       av_channel_layout_check(&d.codec->ch_layout) != 0;
    if (!named && usual.order == AV_CHANNEL_ORDER_UNSPEC) {
        error = "holds sound in " + std::to_string(d.codec->ch_layout.nb_channels) +
                " channels with no layout saying which is which, and FFmpeg names none for so "
                "many (it has layouts of up to 24 channels): zeph-render cannot mix it down to "
                "two channels";
        av_channel_layout_uninit(&usual);
        return false;
    }
    av_channel_layout_uninit(&usual);
    if (d.format->start_time != AV_NOPTS_VALUE) {
        d.origin = static_cast<double>(d.format->start_time) / AV_TIME_BASE;
    }
    return true;
}

std::optional<double> AudioFile::duration() const {
    const Decoder& d = *decoder_;
    if (d.stream->duration != AV_NOPTS_VALUE && d.stream->duration > 0) {
        const double begin =
            d.stream->start_time != AV_NOPTS_VALUE
                ? static_cast<double>(d.stream->start_time) * av_q2d(d.stream->time_base)
                : d.origin;
        return begin - d.origin +
               static_cast<double>(d.stream->duration) * av_q2d(d.stream->time_base);
    }
    if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0) {
        return static_cast<double>(d.format->duration) / AV_TIME_BASE;
    }
    return std::nullopt;
}

bool AudioFile::hasPictures() const {
    const AVFormatContext* format = decoder_->format;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return true;
        }
    }
    return false;
}

void AudioFile::seek(double seconds) {
    Decoder& d = *decoder_;
    skipTo_ = std::min(seconds, 1e9);
    if (seconds <= 0) {
        return;
    }
    // The key frame at or before the place; a file that cannot seek is read from its start and
    // the samples before the place dropped.
    const double target = (d.origin + seconds) / av_q2d(d.stream->time_base);
    const int64_t timestamp = target < 9e18 ? static_cast<int64_t>(target) : INT64_MAX;
    if (av_seek_frame(d.format, d.stream->index, timestamp, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(d.codec);
        swr_free(&d.resampler);
        av_frame_unref(d.frame);
        d.holding = false;
        d.silence = 0;
        left_.clear();
        right_.clear();
        taken_ = 0;
        d.position = 0;
    }
}

size_t AudioFile::read(float* left, float* right, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (taken_ == left_.size()) {
            left_.clear();
            right_.clear();
            taken_ = 0;
            if (!refill()) {
                break;
            }
            continue;
        }
        const size_t n = std::min(count - done, left_.size() - taken_);
        std::copy_n(left_.data() + taken_, n, left + done);
        std::copy_n(right_.data() + taken_, n, right + done);
        taken_ += n;
        done += n;
    }
    return done;
}

bool AudioFile::Decoder::newKind() {
    AVChannelLayout wanted{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
        av_channel_layout_check(&frame->ch_layout) == 0) {
        av_channel_layout_default(&wanted, std::max(frame->ch_layout.nb_channels, 1));
    } else {
        av_channel_layout_copy(&wanted, &frame->ch_layout);
    }
    if (resampler != nullptr && rate == frame->sample_rate && sampleFormat == frame->format &&
        av_channel_layout_compare(&wanted, &layout) == 0) {
        av_channel_layout_uninit(&wanted);
        return false;
    }
    av_channel_layout_uninit(&layout);
    layout = wanted;
    rate = frame->sample_rate;
    sampleFormat = frame->format;
    return true;
}

// Resamples `inputCount` samples (null input: what the resampler still holds) onto the samples
// not yet read. The output is asked for in steps of at most kOutputStep: libswresample sizes its
// own buffers by the room it is given, and its estimate for a low rate counts every sample its
// filter holds (18 input samples at 2 Hz: 430000 of the mix, 28 MiB of buffers).
void AudioFile::resample(const uint8_t** input, int inputCount) {
    constexpr int kOutputStep = 2 * kChunkSamples;
    Decoder& d = *decoder_;
    if (d.resampler == nullptr) {
        return;
    }
    for (int count = inputCount;; count = 0) {
        const int room = std::min(swr_get_out_samples(d.resampler, count), kOutputStep);
        if (room <= 0) {
            return;
        }
        const size_t at = left_.size();
        left_.resize(at + static_cast<size_t>(room));
        right_.resize(at + static_cast<size_t>(room));
        uint8_t* output[2] = {reinterpret_cast<uint8_t*>(left_.data() + at),
                              reinterpret_cast<uint8_t*>(right_.data() + at)};
        // With input given, a count of 0 takes what is buffered without ending the stream.
        const int made = swr_convert(d.resampler, output, room, input, count);
        left_.resize(at + static_cast<size_t>(std::max(made, 0)));
        right_.resize(left_.size());
        if (made < room) {
            return;
        }
    }
}

// Takes the decoded frame in d.frame: sets up the resampler for it, places it by its timestamp
// (what lies before the position after a seek is dropped, a gap is filled with silence) and
// holds it for refill() to resample a chunk at a time.
void AudioFile::take(Decoder& d) {
    AVFrame* frame = d.frame;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    if (d.newKind()) {
        // A change within the stream (rare): the old resampler's last samples first.
        resample(nullptr, 0);
        swr_free(&d.resampler);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;  // FFmpeg 5 takes it non-const
        if (frame->sample_rate <= 0 || bytes <= 0 ||
            swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_FLTP, kMixRate, &d.layout,
                                format, frame->sample_rate, 0, nullptr) < 0 ||
            // A mix down to two channels adds channels together: scaled so that it cannot pass
            // full scale (float samples are not scaled otherwise).
            av_opt_set_double(d.resampler, "rematrix_maxval", 1.0, 0) < 0 ||
            // One channel plays at its level on both sides, as players play a mono file
            // (libswresample would lower each side by 3 dB).
            (d.layout.nb_channels == 1 && swr_set_matrix(d.resampler, kMonoToStereo, 1) < 0) ||
            swr_init(d.resampler) < 0) {
            swr_free(&d.resampler);
            av_frame_unref(frame);
            ++damaged_;
            return;
        }
        const int channels = d.layout.nb_channels;
        d.chunk = chunkOf(frame->sample_rate, channels, bytes);
        const size_t silentBytes = static_cast<size_t>(d.chunk) * static_cast<size_t>(bytes) *
                                   static_cast<size_t>(channels);
        const bool unsigned8 = format == AV_SAMPLE_FMT_U8 || format == AV_SAMPLE_FMT_U8P;
        d.silent.assign(silentBytes, unsigned8 ? 0x80 : 0);
    }
    const int rate = frame->sample_rate;
    int64_t start = d.position;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        const double seconds =
            static_cast<double>(frame->best_effort_timestamp) * av_q2d(d.stream->time_base) -
            d.origin;
        start = std::llround(std::clamp(seconds, -1e12, 1e12) * rate);
    }
    // At most kLongestSilence at a time: a damaged timestamp far ahead cannot make the
    // file's sound wait for hours.
    const int64_t longestSilence = int64_t{kLongestSilence} * rate;
    if (skipTo_ >= 0) {
        const int64_t target = std::llround(skipTo_ * rate);
        d.silence = start > target ? std::min(start - target, longestSilence) : 0;
        d.position = target;
        skipTo_ = -1;
    } else if (start > d.position + std::llround(kLongestIgnoredGap * rate)) {
        d.silence = std::min(start - d.position, longestSilence);
        d.position = start;
    } else if (start > d.position) {
        start = d.position;  // a gap of rounding: the samples follow on
    }
    const int64_t drop = std::clamp<int64_t>(d.position - start, 0, frame->nb_samples);
    d.position = start + frame->nb_samples;
    if (drop == frame->nb_samples || av_frame_make_writable(frame) < 0) {
        av_frame_unref(frame);
        return;
    }
    const int channels = d.layout.nb_channels;
    if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP) {
        nonFinite_ += silenceNonFinite<float>(frame, channels, planar);
    } else if (format == AV_SAMPLE_FMT_DBL || format == AV_SAMPLE_FMT_DBLP) {
        nonFinite_ += silenceNonFinite<double>(frame, channels, planar);
    }
    d.frameAt = static_cast<int>(drop);
    d.holding = true;
}

// Resamples the next chunk of what is held, or decodes on, until there are samples to read;
// false at the end of the sound.
bool AudioFile::refill() {
    Decoder& d = *decoder_;
    if (ended_) {
        return false;
    }
    while (left_.empty()) {
        const auto format = static_cast<AVSampleFormat>(d.sampleFormat);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = d.layout.nb_channels;
        const int bytes = av_get_bytes_per_sample(format);
        d.planes.assign(static_cast<size_t>(planar ? channels : 1), nullptr);
        if (d.silence > 0 && d.resampler != nullptr) {
            const int n = static_cast<int>(std::min<int64_t>(d.silence, d.chunk));
            const size_t plane = static_cast<size_t>(d.chunk) * static_cast<size_t>(bytes);
            for (size_t p = 0; p < d.planes.size(); ++p) {
                d.planes[p] = d.silent.data() + p * plane;
            }
            resample(d.planes.data(), n);
            d.silence -= n;
            continue;
        }
        d.silence = 0;
        if (d.holding) {
            const int n = std::min(d.frame->nb_samples - d.frameAt, d.chunk);
            const size_t step = static_cast<size_t>(bytes) * (planar ? 1 : channels);
            for (size_t p = 0; p < d.planes.size(); ++p) {
                d.planes[p] = d.frame->extended_data[p] + static_cast<size_t>(d.frameAt) * step;
            }
            resample(d.planes.data(), n);
            d.frameAt += n;
            if (d.frameAt >= d.frame->nb_samples) {
                d.holding = false;
                av_frame_unref(d.frame);
            }
            continue;
        }
        int status = avcodec_receive_frame(d.codec, d.frame);
        if (status >= 0) {
            take(d);
            continue;
        }
        if (status == AVERROR_EOF) {
            resample(nullptr, 0);  // what the resampler still holds
            ended_ = true;
            return !left_.empty();
        }
        if (status != AVERROR(EAGAIN)) {
            ++damaged_;
        }
        if (d.draining) {
            // A decoder that fails on its last frames ends the sound there.
            resample(nullptr, 0);
            ended_ = true;
            return !left_.empty();
        }
        status = av_read_frame(d.format, d.packet);
        if (status < 0) {
            // The end of the file, or a read error that ends it: the decoder's last frames.
            d.draining = true;
            avcodec_send_packet(d.codec, nullptr);
            continue;
        }
        if (d.packet->stream_index == d.stream->index &&
            avcodec_send_packet(d.codec, d.packet) < 0) {
            ++damaged_;
        }
        av_packet_unref(d.packet);
    }
    return true;
}

#endif

}  // namespace zephrender

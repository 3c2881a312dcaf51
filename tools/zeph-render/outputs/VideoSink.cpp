#include "tools/zeph-render/outputs/VideoSink.h"

#include <algorithm>
#include <cstring>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/outputs/EncoderMemory.h"
#include "tools/zeph-render/outputs/FrameWriter.h"
#include "tools/zeph-render/outputs/GifPalette.h"

#if defined(ZEPH_RENDER_VIDEO)
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include "tools/zeph-render/sound/Sound.h"

#include "tools/zeph-render/render/Render.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#endif

namespace zephrender {

bool isVideoName(const std::string& name) {
    const std::string extension = outputExtension(name);
    return extension == "mp4" || extension == "mkv" || extension == "mov" || extension == "webm" ||
           extension == "gif";
}

#if !defined(ZEPH_RENDER_VIDEO)

std::string videoUnavailableReason() {
    return "video files are not available in this build of zeph-render (it was built without "
           "FFmpeg's libraries); write PNG frames with -o frame-%05d.png";
}

std::unique_ptr<FrameSink> openVideo(const std::string&, uint32_t, uint32_t, const VideoSettings&,
                                     std::string& error, bool& badSettings, std::string&) {
    error = videoUnavailableReason();
    badSettings = true;
    return nullptr;
}

#else

std::string videoUnavailableReason() {
    return {};
}

namespace {

// The most frames queued for the encoder: enough to ride over a slow frame of either side,
// few enough that a 4K render holds about 100 MiB.
constexpr size_t kQueuedFrames = 3;
// The encoder thread's stack: the libraries keep their state on the heap.
constexpr size_t kEncoderStack = size_t{1} << 20;

// The encoders the tool is tested with, and their --crf range; others are refused by name (some
// write files that lose frames or that players refuse). crfMax -1: no crf setting.
struct TestedCodec {
    const char* name;
    int crfMax;
};
constexpr TestedCodec kTestedCodecs[] = {
    {"libx264", 51}, {"libvpx-vp9", 63}, {"mpeg4", -1}, {"gif", -1}};
constexpr char kTestedCodecList[] = "libx264, libvpx-vp9, mpeg4 and gif";

const TestedCodec* testedCodec(const std::string& name) {
    for (const TestedCodec& codec : kTestedCodecs) {
        if (name == codec.name) {
            return &codec;
        }
    }
    return nullptr;
}

// A frame rate is a fraction whose terms are at most this; a rate that no such fraction keeps
// (above 1000000, or too small) is refused rather than written as another.
constexpr int kMaxRateTerm = 1'000'000;

// A rate as given on the command line: 2000000 rather than 2e+06.
std::string rateText(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", fps);
    return text;
}

// RGBA to `to` at the same size, as sws_getContext(…, SWS_BICUBIC, …) converts, with one slice
// thread per core: the slices give the same bytes as one thread (swscale cuts the picture at
// rows and reads the rows each slice needs), and the encoder thread, which waited on the
// conversion, now mostly waits on the encoder.
SwsContext* makeSlicedScaler(int width, int height, AVPixelFormat to) {
    SwsContext* scaler = sws_alloc_context();
    if (scaler == nullptr) {
        return nullptr;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const bool set = av_opt_set_int(scaler, "srcw", width, 0) >= 0 &&
                     av_opt_set_int(scaler, "srch", height, 0) >= 0 &&
                     av_opt_set_int(scaler, "src_format", AV_PIX_FMT_RGBA, 0) >= 0 &&
                     av_opt_set_int(scaler, "dstw", width, 0) >= 0 &&
                     av_opt_set_int(scaler, "dsth", height, 0) >= 0 &&
                     av_opt_set_int(scaler, "dst_format", to, 0) >= 0 &&
                     av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
                     av_opt_set_int(scaler, "threads", std::min(cores, 16u), 0) >= 0;
    if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}

// The encoder, container, frame rate and pixel format the settings come to, checked before
// anything is made.
struct EncoderChoice {
    const AVCodec* codec = nullptr;
    std::string codecName;
    const TestedCodec* tested = nullptr;
    const AVOutputFormat* container = nullptr;
    AVRational rate{0, 1};
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    const AVPixFmtDescriptor* description = nullptr;
};

class VideoSink final : public FrameSink {
public:
    ~VideoSink() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_) {
            thread_->join();
        }
        audio_.reset();
        avcodec_free_context(&codec_);
        av_frame_free(&picture_);
        av_frame_free(&source_);
        av_packet_free(&packet_);
        sws_freeContext(scaler_);
    }

    bool open(const std::string& name, uint32_t width, uint32_t height,
              const VideoSettings& settings, std::string& error, bool& badSettings,
              std::string& notice);

    bool put(Frame& frame) override {
        std::unique_lock lock(mutex_);
        if (!failed_ && (frame.width != width_ || frame.height != height_)) {
            fail("frame " + std::to_string(frame.number) + " is " + std::to_string(frame.width) +
                 " x " + std::to_string(frame.height) + ", but the video is " +
                 std::to_string(width_) + " x " + std::to_string(height_) +
                 "; a video file keeps one size");
        }
        changed_.wait(lock, [this] { return failed_ || queue_.size() < kQueuedFrames; });
        if (failed_) {
            return false;
        }
        queue_.push_back(std::move(frame));
        changed_.notify_all();
        frame = Frame{};
        if (!free_.empty()) {
            frame.rgba = std::move(free_.back());
            free_.pop_back();
        }
        return true;
    }

    bool finish() override {
        {
            std::unique_lock lock(mutex_);
            ending_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return done_; });
        }
        thread_->join();
        if (failed_) {  // the encoder thread has stopped: no lock needed
            return false;
        }
        // The encoder's delayed frames, then the container's index.
        if (!encode(nullptr)) {
            return false;
        }
        if (std::string error; audio_ && !audio_->finish(error)) {
            fail(error);
            return false;
        }
        if (std::string error; !file_.finish(error)) {
            fail(error);
            return false;
        }
        return true;
    }

    std::string error() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    // Under the lock, or on the encoder thread once it has stopped.
    void fail(const std::string& message) {
        if (!failed_) {
            failed_ = true;
            error_ = message;
        }
        changed_.notify_all();
    }
    void failLocked(const std::string& message) {
        std::lock_guard lock(mutex_);
        fail(message);
    }

    void serve() {
        for (;;) {
            Frame frame;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(
                    lock, [this] { return stopping_ || ending_ || failed_ || !queue_.empty(); });
                if (stopping_ || failed_ || queue_.empty()) {
                    done_ = true;
                    changed_.notify_all();
                    return;
                }
                frame = std::move(queue_.front());
                queue_.pop_front();
            }
            if (convert(frame) && encode(picture_) && audio_) {
                // The sound up to the end of this frame, so that the two streams keep together.
                std::string error;
                if (!audio_->writeUntil(
                        static_cast<double>(frame.number + 1) * av_q2d(codec_->time_base), error)) {
                    failLocked(error);
                }
            }
            std::lock_guard lock(mutex_);
            free_.push_back(std::move(frame.rgba));
            changed_.notify_all();
        }
    }

    // RGBA to the encoder's pixel format. Alpha is dropped, as ffmpeg does for RGBA pictures:
    // the colour channels are kept as they are.
    bool convert(const Frame& frame) {
        const uint8_t* source = frame.rgba.data();
        int stride = static_cast<int>(frame.width) * 4;
        if (encodedWidth_ != frame.width || encodedHeight_ != frame.height) {
            padded_.resize(size_t{encodedWidth_} * encodedHeight_ * 4);
            const size_t rowBytes = size_t{frame.width} * 4;
            for (uint32_t y = 0; y < encodedHeight_; ++y) {
                const uint8_t* from = source + std::min(y, frame.height - 1) * rowBytes;
                uint8_t* to = padded_.data() + size_t{y} * encodedWidth_ * 4;
                std::memcpy(to, from, rowBytes);
                if (encodedWidth_ > frame.width) {
                    std::memcpy(to + rowBytes, from + rowBytes - 4, 4);
                }
            }
            source = padded_.data();
            stride = static_cast<int>(encodedWidth_) * 4;
        }
        int status = av_frame_make_writable(picture_);
        if (status < 0) {
            failLocked("cannot encode " + quote(name_) + ": " + avErrorWithLog(status));
            return false;
        }
        if (palette_) {
            palette_->quantize(source, stride, encodedWidth_, encodedHeight_, picture_->data[0],
                               picture_->linesize[0],
                               reinterpret_cast<uint32_t*>(picture_->data[1]));
        } else if (!scaleInSlices(source, stride)) {
            return false;
        }
        picture_->pts = static_cast<int64_t>(frame.number);
        return true;
    }

    // The conversion itself, spread over swscale's slice threads: the encoder thread alone took
    // about 4.7 ms a 1080p frame, as long as the row threads take to render one. Our buffer is
    // handed over as a reference-counted frame that does not own it, so that swscale reads it
    // where it is instead of copying it first (which it does for a frame without a buffer).
    bool scaleInSlices(const uint8_t* source, int stride) {
        AVBufferRef* buffer = av_buffer_create(
            const_cast<uint8_t*>(source), static_cast<size_t>(stride) * encodedHeight_,
            [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
        if (buffer == nullptr) {
            failLocked("cannot encode " + quote(name_) + ": out of memory");
            return false;
        }
        source_->buf[0] = buffer;
        source_->data[0] = const_cast<uint8_t*>(source);
        source_->linesize[0] = stride;
        source_->format = AV_PIX_FMT_RGBA;
        source_->width = static_cast<int>(encodedWidth_);
        source_->height = static_cast<int>(encodedHeight_);
        const int status = sws_scale_frame(scaler_, picture_, source_);
        av_frame_unref(source_);
        if (status < 0) {
            failLocked("cannot convert a frame of " + quote(name_) + ": " + avErrorWithLog(status));
            return false;
        }
        return true;
    }

    // Sends a frame (null: the end) and writes the packets that come out.
    bool encode(const AVFrame* frame) {
        const int status = file_.encode(codec_, stream_, packet_, frame);
        if (status < 0) {
            failLocked("cannot encode " + quote(name_) + ": " + avErrorWithLog(status));
            return false;
        }
        return true;
    }

    void padToEven(const AVPixFmtDescriptor* description, std::string& notice);
    bool makeEncoder(const VideoSettings& settings, const EncoderChoice& choice, std::string& error,
                     bool& badSettings);
    bool openEncoder(const EncoderChoice& choice, std::string& error, bool& badSettings);
    bool setUpConversion(const EncoderChoice& choice, std::string& error);
    bool openFile(const VideoSettings& settings, std::string& error);

    std::string name_;
    // The file and its container; FFmpeg's logged line tells why the encoder refused a setting.
    MuxerOutput file_{&avErrorWithLog};
    uint32_t width_ = 0, height_ = 0;                // the frames'
    uint32_t encodedWidth_ = 0, encodedHeight_ = 0;  // the video's, even when padded
    std::vector<uint8_t> padded_;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::unique_ptr<GifPalette> palette_;  // pal8: a palette made for each frame
    std::unique_ptr<AudioEncoder> audio_;
    AVFrame* source_ = nullptr;  // the frame's RGBA as swscale's input, lent for each conversion

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> queue_;
    std::vector<std::vector<uint8_t> > free_;
    bool failed_ = false, stopping_ = false, ending_ = false, done_ = false;
    std::string error_;
    std::unique_ptr<WorkerThread> thread_;
};

// The codec a person would pick for the container: H.264 through libx264 (mpeg4 where the
// build of FFmpeg has no libx264), VP9 for WebM, GIF's own.
const char* defaultCodec(const std::string& extension) {
    if (extension == "webm") {
        return "libvpx-vp9";
    }
    if (extension == "gif") {
        return "gif";
    }
    return avcodec_find_encoder_by_name("libx264") != nullptr ? "libx264" : "mpeg4";
}

// The encoder, the container and the frame rate for the file `name`; false with `error` set.
bool chooseEncoder(const std::string& name, const VideoSettings& settings, EncoderChoice& choice,
                   std::string& error) {
    const std::string extension = outputExtension(name);
    const std::string codecName = settings.codec.empty() ? defaultCodec(extension) : settings.codec;
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
        error = "--codec " + quote(codecName) +
                " names no video encoder of this build of FFmpeg; zeph-render writes " +
                kTestedCodecList;
        return false;
    }
    choice.codec = codec;
    choice.codecName = codecName;
    choice.tested = testedCodec(codecName);
    if (choice.tested == nullptr) {
        error = "--codec " + quote(codecName) +
                " is not an encoder zeph-render is tested with; it writes " + kTestedCodecList;
        return false;
    }
    // The container is chosen by the final name's extension, since the file is first written
    // under another.
    choice.container = av_guess_format(nullptr, name.c_str(), nullptr);
    if (choice.container == nullptr ||
        avformat_query_codec(choice.container, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
        error = "a ." + extension + " file cannot hold " + codecName + " video";
        return false;
    }
    // MP4 and MOV write their index last and go back to the start for it: a FIFO or a device
    // cannot be gone back in. Matroska (.mkv, .webm) and GIF stream.
    if ((extension == "mp4" || extension == "mov") && isStreamTarget(name)) {
        error = "a ." + extension + " file cannot be streamed into " + quote(name) +
                ", a FIFO or a device: its index is written at its start once it is finished; "
                ".mkv and .webm stream";
        return false;
    }
    choice.rate = av_d2q(settings.fps, kMaxRateTerm);
    if (choice.rate.num <= 0 || choice.rate.den <= 0 ||
        std::abs(av_q2d(choice.rate) - settings.fps) > settings.fps * 1e-9) {
        error = "--fps " + rateText(settings.fps) +
                " cannot be kept in a video file, whose frame rate is a fraction of whole numbers "
                "up to " +
                std::to_string(kMaxRateTerm) + " (at most " + std::to_string(kMaxRateTerm) +
                " frames per second)";
        return false;
    }
    // GIF times each frame in hundredths of a second.
    if (codec->id == AV_CODEC_ID_GIF && settings.fps > 100) {
        error = "--fps " + rateText(settings.fps) +
                ": a GIF file times its frames in hundredths of a second, so at most 100 frames "
                "per second";
        return false;
    }
    return true;
}

// The pixel format: --pix-fmt, else yuv420p where the encoder takes it (every player plays it),
// else the encoder's first (GIF: pal8, a palette made for each frame). false with `error` set.
bool choosePixelFormat(const VideoSettings& settings, EncoderChoice& choice, std::string& error) {
    const AVCodec* codec = choice.codec;
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    const AVPixelFormat* formats = codec->pix_fmts;
    auto supported = [formats](AVPixelFormat format) {
        for (const AVPixelFormat* f = formats; f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == format) {
                return true;
            }
        }
        return formats == nullptr;
    };
    if (!settings.pixFmt.empty()) {
        pixFmt = av_get_pix_fmt(settings.pixFmt.c_str());
        if (pixFmt == AV_PIX_FMT_NONE || !supported(pixFmt)) {
            error = "--pix-fmt " + quote(settings.pixFmt) + " is not a pixel format that " +
                    choice.codecName + " encodes";
            return false;
        }
        // pal8 gets a palette made for each frame (GifPalette), which the conversion lacks.
        if (pixFmt != AV_PIX_FMT_PAL8 && sws_isSupportedOutput(pixFmt) == 0) {
            error = "--pix-fmt " + quote(settings.pixFmt) +
                    ": zeph-render cannot convert its frames to " + settings.pixFmt;
            return false;
        }
    } else if (supported(AV_PIX_FMT_YUV420P)) {
        pixFmt = AV_PIX_FMT_YUV420P;
    } else if (codec->id == AV_CODEC_ID_GIF) {
        pixFmt = AV_PIX_FMT_PAL8;
    } else {
        pixFmt = formats[0];
    }
    choice.pixFmt = pixFmt;
    choice.description = av_pix_fmt_desc_get(pixFmt);
    return true;
}

// Quality: crf 23 with preset medium for x264 as ffmpeg has it; crf 31 at no bit-rate cap for
// VP9 (constant quality, about the look of x264's 23); a fixed quantiser of 3 for the codecs
// without crf (mpeg4), since their default bit rate of 200 kb/s blurs. Then --preset. false
// with `error` set.
bool setQuality(const VideoSettings& settings, const EncoderChoice& choice, AVCodecContext* c,
                std::string& error) {
    const std::string& codecName = choice.codecName;
    const AVCodec* codec = choice.codec;
    if (settings.crf) {
        if (choice.tested->crfMax >= 0 && *settings.crf > choice.tested->crfMax) {
            error = "--crf " + std::to_string(*settings.crf) + ": " + codecName +
                    "'s crf goes from 0 to " + std::to_string(choice.tested->crfMax);
            return false;
        }
        if (choice.tested->crfMax < 0 ||
            av_opt_set_int(c->priv_data, "crf", *settings.crf, 0) < 0) {
            error = "--crf " + std::to_string(*settings.crf) + ": " + codecName +
                    " has no crf setting, or not that value";
            return false;
        }
    } else if (codec->id == AV_CODEC_ID_VP9) {
        av_opt_set_int(c->priv_data, "crf", 31, 0);
    } else if (av_opt_find(c->priv_data, "crf", nullptr, 0, 0) == nullptr &&
               codec->id != AV_CODEC_ID_GIF) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
    }
    if (codec->id == AV_CODEC_ID_VP9) {
        c->bit_rate = 0;
        av_opt_set_int(c->priv_data, "row-mt", 1, 0);
    }
    // libx264 takes any preset name here and prints its own complaint when it is opened.
    static const char* const kX264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                               "fast",      "medium",    "slow",     "slower",
                                               "veryslow",  "placebo"};
    if (!settings.preset.empty() && codecName == "libx264" &&
        std::find(std::begin(kX264Presets), std::end(kX264Presets), settings.preset) ==
            std::end(kX264Presets)) {
        error = "--preset " + quote(settings.preset) +
                ": libx264's presets are ultrafast, superfast, veryfast, faster, fast, medium, "
                "slow, slower, veryslow and placebo";
        return false;
    }
    if (!settings.preset.empty() &&
        av_opt_set(c->priv_data, "preset", settings.preset.c_str(), 0) < 0) {
        error = "--preset " + quote(settings.preset) + ": " + codecName +
                " has no preset setting, or no preset of that name";
        return false;
    }
    return true;
}

// The encoder's frames count in the memory budget: libx264 is given fewer threads and a shorter
// lookahead when its defaults would pass it, and a size no setting fits is refused (false with
// `error` set).
bool fitMemoryBudget(const VideoSettings& settings, const EncoderChoice& choice, AVCodecContext* c,
                     std::string& error) {
    const auto width = static_cast<uint32_t>(c->width);
    const auto height = static_cast<uint32_t>(c->height);
    uint64_t leanest = 0;
    const std::optional<EncoderPlan> plan = planEncoder(
        choice.codecName, settings.preset, width, height,
        av_get_padded_bits_per_pixel(choice.description) / 8.0,
        std::max(1u, std::thread::hardware_concurrency()), settings.memoryBudget, leanest);
    if (!plan) {
        error = "out of memory: the " + choice.codecName + " encoder's frames of " +
                std::to_string(width) + " x " + std::to_string(height) + " " +
                choice.description->name + " would take " + formatBytes(leanest) +
                " at the least, more than the " + formatBytes(settings.memoryBudget) +
                " the memory budget leaves them (--memory-limit)";
        return false;
    }
    if (plan->threads != 0) {
        c->thread_count = static_cast<int>(plan->threads);
    }
    if (plan->lookahead >= 0) {
        av_opt_set_int(c->priv_data, "rc-lookahead", plan->lookahead, 0);
    }
    return true;
}

// Odd sides with a pixel format that halves the colour planes are padded to even by repeating
// the last column or row; `notice` then says so.
void VideoSink::padToEven(const AVPixFmtDescriptor* description, std::string& notice) {
    encodedWidth_ = width_ + (description->log2_chroma_w > 0 ? width_ % 2 : 0);
    encodedHeight_ = height_ + (description->log2_chroma_h > 0 ? height_ % 2 : 0);
    if (encodedWidth_ != width_ || encodedHeight_ != height_) {
        notice = "the frames are " + std::to_string(width_) + " x " + std::to_string(height_) +
                 " and " + description->name + " needs even sides: " + quote(name_) + " is " +
                 std::to_string(encodedWidth_) + " x " + std::to_string(encodedHeight_) +
                 ", the last " + (encodedWidth_ != width_ ? "column" : "row") +
                 (encodedWidth_ != width_ && encodedHeight_ != height_ ? " and row" : "") +
                 " repeated";
    }
}

// The encoder's context with every setting, not yet opened; false with `error` set, and
// `badSettings` false when it is not the command line's fault.
bool VideoSink::makeEncoder(const VideoSettings& settings, const EncoderChoice& choice,
                            std::string& error, bool& badSettings) {
    codec_ = avcodec_alloc_context3(choice.codec);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (codec_ == nullptr || picture_ == nullptr || packet_ == nullptr) {
        error = "out of memory opening the video encoder";
        badSettings = false;
        return false;
    }
    codec_->width = static_cast<int>(encodedWidth_);
    codec_->height = static_cast<int>(encodedHeight_);
    codec_->pix_fmt = choice.pixFmt;
    codec_->framerate = choice.rate;
    codec_->time_base = av_inv_q(choice.rate);
    codec_->sample_aspect_ratio = AVRational{1, 1};
    if (choice.container->flags & AVFMT_GLOBALHEADER) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (!setQuality(settings, choice, codec_, error)) {
        return false;
    }
    badSettings = false;
    return fitMemoryBudget(settings, choice, codec_, error);
}

// The container with the video's stream, and the encoder opened; false with `error` set.
bool VideoSink::openEncoder(const EncoderChoice& choice, std::string& error, bool& badSettings) {
    if (!file_.create(name_, choice.container, error)) {
        return false;
    }
    stream_ = file_.addStream();
    if (stream_ == nullptr) {
        error = "out of memory opening " + quote(name_);
        return false;
    }
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = choice.rate;
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
    if ((choice.description->flags & AV_PIX_FMT_FLAG_RGB) == 0 &&
        choice.pixFmt != AV_PIX_FMT_GRAY8) {
        // Studio-range BT.601, what the conversion makes and players assume when unmarked.
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_SMPTE170M;
    }
    const int status = avcodec_open2(codec_, choice.codec, nullptr);
    if (status < 0) {
        error = "cannot open the " + choice.codecName + " encoder for " +
                std::to_string(encodedWidth_) + " x " + std::to_string(encodedHeight_) + " " +
                choice.description->name + ": " + avErrorWithLog(status);
        // The settings were checked above, so only a refused value (EINVAL) is the command
        // line's; libx264 reports memory running out as a failure of its own library.
        badSettings = status == AVERROR(EINVAL);
        return false;
    }
    return true;
}

// The stream's parameters, the encoder's picture and the conversion from RGBA into it (a
// palette for pal8); false with `error` set.
bool VideoSink::setUpConversion(const EncoderChoice& choice, std::string& error) {
    int status = avcodec_parameters_from_context(stream_->codecpar, codec_);
    picture_->format = choice.pixFmt;
    picture_->width = codec_->width;
    picture_->height = codec_->height;
    if (status >= 0) {
        status = av_frame_get_buffer(picture_, 0);
    }
    if (choice.pixFmt == AV_PIX_FMT_PAL8) {
        palette_ = std::make_unique<GifPalette>();
    } else {
        scaler_ = makeSlicedScaler(codec_->width, codec_->height, choice.pixFmt);
        source_ = av_frame_alloc();
        if (source_ == nullptr) {
            status = AVERROR(ENOMEM);
        }
    }
    if (status < 0 || (scaler_ == nullptr && !palette_)) {
        error = "cannot set up the conversion to " + std::string(choice.description->name);
        return false;
    }
    return true;
}

// The sound's stream, the file with its header, and the encoder's thread; false with `error`
// set.
bool VideoSink::openFile(const VideoSettings& settings, std::string& error) {
    if (settings.audio) {
        audio_ = std::make_unique<AudioEncoder>(settings.audio);
        if (!audio_->open(file_, name_, error)) {
            return false;
        }
    }
    if (!settings.comment.empty()) {
        file_.setComment(settings.comment);
    }
    if (!file_.begin(settings.overwrite, error)) {
        return false;
    }
    thread_ = std::make_unique<WorkerThread>();
    int threadError = 0;
    if (!thread_->start([this] { serve(); }, kEncoderStack, threadError)) {
        thread_.reset();
        error =
            std::string("cannot start the video encoding thread: ") + std::strerror(threadError);
        return false;
    }
    return true;
}

bool VideoSink::open(const std::string& name, uint32_t width, uint32_t height,
                     const VideoSettings& settings, std::string& error, bool& badSettings,
                     std::string& notice) {
    name_ = name;
    width_ = width;
    height_ = height;
    badSettings = true;
    EncoderChoice choice;
    if (!chooseEncoder(name, settings, choice, error) ||
        !choosePixelFormat(settings, choice, error)) {
        return false;
    }
    padToEven(choice.description, notice);
    return makeEncoder(settings, choice, error, badSettings) &&
           openEncoder(choice, error, badSettings) && setUpConversion(choice, error) &&
           openFile(settings, error);
}

}  // namespace

std::unique_ptr<FrameSink> openVideo(const std::string& name, uint32_t width, uint32_t height,
                                     const VideoSettings& settings, std::string& error,
                                     bool& badSettings, std::string& notice) {
    // FFmpeg's own messages would reach standard error; the tool says what went wrong itself.
    ownLibraryLog();
    forgetLibraryLog();
    auto sink = std::make_unique<VideoSink>();
    if (!sink->open(name, width, height, settings, error, badSettings, notice)) {
        return nullptr;
    }
    return sink;
}

#endif

}  // namespace zephrender

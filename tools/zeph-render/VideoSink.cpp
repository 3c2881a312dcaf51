/*
 * Writes rendered frames to a video file through FFmpeg's libraries, or reports that video is
 * unavailable when built without them. openVideo sets up the encoder, container and scaler, then
 * starts one encoder thread; put queues frames for it, and the thread converts, encodes and muxes
 * them in queue order. finish drains the queue and the encoder, closes the file and moves it from
 * a partial name to the final one. The queue, the spare buffers and the state flags are shared
 * under one mutex, while the FFmpeg objects belong to the encoder thread until it has been joined.
 */
#include "VideoSink.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "FrameWriter.h"
#include "System.h"
#include "Text.h"

#if defined(ZEPH_RENDER_VIDEO)
#include <condition_variable>
#include <deque>
#include <mutex>

#include "AudioEncoder.h"
#include "Renderer.h"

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

namespace {
// Searching for a dot or a separator together keeps a dot in a folder's name from counting:
// "out.d/clip" stops at the slash and gives an empty string, while "out/Clip.MP4" gives "mp4".
std::string extensionOf(const std::string& name) {
    const size_t dot = name.find_last_of("./\\");
    if (dot == std::string::npos || name[dot] != '.') {
        return {};
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold for bytes past ASCII, hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}
}  // namespace

bool isVideoName(const std::string& name) {
    const std::string extension = extensionOf(name);
    return extension == "mp4" || extension == "mkv" || extension == "mov" || extension == "webm" ||
           extension == "gif";
}

#if !defined(ZEPH_RENDER_VIDEO)

bool videoAvailable() {
    return false;
}

// Fails whatever the arguments are, and reports it as a matter of settings.
std::unique_ptr<FrameSink> openVideo(const std::string&, uint32_t, uint32_t, const VideoSettings&,
                                     std::string& error, bool& badSettings, std::string&) {
    error =
        "video files are not available in this build of zeph-render (it was built without "
        "FFmpeg's libraries); write PNG frames with -o frame-%05d.png";
    badSettings = true;
    return nullptr;
}

#else

bool videoAvailable() {
    return true;
}

namespace {

// The most frames queued for the encoder: enough to ride over a slow frame of either side,
// few enough that a 4K render holds about 100 MiB.
constexpr size_t kQueuedFrames = 3;
// The encoder thread's stack: the libraries keep their state on the heap.
constexpr size_t kEncoderStack = size_t{1} << 20;

// av_strerror fills the buffer even for a code it does not know, so the text is never empty.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The caller's thread uses open, put, finish and error; serve, convert and the encode calls for
// pictures run on thread_. finish may only follow a successful open, since it uses thread_ without
// a check, and it comes after the last put.
class VideoSink final : public FrameSink {
public:
    ~VideoSink() override {
        {
            std::lock_guard lock(mutex_);
            // Unlike ending_, this abandons the frames still queued. The thread must be joined
            // before close frees the codec, picture and scaler it works with.
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_) {
            thread_->join();
        }
        close();
        // Covers a failed open, a failed finish and a render given up halfway: whatever was
        // written under the partial name goes away, and an earlier file called name_ stays as it
        // was.
        if (!renamed_) {
            sys::removeFile(partial_);
        }
    }

    bool open(const std::string& name, uint32_t width, uint32_t height,
              const VideoSettings& settings, std::string& error, bool& badSettings,
              std::string& notice);

    // Blocks while kQueuedFrames frames are waiting, which holds the renderer to the encoder's
    // pace. On success the frame's pixels now belong to the queue and the caller gets back an
    // empty Frame, with a used buffer in it if one is free. On failure the frame is left untouched
    // and error() tells why.
    bool put(Frame& frame) override {
        std::unique_lock lock(mutex_);
        if (!failed_ && (frame.width != width_ || frame.height != height_)) {
            fail("frame " + std::to_string(frame.number) + " is " + std::to_string(frame.width) +
                 " x " + std::to_string(frame.height) + ", but the video is " +
                 std::to_string(width_) + " x " + std::to_string(height_) +
                 "; a video file keeps one size");
        }
        // Also wakes on failure; otherwise a full queue that the stopped thread no longer empties
        // would block the caller for good.
        changed_.wait(lock, [this] { return failed_ || queue_.size() < kQueuedFrames; });
        if (failed_) {
            return false;
        }
        queue_.push_back(std::move(frame));
        changed_.notify_all();
        frame = Frame{};
        if (!free_.empty()) {
            // The recycled buffer still holds an old frame's bytes and size; it only saves an
            // allocation, so its contents mean nothing.
            frame.rgba = std::move(free_.back());
            free_.pop_back();
        }
        return true;
    }

    bool finish() override {
        {
            std::unique_lock lock(mutex_);
            // The thread still encodes what is queued and sets done_ only once the queue is empty
            // or something has failed.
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
        // Runs before the trailer, after which the container takes no more packets.
        if (std::string error; audio_ && !audio_->finish(error)) {
            fail(error);
            return false;
        }
        const int status = av_write_trailer(format_);
        if (status < 0) {
            fail("cannot finish " + quote(name_) + ": " + avError(status));
            return false;
        }
        // Closing flushes the last buffered bytes, so a write error can still appear here. The
        // rename waits for it, so that name_ is replaced only by a file that was written to its
        // end.
        if (!close()) {
            return false;
        }
        std::string reason;
        if (!sys::replaceFile(partial_, name_, reason)) {
            fail("cannot write " + quote(name_) + ": " + reason);
            return false;
        }
        renamed_ = true;
        return true;
    }

    std::string error() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    // Under the lock, or on the encoder thread once it has stopped.
    void fail(const std::string& message) {
        // The first message is kept, since later failures tend to follow from it. The notify wakes
        // a put or finish that is waiting on failed_ or done_.
        if (!failed_) {
            failed_ = true;
            error_ = message;
        }
        changed_.notify_all();
    }
    // For callers that do not hold mutex_; it is not recursive, so calling this from put's locked
    // section would deadlock.
    void failLocked(const std::string& message) {
        std::lock_guard lock(mutex_);
        fail(message);
    }

    // The encoder thread's loop. The lock is held only to take a frame and to give its buffer
    // back, so the caller can queue frames while one is being encoded.
    void serve() {
        for (;;) {
            Frame frame;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(
                    lock, [this] { return stopping_ || ending_ || failed_ || !queue_.empty(); });
                // ending_ is left out on purpose: with two frames queued when finish is called,
                // both are still encoded, and only the empty queue ends the loop.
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
                // Frame numbers count from 0, so the end of a frame is its number plus one: at 25
                // frames a second, frame 24 asks for sound up to 25 × 1/25 = 1 second.
                if (!audio_->writeUntil(
                        static_cast<double>(frame.number + 1) * av_q2d(codec_->time_base), error)) {
                    failLocked(error);
                }
            }
            std::lock_guard lock(mutex_);
            // The buffer is returned after a failure too. The notify also tells a waiting put of
            // the room that pop_front made, which was not announced at that point.
            free_.push_back(std::move(frame.rgba));
            changed_.notify_all();
        }
    }

    // RGBA to the encoder's pixel format. Alpha is dropped, as ffmpeg does for RGBA pictures:
    // the colour channels are kept as they are.
    bool convert(const Frame& frame) {
        const uint8_t* source = frame.rgba.data();
        int stride = static_cast<int>(frame.width) * 4;
        // Pads by repeating the last column and row. A 5 x 3 frame becomes 6 x 4: row 3 is copied
        // from row min(3, 2) = 2, and each row's sixth pixel, bytes 20 to 23, is copied from bytes
        // 16 to 19.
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
        // The encoder may still hold a reference to the previous picture's buffer, for instance to
        // look ahead; this gives picture_ a buffer of its own before it is overwritten.
        int status = av_frame_make_writable(picture_);
        if (status < 0) {
            failLocked("cannot encode " + quote(name_) + ": " + avError(status));
            return false;
        }
        const uint8_t* planes[1] = {source};
        sws_scale(scaler_, planes, &stride, 0, static_cast<int>(encodedHeight_), picture_->data,
                  picture_->linesize);
        // Counted in codec_->time_base, where one unit is one frame, so the frame number is the
        // timestamp. Encoders want these to increase, so frames must be put in rising order.
        picture_->pts = static_cast<int64_t>(frame.number);
        return true;
    }

    // Sends a frame (null: the end) and writes the packets that come out.
    bool encode(AVFrame* frame) {
        // Each call takes packets until the encoder wants more input, so the next send is not
        // refused for output left waiting. A null frame starts the draining, after which the codec
        // accepts no more pictures.
        int status = avcodec_send_frame(codec_, frame);
        while (status >= 0) {
            status = avcodec_receive_packet(codec_, packet_);
            // EAGAIN means that the encoder needs another frame before it gives a packet, and EOF
            // that draining is complete; both are normal ends here.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return true;
            }
            if (status < 0) {
                break;
            }
            // Writing the header may have changed the stream's time base: frame 50 at 1/25 is 2
            // seconds, which a stream counting in 1/1000 needs as 2000.
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // Takes over the packet's reference and leaves packet_ blank, ready for the next
            // receive.
            status = av_interleaved_write_frame(format_, packet_);
        }
        failLocked("cannot encode " + quote(name_) + ": " + avError(status));
        return false;
    }

    // Called by finish and again by the destructor. The pointers are null after the first call and
    // the free functions accept null, so the second does nothing.
    bool close() {
        bool ok = true;
        if (format_ != nullptr && format_->pb != nullptr) {
            ok = avio_closep(&format_->pb) == 0;
            if (!ok) {
                failLocked("cannot write " + quote(name_));
            }
        }
        // Released while format_, on which it was opened, still exists.
        audio_.reset();
        avformat_free_context(format_);
        format_ = nullptr;
        avcodec_free_context(&codec_);
        av_frame_free(&picture_);
        av_packet_free(&packet_);
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        return ok;
    }

    std::string name_;
    // Where the file is written until finish renames it to name_.
    std::string partial_;
    uint32_t width_ = 0, height_ = 0;                // the frames'
    uint32_t encodedWidth_ = 0, encodedHeight_ = 0;  // the video's, even when padded
    // Scratch for convert, used only when the encoded size differs from the frames'; kept between
    // frames to save allocating it.
    std::vector<uint8_t> padded_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    // Owned by format_ and freed with it.
    AVStream* stream_ = nullptr;
    // The one picture that convert refills and encode sends, again and again.
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::unique_ptr<AudioEncoder> audio_;
    bool renamed_ = false;

    mutable std::mutex mutex_;
    // One condition for room in the queue, new work and the end of the thread. Waiters look for
    // different things, hence notify_all throughout.
    std::condition_variable changed_;
    std::deque<Frame> queue_;
    // Pixel buffers of encoded frames, handed back to the caller by put.
    std::vector<std::vector<uint8_t> > free_;
    // failed_ is set once and never cleared; done_ says that serve has left its loop.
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

// Checks the settings first, before anything is created on disk, then builds the encoder, the
// container and the scaler, and starts the thread last, when all that serve uses is ready. After a
// false return the object is only fit to be destroyed, which frees whatever was built.
bool VideoSink::open(const std::string& name, uint32_t width, uint32_t height,
                     const VideoSettings& settings, std::string& error, bool& badSettings,
                     std::string& notice) {
    name_ = name;
    partial_ = partialName(name);
    width_ = width;
    height_ = height;
    // Holds for the checks of codec, container, pixel format and options; from the opening of the
    // output on, failures are not the settings' fault unless set again.
    badSettings = true;
    const std::string extension = extensionOf(name);
    const std::string codecName = settings.codec.empty() ? defaultCodec(extension) : settings.codec;
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName.c_str());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
        error = "--codec " + quote(codecName) + " names no video encoder of this build of FFmpeg";
        return false;
    }
    // The container is chosen by the final name's extension, since the file is first written
    // under another.
    const AVOutputFormat* container = av_guess_format(nullptr, name.c_str(), nullptr);
    // Only a definite yes, 1, is accepted; a container that cannot tell whether it holds the codec
    // is refused as well.
    if (container == nullptr ||
        avformat_query_codec(container, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
        error = "a ." + extension + " file cannot hold " + codecName + " video";
        return false;
    }

    // The pixel format: --pix-fmt, else yuv420p where the encoder takes it (every player plays
    // it), else the encoder's first (GIF: rgb8, a fixed palette of 256 colours).
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    const AVPixelFormat* formats = codec->pix_fmts;
    auto supported = [formats](AVPixelFormat format) {
        for (const AVPixelFormat* f = formats; f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == format) {
                return true;
            }
        }
        // An encoder without a list is taken to accept any format, and the encoder's own opening
        // then decides.
        return formats == nullptr;
    };
    if (!settings.pixFmt.empty()) {
        pixFmt = av_get_pix_fmt(settings.pixFmt.c_str());
        if (pixFmt == AV_PIX_FMT_NONE || !supported(pixFmt)) {
            error = "--pix-fmt " + quote(settings.pixFmt) + " is not a pixel format that " +
                    codecName + " encodes";
            return false;
        }
    } else if (supported(AV_PIX_FMT_YUV420P)) {
        pixFmt = AV_PIX_FMT_YUV420P;
    } else if (codec->id == AV_CODEC_ID_GIF) {
        pixFmt = AV_PIX_FMT_RGB8;
    } else {
        // formats is not null here, since a null list would have accepted yuv420p above.
        pixFmt = formats[0];
    }
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(pixFmt);
    // Formats with subsampled chroma share one chroma sample between neighbouring pixels, so an
    // odd side gets one more: 101 wide becomes 102 in yuv420p, but stays 101 in yuv444p.
    encodedWidth_ = width + (description->log2_chroma_w > 0 ? width % 2 : 0);
    encodedHeight_ = height + (description->log2_chroma_h > 0 ? height % 2 : 0);
    if (encodedWidth_ != width || encodedHeight_ != height) {
        notice = "the frames are " + std::to_string(width) + " x " + std::to_string(height) +
                 " and " + description->name + " needs even sides: " + quote(name) + " is " +
                 std::to_string(encodedWidth_) + " x " + std::to_string(encodedHeight_) +
                 ", the last " + (encodedWidth_ != width ? "column" : "row") +
                 (encodedWidth_ != width && encodedHeight_ != height ? " and row" : "") +
                 " repeated";
    }

    codec_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (codec_ == nullptr || picture_ == nullptr || packet_ == nullptr) {
        error = "out of memory opening the video encoder";
        badSettings = false;
        return false;
    }
    // Turns the rate into a fraction, so that a frame's duration is its exact inverse: 25 gives
    // 25/1 and a time base of 1/25.
    const AVRational rate = av_d2q(settings.fps, 1'000'000);
    codec_->width = static_cast<int>(encodedWidth_);
    codec_->height = static_cast<int>(encodedHeight_);
    codec_->pix_fmt = pixFmt;
    codec_->framerate = rate;
    codec_->time_base = av_inv_q(rate);
    codec_->sample_aspect_ratio = AVRational{1, 1};
    // Such containers keep the codec's headers once in the file's own header rather than in the
    // stream. The flag must be set before avcodec_open2, which produces those headers.
    if (container->flags & AVFMT_GLOBALHEADER) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Quality: crf 23 with preset medium for x264 as ffmpeg has it; crf 31 at no bit-rate cap
    // for VP9 (constant quality, about the look of x264's 23); a fixed quantiser of 3 for the
    // codecs without crf (mpeg4), since their default bit rate of 200 kb/s blurs.
    if (settings.crf) {
        if (av_opt_set_int(codec_->priv_data, "crf", *settings.crf, 0) < 0) {
            error = "--crf " + std::to_string(*settings.crf) + ": " + codecName +
                    " has no crf setting, or not that value";
            return false;
        }
    } else if (codec->id == AV_CODEC_ID_VP9) {
        av_opt_set_int(codec_->priv_data, "crf", 31, 0);
    } else if (av_opt_find(codec_->priv_data, "crf", nullptr, 0, 0) == nullptr &&
               codec->id != AV_CODEC_ID_GIF) {
        codec_->flags |= AV_CODEC_FLAG_QSCALE;
        codec_->global_quality = FF_QP2LAMBDA * 3;
    }
    if (codec->id == AV_CODEC_ID_VP9) {
        // Set with --crf as well: libvpx treats crf as constant quality only when the bit rate is
        // 0.
        codec_->bit_rate = 0;
        av_opt_set_int(codec_->priv_data, "row-mt", 1, 0);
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
        av_opt_set(codec_->priv_data, "preset", settings.preset.c_str(), 0) < 0) {
        error = "--preset " + quote(settings.preset) + ": " + codecName +
                " has no preset setting, or no preset of that name";
        return false;
    }
    badSettings = false;

    int status = avformat_alloc_output_context2(&format_, container, nullptr, partial_.c_str());
    if (status < 0 || format_ == nullptr) {
        error = "cannot write " + quote(name) + ": " + avError(status);
        return false;
    }
    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) {
        error = "out of memory opening " + quote(name);
        return false;
    }
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = rate;
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
    if ((description->flags & AV_PIX_FMT_FLAG_RGB) == 0 && pixFmt != AV_PIX_FMT_GRAY8) {
        // Studio-range BT.601, what the conversion makes and players assume when unmarked.
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_SMPTE170M;
    }
    status = avcodec_open2(codec_, codec, nullptr);
    if (status < 0) {
        error = "cannot open the " + codecName + " encoder for " + std::to_string(encodedWidth_) +
                " x " + std::to_string(encodedHeight_) + " " + description->name + ": " +
                avError(status);
        // The encoder has the last word on combinations the checks above let through, such as a
        // size it does not take, so this counts as a settings error again.
        badSettings = true;
        return false;
    }
    // After avcodec_open2, because the parameters include the headers that opening made. A failure
    // here skips the buffer and is reported with the scaler's below.
    status = avcodec_parameters_from_context(stream_->codecpar, codec_);
    picture_->format = pixFmt;
    picture_->width = codec_->width;
    picture_->height = codec_->height;
    if (status >= 0) {
        status = av_frame_get_buffer(picture_, 0);
    }
    // Source and target sizes are equal, as convert has already padded the frame; only the pixel
    // format changes.
    scaler_ = sws_getContext(codec_->width, codec_->height, AV_PIX_FMT_RGBA, codec_->width,
                             codec_->height, pixFmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (status < 0 || scaler_ == nullptr) {
        error = "cannot set up the conversion to " + std::string(description->name);
        return false;
    }
    if (settings.audio) {
        audio_ = std::make_unique<AudioEncoder>(settings.audio);
        // Comes before avformat_write_header, since a container's streams must be in place when
        // its header is written.
        if (!audio_->open(format_, name, error)) {
            return false;
        }
    }
    std::error_code ec;
    const std::filesystem::path parent = sys::toPath(name).parent_path();
    if (!parent.empty()) {
        // ec is not looked at: if the folder could not be made, avio_open fails next and gives the
        // message.
        std::filesystem::create_directories(parent, ec);
    }
    status = avio_open(&format_->pb, partial_.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        error = "cannot write " + quote(name) + ": " + avError(status);
        return false;
    }
    if (!settings.comment.empty()) {
        av_dict_set(&format_->metadata, "comment", settings.comment.c_str(), 0);
    }
    // May replace stream_->time_base with one the container prefers, which is why encode rescales
    // every packet.
    status = avformat_write_header(format_, nullptr);
    if (status < 0) {
        error = "cannot write " + quote(name) + ": " + avError(status);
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

}  // namespace

// Returns null with error filled in on failure; the unfinished sink is destroyed on the way out,
// which removes its partial file. The log level is FFmpeg's global one, so it holds for the whole
// process.
std::unique_ptr<FrameSink> openVideo(const std::string& name, uint32_t width, uint32_t height,
                                     const VideoSettings& settings, std::string& error,
                                     bool& badSettings, std::string& notice) {
    // FFmpeg's own messages would reach standard error; the tool says what went wrong itself.
    av_log_set_level(AV_LOG_QUIET);
    auto sink = std::make_unique<VideoSink>();
    if (!sink->open(name, width, height, settings, error, badSettings, notice)) {
        return nullptr;
    }
    return sink;
}

#endif

}  // namespace zephrender

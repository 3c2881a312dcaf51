#include "VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "media/MediaInput.h"
#include "platform/Files.h"

namespace movfx::media {
namespace {

// Without an index, a jump forward of more than this many seconds seeks instead of decoding on.
constexpr double kDecodeOnWithoutIndexSeconds = 2.0;
// A microsecond: well under a frame at any rate, well over the error of k / rate in doubles.
constexpr double kTimeAllowance = 1e-6;

Orientation orientationOf(const AVStream& stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return orientationOfDisplayMatrix(matrix, size);
}

// The frame rate whose grid the stream's frames lie on: FFmpeg's guess of the lowest rate that
// represents every timestamp (r_frame_rate), else the average; 0 when neither is believable.
double frameGridOf(const AVStream& stream) {
    for (const AVRational rate : {stream.r_frame_rate, stream.avg_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            const double fps = av_q2d(rate);
            if (fps >= 1.0 && fps <= 1000.0) {
                return fps;
            }
        }
    }
    return 0.0;
}

// A packet's time: its presentation time, else its decoding time (AVI keeps no other).
int64_t packetTicks(const AVPacket& packet) {
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::u16string& path, std::string& problem) {
    std::unique_ptr<VideoDecoder> video(new VideoDecoder);
    video->input_ = MediaInput::open(path, problem);
    if (!video->input_) {
        return nullptr;
    }
    AVFormatContext* format = video->input_->format();
    const AVCodec* codec = nullptr;
    video->stream_ = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video->stream_ < 0 || codec == nullptr) {
        problem = video->stream_ == AVERROR_DECODER_NOT_FOUND
                      ? "its video is in a format FFmpeg's libraries cannot decode"
                      : "it holds no video stream";
        return nullptr;
    }
    const AVStream& stream = *format->streams[video->stream_];
    // Packets of the other streams (sound, subtitles) are never wanted.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != video->stream_) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    video->decoder_ = avcodec_alloc_context3(codec);
    video->packet_ = av_packet_alloc();
    video->current_ = av_frame_alloc();
    video->next_ = av_frame_alloc();
    if (!video->decoder_ || !video->packet_ || !video->current_ || !video->next_ ||
        avcodec_parameters_to_context(video->decoder_, stream.codecpar) < 0) {
        throw std::bad_alloc();
    }
    // FFmpeg's frame threads decode the frames after the one asked for meanwhile (100 frames
    // of 1080p H.264 read in order, bench/MediaBench.cpp: 301 ms on one thread, 137 ms on
    // four). Every call still comes from the graph's thread, the frames come out in the same
    // order with the same pixels, and their times are the packets', so the frame shown at a
    // time stays the same.
    video->decoder_->thread_count = static_cast<int>(
        std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{kDecodeThreads}));
    video->decoder_->thread_type = FF_THREAD_FRAME;
    video->decoder_->pkt_timebase = stream.time_base;
    const int status = avcodec_open2(video->decoder_, codec, nullptr);
    if (status < 0) {
        problem = "its video decoder cannot start (" + ffmpegError(status) + ")";
        return nullptr;
    }
    if (stream.time_base.num <= 0 || stream.time_base.den <= 0) {
        problem = "its video stream has no time base";
        return nullptr;
    }
    video->timeBase_ = av_q2d(stream.time_base);
    video->frameRate_ = frameGridOf(stream);
    video->timestamps_ = (format->iformat->flags & AVFMT_NOTIMESTAMPS) == 0;
    // AVI stores a frame's number as its decoding time and no presentation time of its own.
    video->countFrames_ = std::strcmp(format->iformat->name, "avi") == 0;
    video->orientation_ = orientationOf(stream);
    video->width_ = static_cast<uint32_t>(std::max(stream.codecpar->width, 0));
    video->height_ = static_cast<uint32_t>(std::max(stream.codecpar->height, 0));
    orientedSize(video->orientation_, video->width_, video->height_);
    if (video->width_ == 0 || video->height_ == 0) {
        problem = "its video has no picture size";
        return nullptr;
    }
    if (uint64_t{video->width_} * video->height_ * 4 > kMaxPictureBytes) {
        problem = "its frames of " + std::to_string(video->width_) + " x " +
                  std::to_string(video->height_) +
                  " pixels would take more than the 1 GiB a picture may take";
        return nullptr;
    }
    if (!video->start(problem)) {
        return nullptr;
    }
    return video;
}

bool VideoDecoder::showsFile(const std::u16string& path) const {
    // With no identity from the time of opening there is nothing to compare, so the clip counts as
    // unchanged. A file that can no longer be opened or identified counts as changed.
    if (!input_->identified()) {
        return true;
    }
    std::FILE* file = platform::openFile(path, "rb");
    platform::FileIdentity identity;
    const bool identified = file != nullptr && platform::identifyFile(file, identity);
    if (file != nullptr) {
        std::fclose(file);
    }
    return identified && identity == input_->identity();
}

// FFmpeg's free functions accept null, so this also serves a decoder whose open() stopped halfway.
// The input is a member and goes after this body, once the codec context is freed.
VideoDecoder::~VideoDecoder() {
    sws_freeContext(scaler_);
    av_frame_free(&current_);
    av_frame_free(&next_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
}

double VideoDecoder::snapped(double seconds) const {
    if (frameRate_ <= 0) {
        return seconds;
    }
    const double grid = std::nearbyint(seconds * frameRate_) / frameRate_;
    // A rounded time lies within half a tick of its frame's, so a time from a rounded start
    // within one; and within a quarter of a frame, so that a coarse time base still tells
    // frames apart.
    const double allowance = std::min(timeBase_, 0.25 / frameRate_) * (1 + 1e-6);
    return std::abs(seconds - grid) <= allowance ? grid : seconds;
}

double VideoDecoder::secondsOf(int64_t ticks) const {
    return snapped(static_cast<double>(ticks - startTicks_) * timeBase_);
}

int64_t VideoDecoder::ticksOf(double seconds) const {
    const double ticks = std::floor(seconds / timeBase_);
    return startTicks_ + (std::abs(ticks) < 1.0e17
                              ? static_cast<int64_t>(ticks)
                              : (ticks < 0 ? -(int64_t{1} << 56) : int64_t{1} << 56));
}

// A frame's time: its presentation time where it carries one; otherwise one frame after the
// frame before it, or the key packet's time for the first frame after a seek. AVI's frames are
// counted so always: its demuxer gives some packets a presentation time and not others, and a
// decoder that holds frames back (B-frames, packed or not) hands them out under the times of
// later packets.
double VideoDecoder::frameTime(const AVFrame& frame) {
    double time = 0;
    if (frame.pts != AV_NOPTS_VALUE && !countFrames_) {
        time = secondsOf(frame.pts);
    } else if (chainTime_ >= 0) {
        time = snapped(chainTime_ + frameStep(&frame));
    } else if (frame.best_effort_timestamp != AV_NOPTS_VALUE && !countFrames_) {
        time = secondsOf(frame.best_effort_timestamp);
    } else if (keyTicks_ != AV_NOPTS_VALUE) {
        time = secondsOf(keyTicks_);
    }
    chainTime_ = std::max(time, 0.0);
    return time;
}

bool VideoDecoder::readVideoPacket() {
    for (;;) {
        if (av_read_frame(input_->format(), packet_) < 0) {
            return false;
        }
        const bool key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        if (packet_->stream_index == stream_ && (key || !needKey_)) {
            if (!keyRead_) {
                keyRead_ = true;
                keyTicks_ = packetTicks(*packet_);
            }
            needKey_ = false;
            return true;
        }
        av_packet_unref(packet_);
    }
}

bool VideoDecoder::decodeNext(AVFrame* into, double& time) {
    if (ended_) {
        return false;
    }
    for (;;) {
        const int received = avcodec_receive_frame(decoder_, into);
        if (received == 0) {
            ++framesDecoded_;
            time = frameTime(*into);
            return true;
        }
        if (received != AVERROR(EAGAIN) || draining_) {
            // The end of the stream, or a decoder that cannot go on: the last frame stays.
            ended_ = true;
            return false;
        }
        if (!pendingPacket_ && !readVideoPacket()) {
            draining_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        pendingPacket_ = false;
        // A damaged packet is skipped: the decoder goes on with the next one.
        avcodec_send_packet(decoder_, packet_);
        av_packet_unref(packet_);
    }
}

void VideoDecoder::resetReading() {
    avcodec_flush_buffers(decoder_);
    av_frame_unref(current_);
    av_frame_unref(next_);
    av_packet_unref(packet_);
    haveCurrent_ = haveNext_ = draining_ = ended_ = pendingPacket_ = needKey_ = keyRead_ = false;
    keyTicks_ = AV_NOPTS_VALUE;
    chainTime_ = -1;
}

bool VideoDecoder::seekTicks(int64_t ticks) {
    ++seeks_;
    if (av_seek_frame(input_->format(), stream_, ticks, AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    resetReading();
    needKey_ = true;
    return true;
}

// The start by time where the stream has times and the demuxer lands on it, else by the first
// byte (or, where a demuxer cannot seek by bytes, by time all the same).
void VideoDecoder::seekToStart() {
    AVFormatContext* format = input_->format();
    if (timestamps_ && seekTicks(startTicks_)) {
        needKey_ = false;
        if (!readVideoPacket()) {
            return;
        }
        pendingPacket_ = true;
        const bool atStart = keyTicks_ == AV_NOPTS_VALUE || keyTicks_ <= startTicks_;
        if (atStart || (format->iformat->flags & AVFMT_NO_BYTE_SEEK) != 0) {
            return;
        }
    }
    ++seeks_;
    if (av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(format, stream_, startTicks_, AVSEEK_FLAG_BACKWARD);
    }
    resetReading();
}

// Seeks to a key frame whose time is at or before `target` and decodes the first frame there.
// Demuxers that seek by searching the file (MPEG program and transport streams) may land after
// the time, and an index may list a key frame by its decoding time: the search goes further
// back then, and at last to the start.
bool VideoDecoder::seekBefore(double target) {
    bool found = false;
    if (timestamps_ && target > 0) {
        for (const double back : {0.0, 1.0, 4.0, 16.0}) {
            if (back > 0 && target - back <= 0) {
                break;
            }
            if (!seekTicks(ticksOf(target - back))) {
                break;
            }
            if (readVideoPacket()) {
                pendingPacket_ = true;
                if (keyTicks_ != AV_NOPTS_VALUE && secondsOf(keyTicks_) <= target) {
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found) {
        seekToStart();
    }
    haveCurrent_ = decodeNext(current_, currentTime_);
    return haveCurrent_;
}

bool VideoDecoder::keyFrameBetween(double from, double to) const {
    if (!timestamps_) {
        return false;  // without times a seek goes to the start: only a jump back seeks
    }
    AVStream* stream = input_->format()->streams[stream_];
    if (avformat_index_get_entries_count(stream) == 0) {
        return to - from > kDecodeOnWithoutIndexSeconds;
    }
    const AVIndexEntry* key =
        avformat_index_get_entry_from_timestamp(stream, ticksOf(to), AVSEEK_FLAG_BACKWARD);
    return key != nullptr && secondsOf(key->timestamp) > from;
}

double VideoDecoder::frameStep(const AVFrame* frame) const {
    if (frameRate_ > 0) {
        return 1.0 / frameRate_;
    }
    return frame != nullptr && frame->pkt_duration > 0 ? frame->pkt_duration * timeBase_ : 0.04;
}

// The end of the last frame the packets from the reading position on name: their presentation
// times and durations, or, for streams without times, their count. `untimed` tells whether a
// packet came without a presentation time, whose frame may show later than its decoding time.
double VideoDecoder::packetsEnd(bool& untimed) {
    double end = -1;
    uint64_t packets = 0;
    untimed = false;
    while (pendingPacket_ || readVideoPacket()) {
        pendingPacket_ = false;
        ++packets;
        const int64_t ticks = packetTicks(*packet_);
        untimed = untimed || packet_->pts == AV_NOPTS_VALUE;
        if (ticks != AV_NOPTS_VALUE && timestamps_) {
            end = std::max(end, packet_->duration > 0 ? secondsOf(ticks + packet_->duration)
                                                      : secondsOf(ticks) + frameStep(nullptr));
        }
        av_packet_unref(packet_);
    }
    return timestamps_ ? end : static_cast<double>(packets) * frameStep(nullptr);
}

// The end of the last frame decoded from the reading position on: the last frame that carries
// a presentation time, and one frame for it and each frame after it (the first frames after a
// seek may carry none, and their times are guesses).
double VideoDecoder::decodedEnd() {
    double anchor = -1;
    uint64_t after = 0;
    double time = 0;
    while (decodeNext(current_, time)) {
        if (current_->pts != AV_NOPTS_VALUE) {
            anchor = secondsOf(current_->pts);
            after = 0;
        } else {
            ++after;
        }
    }
    return anchor >= 0 ? snapped(anchor + static_cast<double>(after + 1) * frameStep(current_))
                       : -1;
}

// The end of the last frame: from the packets after the last key frame, found by a seek to far
// past any end, or, where that finds none, from all of them. Where some of those packets carry
// no presentation time (MPEG streams give one to the first frame of each packet of the
// multiplex only) the frames after that key frame are decoded, since a frame then shows later
// than the last time the packets state; AVI's decoding times are its frames' numbers.
double VideoDecoder::lastFrameEnd() {
    const int64_t far = ticksOf(1.0e9);
    for (const bool tail : {true, false}) {
        if (tail && !(timestamps_ && seekTicks(far))) {
            continue;
        }
        if (!tail) {
            seekToStart();
        }
        bool untimed = false;
        const double end = packetsEnd(untimed);
        if (untimed && timestamps_ && !countFrames_) {
            if (tail) {
                seekTicks(far);
            } else {
                seekToStart();
            }
            const double decoded = decodedEnd();
            if (decoded > 0) {
                return decoded;
            }
        }
        if (end > 0) {
            return end;
        }
    }
    return 0;
}

// Decodes the first frame, whose time is the clip's 0, and finds the last frame's end.
bool VideoDecoder::start(std::string& problem) {
    double ignored = 0;
    if (!decodeNext(current_, ignored)) {
        problem = "its video stream holds no frame FFmpeg's libraries can decode";
        return false;
    }
    const AVFrame& first = *current_;
    if (countFrames_ && keyTicks_ != AV_NOPTS_VALUE) {
        startTicks_ = keyTicks_;
    } else if (first.pts != AV_NOPTS_VALUE) {
        startTicks_ = first.pts;
    } else if (keyTicks_ != AV_NOPTS_VALUE) {
        startTicks_ = keyTicks_;
    } else if (first.best_effort_timestamp != AV_NOPTS_VALUE) {
        startTicks_ = first.best_effort_timestamp;
    } else {
        timestamps_ = false;  // nothing to seek by: the frames are counted from the start
    }
    resetReading();
    duration_ = lastFrameEnd();
    resetReading();
    seeks_ = framesDecoded_ = 0;
    if (!(duration_ > 0)) {
        problem = "its video stream's frames carry no times to play them by";
        return false;
    }
    return true;
}

// A spare frame where one was given back, else a new one. Its pixels are all written again
// by the conversion; only its buffer is reused.
std::shared_ptr<RgbaFrame> VideoDecoder::newFrame() {
    if (!spare_) {
        spare_ = std::make_shared<SpareFrames>();
        spare_->frames.reserve(kSpareFrames);
    }
    std::unique_ptr<RgbaFrame> frame;
    {
        const std::lock_guard<std::mutex> lock(spare_->mutex);
        if (!spare_->frames.empty()) {
            frame = std::move(spare_->frames.back());
            spare_->frames.pop_back();
        }
    }
    if (!frame) {
        frame = std::make_unique<RgbaFrame>();
    }
    // The deleter keeps the spare frames alive while any frame is out, and never allocates.
    return std::shared_ptr<RgbaFrame>(frame.release(), [spare = spare_](RgbaFrame* given) {
        std::unique_ptr<RgbaFrame> back(given);
        const std::lock_guard<std::mutex> lock(spare->mutex);
        if (spare->frames.size() < kSpareFrames) {
            spare->frames.push_back(std::move(back));
        }
    });
}

double VideoDecoder::targetOf(double seconds) const {
    if (!(seconds > 0)) {
        seconds = 0;  // before the start, and not a number: the first frame
    }
    if (seconds > duration_) {
        seconds = duration_;
    }
    // The allowance keeps a time computed as k / rate from falling just short of the frame it
    // names.
    return seconds + kTimeAllowance;
}

std::shared_ptr<const RgbaFrame> VideoDecoder::frameAt(double seconds, Span* span) {
    const double target = targetOf(seconds);
    for (const Cached& cached : cache_) {
        if (cached.time <= target && target < cached.end) {
            if (span != nullptr) {
                *span = {cached.time, cached.end};
            }
            return cached.frame;
        }
    }

    // Decoding on reaches the frame after the current one anyway: a key frame there (every
    // frame of an intra-only codec) is no reason to seek.
    const double reached = haveNext_ ? nextTime_ : currentTime_;
    if (!haveCurrent_ || target < currentTime_ || keyFrameBetween(reached, target)) {
        if (!seekBefore(target)) {
            return nullptr;
        }
    }
    for (;;) {
        if (!haveNext_) {
            haveNext_ = decodeNext(next_, nextTime_);
        }
        if (!haveNext_ || nextTime_ > target) {
            break;
        }
        std::swap(current_, next_);
        currentTime_ = nextTime_;
        av_frame_unref(next_);
        haveNext_ = false;
    }

    std::shared_ptr<RgbaFrame> frame = newFrame();
    std::string problem;
    if (!convertFrame(*current_, orientation_, FrameKind::video, scaler_, *frame, problem)) {
        return nullptr;
    }
    const double end = haveNext_ ? nextTime_ : std::numeric_limits<double>::infinity();
    if (cache_.size() >= kCachedFrames) {
        cache_.pop_front();
    }
    cache_.push_back({currentTime_, end, frame});
    if (span != nullptr) {
        *span = {currentTime_, end};
    }
    return frame;
}

}  // namespace movfx::media

/*
 * Turns a time into a converted RGBA frame by way of FFmpeg's demuxer and decoder. open() must
 * succeed before anything else is called; frameAt() then looks in the cache, decides between
 * seeking and decoding on, and steps forward until the frame after the current one lies past the
 * target. That look-ahead is what shows how long the current frame lasts. The pair current_ and
 * next_, their flags and lastPts_ form the reading position, which seekTo() resets as a whole.
 */
#include "VideoDecoder.h"

#include <cmath>
#include <new>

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

Orientation orientationOf(const AVStream& stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return orientationOfDisplayMatrix(matrix, size);
}

}  // namespace

// Each early return or throw destroys the half-built decoder through the unique_ptr, so nothing
// needs freeing by hand.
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
    // The thread count and the packet time base must be set before avcodec_open2.
    video->decoder_->thread_count = 1;  // decoding stays on the graph's thread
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
    // Stream times need not begin at 0; frameAt adds this offset to count from the clip's start.
    video->startPts_ = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    // The stream's duration is in its own ticks: 90000 ticks of 1/30000 s give 3 s. The
    // container's, used when the stream has none, is in units of 1/AV_TIME_BASE s: 3000000 gives 3
    // s as well.
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE) {
        video->duration_ = static_cast<double>(stream.duration) * video->timeBase_;
    } else if (format->duration > 0 && format->duration != AV_NOPTS_VALUE) {
        video->duration_ = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    video->orientation_ = orientationOf(stream);
    video->width_ = static_cast<uint32_t>(std::max(stream.codecpar->width, 0));
    video->height_ = static_cast<uint32_t>(std::max(stream.codecpar->height, 0));
    orientedSize(video->orientation_, video->width_, video->height_);
    if (video->width_ == 0 || video->height_ == 0) {
        problem = "its video has no picture size";
        return nullptr;
    }
    // The product is taken in 64 bits: 65536 x 65536 alone would wrap to 0 in 32 bits and pass the
    // test.
    if (uint64_t{video->width_} * video->height_ * 4 > kMaxPictureBytes) {
        problem = "its frames of " + std::to_string(video->width_) + " x " +
                  std::to_string(video->height_) +
                  " pixels would take more than the 1 GiB a picture may take";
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

// Must be called once for each decoded frame, in decoding order, because it moves lastPts_ on.
int64_t VideoDecoder::timeOf(const AVFrame& frame) {
    int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        pts = frame.pts;
    }
    // A frame without a time follows the one before it.
    if (pts == AV_NOPTS_VALUE) {
        // With lastPts_ 3000, a frame lasting 1000 ticks gets 4000, and one of unknown duration
        // 3001, so times still increase.
        pts =
            lastPts_ == INT64_MIN ? startPts_ : lastPts_ + std::max<int64_t>(frame.pkt_duration, 1);
    }
    lastPts_ = pts;
    return pts;
}

bool VideoDecoder::decodeNext(AVFrame* into) {
    if (ended_) {
        return false;
    }
    // Frames are taken out before a packet is put in: one packet may yield several frames or none,
    // and a new one is read only when the decoder asks for more with EAGAIN.
    for (;;) {
        const int received = avcodec_receive_frame(decoder_, into);
        if (received == 0) {
            ++framesDecoded_;
            return true;
        }
        if (received != AVERROR(EAGAIN) || draining_) {
            // The end of the stream, or a decoder that cannot go on: the last frame stays.
            ended_ = true;
            return false;
        }
        const int read = av_read_frame(input_->format(), packet_);
        if (read < 0) {
            // A read error is handled as the end of the file. The null packet makes the decoder
            // give out the frames it still holds back for reordering; without it the clip's last
            // frames would be lost.
            draining_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is skipped: the decoder goes on with the next one.
            avcodec_send_packet(decoder_, packet_);
        }
        av_packet_unref(packet_);
    }
}

// Tells whether seeking to `to` would skip decoding compared with going on from `from`. With from
// 3000 and to 9000, a key frame at 6000 says yes and one at 3000 no. A `to` before `from` gives
// false.
bool VideoDecoder::keyFrameBetween(int64_t from, int64_t to) const {
    AVStream* stream = input_->format()->streams[stream_];
    if (avformat_index_get_entries_count(stream) == 0) {
        return static_cast<double>(to - from) * timeBase_ > kDecodeOnWithoutIndexSeconds;
    }
    const AVIndexEntry* key =
        avformat_index_get_entry_from_timestamp(stream, to, AVSEEK_FLAG_BACKWARD);
    return key != nullptr && key->timestamp > from;
}

void VideoDecoder::seekTo(int64_t pts) {
    ++seeks_;
    AVFormatContext* format = input_->format();
    if (av_seek_frame(format, stream_, pts, AVSEEK_FLAG_BACKWARD) < 0) {
        // No key frame before the time, or a demuxer that cannot seek by time: from the start.
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    }
    // The decoder must forget its reference and delayed frames and leave the draining state, or
    // frames from the old position would come out after the seek. The cache is kept, since its
    // times hold wherever the reading stands.
    avcodec_flush_buffers(decoder_);
    av_frame_unref(current_);
    av_frame_unref(next_);
    haveCurrent_ = haveNext_ = draining_ = ended_ = false;
    lastPts_ = INT64_MIN;
}

std::shared_ptr<const RgbaFrame> VideoDecoder::frameAt(double seconds) {
    if (!(seconds > 0)) {
        seconds = 0;  // before the start, and not a number: the first frame
    }
    // This bounds infinity too.
    if (seconds > duration_) {
        seconds = duration_;
    }
    // The tick at or before the time; the small allowance keeps a time computed as k / rate
    // from falling a tick short of the frame it names.
    const double ticks = std::floor(seconds / timeBase_ + 1e-6);
    // Converting a double beyond the range of int64_t is undefined; half the maximum leaves room
    // for adding startPts_.
    const int64_t target =
        startPts_ + (ticks < 9.0e18 ? static_cast<int64_t>(ticks) : int64_t{INT64_MAX / 2});

    // Each entry covers its start but not its end: a frame cached for 1000 to 2000 answers 1999
    // but not 2000.
    for (const Cached& cached : cache_) {
        if (cached.pts <= target && target < cached.end) {
            return cached.frame;
        }
    }

    int64_t currentPts = haveCurrent_ ? current_->best_effort_timestamp : 0;
    // Decoding on reaches the frame after the current one anyway: a key frame there (every
    // frame of an intra-only codec) is no reason to seek.
    const int64_t reached = haveNext_ ? next_->best_effort_timestamp : currentPts;
    if (!haveCurrent_ || target < currentPts || keyFrameBetween(reached, target)) {
        seekTo(target);
        // On failure haveCurrent_ stays false, as seekTo left it, so the next request that misses
        // the cache seeks again.
        if (!decodeNext(current_)) {
            return nullptr;
        }
        haveCurrent_ = true;
        currentPts = timeOf(*current_);
        // The settled time is written back into the frame, because later code reads it from there
        // and the decoder may have given none.
        current_->best_effort_timestamp = currentPts;
    }
    for (;;) {
        if (!haveNext_) {
            haveNext_ = decodeNext(next_);
            if (haveNext_) {
                next_->best_effort_timestamp = timeOf(*next_);
            }
        }
        if (!haveNext_ || next_->best_effort_timestamp > target) {
            break;
        }
        // Swapping the pointers moves the frame on without copying pixels. With current 1000, next
        // 2000 and target 2500, 2000 becomes current; if 3000 is decoded next, the loop stops and
        // 2000 is shown.
        std::swap(current_, next_);
        av_frame_unref(next_);
        haveNext_ = false;
        currentPts = current_->best_effort_timestamp;
    }

    auto frame = std::make_shared<RgbaFrame>();
    std::string problem;
    if (!convertFrame(*current_, orientation_, FrameKind::video, scaler_, *frame, problem)) {
        return nullptr;
    }
    const int64_t end = haveNext_ ? next_->best_effort_timestamp : INT64_MAX;
    // The entry added first goes first, however recently it was asked for. Callers still holding
    // its frame keep it alive through their shared_ptr.
    if (cache_.size() >= kCachedFrames) {
        cache_.pop_front();
    }
    cache_.push_back({currentPts, end, frame});
    return frame;
}

}  // namespace movfx::media

// The frames of one video clip by time, decoded through FFmpeg's libraries when the caller
// asks (FFmpeg's frame threads decode ahead meanwhile). Time 0 is the clip's first frame. Each
// frame's time is its timestamp from there, put back on the stream's own frame grid (1 / the
// stream's frame rate) where the container rounded it (Matroska and WebM keep milliseconds: frame 1
// of a 24 fps clip is stored at 42 ms and stands for 41.67 ms); a frame off the grid by more than a
// tick keeps its own time, so clips of variable frame rate keep their timing. At time t the frame
// shown is the last whose time is at or before t, so that at the clip's own rate every frame shows
// once, in order.
//
// The answer at t depends on t alone, never on the reading before: reading forward decodes on;
// a jump backward, or forward past a key frame, seeks to a key frame at or before t (further
// back when the demuxer lands after it) and decodes forward to the frame, so a seek, a part of a
// render and the whole render show the same frame. Frames that carry no presentation time (AVI
// with B-frames, raw streams) are counted on from the key frame. The duration is the end of the
// last frame, read from the packets at the end of the file, whatever the container claims. The
// frames last answered stay in a small cache, so that asking for the same frame again, or for an
// earlier one shortly after, decodes nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/RgbaFrame.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace movfx::media {

class MediaInput;

class VideoDecoder {
public:
    // Frames kept converted: what a transition between two times of one clip, or a few repeated
    // requests, ask for again.
    static constexpr size_t kCachedFrames = 4;
    // The most threads FFmpeg decodes a clip's frames on (fewer on fewer cores).
    static constexpr unsigned kDecodeThreads = 4;
    // Converted frames given back by their last holder and kept for the next ones: a frame of
    // 1080p is 8 MB to allocate and clear otherwise.
    static constexpr size_t kSpareFrames = 2;
    // The decoded pictures one decoder may hold besides its cache and spare frames: the frame
    // shown and the one after it, the codec's own reference frames (counted as 16, the most
    // H.264 keeps), and one in the making on each decoding thread.
    static constexpr size_t kHeldFrames = kCachedFrames + kSpareFrames + 2 + 16 + kDecodeThreads;

    // Null with the reason in `problem` when the file holds no video FFmpeg's libraries decode
    // (its first frame included).
    static std::unique_ptr<VideoDecoder> open(const std::u16string& path, std::string& problem);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Seconds from the first frame to the end of the last.
    double duration() const { return duration_; }
    // The size of the frames as shown (turned as the clip says).
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // How many frames were decoded and how many seeks made since the clip was opened, for tests
    // of the reading pattern.
    uint64_t framesDecoded() const { return framesDecoded_; }
    uint64_t seeks() const { return seeks_; }

    // The times from which and until which one frame is shown.
    struct Span {
        double from = 0;
        double until = 0;  // the next frame's time, or infinity after the last frame
    };
    // The frame shown at `seconds` (before 0 or not a number: the first; past the end: the
    // last), and, into `span` when given, the times it is shown for: a request whose target
    // (below) lies in them shows the same frame. Null when no frame can be decoded there. May
    // throw std::bad_alloc.
    std::shared_ptr<const RgbaFrame> frameAt(double seconds, Span* span = nullptr);
    // The time a request for `seconds` is answered by, to hold against a frame's span.
    double targetOf(double seconds) const;
    // True unless `path` now names another file, or the same file changed, than the one being
    // read (and true when the system cannot tell).
    bool showsFile(const std::u16string& path) const;
    // Drops the converted frames kept; the reading position stays.
    void forgetFrames() { cache_.clear(); }

private:
    struct Cached {
        double time;
        double end;  // the next frame's time, or infinity after the last frame
        std::shared_ptr<const RgbaFrame> frame;
    };

    // The spare frames, shared with the frames handed out, whose last holder (on any thread)
    // gives them back.
    struct SpareFrames {
        std::mutex mutex;
        std::vector<std::unique_ptr<RgbaFrame>> frames;  // at most kSpareFrames, reserved
    };

    VideoDecoder() = default;
    std::shared_ptr<RgbaFrame> newFrame();
    bool start(std::string& problem);
    double lastFrameEnd();
    double packetsEnd(bool& untimed);
    double decodedEnd();
    double frameStep(const AVFrame* frame) const;
    bool readVideoPacket();
    bool decodeNext(AVFrame* into, double& time);
    bool seekBefore(double target);
    bool seekTicks(int64_t ticks);
    void seekToStart();
    void resetReading();
    bool keyFrameBetween(double from, double to) const;
    double snapped(double seconds) const;
    double secondsOf(int64_t ticks) const;
    int64_t ticksOf(double seconds) const;
    double frameTime(const AVFrame& frame);

    std::unique_ptr<MediaInput> input_;
    int stream_ = -1;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVFrame* current_ = nullptr;  // the last frame passed, or empty
    AVFrame* next_ = nullptr;     // the frame decoded after it, or empty
    double currentTime_ = 0;
    double nextTime_ = 0;
    bool haveCurrent_ = false;
    bool haveNext_ = false;
    bool draining_ = false;
    bool ended_ = false;
    bool pendingPacket_ = false;    // packet_ holds the key packet a seek found, not yet sent
    bool needKey_ = false;          // after a seek: packets before the first key packet are skipped
    bool keyRead_ = false;          // the first packet since the last seek was read
    bool timestamps_ = true;        // false for streams without times (raw H.264): no seek by time
    bool countFrames_ = false;      // frames are counted on from the key packet's time (AVI)
    int64_t startTicks_ = 0;        // the first frame's timestamp
    int64_t keyTicks_ = INT64_MIN;  // the key packet's timestamp after the last seek, if known
    double chainTime_ = -1;         // the last frame's time since the last seek; −1 before one
    double timeBase_ = 0;
    double frameRate_ = 0;  // the stream's frame grid; 0 when it states none
    double duration_ = 0;
    Orientation orientation_ = 1;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t framesDecoded_ = 0;
    uint64_t seeks_ = 0;
    std::deque<Cached> cache_;
    std::shared_ptr<SpareFrames> spare_;
};

}  // namespace movfx::media

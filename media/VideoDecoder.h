// The frames of one video clip by time, decoded through FFmpeg's libraries on the caller's
// thread. At time t it answers the frame whose presentation time is the last at or before t
// (times from the clip's first frame). Reading forward decodes on and never seeks back; a jump
// backward, or forward past a key frame, seeks to the key frame before the time and decodes
// from there. The frames last answered stay in a small cache, so that asking for the same frame
// again, or for an earlier one shortly after, decodes nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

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
    // The decoded pictures one decoder may hold besides its cache: the frame shown and the one
    // after it, and the codec's own reference frames (counted as 16, the most H.264 keeps).
    static constexpr size_t kHeldFrames = kCachedFrames + 2 + 16;

    // Null with the reason in `problem` when the file holds no video FFmpeg's libraries decode.
    static std::unique_ptr<VideoDecoder> open(const std::u16string& path, std::string& problem);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Seconds from the first frame to the end of the last.
    double duration() const { return duration_; }
    // The size of the frames as shown (turned as the clip says).
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // How many frames were decoded and how many seeks made, for tests of the reading pattern.
    uint64_t framesDecoded() const { return framesDecoded_; }
    uint64_t seeks() const { return seeks_; }

    // The frame shown at `seconds` (before 0 or not a number: the first; past the end: the
    // last). Null when no frame can be decoded there. May throw std::bad_alloc.
    std::shared_ptr<const RgbaFrame> frameAt(double seconds);
    // True unless `path` now names another file, or the same file changed, than the one being
    // read (and true when the system cannot tell).
    bool showsFile(const std::u16string& path) const;
    // Drops the converted frames kept; the reading position stays.
    void forgetFrames() { cache_.clear(); }

private:
    struct Cached {
        int64_t pts;
        int64_t end;  // the next frame's time, or INT64_MAX after the last frame
        std::shared_ptr<const RgbaFrame> frame;
    };

    VideoDecoder() = default;
    bool decodeNext(AVFrame* into);
    void seekTo(int64_t pts);
    bool keyFrameBetween(int64_t from, int64_t to) const;
    int64_t timeOf(const AVFrame& frame);

    std::unique_ptr<MediaInput> input_;
    int stream_ = -1;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVFrame* current_ = nullptr;  // the last frame passed, or empty
    AVFrame* next_ = nullptr;     // the frame decoded after it, or empty
    bool haveCurrent_ = false;
    bool haveNext_ = false;
    bool draining_ = false;
    bool ended_ = false;
    int64_t startPts_ = 0;
    int64_t lastPts_ = INT64_MIN;
    double timeBase_ = 0;
    double duration_ = 0;
    Orientation orientation_ = 1;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t framesDecoded_ = 0;
    uint64_t seeks_ = 0;
    std::deque<Cached> cache_;
};

}  // namespace movfx::media

// VOVideoFile: the frames of the video clip that "path" names. At time t the picture is the
// frame on screen at t, counted from the clip's first frame (media/VideoDecoder.h). "in" and
// "out" trim the clip to a piece in seconds, fractions included, "speed" plays the piece faster
// or slower, and "loop" starts it over where it ends; the duration is the piece's at that speed,
// so movfx's mark in/out, repeater and series combination trim, loop and join it further. The
// clip's rotation, colour matrix (BT.601, BT.709, ...) and range are honoured, and its alpha
// where the codec has one. Frames are decoded in getPicture, or ahead of it on the clip's own
// worker thread while the graph composes the frame before (media/FramesAhead.h), and are the
// same either way; a picture's getPixel only reads memory.
//   "clip": {"type": "VOVideoFile", "path": "clip.mp4", "in": 2.5, "out": 7.25, "speed": 2}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/OwningPictureCache.h"
#include "framework/VOFile.h"
#include "host/zeph.h"
#include "media/FramesAhead.h"
#include "media/PackedRgbaPicture.h"

// One decoded frame, rows from the top, shared with the decoder's cache.
class VOVideoFilePicture final : public movfx::media::PackedRgbaPicture {
public:
    explicit VOVideoFilePicture(std::shared_ptr<const movfx::media::RgbaFrame> frame);

private:
    std::shared_ptr<const movfx::media::RgbaFrame> frame_;
};

// What the clip answers while its host only learns sizes (framework/SizingPass.h): a frame's
// size, every pixel transparent black, nothing decoded.
class VOVideoFileSizePicture final : public Picture {
public:
    VOVideoFileSizePicture(uint32_t width, uint32_t height) { setResolution(width, height); }
    void getPixel(uint32_t, uint32_t, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
};

// A source: it asks no other node, so it needs no re-entry guard; its pictures are owned and
// given back through movfx's OwningPictureCache.
class VOVideoFile : public VOFile {
public:
    static constexpr char kImplGuid[] = "{2C6B1DA4-2428-40dd-B8D4-3363ED2593B9}";

    explicit VOVideoFile(const ZephString& name);

    // The parameters, in the description document's order (framework/ParameterTable.h).
    static constexpr movfx::Parameter kIn = movfx::decimal(
        u"in", {"0", movfx::ParameterType::kDecimal}, 0.0,
        "seconds into the clip, fractions included; below 0 counts as 0, past the end as the end",
        "Where in the clip the piece shown starts.");
    static constexpr movfx::Parameter kOut =
        movfx::decimal(u"out", {"0", movfx::ParameterType::kDecimal}, 0.0,
                       "seconds into the clip; 0, or any time not after \"in\": the clip's end",
                       "Where in the clip the piece shown ends.");
    static constexpr movfx::Parameter kSpeed =
        movfx::decimal(u"speed", {"1", movfx::ParameterType::kDecimal}, 1.0,
                       "0.25 to 4; beyond clamped, not a number counts as 1",
                       "How many seconds of the clip play in a second.");
    static constexpr movfx::Parameter kLoop =
        movfx::boolean(u"loop", "false", false, "true or false",
                       "Whether the piece starts over at its end rather than hold its last frame.");
    static constexpr const movfx::Parameter* kParameters[] = {&kPath, &kIn, &kOut, &kSpeed, &kLoop};

    // The piece of the clip shown, in the clip's seconds, and how it plays: the parameters
    // against the clip's duration.
    struct Piece {
        double in = 0.0;
        double out = 0.0;
        double speed = 1.0;
        bool loop = false;

        // The clip's time shown at the node's `timestamp`.
        double clipTime(double timestamp) const;
        double duration() const { return (out - in) / speed; }
    };
    virtual Piece getPiece(double clipDuration) const;

    // The frame shown at the timestamp; null when the clip cannot be read or memory ran out.
    Picture* getPicture(double timestamp, Picture* offered) final;
    // Deletes a picture this node handed out; any other pointer is ignored.
    void releasePicture(Picture* picture) final;
    // The piece's duration in seconds at its speed; 0 when the clip cannot be read.
    double getDuration() final;
    // Drops the pictures and the decoded frames. The opened clip stays, and so does its reading
    // position, unless the file was rewritten meanwhile: a host cleaning up every few frames
    // would otherwise seek at every cleanup. A changed "path" opens the new clip at the next
    // request.
    void cleanup() final;

private:
    // The reader of the clip "path" names now, opened when needed; null when it cannot be.
    movfx::media::FramesAhead* decoder();
    // The picture of the sizing pass at `clipTime`: the first is the frame decoded, the others
    // of that frame's size. Null when the clip gives no frame.
    Picture* sizingPicture(movfx::media::FramesAhead& video, double clipTime);

    std::unique_ptr<movfx::media::FramesAhead> decoder_;
    ZephString openedPath_;
    bool openFailed_ = false;
    bool checkFileAgain_ = false;  // set by cleanup
    // The size of the first frame the opened clip decoded in a sizing pass; 0 before.
    uint32_t sizedWidth_ = 0;
    uint32_t sizedHeight_ = 0;
    movfx::OwningPictureCache pictures_;
};

// The check of VOVideoFile's "path": true when the record is named "path", holds a string and
// names a clip whose first frame decodes. The path is read as it stands.
bool videoPathCheck(const _ZEPHParameter& parameter);

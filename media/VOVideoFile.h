// VOVideoFile: the frames of the video clip that "path" names. At time t the picture is the
// frame whose presentation time is the last at or before t, counted from the clip's first
// frame; the duration is the clip's, so movfx's mark in/out, repeater and series combination
// trim, loop and join clips. The clip's rotation, colour matrix (BT.601, BT.709, ...) and range
// are honoured, and its alpha where the codec has one. Frames are decoded in getPicture only
// (on the graph's thread); a picture's getPixel only reads memory.
//   "clip": {"type": "VOVideoFile", "path": "clip.mp4"}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/OwningPictureCache.h"
#include "framework/VOFile.h"
#include "host/zeph.h"
#include "media/PackedRgbaPicture.h"
#include "media/VideoDecoder.h"

// One decoded frame, rows from the top, shared with the decoder's cache.
class VOVideoFilePicture final : public movfx::media::PackedRgbaPicture {
public:
    explicit VOVideoFilePicture(std::shared_ptr<const movfx::media::RgbaFrame> frame);

private:
    std::shared_ptr<const movfx::media::RgbaFrame> frame_;
};

// A source: it asks no other node, so it needs no re-entry guard; its pictures are owned and
// given back through movfx's OwningPictureCache.
class VOVideoFile : public VOFile {
public:
    static constexpr char kImplGuid[] = "{2C6B1DA4-2428-40dd-B8D4-3363ED2593B9}";

    explicit VOVideoFile(const ZephString& name);

    // The frame shown at the timestamp; null when the clip cannot be read or memory ran out.
    Picture* getPicture(double timestamp, Picture* offered) final;
    // Deletes a picture this node handed out; any other pointer is ignored.
    void releasePicture(Picture* picture) final;
    // The clip's duration in seconds; 0 when it cannot be read.
    double getDuration() final;
    // Drops the pictures and the decoded frames. The opened clip stays, and so does its reading
    // position, unless the file was rewritten meanwhile: a host cleaning up every few frames
    // would otherwise seek at every cleanup. A changed "path" opens the new clip at the next
    // request.
    void cleanup() final;

private:
    // The decoder of the clip "path" names now, opened when needed; null when it cannot be.
    movfx::media::VideoDecoder* decoder();

    std::unique_ptr<movfx::media::VideoDecoder> decoder_;
    ZephString openedPath_;
    bool openFailed_ = false;
    bool checkFileAgain_ = false;  // set by cleanup
    movfx::OwningPictureCache pictures_;
};

// The check of VOVideoFile's "path": true when the record is named "path", holds a string and
// names a clip whose first frame decodes. The path is read as it stands.
bool videoPathCheck(const _ZEPHParameter& parameter);

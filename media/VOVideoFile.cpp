#include "VOVideoFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"
#include "framework/SizingPass.h"

VOVideoFilePicture::VOVideoFilePicture(std::shared_ptr<const movfx::media::RgbaFrame> frame)
    : frame_(std::move(frame)) {
    // A frame whose alphas are all 255 says so: a combination then copies its rows instead of
    // laying each pixel over what lies below.
    show(frame_->pixels.data(), frame_->width, frame_->height, frame_->opaque);
}

void VOVideoFileSizePicture::getPixel(uint32_t, uint32_t, uint8_t* red, uint8_t* green,
                                      uint8_t* blue, uint8_t* alpha) const {
    movfx::writeTransparent(red, green, blue, alpha);
}

VOVideoFile::VOVideoFile(const ZephString& name) : VOFile(name) {
    setImplGuid(kImplGuid);
}

VOVideoFile::Piece VOVideoFile::getPiece(double clipDuration) const {
    Piece piece;
    const double in = movfx::readDecimal<kIn>(*this);
    const double out = movfx::readDecimal<kOut>(*this);
    const double speed = movfx::readDecimal<kSpeed>(*this);
    piece.in = in > 0 ? std::min(in, clipDuration) : 0.0;  // false for NaN too
    piece.out = out > piece.in ? std::min(out, clipDuration) : clipDuration;
    piece.speed = std::isnan(speed) ? 1.0 : std::clamp(speed, 0.25, 4.0);
    piece.loop = movfx::readBoolean<kLoop>(*this);
    return piece;
}

// Before the start the piece's first frame; past its end the frame at "out" (as movfx's mark
// in/out shows its input at its duration less its mark out), or, looping, the time again from
// the piece's start, so that a loop repeats the piece's frames and none else.
double VOVideoFile::Piece::clipTime(double timestamp) const {
    const double length = out - in;
    double played = timestamp > 0 ? timestamp * speed : 0.0;
    if (loop && length > 0 && played >= length) {
        played = std::fmod(played, length);
    }
    return in + std::min(played, length);
}

namespace {

std::unique_ptr<movfx::media::FramesAhead> openClip(const ZephString& path) {
    std::string problem;
    std::unique_ptr<movfx::media::VideoDecoder> video =
        movfx::media::VideoDecoder::open(path, problem);
    return video ? std::make_unique<movfx::media::FramesAhead>(std::move(video)) : nullptr;
}

}  // namespace

movfx::media::FramesAhead* VOVideoFile::decoder() {
    const ZephString path = getPath();
    if (decoder_ && path == openedPath_ && checkFileAgain_) {
        // The first request after a cleanup: a file rewritten under the same name is opened
        // afresh, as the still sources decode a changed file afresh.
        checkFileAgain_ = false;
        if (!decoder_->showsFile(path)) {
            // A replacement that is no clip the node reads (a pipe, a file half copied, none at
            // all) leaves the clip as it was opened, read on to its end: a render loses no
            // frames to a clip swapped under it.
            std::unique_ptr<movfx::media::FramesAhead> fresh = openClip(path);
            if (fresh) {
                decoder_ = std::move(fresh);
                sizedWidth_ = sizedHeight_ = 0;
            }
        }
    }
    if (decoder_ && path == openedPath_) {
        return decoder_.get();
    }
    if (openFailed_ && path == openedPath_) {
        return nullptr;  // the same path failed before; cleanup lets it try again
    }
    decoder_.reset();
    sizedWidth_ = sizedHeight_ = 0;
    openedPath_ = path;
    decoder_ = openClip(path);
    openFailed_ = decoder_ == nullptr;
    return decoder_.get();
}

Picture* VOVideoFile::getPicture(double timestamp, Picture*) {
    try {
        movfx::media::FramesAhead* video = decoder();
        if (video == nullptr) {
            return nullptr;
        }
        const Piece piece = getPiece(video->duration());
        if (movfx::inSizingPass(*this)) {
            return sizingPicture(*video, piece.clipTime(timestamp));
        }
        std::shared_ptr<const movfx::media::RgbaFrame> frame =
            video->frameAt(piece.clipTime(timestamp));
        if (!frame) {
            return nullptr;
        }
        return pictures_.record(*this, std::make_unique<VOVideoFilePicture>(std::move(frame)));
    } catch (...) {
        return nullptr;  // no memory for the frame: no exception leaves the node
    }
}

// A clip's frames share one size: the sizing pass decodes one frame, not every frame a second
// time (the render decodes them). A clip whose frames change size midway is planned at its
// first frame's size; the render then gives each frame its own size, and a target that keeps
// one size refuses the first that differs.
Picture* VOVideoFile::sizingPicture(movfx::media::FramesAhead& video, double clipTime) {
    if (sizedWidth_ == 0) {
        std::shared_ptr<const movfx::media::RgbaFrame> frame = video.frameAt(clipTime);
        if (!frame) {
            return nullptr;
        }
        sizedWidth_ = frame->width;
        sizedHeight_ = frame->height;
        return pictures_.record(*this, std::make_unique<VOVideoFilePicture>(std::move(frame)));
    }
    return pictures_.record(*this,
                            std::make_unique<VOVideoFileSizePicture>(sizedWidth_, sizedHeight_));
}

void VOVideoFile::releasePicture(Picture* picture) {
    pictures_.release(picture);
}

double VOVideoFile::getDuration() {
    try {
        movfx::media::FramesAhead* video = decoder();
        return video != nullptr ? getPiece(video->duration()).duration() : 0.0;
    } catch (...) {
        return 0.0;
    }
}

void VOVideoFile::cleanup() {
    pictures_.clear();
    if (decoder_) {
        decoder_->forgetFrames();
    }
    openFailed_ = false;
    checkFileAgain_ = true;
    setNeedsCleanup(false);
}

bool videoPathCheck(const _ZEPHParameter& parameter) {
    if (parameter.name == nullptr || movfx::parameterName<VOFile::kPath>() != parameter.name ||
        parameter.type != ZEPH_TYPE_STRING || parameter.value.text == nullptr) {
        return false;
    }
    try {
        std::string problem;
        std::unique_ptr<movfx::media::VideoDecoder> video =
            movfx::media::VideoDecoder::open(ZephString(parameter.value.text), problem);
        return video != nullptr && video->frameAt(0) != nullptr;
    } catch (...) {
        return false;
    }
}

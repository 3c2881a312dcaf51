// The plumbing of a transition: the picture cache, cleanup, giving pictures back, the guard of
// framework/ReentryGuard.h (re-entry and depth), and the two sides of every request: the "initial"
// node asked for its frame at the end of its own timeline, the "final" node for its first frame,
// and the progress, the timestamp over the duration. Every request makes a new picture and asks
// both inputs afresh. A transition whose "play" is true (a type that lists VOTransition::kPlay
// and answers sidesPlay()) asks them on as time goes: the initial node at its end less the
// duration plus the time into the transition, the final node at the time into it, so that two
// clips play on through it.
//
// A transition derives from TransitionNode<Transition> and writes
//     std::unique_ptr<Picture> makePicture(double progress, PictureLoan initial,
//                                          PictureLoan final);
// usually a picture derived from TransitionPicture. The template adds no virtual operation.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "framework/OwningPictureCache.h"
#include "framework/PictureLoan.h"
#include "framework/ReentryGuard.h"
#include "framework/VOTransition.h"
#include "host/zeph.h"

namespace movfx {

// The initial node's frame at the end of its own timeline. A missing node lends nothing and is
// asked nothing.
inline PictureLoan borrowLastFrame(VideoObject* node) {
    return node != nullptr ? PictureLoan::borrow(node, node->getDuration()) : PictureLoan();
}

// The initial node's frame as far into the transition as `timestamp` is, counted back from its
// end by the transition's `duration`: its last frame where its end is not known.
inline PictureLoan borrowPlayingFrame(VideoObject* node, double duration, double timestamp) {
    if (node == nullptr) {
        return PictureLoan();
    }
    const double end = node->getDuration();
    if (!std::isfinite(end)) {
        return PictureLoan::borrow(node, end);
    }
    return PictureLoan::borrow(node, std::min(end, std::max(0.0, end - duration) + timestamp));
}

template <class Node>
class TransitionNode : public VOTransition {
public:
    explicit TransitionNode(const ZephString& name) : VOTransition(name) {
        setImplGuid(Node::kImplGuid);
    }

    void cleanup() final {
        cache_.clear();
        setNeedsCleanup(false);
    }

    // The offered picture is not used.
    Picture* getPicture(double timestamp, Picture*) final {
        ReentryGuard::Scope scope(reentry_);
        if (!scope.entered()) {
            return nullptr;
        }
        scope.answeringPicture(this);
        try {
            const double progress = timestamp / getDuration();
            VideoObject* initialNode = getInitial();
            VideoObject* finalNode = getFinal();
            // A side whose reference names no node is a side without a picture: nothing is
            // asked of it.
            const bool playing = static_cast<const Node&>(*this).sidesPlay();
            PictureLoan initial = playing
                                      ? borrowPlayingFrame(initialNode, getDuration(), timestamp)
                                      : borrowLastFrame(initialNode);
            PictureLoan final = PictureLoan::borrow(finalNode, playing ? timestamp : 0.0);
            Picture* picture =
                cache_.record(*this, static_cast<Node&>(*this).makePicture(
                                         progress, std::move(initial), std::move(final)));
            if (ReentryGuard::Scope::overflowed()) {
                cache_.release(picture);  // the graph below is too deep to answer
                return nullptr;
            }
            return picture;
        } catch (...) {
            return nullptr;  // no memory for the picture: no exception leaves the node
        }
    }

    void releasePicture(Picture* picture) final { cache_.release(picture); }

protected:
    // Held sides; a transition that lists kPlay hides this with the value of its "play".
    bool sidesPlay() const { return false; }

private:
    ReentryGuard reentry_;
    OwningPictureCache cache_;
};

}  // namespace movfx

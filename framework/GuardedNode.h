// The plumbing of a node with inputs (filters and combinations): the picture cache, cleanup,
// giving pictures back, and the guard around every request for a picture or the duration
// (framework/ReentryGuard.h): a node reached again through its own inputs, or asked too deep in
// a chain, answers none or 0, and a duration is measured once per outermost request.
//
// A filter derives from FilterNode<Filter, Cache>, a combination from
// CombinationNode<Combination, Cache>, with one of the caches:
//   OwningPictureCache      the node makes its own pictures: it hands them out with keep(picture);
//   PassThroughPictureCache the node hands out its inputs' pictures: passOn(picture, input).
// The node writes
//     Picture* makePicture(double timestamp, Picture* offered);
//     double measureDuration();   (a filter's default: its input's duration)
// both called with the guard taken. The template adds no virtual operation: the node's accessors
// follow the base's.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "framework/ReentryGuard.h"
#include "framework/VOCombination.h"
#include "framework/VOFilter.h"
#include "host/zeph.h"

namespace movfx {

template <class Node, class Base, class Cache>
class GuardedNode : public Base {
public:
    explicit GuardedNode(const ZephString& name) : Base(name) {
        this->setImplGuid(Node::kImplGuid);
    }

    void cleanup() final {
        cache_.clear();
        this->setNeedsCleanup(false);
    }

    Picture* getPicture(double timestamp, Picture* offered) final {
        ReentryGuard::Scope scope(reentry_);
        if (!scope.entered()) {
            return nullptr;
        }
        scope.answeringPicture(this);
        try {
            const size_t held = cache_.loans();
            Picture* picture = node().makePicture(timestamp, offered);
            if (ReentryGuard::Scope::overflowed()) {
                // The graph below is too deep to answer. A loan this request added to the
                // cache is given back at once; one handed out before stays with its holder.
                if (cache_.loans() > held) {
                    cache_.release(picture);
                }
                return nullptr;
            }
            return picture;
        } catch (...) {
            return nullptr;  // no memory for the picture: no exception leaves the node
        }
    }

    void releasePicture(Picture* picture) final { cache_.release(picture); }

    double getDuration() override {
        ReentryGuard::Scope scope(reentry_);
        if (!scope.entered()) {
            return 0.0;
        }
        try {
            return scope.duration(this, [this] { return node().measureDuration(); });
        } catch (...) {
            return 0.0;  // no memory to resolve a reference: no exception leaves the node
        }
    }

protected:
    using Cached = typename Cache::Entries;

    // A filter's duration is its input's: 0 without an input.
    double measureDuration() const { return this->inputDuration(); }

    // Records a picture the node made and hands it out (OwningPictureCache).
    template <class PictureT>
    PictureT* keep(std::unique_ptr<PictureT> picture) {
        return cache_.record(*this, std::move(picture));
    }
    // Hands out a picture the cache already holds once more: a loan of the node's own, given
    // back with the picture's other loans (both caches).
    Picture* lendAgain(Picture* picture) { return cache_.lendAgain(picture); }
    // Records an input's picture, none included, and hands it out (PassThroughPictureCache).
    Picture* passOn(Picture* picture, VideoObject* from) {
        return cache_.record(*this, picture, from);
    }
    // The pictures handed out and not yet given back.
    const Cached& pictures() const { return cache_.entries(); }
    const Cache& pictureCache() const { return cache_; }

private:
    Node& node() { return static_cast<Node&>(*this); }

    ReentryGuard reentry_;
    Cache cache_;
};

template <class Node, class Cache>
using FilterNode = GuardedNode<Node, VOFilter, Cache>;

template <class Node, class Cache>
using CombinationNode = GuardedNode<Node, VOCombination, Cache>;

}  // namespace movfx

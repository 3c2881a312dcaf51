// The plumbing of a source (a node without inputs): one picture held and handed out for every
// timestamp, giving it back does nothing, cleanup drops it, and the duration is 0 (a still).
//
// A source derives from SourceNode<Source, SourcePicture> (or, with a base of its own,
// SourceNode<Source, SourcePicture, VOFile>) and writes
//     std::unique_ptr<SourcePicture> makePicture();
// and, when a changed parameter must show without cleanup,
//     bool fits(const SourcePicture& held) const;
// The template adds no virtual operation: the node's accessors follow the host's operations.
#pragma once

#include <memory>

#include "framework/SinglePictureCache.h"
#include "host/zeph.h"

namespace movfx {

template <class Node, class PictureT, class Base = VideoObject>
class SourceNode : public Base {
public:
    explicit SourceNode(const ZephString& name) : Base(name) { this->setImplGuid(Node::kImplGuid); }

    void cleanup() final {
        cache_.clear();
        this->setNeedsCleanup(false);
    }

    Picture* getPicture(double, Picture*) final {
        if (PictureT* held = cache_.get(); held != nullptr && node().fits(*held)) {
            return held;
        }
        cache_.clear();
        try {
            return cache_.hold(*this, node().makePicture());
        } catch (...) {
            return nullptr;  // no memory for the picture: no exception leaves the node
        }
    }

    void releasePicture(Picture*) final {}
    double getDuration() final { return 0.0; }

protected:
    // By default the held picture fits every request: changed parameters count after cleanup.
    bool fits(const PictureT&) const { return true; }

private:
    Node& node() { return static_cast<Node&>(*this); }

    SinglePictureCache<PictureT> cache_;
};

}  // namespace movfx

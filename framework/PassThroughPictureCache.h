// The input pictures a node handed out unchanged, ordered by address, each with the input node
// that made it; giving one back forwards it to that node. The cache owns nothing.
#pragma once

#include <map>

#include "host/zeph.h"

namespace movfx {

class PassThroughPictureCache {
public:
    using Entries = std::map<Picture*, VideoObject*>;

    PassThroughPictureCache() = default;
    PassThroughPictureCache(const PassThroughPictureCache&) = delete;
    PassThroughPictureCache& operator=(const PassThroughPictureCache&) = delete;
    // Gives every picture back: the input nodes must still exist.
    ~PassThroughPictureCache() { clear(); }

    // Records a picture (none included) from an input node, replacing an earlier entry for the
    // same picture, and tells the owner it holds pictures.
    Picture* record(ZephObject& owner, Picture* picture, VideoObject* from) {
        entries_[picture] = from;
        owner.setNeedsCleanup(true);
        return picture;
    }

    // Forwards a recorded picture to its node; any other pointer is ignored. The entry is erased
    // before the call, so that a node reached again through a cycle finds nothing to forward.
    void release(Picture* picture) {
        auto it = entries_.find(picture);
        if (it == entries_.end()) {
            return;
        }
        VideoObject* from = it->second;
        entries_.erase(it);
        if (from != nullptr) {
            from->releasePicture(picture);
        }
    }

    // Gives every picture back to its node, in address order.
    void clear() {
        Entries entries;
        entries.swap(entries_);
        for (const auto& [picture, from] : entries) {
            if (from != nullptr) {
                from->releasePicture(picture);
            }
        }
    }

    const Entries& entries() const { return entries_; }

private:
    Entries entries_;
};

}  // namespace movfx

// The input pictures a node handed out unchanged, ordered by address, each loan with the input
// node that lent it; giving one back forwards it to that node. The cache owns nothing.
//
// The same input picture can be handed out twice (a source keeps one picture for every request),
// and each hand-out is a loan of the input's: every giving back is forwarded once, so an input
// that counts its loans gets back exactly what it lent.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>

#include "host/zeph.h"

namespace movfx {

class PassThroughPictureCache {
public:
    // One entry per loan; the loans of one picture in the order they were made.
    using Entries = std::multimap<Picture*, VideoObject*>;

    PassThroughPictureCache() = default;
    PassThroughPictureCache(const PassThroughPictureCache&) = delete;
    PassThroughPictureCache& operator=(const PassThroughPictureCache&) = delete;
    // Gives every picture back: the input nodes must still exist.
    ~PassThroughPictureCache() { clear(); }

    // Records a loan of a picture (none included) from an input node, and tells the owner it
    // holds pictures.
    Picture* record(ZephObject& owner, Picture* picture, VideoObject* from) {
        entries_.emplace(picture, from);
        owner.setNeedsCleanup(true);
        return picture;
    }

    // Hands out a recorded picture once more without asking its node again: a loan of this
    // node's own, which forwards nothing when it comes back. Loans come back latest first, so the
    // node's one loan goes back to it with the picture's last holder. Leaves the owner's
    // needs-cleanup flag as it is.
    Picture* lendAgain(Picture* picture) {
        entries_.emplace(picture, nullptr);
        return picture;
    }

    // Whether `from` lent the picture.
    bool lentBy(Picture* picture, const VideoObject* from) const {
        const auto [first, end] = entries_.equal_range(picture);
        for (auto it = first; it != end; ++it) {
            if (it->second == from) {
                return true;
            }
        }
        return false;
    }

    // Forwards the latest loan of a recorded picture to its node; any other pointer is ignored.
    // The entry is erased before the call, so that a node reached again through a cycle finds
    // nothing more to forward than it lent.
    void release(Picture* picture) {
        auto it = entries_.upper_bound(picture);
        if (it == entries_.begin() || std::prev(it)->first != picture) {
            return;
        }
        --it;
        VideoObject* from = it->second;
        entries_.erase(it);
        if (from != nullptr) {
            from->releasePicture(picture);
        }
    }

    // Gives every loan back to its node, in address order.
    void clear() {
        Entries entries;
        entries.swap(entries_);
        for (const auto& [picture, from] : entries) {
            if (from != nullptr) {
                from->releasePicture(picture);
            }
        }
    }

    size_t loans() const { return entries_.size(); }

    const Entries& entries() const { return entries_; }

private:
    Entries entries_;
};

}  // namespace movfx

// The pictures a node made and handed out, ordered by address; giving one back deletes it.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "host/zeph.h"

namespace movfx {

class OwningPictureCache {
public:
    using Entries = std::map<const Picture*, std::unique_ptr<Picture>>;

    OwningPictureCache() = default;
    OwningPictureCache(const OwningPictureCache&) = delete;
    OwningPictureCache& operator=(const OwningPictureCache&) = delete;
    ~OwningPictureCache() { clear(); }

    // Takes a new picture, tells the owner it holds pictures, and hands the picture back.
    template <class PictureT>
    PictureT* record(ZephObject& owner, std::unique_ptr<PictureT> picture) {
        PictureT* handedOut = picture.get();
        entries_[handedOut] = std::move(picture);
        owner.setNeedsCleanup(true);
        return handedOut;
    }

    // Deletes a picture this cache holds; any other pointer is ignored. The entry goes first, so
    // that a picture whose destructor reaches this node again finds nothing to release twice.
    void release(const Picture* picture) {
        auto it = entries_.find(picture);
        if (it != entries_.end()) {
            std::unique_ptr<Picture> doomed = std::move(it->second);
            entries_.erase(it);
        }
    }

    // Deletes every picture, in address order.
    void clear() {
        Entries doomed;
        doomed.swap(entries_);
        for (auto& entry : doomed) {
            entry.second.reset();
        }
    }

    const Entries& entries() const { return entries_; }

private:
    Entries entries_;
};

}  // namespace movfx

// The pictures a node made and handed out, ordered by address, each with the number of loans
// still out; giving back the last loan deletes it.
//
// A node may hand the same picture out again (the parallel combination does, for inputs that keep
// their pictures), so one picture can be out twice at once: the frame being read and the next
// one asked for. Each hand-out is a loan and each giving back returns one, so the picture lives
// until the last holder is done with it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

#include "host/zeph.h"

namespace movfx {

class OwningPictureCache {
public:
    struct Held {
        std::unique_ptr<Picture> picture;
        size_t loans = 0;
    };
    using Entries = std::map<const Picture*, Held>;

    OwningPictureCache() = default;
    OwningPictureCache(const OwningPictureCache&) = delete;
    OwningPictureCache& operator=(const OwningPictureCache&) = delete;
    ~OwningPictureCache() { clear(); }

    // Takes a new picture, lent once, tells the owner it holds pictures, and hands the picture
    // back.
    template <class PictureT>
    PictureT* record(ZephObject& owner, std::unique_ptr<PictureT> picture) {
        PictureT* handedOut = picture.get();
        entries_[handedOut] = Held{std::move(picture), 1};
        owner.setNeedsCleanup(true);
        return handedOut;
    }

    // Hands a held picture out once more; nullptr for a picture this cache does not hold.
    Picture* lendAgain(const Picture* picture) {
        auto it = entries_.find(picture);
        if (it == entries_.end()) {
            return nullptr;
        }
        ++it->second.loans;
        return it->second.picture.get();
    }

    // Takes back one loan of a picture this cache holds, and deletes the picture with the last
    // one; any other pointer is ignored. The entry goes before the picture, so that a picture
    // whose destructor reaches this node again finds nothing to release twice.
    void release(const Picture* picture) {
        auto it = entries_.find(picture);
        if (it == entries_.end() || --it->second.loans > 0) {
            return;
        }
        std::unique_ptr<Picture> doomed = std::move(it->second.picture);
        entries_.erase(it);
    }

    // Deletes every picture, in address order, whatever loans are out.
    void clear() {
        Entries doomed;
        doomed.swap(entries_);
        for (auto& entry : doomed) {
            entry.second.picture.reset();
        }
    }

    // The loans out, all pictures together.
    size_t loans() const {
        size_t total = 0;
        for (const auto& entry : entries_) {
            total += entry.second.loans;
        }
        return total;
    }

    const Entries& entries() const { return entries_; }

private:
    Entries entries_;
};

}  // namespace movfx

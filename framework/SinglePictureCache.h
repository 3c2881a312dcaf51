// The one picture a source holds and hands out for every request until it makes another or is
// cleaned up. Giving the picture back does nothing.
#pragma once

#include <memory>
#include <utility>

#include "host/zeph.h"

namespace movfx {

template <class PictureT>
class SinglePictureCache {
public:
    PictureT* get() const { return picture_.get(); }

    // Holds a new picture in place of the old one and tells the owner it holds a picture.
    PictureT* hold(ZephObject& owner, std::unique_ptr<PictureT> picture) {
        picture_ = std::move(picture);
        owner.setNeedsCleanup(true);
        return picture_.get();
    }

    void clear() { picture_.reset(); }

private:
    std::unique_ptr<PictureT> picture_;
};

}  // namespace movfx

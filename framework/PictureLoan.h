// One input of a wrapping picture: the input node and the picture obtained from it, held on loan
// and given back to that node when the loan ends. Either may be null.
#pragma once

#include <utility>

#include "host/zeph.h"

namespace movfx {

class PictureLoan {
public:
    PictureLoan() = default;
    PictureLoan(VideoObject* node, Picture* picture) : node_(node), picture_(picture) {}
    // Asks the node for its picture at a timestamp, offering none; a null node lends nothing.
    static PictureLoan borrow(VideoObject* node, double timestamp) {
        return PictureLoan(node, node != nullptr ? node->getPicture(timestamp, nullptr) : nullptr);
    }

    PictureLoan(PictureLoan&& other) noexcept
        : node_(std::exchange(other.node_, nullptr)),
          picture_(std::exchange(other.picture_, nullptr)) {}
    PictureLoan& operator=(PictureLoan&& other) noexcept {
        if (this != &other) {
            giveBack();
            node_ = std::exchange(other.node_, nullptr);
            picture_ = std::exchange(other.picture_, nullptr);
        }
        return *this;
    }
    PictureLoan(const PictureLoan&) = delete;
    PictureLoan& operator=(const PictureLoan&) = delete;
    ~PictureLoan() { giveBack(); }

    VideoObject* node() const { return node_; }
    Picture* picture() const { return picture_; }

private:
    void giveBack() {
        if (node_ != nullptr && picture_ != nullptr) {
            node_->releasePicture(std::exchange(picture_, nullptr));
        }
    }

    VideoObject* node_ = nullptr;
    Picture* picture_ = nullptr;
};

}  // namespace movfx

/*
 * Keeps recent frames and a list of the keys being made, both under one mutex. A maker claims a
 * key, renders without the lock, then ends the claim with keep or unclaim, which wakes the threads
 * waiting in find. A claim that is never ended makes each find of that key wait its full time.
 */
#include "tools/zeph-render/preview/PreviewFrames.h"

#include <algorithm>
#include <new>

namespace zephrender {

std::optional<KeptFrame> PreviewFrames::find(const PreviewFrameKey& key,
                                             std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const auto making = [&] {
        return std::find(making_.begin(), making_.end(), key) != making_.end();
    };
    // The result is not needed: after a timeout the search below finds nothing and the caller
    // makes the frame itself.
    made_.wait_for(lock, wait, [&] { return !making(); });
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->key == key) {
            try {
                // Copied before the move empties the entry. The frame only changes place, so
                // bytes_ stays as it is.
                KeptFrame copy = it->frame;
                // The newest now: the one looked at again stays longest.
                Kept moved = std::move(*it);
                kept_.erase(it);
                kept_.push_back(std::move(moved));
                return copy;
            } catch (const std::bad_alloc&) {
                return std::nullopt;  // made again instead
            }
        }
    }
    return std::nullopt;
}

bool PreviewFrames::claim(const PreviewFrameKey& key) {
    std::lock_guard lock(mutex_);
    // Both lists are checked under the same lock that adds the key, so two threads cannot claim
    // one frame.
    if (std::find(making_.begin(), making_.end(), key) != making_.end()) {
        return false;
    }
    for (const Kept& kept : kept_) {
        if (kept.key == key) {
            return false;
        }
    }
    making_.push_back(key);
    return true;
}

void PreviewFrames::unclaim(const PreviewFrameKey& key) {
    {
        std::lock_guard lock(mutex_);
        // Removing a key that is not there does nothing, so unclaim may follow a keep that already
        // ended the claim.
        making_.erase(std::remove(making_.begin(), making_.end(), key), making_.end());
    }
    made_.notify_all();
}

void PreviewFrames::keep(const PreviewFrameKey& key, const KeptFrame& frame) {
    {
        std::lock_guard lock(mutex_);
        making_.erase(std::remove(making_.begin(), making_.end(), key), making_.end());
        // Frames of earlier loads are never asked for again.
        for (auto it = kept_.begin(); it != kept_.end();) {
            // Only lower loads go: a frame of load 5 drops those of load 4, but a late one of load
            // 4 leaves load 5 alone.
            if (it->key.load < key.load) {
                bytes_ -= it->frame.png.size();
                it = kept_.erase(it);
            } else {
                ++it;
            }
        }
        const bool kept =
            std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
        // A frame over kBytes by itself would push out every other one and then itself.
        if (!kept && frame.png.size() <= kBytes) {
            try {
                kept_.push_back({key, frame});
                // Counted only after push_back succeeded, so a failed one leaves the sum right.
                bytes_ += frame.png.size();
            } catch (const std::bad_alloc&) {
                // Only a shortcut.
            }
            // The front is the least recently used; the new frame fits alone, so the loop ends
            // before reaching it.
            while (kept_.size() > kFrames || bytes_ > kBytes) {
                bytes_ -= kept_.front().frame.png.size();
                kept_.pop_front();
            }
        }
    }
    made_.notify_all();
}

}  // namespace zephrender

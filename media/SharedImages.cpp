#include "SharedImages.h"

#include <cstdio>
#include <deque>
#include <new>

#include "framework/SharedDecodes.h"
#include "platform/CritSection.h"

namespace movfx::media {

namespace {

// The decodes checks took that no node has taken since, newest last.
struct Kept {
    lumo::CritSection lock;
    std::deque<std::shared_ptr<const DecodedImage>> decodes;
    uint64_t bytes = 0;
};

Kept& kept() {
    static Kept* const kKept = new Kept;  // never destroyed, as the table of decodes
    return *kKept;
}

// Forgets `decoded` among the kept ones; then keeps it when `keep` says so, dropping the oldest
// past SharedImages::kKeptBytes.
void remember(const std::shared_ptr<const DecodedImage>& decoded, bool keep) {
    Kept& k = kept();
    lumo::CritLock hold(&k.lock);
    for (auto it = k.decodes.begin(); it != k.decodes.end(); ++it) {
        if (*it == decoded) {
            k.bytes -= (*it)->picture.pixels.size();
            k.decodes.erase(it);
            break;
        }
    }
    if (!keep) {
        return;
    }
    k.decodes.push_back(decoded);
    k.bytes += decoded->picture.pixels.size();
    while (k.bytes > SharedImages::kKeptBytes && !k.decodes.empty()) {
        k.bytes -= k.decodes.front()->picture.pixels.size();
        k.decodes.pop_front();
    }
}

}  // namespace

std::shared_ptr<const DecodedImage> SharedImages::acquire(const std::u16string& path) {
    const auto decode = [&path](std::FILE* file, DecodedImage& into) {
        try {
            into = decodeImage(file, path);
            return true;
        } catch (const std::bad_alloc&) {
            into = DecodedImage();
            return false;
        }
    };
    std::shared_ptr<const DecodedImage> decoded =
        SharedDecodes<DecodedImage>::table().acquire(path, decode, [](const DecodedImage&) {});
    if (decoded) {
        remember(decoded, false);
    }
    return decoded;
}

std::shared_ptr<const DecodedImage> SharedImages::acquireForCheck(const std::u16string& path) {
    std::shared_ptr<const DecodedImage> decoded = acquire(path);
    if (decoded) {
        remember(decoded, true);
    }
    return decoded;
}

size_t SharedImages::imagesHeld() {
    return SharedDecodes<DecodedImage>::table().held();
}

}  // namespace movfx::media

#include "SharedImages.h"

#include <map>
#include <new>

#include "platform/CritSection.h"
#include "platform/Files.h"

namespace movfx::media {
namespace {

// One file's picture; `decoding` is held while it is decoded, so that a second taker of the same
// file waits for the first instead of decoding it again.
struct Slot {
    lumo::CritSection decoding;
    bool ready = false;  // set once under `decoding`; `decoded` never changes after
    DecodedImage decoded;
};

struct Table {
    lumo::CritSection lock;
    std::map<platform::FileIdentity, std::weak_ptr<Slot>> slots;
};

// Never destroyed: a node may drop its picture while the process exits, after the statics.
Table& table() {
    static Table* const kTable = new Table;
    return *kTable;
}

std::shared_ptr<const DecodedImage> decodeAlone(std::FILE* file, const std::u16string& path) {
    try {
        return std::make_shared<DecodedImage>(decodeImage(file, path));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<const DecodedImage> SharedImages::acquire(const std::u16string& path) {
    std::FILE* file = platform::openFile(path, "rb");
    platform::FileIdentity identity;
    if (file == nullptr || !platform::identifyFile(file, identity)) {
        // A file without an identity is decoded for the one taker alone.
        return decodeAlone(file, path);
    }

    Table& t = table();
    std::shared_ptr<Slot> slot;
    try {
        lumo::CritLock hold(&t.lock);
        // Forget the files no picture shows any more.
        for (auto it = t.slots.begin(); it != t.slots.end();) {
            it = it->second.expired() ? t.slots.erase(it) : std::next(it);
        }
        std::weak_ptr<Slot>& entry = t.slots[identity];
        slot = entry.lock();
        if (!slot) {
            slot = std::make_shared<Slot>();
            entry = slot;
        }
    } catch (...) {
        std::fclose(file);
        throw;
    }

    lumo::CritLock hold(&slot->decoding);
    if (slot->ready) {
        std::fclose(file);
    } else {
        try {
            slot->decoded = decodeImage(file, path);
        } catch (const std::bad_alloc&) {
            // Not ready: the next taker decodes it again.
            slot->decoded = DecodedImage();
            return nullptr;
        }
        slot->ready = true;
    }
    // Shares the slot's ownership, showing only its picture.
    return std::shared_ptr<const DecodedImage>(slot, &slot->decoded);
}

size_t SharedImages::imagesHeld() {
    Table& t = table();
    lumo::CritLock hold(&t.lock);
    size_t held = 0;
    for (const auto& [identity, slot] : t.slots) {
        held += slot.expired() ? 0 : 1;
    }
    return held;
}

}  // namespace movfx::media

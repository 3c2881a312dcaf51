#include "DecodedImageTable.h"

#include <cstdio>
#include <map>

#include "platform/CritSection.h"
#include "platform/Files.h"

namespace movfx {
namespace {

// One file's image; `decoding` is held while it is read, so that a second taker of the same
// file waits for the first instead of decoding it again.
struct Slot {
    lumo::CritSection decoding;
    bool ready = false;  // set once under `decoding`; `decoded` never changes after
    DecodedBmp decoded;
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// A file without an identity is read for the one taker alone.
std::shared_ptr<const DecodedBmp> readAlone(const std::u16string& path, OpenFile file) {
    auto own = std::make_shared<DecodedBmp>();
    // A file that does not open is opened again by the reader, which then prints its own line.
    own->read = file ? own->image.ReadFromOpenFile(file.release()) : own->image.ReadFromFile(path);
    if (own->image.RanOutOfMemory()) {
        return nullptr;
    }
    return own;
}

}  // namespace

std::shared_ptr<const DecodedBmp> DecodedImageTable::acquire(const std::u16string& path) {
    OpenFile file(platform::openFile(path, "rb"));
    platform::FileIdentity identity;
    if (!file || !platform::identifyFile(file.get(), identity)) {
        return readAlone(path, std::move(file));
    }

    Table& t = table();
    std::shared_ptr<Slot> slot;
    {
        lumo::CritLock hold(&t.lock);
        // Forget the files no picture shows any more; the table stays as small as the set of
        // files shown.
        for (auto it = t.slots.begin(); it != t.slots.end();) {
            it = it->second.expired() ? t.slots.erase(it) : std::next(it);
        }
        std::weak_ptr<Slot>& entry = t.slots[identity];
        slot = entry.lock();
        if (!slot) {
            slot = std::make_shared<Slot>();
            entry = slot;
        }
    }

    lumo::CritLock hold(&slot->decoding);
    if (slot->ready) {
        // The lines are printed again for each taker: the reader prints a file's lines each time
        // a node reads it, and a host reading standard output per node sees the same lines
        // whether or not another node shows the same file.
        const std::string& lines = slot->decoded.image.TellLines();
        if (!lines.empty()) {
            std::fwrite(lines.data(), 1, lines.size(), stdout);
            std::fflush(stdout);
        }
    } else {
        slot->decoded.read = slot->decoded.image.ReadFromOpenFile(file.release());
        if (slot->decoded.image.RanOutOfMemory()) {
            // Not ready: a taker waiting for this slot, or the next one, decodes it again.
            return nullptr;
        }
        slot->ready = true;
    }
    // Shares the slot's ownership, showing only its image.
    return std::shared_ptr<const DecodedBmp>(slot, &slot->decoded);
}

size_t DecodedImageTable::imagesHeld() {
    Table& t = table();
    lumo::CritLock hold(&t.lock);
    size_t held = 0;
    for (const auto& [identity, slot] : t.slots) {
        held += slot.expired() ? 0 : 1;
    }
    return held;
}

}  // namespace movfx

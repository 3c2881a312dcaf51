// One decoded file for each version of it, however many nodes (and checks) name it: a small
// file can decode to a gigabyte, and four nodes showing it would otherwise hold four copies of
// the same pixels. Each kind of decode has one table (the BMP file source's, the media module's
// image source's), and each taker gives its own decode step.
//
// The table is keyed by the identity of the opened file (platform::FileIdentity), not by its
// path: a path can name another file, or the same file rewritten, a moment later, and such a
// file is decoded afresh. It holds weak references only, so a decode is freed when its last
// holder drops it. A decode is never changed once it is shared. The table is touched only when a
// picture is made or dropped, never while pixels are read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/CritSection.h"
#include "platform/Files.h"

namespace movfx {

template <class Decoded>
class SharedDecodes {
public:
    SharedDecodes(const SharedDecodes&) = delete;
    SharedDecodes& operator=(const SharedDecodes&) = delete;

    // The one table of this kind of decode. Never destroyed: a node may drop its picture while
    // the process exits, after the statics.
    static SharedDecodes& table() {
        static SharedDecodes* const kTable = new SharedDecodes;
        return *kTable;
    }

    // The decode of the file `path` names, made by `decode` or taken from an earlier taker of the
    // same version; `reused` is called with each decode taken that way. `decode(file, into)`
    // reads the opened file into `into` and closes it, or, given null (the file did not open),
    // deals with `path` itself; it answers false when memory ran out, which is never remembered:
    // the next taker decodes again, and this one gets none. A file without an identity is
    // decoded for its one taker alone. May throw std::bad_alloc.
    template <class Decode, class Reused>
    std::shared_ptr<const Decoded> acquire(const std::u16string& path, Decode&& decode,
                                           Reused&& reused);

    // How many decodes some holder keeps alive now.
    size_t held();

private:
    SharedDecodes() = default;

    // One file's decode; `decoding` is held while it is decoded, so that a second taker of the
    // same file waits for the first instead of decoding it again.
    struct Slot {
        lumo::CritSection decoding;
        bool ready = false;  // set once under `decoding`; `decoded` never changes after
        Decoded decoded;
    };

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

    // The slot of that version, made when no holder keeps one.
    std::shared_ptr<Slot> slotOf(const platform::FileIdentity& identity);

    lumo::CritSection lock_;
    std::map<platform::FileIdentity, std::weak_ptr<Slot>> slots_;
};

template <class Decoded>
template <class Decode, class Reused>
std::shared_ptr<const Decoded> SharedDecodes<Decoded>::acquire(const std::u16string& path,
                                                               Decode&& decode, Reused&& reused) {
    OpenFile file(platform::openFile(path, "rb"));
    platform::FileIdentity identity;
    if (!file || !platform::identifyFile(file.get(), identity)) {
        auto alone = std::make_shared<Decoded>();
        if (!decode(file.release(), *alone)) {
            return nullptr;
        }
        return alone;
    }

    const std::shared_ptr<Slot> slot = slotOf(identity);
    lumo::CritLock hold(&slot->decoding);
    if (slot->ready) {
        reused(static_cast<const Decoded&>(slot->decoded));
    } else {
        if (!decode(file.release(), slot->decoded)) {
            // Not ready: a taker waiting for this slot, or the next one, decodes it again.
            return nullptr;
        }
        slot->ready = true;
    }
    // Shares the slot's ownership, showing only its decode.
    return std::shared_ptr<const Decoded>(slot, &slot->decoded);
}

template <class Decoded>
std::shared_ptr<typename SharedDecodes<Decoded>::Slot> SharedDecodes<Decoded>::slotOf(
    const platform::FileIdentity& identity) {
    lumo::CritLock hold(&lock_);
    // Forget the files no picture shows any more; the table stays as small as the set of files
    // shown.
    for (auto it = slots_.begin(); it != slots_.end();) {
        it = it->second.expired() ? slots_.erase(it) : std::next(it);
    }
    std::weak_ptr<Slot>& entry = slots_[identity];
    std::shared_ptr<Slot> slot = entry.lock();
    if (!slot) {
        slot = std::make_shared<Slot>();
        entry = slot;
    }
    return slot;
}

template <class Decoded>
size_t SharedDecodes<Decoded>::held() {
    lumo::CritLock hold(&lock_);
    size_t count = 0;
    for (const auto& [identity, slot] : slots_) {
        count += slot.expired() ? 0 : 1;
    }
    return count;
}

}  // namespace movfx

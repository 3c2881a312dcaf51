#include "ZephObject.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "ZEPHMgr.h"

namespace {

const _ZEPHParameter kAbsent{nullptr, ZEPH_TYPE_NONE, {.bits = 0}, 0, 0};

// A name's key: its length (up to 65535) and first three code units in one word, and its last
// four code units in another. Names of up to seven units are told apart by the key alone;
// longer names also compare their length and the units between.
struct NameKey {
    uint64_t head;
    uint64_t tail;
};

constexpr size_t kWholeKeyLength = 7;

inline uint64_t fourUnits(const ZephChar* units) {
    uint64_t word;
    std::memcpy(&word, units, sizeof word);
    return word;
}

inline uint64_t headOf(uint64_t length, ZephChar first, ZephChar second, ZephChar third) {
    return length | uint64_t{first} << 16 | uint64_t{second} << 32 | uint64_t{third} << 48;
}

// Names of three to seven units, the names parameters usually have. Units 0 to 3 are readable
// in one word even for three units (unit 3 is then the terminator); unit 3 makes room for the
// length in the head, and the tail (the last four units; for three units, the first four) holds
// it.
inline NameKey shortKeyOf(const ZephChar* name, size_t length) {
    const uint64_t tail = fourUnits(name + (length > 3 ? length - 4 : 0));
    if constexpr (std::endian::native == std::endian::little) {
        return {fourUnits(name) << 16 | length, tail};
    } else {
        return {headOf(length, name[0], name[1], name[2]), tail};
    }
}

NameKey keyOf(const ZephChar* name, size_t length) {
    if (length >= 3 && length <= kWholeKeyLength) {
        return shortKeyOf(name, length);
    }
    if (length < 3) {
        return {headOf(length, length > 0 ? name[0] : ZephChar{0},
                       length > 1 ? name[1] : ZephChar{0}, ZephChar{0}),
                0};
    }
    // Lengths from 65535 up share one value: a name of up to seven units never matches them.
    const uint64_t lengthBits = std::min<uint64_t>(length, 0xFFFF);
    return {headOf(lengthBits, name[0], name[1], name[2]), fourUnits(name + length - 4)};
}

// Names longer than the key: the same length and the same units between head and tail.
bool sameLongName(const ZephString& stored, const ZephChar* name, size_t length) {
    return stored.size() == length &&
           std::char_traits<ZephChar>::compare(stored.data() + 3, name + 3, length - 7) == 0;
}

// Multiplicative hashing: the high bits of the product mix every bit of the key. The table
// tries these odd multipliers, then larger sizes, for one under which every parameter has a
// slot of its own, so that a lookup reads one slot; more parameters than kMostSearched take the
// first multiplier and share slots as they fall.
constexpr uint64_t kMultipliers[] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                                     0xD6E8FEB86659FD93u, 0xA0761D6478BD642Fu, 0xE7037ED1A0B428DBu,
                                     0x8EBC6AF09C88C6E3u, 0x589965CC75374CC3u};
constexpr size_t kMostSearched = 64;

inline size_t slotOf(const NameKey& key, uint64_t multiplier, unsigned shift) {
    return static_cast<size_t>(((key.head ^ key.tail) * multiplier) >> shift);
}

size_t textLength(const ZephChar* text) {
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

}  // namespace

// A deep copy of a parameter record: the record points only into this object.
struct ZephObject::StoredParameter {
    ZephString name;
    _ZEPHParameter record{};
    ZephString text;
    std::vector<_ZEPHListElement> elements;
    std::vector<ZephString> elementTexts;
    std::vector<uint8_t> bytes;

    explicit StoredParameter(const _ZEPHParameter& source)
        : name(source.name, textLength(source.name)) {
        record = source;
        record.name = name.c_str();
        switch (source.type) {
            case ZEPH_TYPE_STRING:
            case ZEPH_TYPE_REFERENCE:
                if (source.value.text != nullptr) {
                    text.assign(source.value.text, textLength(source.value.text));
                }
                record.value.text = text.c_str();
                break;
            case ZEPH_TYPE_LIST:
                copyList(source);
                break;
            case ZEPH_TYPE_BINARY:
                if (source.value.bytes != nullptr) {
                    bytes.assign(source.value.bytes, source.value.bytes + source.count);
                }
                record.value.bytes = bytes.data();
                record.count = bytes.size();
                break;
            default:
                break;
        }
    }

    // Elements hold scalars, strings and references; a nested list or binary element has
    // nothing the store could own, so it is kept as an element without a value.
    void copyList(const _ZEPHParameter& source) {
        const size_t count = source.value.list != nullptr ? source.count : 0;
        elements.assign(source.value.list, source.value.list + count);
        elementTexts.resize(count);
        for (size_t i = 0; i < count; ++i) {
            _ZEPHListElement& element = elements[i];
            if (element.type == ZEPH_TYPE_STRING || element.type == ZEPH_TYPE_REFERENCE) {
                if (element.value.text != nullptr) {
                    elementTexts[i].assign(element.value.text, textLength(element.value.text));
                }
                element.value.text = elementTexts[i].c_str();
            } else if (element.type == ZEPH_TYPE_LIST || element.type == ZEPH_TYPE_BINARY) {
                element.type = ZEPH_TYPE_NONE;
                element.value.bits = 0;
            }
        }
        record.value.list = elements.data();
        record.count = count;
    }
};

const ZephObject::Slot ZephObject::kNoSlots[1] = {};

ZephObject::ZephObject() = default;

ZephObject::~ZephObject() = default;

bool ZephObject::isValid() const {
    return true;
}

bool ZephObject::needsCleanup() const {
    return needsCleanup_;
}

void ZephObject::setNeedsCleanup(bool needsCleanup) {
    needsCleanup_ = needsCleanup;
}

const ZephObject::Slot* ZephObject::find(const ZephChar* name, size_t length) const {
    const NameKey key = keyOf(name, length);
    for (size_t i = slotOf(key, slotMultiplier_, slotShift_);; i = (i + 1) & slotMask_) {
        const Slot& slot = table_[i];
        if (slot.head == key.head && slot.tail == key.tail) {
            // An empty slot has the key of the empty name, which is then absent.
            if (slot.stored == nullptr) {
                return nullptr;
            }
            if (length <= kWholeKeyLength || sameLongName(slot.stored->name, name, length)) {
                return &slot;
            }
        } else if (slot.stored == nullptr) {
            return nullptr;  // the table is never full: an empty slot ends every search
        }
    }
}

const _ZEPHParameter& ZephObject::findRecord(const ZephChar* name, size_t length) const {
    const Slot* slot = find(name, length);
    return slot != nullptr ? *slot->record : kAbsent;
}

bool ZephObject::insertSlot(const StoredParameter& stored) {
    const NameKey key = keyOf(stored.name.data(), stored.name.size());
    const size_t home = slotOf(key, slotMultiplier_, slotShift_);
    size_t i = home;
    while (slots_[i].stored != nullptr) {
        i = (i + 1) & slotMask_;
    }
    slots_[i] = Slot{key.head, key.tail, &stored.record, &stored};
    return i == home;
}

bool ZephObject::placeAll(size_t size, uint64_t multiplier) {
    slots_.assign(size, Slot{});
    table_ = slots_.data();
    slotMultiplier_ = multiplier;
    slotShift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
    slotMask_ = size - 1;
    bool allHome = true;
    for (const auto& stored : parameters_) {
        allHome = insertSlot(*stored) && allHome;
    }
    return allHome;
}

void ZephObject::rebuildSlots() {
    size_t size = 8;
    while (size < 2 * (parameters_.size() + 1)) {
        size *= 2;
    }
    for (const size_t largest = 4 * size;; size *= 2) {
        for (const uint64_t multiplier : kMultipliers) {
            if (placeAll(size, multiplier) || parameters_.size() > kMostSearched) {
                return;
            }
        }
        if (size == largest) {
            placeAll(size, kMultipliers[0]);
            return;
        }
    }
}

void ZephObject::setParameter(const _ZEPHParameter& parameter) {
    if (parameter.name == nullptr) {
        return;
    }
    const size_t length = textLength(parameter.name);
    if (const Slot* found = find(parameter.name, length)) {
        Slot& slot = slots_[static_cast<size_t>(found - slots_.data())];
        const auto held = std::find_if(parameters_.begin(), parameters_.end(),
                                       [&](const auto& p) { return p.get() == slot.stored; });
        if (parameter.type == ZEPH_TYPE_NONE) {
            parameters_.erase(held);
            rebuildSlots();
        } else {
            *held = std::make_unique<StoredParameter>(parameter);
            slot.stored = held->get();
            slot.record = &slot.stored->record;
        }
    } else if (parameter.type != ZEPH_TYPE_NONE) {
        parameters_.push_back(std::make_unique<StoredParameter>(parameter));
        if (2 * parameters_.size() > slots_.size() ||
            (!insertSlot(*parameters_.back()) && parameters_.size() <= kMostSearched)) {
            rebuildSlots();
        }
    }
}

void ZephObject::setParameters(const std::vector<const _ZEPHParameter*>& parameters) {
    for (const _ZEPHParameter* parameter : parameters) {
        if (parameter != nullptr) {
            setParameter(*parameter);
        }
    }
}

void ZephObject::setParameters(const std::vector<_ZEPHParameter>& parameters) {
    for (const _ZEPHParameter& parameter : parameters) {
        setParameter(parameter);
    }
}

// Every per-pixel parameter read comes here: names of three to seven units are looked up
// without a call, every other name by findRecord.
const _ZEPHParameter& ZephObject::getParameter(const ZephString& name) const {
    const size_t length = name.size();
    if (length < 3 || length > kWholeKeyLength) {
        return findRecord(name.data(), length);
    }
    const NameKey key = shortKeyOf(name.data(), length);
    const Slot* slots = table_;
    for (size_t i = slotOf(key, slotMultiplier_, slotShift_);; i = (i + 1) & slotMask_) {
        const Slot& slot = slots[i];
        if (slot.head == key.head && slot.tail == key.tail) {
            return *slot.record;  // the empty name's key, an empty slot's, is not among these
        }
        if (slot.stored == nullptr) {
            return kAbsent;
        }
    }
}

void ZephObject::setImplGuid(const char* guid) {
    std::memset(implGuid_, 0, sizeof implGuid_);
    if (guid != nullptr) {
        std::strncpy(implGuid_, guid, 39);
    }
}

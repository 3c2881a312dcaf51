// Base of every object the host framework manages: the parameter store, the needs-cleanup flag,
// the implementation GUID and the graph manager that owns the object by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ZephTypes.h"

class ZEPHMgr;

class ZEPHM_API ZephObject {
public:
    ZephObject();
    ZephObject(const ZephObject&) = delete;
    ZephObject& operator=(const ZephObject&) = delete;

    // Virtual operations in the host's slot order.
    virtual ~ZephObject();
    virtual bool isValid() const;
    virtual void cleanup() = 0;
    virtual bool needsCleanup() const;
    virtual void setNeedsCleanup(bool needsCleanup);
    // Stores a deep copy of the record; a record with tag 0 removes the parameter.
    virtual void setParameter(const _ZEPHParameter& parameter);
    virtual void setParameters(const std::vector<const _ZEPHParameter*>& parameters);
    virtual void setParameters(const std::vector<_ZEPHParameter>& parameters);
    // Answers a record for every name; tag 0 when the parameter is absent. The record and what
    // it points to stay valid until that parameter is set again or the object is destroyed.
    // Concurrent calls are safe while nobody sets a parameter.
    virtual const _ZEPHParameter& getParameter(const ZephString& name) const;

    ZEPHMgr* getParent() const { return parent_; }
    // The 39-byte GUID text given by setImplGuid, or an empty text.
    const char* getImplGuid() const { return implGuid_; }

protected:
    void setImplGuid(const char* guid);

private:
    friend class ZEPHMgr;
    struct StoredParameter;

    // A lookup is on the per-pixel path of some pictures (the text picture reads six parameters
    // for every pixel), so parameters are found through an open-addressing table keyed on a
    // name's length and first and last code units, read a word at a time; a key and tail that
    // match are the whole name for names of up to seven units.
    struct Slot {
        uint64_t head = 0;  // the length (at most 65535) and the first three code units
        uint64_t tail = 0;  // the last four code units; 0 for names of up to two units
        const _ZEPHParameter* record = nullptr;
        const StoredParameter* stored = nullptr;  // null: an empty slot
    };
    // The table of an object without parameters: one empty slot, which every search reads.
    static const Slot kNoSlots[1];

    // The slot of the parameter of that name, or null.
    const Slot* find(const ZephChar* name, size_t length) const;
    const _ZEPHParameter& findRecord(const ZephChar* name, size_t length) const;
    // Makes the table again for the parameters held, with room for one more.
    void rebuildSlots();
    // A table of that size and multiplier; true when every parameter has its own slot.
    bool placeAll(size_t size, uint64_t multiplier);
    // True when the parameter took the slot its key hashes to.
    bool insertSlot(const StoredParameter& stored);

    std::vector<std::unique_ptr<StoredParameter>> parameters_;
    // A power of two of slots, at least twice the number of parameters, or none. A search starts
    // at slot (key * slotMultiplier_) >> slotShift_ of table_ (slots_, or kNoSlots while slots_
    // is empty) and goes on through the ones after it, wrapping around.
    std::vector<Slot> slots_;
    const Slot* table_ = kNoSlots;
    size_t slotMask_ = 0;
    uint64_t slotMultiplier_ = 0;
    unsigned slotShift_ = 63;
    ZEPHMgr* parent_ = nullptr;
    bool needsCleanup_ = false;
    char implGuid_[40] = {};
};

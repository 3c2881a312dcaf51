// Base of every object the host framework manages: the parameter store, the needs-cleanup flag,
// the implementation GUID and the graph manager that owns the object by name.
#pragma once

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

    // The index of the parameter of that name, or -1.
    ptrdiff_t find(const ZephChar* name, size_t length) const;

    // A lookup is on the per-pixel path of some pictures: it scans keys_ (the length and the
    // first three code units of each name, packed) and compares the rest only on a match.
    std::vector<uint64_t> keys_;
    std::vector<std::unique_ptr<StoredParameter>> parameters_;
    ZEPHMgr* parent_ = nullptr;
    bool needsCleanup_ = false;
    char implGuid_[40] = {};
};

#include "ZephObject.h"

#include <cstddef>
#include <cstring>

#include "ZEPHMgr.h"

namespace {

const _ZEPHParameter kAbsent{nullptr, ZEPH_TYPE_NONE, {.bits = 0}, 0, 0};

// The length and the first three code units of a name, packed into one comparable word.
inline uint64_t nameKey(const ZephChar* name, size_t length) {
    uint64_t key = static_cast<uint64_t>(length) << 48;
    switch (length) {
        default:
            key |= static_cast<uint64_t>(name[2]) << 32;
            [[fallthrough]];
        case 2:
            key |= static_cast<uint64_t>(name[1]) << 16;
            [[fallthrough]];
        case 1:
            key |= name[0];
            [[fallthrough]];
        case 0:
            break;
    }
    return key;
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

ptrdiff_t ZephObject::find(const ZephChar* name, size_t length) const {
    const uint64_t key = nameKey(name, length);
    const size_t count = keys_.size();
    for (size_t i = 0; i < count; ++i) {
        if (keys_[i] != key) {
            continue;
        }
        const ZephString& storedName = parameters_[i]->name;
        if (storedName.size() != length) {  // the key keeps only 16 bits of the length
            continue;
        }
        const ZephChar* stored = storedName.data();
        size_t k = 3;
        while (k < length && stored[k] == name[k]) {
            ++k;
        }
        if (k >= length) {
            return static_cast<ptrdiff_t>(i);
        }
    }
    return -1;
}

void ZephObject::setParameter(const _ZEPHParameter& parameter) {
    if (parameter.name == nullptr) {
        return;
    }
    const size_t length = textLength(parameter.name);
    const ptrdiff_t index = find(parameter.name, length);
    if (index >= 0) {
        if (parameter.type == ZEPH_TYPE_NONE) {
            keys_.erase(keys_.begin() + index);
            parameters_.erase(parameters_.begin() + index);
        } else {
            parameters_[index] = std::make_unique<StoredParameter>(parameter);
        }
    } else if (parameter.type != ZEPH_TYPE_NONE) {
        parameters_.push_back(std::make_unique<StoredParameter>(parameter));
        keys_.push_back(nameKey(parameter.name, length));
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

const _ZEPHParameter& ZephObject::getParameter(const ZephString& name) const {
    const ptrdiff_t index = find(name.data(), name.size());
    return index >= 0 ? parameters_[index]->record : kAbsent;
}

void ZephObject::setImplGuid(const char* guid) {
    std::memset(implGuid_, 0, sizeof implGuid_);
    if (guid != nullptr) {
        std::strncpy(implGuid_, guid, 39);
    }
}

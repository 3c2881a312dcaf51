// The accessor pattern: a node reads a parameter afresh on every call, takes its value when the
// record carries the expected type tag and its fixed fallback otherwise. Types are never
// converted. Each accessor keeps its parameter name in a static wide string, made once.
#pragma once

#include <cstdint>

#include "host/zeph.h"

namespace movfx {

inline int32_t readInteger(const ZephObject& node, const ZephString& name, int32_t fallback) {
    const _ZEPHParameter& p = node.getParameter(name);
    return p.type == ZEPH_TYPE_INTEGER ? p.value.integer : fallback;
}

// A colour channel: the low 8 bits of an integer.
inline uint8_t readByte(const ZephObject& node, const ZephString& name, uint8_t fallback) {
    const _ZEPHParameter& p = node.getParameter(name);
    return p.type == ZEPH_TYPE_INTEGER ? static_cast<uint8_t>(p.value.integer) : fallback;
}

inline double readDecimal(const ZephObject& node, const ZephString& name, double fallback) {
    const _ZEPHParameter& p = node.getParameter(name);
    return p.type == ZEPH_TYPE_DECIMAL ? p.value.decimal : fallback;
}

inline bool readBoolean(const ZephObject& node, const ZephString& name, bool fallback) {
    const _ZEPHParameter& p = node.getParameter(name);
    return p.type == ZEPH_TYPE_BOOLEAN ? p.value.boolean != 0 : fallback;
}

inline int32_t readEnum(const ZephObject& node, const ZephString& name, int32_t fallback) {
    const _ZEPHParameter& p = node.getParameter(name);
    return p.type == ZEPH_TYPE_ENUM ? p.enumIndex : fallback;
}

// The wide text of a string parameter, or the empty string.
inline ZephString readString(const ZephObject& node, const ZephString& name) {
    const _ZEPHParameter& p = node.getParameter(name);
    return p.type == ZEPH_TYPE_STRING && p.value.text != nullptr ? ZephString(p.value.text)
                                                                 : ZephString();
}

// The node a name resolves to through the node's graph manager, looked up on every call; null
// without a manager or when no node bears the name.
inline VideoObject* resolveReference(const ZephObject& node, const ZephChar* referencedName) {
    ZEPHMgr* manager = node.getParent();
    if (manager == nullptr || referencedName == nullptr) {
        return nullptr;
    }
    return manager->getVideoObject(ZephString(referencedName));
}

inline VideoObject* readReference(const ZephObject& node, const ZephString& name) {
    const _ZEPHParameter& p = node.getParameter(name);
    return p.type == ZEPH_TYPE_REFERENCE ? resolveReference(node, p.value.text) : nullptr;
}

}  // namespace movfx

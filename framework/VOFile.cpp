/*
 * Reads the path parameter, empty when it holds no text, and has any parent expand it.
 */
#include "VOFile.h"

ZephString VOFile::getPath() const {
    const _ZEPHParameter& p = getParameter(movfx::parameterName<kPath>());
    if (p.type != ZEPH_TYPE_STRING || p.value.text == nullptr) {
        return ZephString();
    }
    ZephString stored(p.value.text);
    return getParent() != nullptr ? getParent()->expandPath(stored) : stored;
}

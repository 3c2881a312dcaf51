#include "VOFile.h"

ZephString VOFile::getPath() const {
    static const ZephString kPath(u"path");
    const _ZEPHParameter& p = getParameter(kPath);
    if (p.type != ZEPH_TYPE_STRING || p.value.text == nullptr) {
        return ZephString();
    }
    ZephString stored(p.value.text);
    return getParent() != nullptr ? getParent()->expandPath(stored) : stored;
}

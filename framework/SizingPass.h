// A host that asks for every frame's picture once to learn its size, before it renders
// (zeph-render's plan), says so to the nodes: while it asks, every node holds the boolean
// parameter kSizingPass, true, and the host removes it before the render. A source whose pictures
// cost much to make (a clip: decoding and converting a frame) may then answer a picture of the
// size its frames have whose pixels are not the frame's; the host reads no pixel in that pass.
// A graph file cannot set it: the name is no parameter of any type's description, and the
// loader refuses names that are not.
#pragma once

#include "host/zeph.h"

namespace movfx {

inline constexpr char16_t kSizingPass[] = u"zeph-render:sizing-pass";

// Whether the host is only learning the sizes of the node's pictures.
inline bool inSizingPass(const ZephObject& node) {
    static const ZephString name(kSizingPass);
    const _ZEPHParameter& parameter = node.getParameter(name);
    return parameter.type == ZEPH_TYPE_BOOLEAN && parameter.value.boolean != 0;
}

}  // namespace movfx

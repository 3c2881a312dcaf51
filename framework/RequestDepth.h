// The deepest nesting of picture and duration requests that the nodes with inputs answer on one
// thread. A node asked while this many requests are already open on its thread answers none or
// 0, and so does every request of that outermost request: a graph too deep to answer gives no
// picture and the duration 0, instead of overflowing the caller's stack.
//
// A picture only wraps pictures obtained below it in the same request, so the bound also bounds
// the nesting of getPixel: a chain of N crops makes a picture whose getPixel nests N deep.
//
// Stack used per level, in bytes (bench/stack-per-level, x86-64, GCC 12):
//
//   level of              RelWithDebInfo   ASan+UBSan -O1   ASan, fake stack off
//   getPicture  crop            ...             ...               ...
//
// The bound keeps the worst level, 1000 times over, within ... of a 1 MiB thread stack, leaving
// the rest for the host's own frames and the leaf's work (FreeType, the BMP reader).
#pragma once

namespace movfx {

inline constexpr int kMaxRequestDepth = 256;

}  // namespace movfx

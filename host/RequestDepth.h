// The deepest nesting of picture and duration requests that the nodes with inputs answer on one
// thread. A node asked while this many requests are already open on its thread answers none or
// 0, and so does every request of that outermost request: a graph too deep to answer gives no
// picture and the duration 0, instead of overflowing the caller's stack.
//
// Held here, beside the host's records, because both sides keep it: the modules' nodes stop
// answering past it, and a host refuses a graph deeper than it before building one
// (zeph-render's graph checks), so that neither side needs the other's headers.
//
// A picture only wraps pictures obtained below it in the same request (the pass-through nodes
// hand out their input's own; the parallel combination hands out again only a picture of the
// very input pictures it just obtained; the repeater's offered picture comes straight from the
// host through time filters, with nothing wrapping it), so the bound also bounds the nesting of
// getPixel, and of the releases that delete wrapping pictures.
//
// Stack per level in bytes, x86-64, GCC 12 (bench/stack-per-level; 0 where the call to the next
// level became a jump), worst shape of each kind:
//
//   level of     RelWithDebInfo          ASan+UBSan -O1 (fake stack on or off: the same)
//   getPicture   384 parallel, 224 mark  1984 parallel, 1232 crop/resize, 1184 repeater
//   getDuration  160 parallel/series     480 mark in/out
//   getPixel     160 parallel            288 parallel
//   release       48 crop/resize/parallel 768 alpha blend/slide
//
// 256 levels of the worst (parallel under ASan) take 496 KiB, half of a 1 MiB thread stack; the
// other half is left to the host's frames and to the leaf's own work (FreeType, the BMP reader).
// In the plain build the same 256 levels take 96 KiB. Real graphs nest a few dozen levels.
#pragma once

namespace movfx {

inline constexpr int kMaxRequestDepth = 256;

}  // namespace movfx

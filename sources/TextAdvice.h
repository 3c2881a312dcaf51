// What the text node tells a host before rendering (advice/HostAdvice.h): the bytes its coverage
// buffer may take, and whether its text fits its picture and shows ink, judged by the node's own
// rules and layout.
#pragma once

#include <cstdint>
#include <vector>

#include "advice/FontWarnings.h"
#include "advice/HostAdvice.h"

namespace movfx {

// The bytes the coverage buffer may take: 2 × size rows of the text's width, at most the node's
// width when it truncates, and 0 past the node's bound (such a text gets no buffer). The width
// is taken as one em, the size, per code unit: no font's letters are wider than that in common
// text, so the estimate is not below the real one.
uint64_t textBufferBytes(const advice::NodeValues& values);

// A picture left at 1 x 1, a picture too low for any row of the text, a text wider than its
// picture (measured with the font the node tries first, laid out as the node lays it out).
std::vector<advice::Warning> textWarnings(const advice::NodeValues& values,
                                          const advice::HostPlaces& places);

// How the node chooses its font: "font-path" at the low byte of "font-index", then every fallback
// rule in turn.
advice::FontChoice textFontChoice(const advice::NodeValues& values);

}  // namespace movfx

// The font warnings both modules' text nodes give (HostAdvice.h): a "font-path" that does not open,
// or fallback fonts that give no ink. Each node says how it chooses its font (FontChoice); the
// files are judged with the rules the nodes themselves open fonts by (platform/FontFiles.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "advice/HostAdvice.h"

namespace movfx::advice {

struct FontChoice {
    // The fallback rules the node tries, from rule 0 on (platform/FontFiles.h), when its own font
    // gives no ink.
    int64_t fallbackRules = 1;
    // The face the node opens of its "font-path".
    uint8_t faceIndex = 0;
    // The node looks a family up instead of taking the fallback fonts (a "font" it was given).
    bool looksUpFamily = false;
    // The font file (UTF-8) and face the node takes when its fallback rules give no ink; empty:
    // none, the text shows no ink then.
    std::string lastResort;
    int lastResortFace = 0;
};

// Warns when the node's "font-path" does not open (naming the fallback it takes instead, and
// whether that one gives ink), or, without one, when its fallback fonts give no ink.
// The fallback fonts of a fonts folder as found for each count of rules, for a host that asks
// about the nodes of one graph at once (HostPlaces::fallbackFonts): the folder is searched once.
std::shared_ptr<FallbackFontMemo> makeFallbackFontMemo();

std::vector<Warning> fontWarnings(const NodeValues& values, const HostPlaces& places,
                                  const FontChoice& choice);

// The font file a warning gives as an example, UTF-8: on Linux DejaVu Sans (fonts-dejavu-core),
// on Windows the first TrueType or OpenType file of the system's fonts that the font library
// reads (platform/FontsFolder.h); empty when there is none.
std::string suggestedFontFile();

}  // namespace movfx::advice

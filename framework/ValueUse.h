// What a node makes of a parameter's value beyond reading it as its type, as its row states it
// (framework/ParameterTable.h): the rules a host warns by, and refuses by, before rendering
// (advice/RowWarnings.h). On its own so that a host may ask of it (advice/HostAdvice.h) without
// the node's readers.
#pragma once

namespace movfx {

enum class ValueUse {
    kAsRead,
    // A colour level, of which the node keeps the low 8 bits (readByte): 300 shows as 44.
    kLowByte,
    // The face of a font file, of which the node keeps the low 8 bits too: 256 opens face 0.
    kFaceIndex,
    // The seconds the node lasts: a negative one makes it a still.
    kDuration,
    // A text drawn on one line: a line break shows as a box.
    kOneLine,
    // The name of a font file, which a family name is not. The node opens it as it stands, not
    // through the graph manager's expandPath.
    kFontFile,
    // Seconds of which the node keeps the whole ones, the fraction dropped toward zero: 2.5
    // counts as 2.
    kWholeSeconds,
    // A colour string (colour/ColourStrings.h); empty text gives the node's own default. Any
    // other text the node would draw as that default, so a host refuses it.
    kColour,
    // A colour string of an opaque colour: the node takes one with alpha below 255 as none.
    kOpaqueColour,
};

}  // namespace movfx

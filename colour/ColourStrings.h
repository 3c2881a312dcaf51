// Colour strings, as the graph file and the nodes take them: "#RGB", "#RRGGBB" and "#RRGGBBAA"
// (hexadecimal digits of either case), the CSS named colours and "transparent" (any ASCII case).
// One parser for both modules and zeph-render, so that a colour the tool accepts at load is the
// colour the node draws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace movfx {

struct Colour {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    // The text gives the alpha ("#RRGGBBAA", "transparent"); the other forms are opaque.
    bool alphaGiven = false;

    bool operator==(const Colour&) const = default;
};

// The colour of `text`, nullopt for any other text (no spaces around it are taken).
std::optional<Colour> parseColour(std::string_view text);
// The same of a node's string; a unit past ASCII is no colour.
std::optional<Colour> parseColour(std::u16string_view text);

// Why `text` is no colour, for a message: the forms a colour takes and, where the text is near
// one, the colour it likely means ("FFCD78": "#FFCD78", "organge": "orange"). For a text that
// parses, empty.
std::string colourProblem(std::string_view text);

// The named colours, by name in ASCII order, as 0xRRGGBB: CSS's 148 ("transparent" apart).
struct NamedColour {
    const char* name;
    uint32_t rgb;
};
std::span<const NamedColour> namedColours();

}  // namespace movfx

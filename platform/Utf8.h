// The UTF-16 to UTF-8 conversion used for every path handed to the operating system or the
// font library.
#pragma once

#include <string>

namespace platform {

// Pairs of surrogates become one 4-byte sequence; every other unit, a lone low surrogate
// included, is a code point by itself. A high surrogate that is last or not followed by a low
// surrogate ends the conversion there. No byte-order mark is written.
std::string toUtf8(const char16_t* text, size_t length);
inline std::string toUtf8(const std::u16string& text) {
    return toUtf8(text.data(), text.size());
}

}  // namespace platform

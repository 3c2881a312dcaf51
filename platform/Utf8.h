// UTF-16 <-> UTF-8, one rule each way, for the plug-in, the host library and zeph-render.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-16 to UTF-8, the form of every path handed to the operating system or the font library.
// Pairs of surrogates become one 4-byte sequence; every other unit, a lone low surrogate
// included, is a code point by itself. A high surrogate that is last or not followed by a low
// surrogate ends the conversion there. No byte-order mark is written.
std::string toUtf8(const char16_t* text, size_t length);
inline std::string toUtf8(std::u16string_view text) {
    return toUtf8(text.data(), text.size());
}
inline std::string toUtf8(const std::u16string& text) {
    return toUtf8(text.data(), text.size());
}
// A zero-terminated text; null gives the empty text.
inline std::string toUtf8(const char16_t* text) {
    return text != nullptr ? toUtf8(std::u16string_view(text)) : std::string();
}

// UTF-8 to UTF-16. A byte that does not start a well-formed sequence (a stray continuation
// byte, a lead byte without all its continuation bytes, an overlong form, an encoded surrogate,
// a value past U+10FFFF, the bytes F5 to FF) becomes one U+FFFD and the conversion goes on with
// the next byte, so no text is lost after a bad byte and the result is always valid UTF-16.
// `wellFormed`, when given, is set to whether no byte was replaced: a caller that must convert
// back to the same bytes (a file name) refuses the text when it is false.
std::u16string toUtf16(std::string_view utf8, bool* wellFormed = nullptr);

}  // namespace platform

// Small text helpers of zeph-render: quoting for messages, strict number parsing and "did you
// mean" suggestions. Text conversion is platform/Utf8.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephrender {

// Outside text (a name, a path, a pattern, a library's message) made safe to show on a
// terminal: control characters (C0, DEL, and C1 written in UTF-8) become \u00XX, and bytes
// that are not UTF-8 become \xXX, so that no escape sequence reaches the terminal and a message
// stays one line. Valid UTF-8 text is kept as it stands; the result reads back the same when
// passed through again.
std::string terminalSafe(std::string_view text);
// A name or value in double quotes for a message, made terminal-safe, with '"' escaped as \".
// A backslash stays single: a Windows path reads as the user wrote it (C:\photos\a.jpg).
std::string quote(std::string_view text);
// The text as a JSON string, for samples to copy into a graph: terminal-safe, '"' and '\\'
// escaped.
std::string jsonQuote(std::string_view text);
// "a", "b" and "c"  /  "a" or "b": quoted names joined for messages.
std::string quotedList(const std::vector<std::string>& names, const char* lastJoin = "and");

// Strict parsers: the whole text must be the number (no spaces, no trailing characters).
std::optional<int64_t> parseInteger(std::string_view text);  // decimal, optional sign
std::optional<double> parseDecimal(std::string_view text);   // finite values only
// A description document's integer: decimal, or hexadecimal with the prefix "0x" ("0xFF"),
// which gives the 32-bit pattern of its digits.
std::optional<int32_t> parseDescriptionInteger(std::string_view text);

// The shortest text that reads back as the same double ("0.04", "2", "1e+300").
std::string formatDecimal(double value);

// "2.5 s": a time in seconds as the messages give it.
std::string formatSeconds(double t);

// The candidate closest to `word` when it is close enough to be a likely misspelling (letter
// case ignored), or empty. Comparing with one candidate costs up to |word| x |candidate| steps;
// `budget`, when given, holds the steps left and is charged for the search, and a search that
// would cost more than is left gives no suggestion. A file can hold many long or misspelt names,
// and with a budget their suggestions cannot take time quadratic in the file's size.
std::string closestMatch(std::string_view word, const std::vector<std::string>& candidates,
                         size_t* budget = nullptr);
// " (did you mean "X"?)" when there is a close candidate, else empty.
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates,
                       size_t* budget = nullptr);

}  // namespace zephrender

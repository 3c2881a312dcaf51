#include "tools/zeph-render/base/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/CaseFold.h"

namespace zephrender {
namespace {

// The length of the valid UTF-8 sequence that starts text[i] (shortest form, no surrogates, at
// most U+10FFFF), or 0 when the byte starts none.
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - i < length || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void appendEscaped(std::string& out, const char* format, unsigned value) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

// How appendSafe escapes the quotation mark and the backslash.
enum class Quoting { kNone, kMessage, kJson };

// Appends the terminal-safe form of text; a message escapes '"', JSON '"' and '\' too.
void appendSafe(std::string& out, std::string_view text, Quoting quoting) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const size_t length = utf8Length(text, i);
        if (length == 0) {
            appendEscaped(out, "\\x%02x", byte);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(out, "\\u%04x", byte);
            ++i;
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F, the C1 controls (U+009B starts an escape sequence by itself).
            appendEscaped(out, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            if ((quoting != Quoting::kNone && text[i] == '"') ||
                (quoting == Quoting::kJson && text[i] == '\\')) {
                out.push_back('\\');
            }
            out.append(text, i, length);
            i += length;
        }
    }
}

}  // namespace

std::string terminalSafe(std::string_view text) {
    std::string out;
    appendSafe(out, text, Quoting::kNone);
    return out;
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    appendSafe(out, text, Quoting::kMessage);
    out.push_back('"');
    return out;
}

std::string jsonQuote(std::string_view text) {
    std::string out = "\"";
    appendSafe(out, text, Quoting::kJson);
    out.push_back('"');
    return out;
}

std::string quotedList(const std::vector<std::string>& names, const char* lastJoin) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += i + 1 == names.size() ? std::string(" ") + lastJoin + " " : ", ";
        }
        out += quote(names[i]);
    }
    return out;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDecimal(std::string_view text) {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> parseDescriptionInteger(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t bits = 0;
        const char* begin = text.data() + 2;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, bits, 16);
        if (ec != std::errc() || ptr != end) {
            return std::nullopt;
        }
        return static_cast<int32_t>(bits);
    }
    const std::optional<int64_t> value = parseInteger(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

std::string formatDecimal(double value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("?");
}

std::string formatSeconds(double t) {
    return formatDecimal(t) + " s";
}

std::string closestMatch(std::string_view word, const std::vector<std::string>& candidates,
                         size_t* budget) {
    // Close enough: about a third of the word's letters wrong at most, and at least one right.
    const size_t limit = std::max<size_t>(1, (word.size() + 2) / 3);
    // The distance is at least the difference of the lengths, so a candidate whose length is
    // further from the word's than the limit is never chosen and need not be compared.
    auto inReach = [&](const std::string& candidate) {
        const size_t difference = candidate.size() > word.size() ? candidate.size() - word.size()
                                                                 : word.size() - candidate.size();
        return difference <= limit;
    };
    if (budget != nullptr) {
        size_t cost = 0;
        for (const std::string& candidate : candidates) {
            // A step to look at the candidate, and the comparison when it is in reach.
            cost += 1 + (inReach(candidate) ? (word.size() + 1) * (candidate.size() + 1) : 0);
            if (cost > *budget) {
                return {};
            }
        }
        *budget -= cost;
    }
    std::string best;
    size_t bestDistance = limit + 1;
    for (const std::string& candidate : candidates) {
        if (!inReach(candidate)) {
            continue;
        }
        const size_t distance = platform::editDistanceIgnoringAsciiCase(word, candidate);
        if (distance < bestDistance && distance < std::max(word.size(), candidate.size())) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates,
                       size_t* budget) {
    const std::string match = closestMatch(word, candidates, budget);
    return match.empty() ? std::string() : " (did you mean " + quote(match) + "?)";
}

}  // namespace zephrender

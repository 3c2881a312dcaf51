/*
 * Converts text both ways in one pass, reading a whole code point at each step and writing it in
 * the other encoding. The two directions treat bad input differently: toUtf8 stops and returns
 * what it has so far, while toUtf16 substitutes a mark and carries on. Neither reports an error by
 * failing, so a caller of toUtf16 learns of damage only through wellFormed.
 */
#include "Utf8.h"

#include <cstdint>

namespace platform {

std::string toUtf8(const char16_t* text, size_t length) {
    std::string out;
    // Enough for any input: a single unit gives at most 3 bytes, and a pair gives 4 for its two
    // units.
    out.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = text[i];
        if ((cp & 0xFC00) == 0xD800) {
            if (i + 1 >= length || (text[i + 1] & 0xFC00) != 0xDC00) {
                break;  // a broken pair cuts the text short at this unit
            }
            // D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, plus 0x10000 = U+1F600.
            cp = (((cp & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string toUtf16(std::string_view utf8, bool* wellFormed) {
    std::u16string out;
    out.reserve(utf8.size());
    bool clean = true;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        uint32_t minimum = 0;
        bool valid = true;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            valid = false;  // a continuation byte, or F8 to FF
        }
        // Checked before the loop below, which would otherwise read past the end; i is below the
        // size, so the subtraction cannot wrap.
        if (valid && utf8.size() - i - 1 < extra) {
            valid = false;
        }
        for (size_t k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            valid = false;
        }
        if (!valid) {
            out.push_back(u'\uFFFD');
            clean = false;
            // Only the lead is skipped, so E2 82 41 gives two U+FFFD and then A.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    if (wellFormed != nullptr) {
        *wellFormed = clean;
    }
    return out;
}

}  // namespace platform

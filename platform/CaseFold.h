// ASCII case folding, the rule of file-name matching (Windows ignores letter case) and of
// "did you mean" suggestions. Bytes outside A-Z, UTF-8 sequences included, are left as they are.
#pragma once

#include <string_view>

namespace platform {

constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform

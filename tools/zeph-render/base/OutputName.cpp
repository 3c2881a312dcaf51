/*
 * Judges and builds output names as plain text, without touching the file system. The temporary
 * name keeps the target's folder and changes only the leaf.
 */
#include "tools/zeph-render/base/OutputName.h"

#include <cctype>

namespace zephrender {

bool looksLikeUrl(const std::string& name) {
    const size_t colon = name.find("://");
    if (colon == std::string::npos || colon < 2 ||
        !std::isalpha(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

size_t leafStart(const std::string& name) {
#if defined(_WIN32)
    // A drive's colon also ends the folder part: the leaf of "C:clip.mp4" starts at 2.
    const size_t separator = name.find_last_of("/\\:");
#else
    const size_t separator = name.find_last_of('/');
#endif
    return separator == std::string::npos ? 0 : separator + 1;
}

std::string temporaryName(const std::string& target, const std::string& tag) {
    const size_t start = leafStart(target);
    const std::string suffix = "." + tag + ".partial";
    size_t leafBytes = target.size() - start;
    if (leafBytes + suffix.size() > kMaxLeafBytes) {
        // An eight-character tag makes a 17-byte suffix, so a 250-byte leaf is cut to 238. The
        // comparison keeps the unsigned subtraction from wrapping.
        leafBytes = kMaxLeafBytes > suffix.size() ? kMaxLeafBytes - suffix.size() : 0;
        // Back to the start of a character: a UTF-8 continuation byte is 10xxxxxx.
        while (leafBytes > 0 &&
               (static_cast<unsigned char>(target[start + leafBytes]) & 0xC0) == 0x80) {
            // The cut leaves the leaf shorter than it was, so the byte tested just past it is
            // always inside target.
            --leafBytes;
        }
    }
    return target.substr(0, start + leafBytes) + suffix;
}

}  // namespace zephrender

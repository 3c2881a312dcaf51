/*
 * Reads a graph file into UTF-8 text and works out the folder that holds it. readGraphFile gives
 * either the text or nullopt with one complete error sentence, and passes what it read through
 * utf16ToUtf8 before handing it out. Nothing here looks at the JSON itself.
 */
#include "tools/zeph-render/graph/GraphFile.h"

#include <filesystem>
#include <system_error>

#include "platform/ToolFiles.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"

namespace zephrender {
namespace {

// A graph saved as UTF-16 (as Windows' Notepad saves "Unicode"), told by its byte-order mark,
// becomes UTF-8 text; other text stays as it is (a UTF-8 byte-order mark is the JSON reader's
// to skip). False when the UTF-16 is not well-formed: an odd number of bytes, a lone surrogate.
bool utf16ToUtf8(std::string& text) {
    // rfind with position 0 looks at the very start only, so the rest of the text is not searched.
    const bool little = text.rfind("\xFF\xFE", 0) == 0;
    if (!little && text.rfind("\xFE\xFF", 0) != 0) {
        return true;
    }
    // Also keeps text[i + 1] in the loop below within the text.
    if (text.size() % 2 != 0) {
        return false;
    }
    std::u16string wide;
    // The mark itself is one unit of the size, so a file holding just the mark reserves 0.
    wide.reserve(text.size() / 2 - 1);
    for (size_t i = 2; i < text.size(); i += 2) {
        const auto first = static_cast<unsigned char>(text[i]);
        const auto second = static_cast<unsigned char>(text[i + 1]);
        // "A" is the bytes 41 00 in little-endian order and 00 41 in big-endian; both give 0x0041.
        wide.push_back(
            static_cast<char16_t>(little ? (second << 8) | first : (first << 8) | second));
    }
    for (size_t i = 0; i < wide.size(); ++i) {
        // The mask leaves D800 for a high surrogate and DC00 for a low one. D83D DE00 is a pair
        // and both are stepped over; either of them alone is refused.
        const bool high = (wide[i] & 0xFC00) == 0xD800;
        if (high && i + 1 < wide.size() && (wide[i + 1] & 0xFC00) == 0xDC00) {
            ++i;
        } else if (high || (wide[i] & 0xFC00) == 0xDC00) {
            return false;
        }
    }
    // Replaced only after the whole text has passed, so a refusal leaves `text` untouched.
    text = platform::toUtf8(wide);
    return true;
}

}  // namespace

std::optional<std::string> readGraphFile(const std::string& path, std::string& error) {
    const std::string name = "the graph file " + quote(path);
    std::string text;
    std::string reason;
    switch (platform::readWholeFile(path, kMaxGraphBytes, text, reason)) {
        case platform::WholeFileRead::kRead:
            if (!utf16ToUtf8(text)) {
                error = name +
                        " begins as UTF-16 but is not well-formed UTF-16 (an odd number of bytes "
                        "or a lone surrogate); save it as UTF-8";
                return std::nullopt;
            }
            return text;
        case platform::WholeFileRead::kNotOpened:
            error = "cannot read " + name + ": " + reason;
            break;
        case platform::WholeFileRead::kFolder:
            error = "cannot read " + name + ": it is a folder";
            break;
        case platform::WholeFileRead::kNotRegular:
            error = "cannot read " + name + ": it is not a regular file";
            break;
        case platform::WholeFileRead::kTooLarge:
            error = name + " is larger than 64 MiB";
            break;
        case platform::WholeFileRead::kReadFailed:
            error = "cannot read " + name;
            break;
    }
    return std::nullopt;
}

std::string graphFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path given = platform::toPath(path);
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    // If the absolute path cannot be found, the path as given is used. Normalising works on the
    // text alone, without following links: "/a/b/../g.json" gives "/a".
    return platform::fromPath((ec ? given : absolute).lexically_normal().parent_path());
}

}  // namespace zephrender

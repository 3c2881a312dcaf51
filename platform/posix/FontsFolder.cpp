#include "platform/FontsFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Files.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

// Strict UTF-8 to UTF-16: false for overlong forms, encoded surrogates, values past U+10FFFF
// and cut sequences, so that a decoded name converts back to the same bytes.
bool fromUtf8(const std::string& bytes, std::u16string& out) {
    out.clear();
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        uint32_t minimum = 0;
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
            return false;
        }
        if (bytes.size() - i - 1 < extra) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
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
    return true;
}

// An environment variable usable as a folder: set, absolute (the XDG rule: relative values are
// ignored) and valid UTF-8; trailing separators removed.
bool folderFromEnvironment(const char* variable, std::u16string& folder) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') {
        return false;
    }
    std::string bytes(value);
    while (!bytes.empty() && bytes.back() == '/') {
        bytes.pop_back();
    }
    return fromUtf8(bytes, folder);
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == '\0' || lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return b[i] == '\0';
}

// A path counts only when it names a regular file that can be opened. The type is checked first:
// opening a named pipe to test it would wait for a writer.
bool usableFile(const std::u16string& path) {
    return isRegularFile(toUtf8(path)) && fileExists(path);
}

}  // namespace

std::u16string fontsFolder() {
    std::u16string base;
    if (folderFromEnvironment("XDG_DATA_HOME", base)) {
        return base + u"/fonts";
    }
    if (folderFromEnvironment("HOME", base)) {
        return base + u"/.local/share/fonts";
    }
    return std::u16string();
}

std::u16string findFileInFolder(const std::u16string& folder, const std::u16string& name) {
    // On Linux the separator is "/": a "\" would be part of the file name.
    const std::u16string exact = folder + u"/" + name;
    if (usableFile(exact)) {
        return exact;
    }
    const std::string folderBytes = folder.empty() ? std::string("/") : toUtf8(folder);
    const std::string nameBytes = toUtf8(name);
    DIR* directory = ::opendir(folderBytes.c_str());
    if (directory == nullptr) {
        return std::u16string();
    }
    std::vector<std::string> spellings;
    while (const dirent* entry = ::readdir(directory)) {
        if (sameIgnoringAsciiCase(nameBytes, entry->d_name)) {
            spellings.emplace_back(entry->d_name);
        }
    }
    ::closedir(directory);
    std::sort(spellings.begin(), spellings.end());
    for (const std::string& spelling : spellings) {
        std::u16string wide;
        if (!fromUtf8(spelling, wide)) {
            continue;
        }
        const std::u16string path = folder + u"/" + wide;
        if (usableFile(path)) {
            return path;
        }
    }
    return std::u16string();
}

bool isRegularFile(const std::string& utf8Name) {
    struct stat status {};
    return !utf8Name.empty() && utf8Name.find('\0') == std::string::npos &&
           ::stat(utf8Name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace platform

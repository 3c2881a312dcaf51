#include "platform/FontsFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/CaseFold.h"
#include "platform/Files.h"
#include "platform/FontFiles.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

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
    // A name that does not convert back to the same bytes could not be opened by that name.
    bool wellFormed = false;
    folder = toUtf16(bytes, &wellFormed);
    return wellFormed;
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
    if (canOpenFontFile(exact)) {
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
        if (equalsIgnoringAsciiCase(nameBytes, entry->d_name)) {
            spellings.emplace_back(entry->d_name);
        }
    }
    ::closedir(directory);
    std::sort(spellings.begin(), spellings.end());
    for (const std::string& spelling : spellings) {
        bool wellFormed = false;
        const std::u16string wide = toUtf16(spelling, &wellFormed);
        if (!wellFormed) {
            continue;  // a name that would not convert back to these bytes cannot be opened
        }
        const std::u16string path = folder + u"/" + wide;
        if (canOpenFontFile(path)) {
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

namespace platform {

// fontconfig lists Linux's fonts, families and all.
std::vector<std::u16string> systemFontFiles() {
    return {};
}

}  // namespace platform

// The system's font files on Windows: the title's family lookup and the example font file the
// modules' font warnings name. Apart from FontsFolder.cpp so that a program that only finds the
// fonts folder imports nothing of the registry's API (advapi32.dll).
#include <windows.h>

#include <algorithm>
#include <set>

#include "platform/CaseFold.h"
#include "platform/FontsFolder.h"

namespace platform {
namespace {

const wchar_t kFontsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The values of one registry font list: "Arial (TrueType)" = "arial.ttf", or a full path for a
// font installed elsewhere (a user's own fonts live in their profile).
void addRegistryFonts(HKEY root, const std::u16string& folder, std::vector<std::u16string>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kFontsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[1024];  // a font's name ("Arial (TrueType)"); a longer one is passed over
        DWORD nameLength = sizeof name / sizeof name[0];
        wchar_t data[MAX_PATH * 4] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);  // room for a terminator
        DWORD type = 0;
        const LONG status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            continue;  // a name or value too long, or no file name
        }
        std::wstring file(data, dataBytes / sizeof(wchar_t));
        file.resize(file.find(L'\0') == std::wstring::npos ? file.size() : file.find(L'\0'));
        if (type == REG_EXPAND_SZ) {  // "%LOCALAPPDATA%\..."
            wchar_t expanded[MAX_PATH * 4];
            const DWORD length = ExpandEnvironmentStringsW(file.c_str(), expanded, MAX_PATH * 4);
            file = length > 0 && length <= MAX_PATH * 4 ? std::wstring(expanded) : std::wstring();
        }
        if (file.empty()) {
            continue;
        }
        const bool hasFolder = file.find_first_of(L"\\/:") != std::wstring::npos;
        const std::u16string wide(file.begin(), file.end());
        out.push_back(hasFolder ? wide : folder + u"\\" + wide);
    }
    RegCloseKey(key);
}

}  // namespace

std::vector<std::u16string> systemFontFiles() {
    const std::u16string folder = fontsFolder();
    std::vector<std::u16string> files;
    if (!folder.empty()) {
        const std::wstring pattern = std::wstring(folder.begin(), folder.end()) + L"\\*";
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    const std::wstring name(found.cFileName);
                    files.push_back(folder + u"\\" + std::u16string(name.begin(), name.end()));
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        std::sort(files.begin(), files.end());
    }
    addRegistryFonts(HKEY_LOCAL_MACHINE, folder, files);
    addRegistryFonts(HKEY_CURRENT_USER, folder, files);
    // Each file once: the machine's list names the fonts folder's files again, in any case.
    std::set<std::u16string> seen;
    std::vector<std::u16string> unique;
    for (const std::u16string& file : files) {
        std::u16string key = file;
        for (char16_t& c : key) {
            c = c < 0x80 ? static_cast<char16_t>(lowerAscii(static_cast<char>(c))) : c;
        }
        if (seen.insert(key).second) {
            unique.push_back(file);
        }
    }
    return unique;
}

}  // namespace platform

// The system's text for an error code of GetLastError, as UTF-8.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Utf8.h"

namespace platform {

// Without the line break and the full stop that end the system's texts; "error N" when the
// system has no text for the code.
inline std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        length > 0 ? toUtf8(reinterpret_cast<const char16_t*>(text), length) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace platform

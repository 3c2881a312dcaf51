// The text FFmpeg's libraries give for one of their error codes (builds with FFmpeg only).
#pragma once

#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace zephrender {

inline std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace zephrender

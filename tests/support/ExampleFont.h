// The font file that warnings give as an example (advice/FontWarnings.h, suggestedFontFile): on
// Linux DejaVu Sans, on Windows the first outline font of the system's, which under the test
// leg's Wine is the DejaVu Sans that scripts/ci-windows puts in the fonts folder as ARIAL.TTF.
#pragma once

#include <string>

#include "platform/FontsFolder.h"
#include "platform/Utf8.h"

namespace movfx::test {

inline std::string exampleFontFile() {
#if defined(_WIN32)
    return platform::toUtf8(platform::fontsFolder()) + "\\ARIAL.TTF";
#else
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
}

}  // namespace movfx::test

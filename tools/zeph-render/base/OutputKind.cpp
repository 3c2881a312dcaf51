/*
 * Takes the lower-cased extension of an output name, so "A.JPG" and "a.jpg" both pass the JPEG
 * test.
 */
#include "tools/zeph-render/base/OutputKind.h"

#include <cctype>

namespace zephrender {

std::string outputExtension(const std::string& name) {
    // Separators are searched too: in "out.d/clip" the slash is found last, so the folder's dot
    // counts for nothing.
    const size_t dot = name.find_last_of("./\\");
    if (dot == std::string::npos || name[dot] != '.') {
        return {};
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool isJpegName(const std::string& name) {
    const std::string extension = outputExtension(name);
    return extension == "jpg" || extension == "jpeg";
}

}  // namespace zephrender

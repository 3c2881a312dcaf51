/*
 * Sorts -o names by the lower-cased extension of their last path part; the JPEG test and the
 * refusal message both start from outputExtension.
 */
#include "tools/zeph-render/outputs/OutputKind.h"

#include <cctype>

#include "tools/zeph-render/graph/Text.h"
#include "tools/zeph-render/outputs/VideoSink.h"

namespace zephrender {

std::string outputExtension(const std::string& name) {
    // Searching for separators too keeps a folder's dot from counting: "out.d/frame" stops at the
    // slash and gives an empty extension, while "a.b.PNG" gives "png".
    const size_t dot = name.find_last_of("./\\");
    if (dot == std::string::npos || name[dot] != '.') {
        return {};
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        // tolower is undefined for negative values other than EOF, which a plain char may hold for
        // non-ASCII bytes.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool isJpegName(const std::string& name) {
    const std::string extension = outputExtension(name);
    return extension == "jpg" || extension == "jpeg";
}

std::string unknownOutputKindError(const std::string& name) {
    const std::string extension = outputExtension(name);
    if (extension.empty() || extension == "png" || isJpegName(name) || isVideoName(name)) {
        return {};
    }
    return "-o " + quote(name) + ": ." + extension +
           " is no kind of output zeph-render writes; it writes PNG frames (.png), JPEG frames "
           "(.jpg, .jpeg) and video files (.mp4, .mkv, .mov, .webm, .gif), or raw frames "
           "under any name with --format rgba";
}

}  // namespace zephrender

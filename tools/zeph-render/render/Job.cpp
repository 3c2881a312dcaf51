/*
 * Words a render's messages: those about the rendered node put its name before the text,
 * graph-wide ones only the file name.
 */
#include "tools/zeph-render/render/Job.h"

#include <cstdint>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

int interruptedAfter(size_t frames) {
    printToError("zeph-render: interrupted after %zu frame%s\n", frames, frames == 1 ? "" : "s");
    return kExitInterrupted;
}

void Job::error(const std::string& text) const {
    printLines({errorLine(fileName, at(nodeName()) + " " + text)});
}

void Job::warning(const std::string& text) const {
    printLines({warningLine(fileName, at(nodeName()) + " " + text)});
}

void Job::graphWarning(const std::string& text) const {
    printLines({warningLine(fileName, text)});
}

bool Job::decodedAt(double t) const {
    // SIZE_MAX says that no source failed and is not an index, so it must be ruled out before
    // graph.nodes is read. The message names the failed source, which may differ from the rendered
    // node.
    const size_t failed = live().sourceWithoutPicture(t);
    if (failed == SIZE_MAX) {
        return true;
    }
    printLines(
        {errorLine(fileName, "out of memory: node " + quote(graph.nodes[failed].name) +
                                 " could not decode its BMP file at t = " + formatSeconds(t))});
    return false;
}

}  // namespace zephrender

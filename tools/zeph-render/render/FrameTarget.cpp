/*
 * Gives targets neutral defaults: no frame count is refused, notices do nothing, and commit
 * succeeds with its message untouched.
 */
#include "tools/zeph-render/render/FrameTarget.h"

namespace zephrender {

std::string OutputTarget::frameCountRefusal(size_t) const {
    return {};
}

void OutputTarget::noteSizes(bool) const {}

void OutputTarget::wrote(size_t) {}

bool OutputTarget::commit(std::string&) {
    return true;
}

void OutputTarget::afterWhole() const {}

}  // namespace zephrender

#include "tools/zeph-render/outputs/OutputTarget.h"

#include "tools/zeph-render/graph/Text.h"
#include "tools/zeph-render/outputs/FrameFilesTarget.h"
#include "tools/zeph-render/outputs/OutputName.h"
#include "tools/zeph-render/outputs/StreamTarget.h"
#include "tools/zeph-render/outputs/VideoFileTarget.h"
#include "tools/zeph-render/outputs/VideoSink.h"

namespace zephrender {
namespace {

struct TargetKind {
    bool (*takes)(const Options& options);
    std::unique_ptr<OutputTarget> (*make)(const Options& options, std::FILE* results,
                                          std::string& error);
};

// The kinds of output, the first that takes the command line's -o being the target. Frame files
// come last: they take any other name.
const TargetKind kTargetKinds[] = {
    {[](const Options& options) { return options.toStdout(); }, makeStandardOutputTarget},
    {[](const Options& options) { return isVideoName(options.output); }, makeVideoFileTarget},
    {[](const Options&) { return true; }, makeFrameFilesTarget},
};

}  // namespace

std::string OutputTarget::frameCountRefusal(size_t) const {
    return {};
}

void OutputTarget::noteSizes(bool) const {}

void OutputTarget::wrote(size_t) {}

bool OutputTarget::commit(std::string&) {
    return true;
}

void OutputTarget::afterWhole() const {}

std::unique_ptr<OutputTarget> chooseOutputTarget(const Options& options, std::FILE* results,
                                                 std::string& error) {
    for (const TargetKind& kind : kTargetKinds) {
        if (kind.takes(options)) {
            return kind.make(options, results, error);
        }
    }
    return nullptr;  // not reached: frame files take every name
}

std::string localFileRefusal(const Options& options) {
    if (!looksLikeUrl(options.output)) {
        return {};
    }
    return "-o " + quote(options.output) +
           " reads as a URL, but zeph-render writes local files only; for a file of that name, "
           "begin it with ./";
}

}  // namespace zephrender

#include "tools/zeph-render/outputs/OutputTarget.h"

#include <iterator>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/FrameFilesTarget.h"
#include "tools/zeph-render/outputs/JpegWriter.h"
#include "tools/zeph-render/outputs/StreamTarget.h"
#include "tools/zeph-render/outputs/VideoFileTarget.h"
#include "tools/zeph-render/outputs/VideoSink.h"

namespace zephrender {
namespace {

struct TargetKind {
    bool (*takes)(const Options& options);
    // The -o names the kind writes, by their extension; null: it is not chosen by extension.
    bool (*writesName)(const std::string& name);
    bool videoFile;  // --codec, --crf, --preset and --pix-fmt apply, --format does not
    std::unique_ptr<OutputTarget> (*make)(const Options& options, std::FILE* results,
                                          std::string& error);
};

// The kinds of output, the first that takes the command line's -o being the target. Frame files
// come last: they take any other name.
const TargetKind kTargetKinds[] = {
    {[](const Options& options) { return options.toStdout(); }, nullptr, false,
     makeStandardOutputTarget},
    {[](const Options& options) { return isVideoName(options.output); }, isVideoName, true,
     makeVideoFileTarget},
    {[](const Options&) { return true; }, isFrameFileName, false, makeFrameFilesTarget},
};

const TargetKind& kindOf(const Options& options) {
    for (const TargetKind& kind : kTargetKinds) {
        if (kind.takes(options)) {
            return kind;
        }
    }
    return kTargetKinds[std::size(kTargetKinds) - 1];  // not reached: frame files take every name
}

}  // namespace

std::unique_ptr<OutputTarget> chooseOutputTarget(const Options& options, std::FILE* results,
                                                 std::string& error) {
    return kindOf(options).make(options, results, error);
}

bool targetIsVideoFile(const Options& options) {
    return kindOf(options).videoFile;
}

std::string unknownOutputKindError(const std::string& name) {
    for (const TargetKind& kind : kTargetKinds) {
        if (kind.writesName != nullptr && kind.writesName(name)) {
            return {};
        }
    }
    // Only the kinds this build writes: one without libjpeg refuses .jpg, one without FFmpeg's
    // libraries video files.
    std::vector<std::string> kinds = {"PNG frames (.png)"};
    if (jpegAvailable()) {
        kinds.emplace_back("JPEG frames (.jpg, .jpeg)");
    }
#if defined(ZEPH_RENDER_VIDEO)
    kinds.emplace_back("video files (.mp4, .mkv, .mov, .webm, .gif)");
#endif
    std::string list;
    for (size_t i = 0; i < kinds.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
    }
    return "-o " + quote(name) + ": ." + outputExtension(name) +
           " is no kind of output zeph-render writes; it writes " + list +
           ", or raw frames under any name with --format rgba";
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

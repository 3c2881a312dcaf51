/*
 * Puts all the frames into one video file by way of openVideo(), whose sink does the converting
 * and encoding. makeVideoFileTarget() turns down what can be refused before any rendering, so a
 * target exists only if both of its checks pass. open() then joins the command line's options with
 * the request's size, sound and memory share, and turns a failure into a message and an exit
 * status.
 */
#include "tools/zeph-render/outputs/VideoFileTarget.h"

#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/VideoSink.h"
#include "tools/zeph-render/sound/Sound.h"

namespace zephrender {
namespace {

class VideoFileTarget final : public OutputTarget {
public:
    explicit VideoFileTarget(const Options& options) : options_(options) {}

    bool framesCoverDuration() const override { return true; }
    // Null means the file can carry sound, which hangs on whether a sound codec is found for the
    // output name.
    const char* soundless() const override {
        return soundCodecFor(options_.output) != nullptr ? nullptr : "a GIF file carries";
    }
    const char* oneSizeReason() const override { return "a video file keeps one size"; }
    std::vector<std::string> fileNames(const std::vector<size_t>&) const override {
        return {options_.output};
    }
    // The encoder thread's queue and its spare frames, the encoder's own frames apart
    // (EncoderMemory.h).
    size_t framesHeld(unsigned, size_t) const override { return 6; }
    std::unique_ptr<FrameSink> open(const SinkRequest& request, int& status) override {
        // The values are matched by position, so their order must stay that of VideoSettings.
        VideoSettings settings{options_.codec,  options_.crf,       options_.preset,
                               options_.pixFmt, options_.fps,       request.encoderMemory,
                               request.sound,   options_.overwrite, request.partTag};
        std::string error;
        bool badSettings = false;
        std::string notice;
        auto sink = openVideo(options_.output, request.width, request.height, settings, error,
                              badSettings, notice);
        if (!sink) {
            printError(error);
            // Bad settings win over an interrupt: --fps 120 for a .gif is bad input, while an
            // encoder thread that cannot start is a plain failure.
            status = badSettings               ? kExitBadInput
                     : platform::interrupted() ? kExitInterrupted
                                               : kExitFailure;
            return nullptr;
        }
        // Set on success too, as when 1921 x 1080 frames in yuv420p are padded to 1922 x 1080.
        if (!notice.empty()) {
            printToError("zeph-render: warning: %s\n", terminalSafe(notice).c_str());
        }
        return sink;
    }
    std::string writtenNames() const override { return ": " + terminalSafe(options_.output); }

private:
    const Options& options_;
};

}  // namespace

std::unique_ptr<OutputTarget> makeVideoFileTarget(const Options& options, std::FILE*,
                                                  std::string& error) {
    // An empty string means no objection, so the second check runs only if the first found none.
    error = videoUnavailableReason();
    if (error.empty()) {
        error = localFileRefusal(options);
    }
    if (!error.empty()) {
        return nullptr;
    }
    return std::make_unique<VideoFileTarget>(options);
}

}  // namespace zephrender

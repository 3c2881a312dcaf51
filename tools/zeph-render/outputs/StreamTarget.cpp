/*
 * Sends every frame, in the chosen image format, down one FILE*. An empty name_ selects the handle
 * passed in as `results`; otherwise open() opens the named path itself, and the messages, the file
 * list and commit() follow the same test. open() has to run before any frame is written, since it
 * settles the handle and builds the sink whose callback does the writing. wrote() keeps the count
 * that writtenNames() reads at the end.
 */
#include "tools/zeph-render/outputs/StreamTarget.h"

#include <utility>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/FrameWriter.h"
#include "tools/zeph-render/outputs/ImageFrameSink.h"

namespace zephrender {
namespace {

class StreamTarget final : public OutputTarget {
public:
    // `name` empty: standard output, `results`.
    StreamTarget(const Options& options, std::FILE* results, std::string name)
        : options_(options), results_(results), name_(std::move(name)) {}

    // Never null, as no format here carries sound; the text is the start of a phrase for a
    // message.
    const char* soundless() const override {
        if (name_.empty()) {
            return "a raw stream of frames carries";
        }
        return imageFormatOf(options_) == ImageFormat::kRaw ? "raw frame files carry"
                                                            : "PNG frames carry";
    }
    // One name however many frames are planned, and none for standard output, which is no file.
    std::vector<std::string> fileNames(const std::vector<size_t>&) const override {
        return name_.empty() ? std::vector<std::string>{} : std::vector<std::string>{name_};
    }
    // Raw frames on standard output have no header: a reader of the stream takes every frame at
    // the first one's size.
    void noteSizes(bool oneSize) const override {
        if (!oneSize && name_.empty() && options_.outputFormat() == Options::Format::kRgba) {
            printToError(
                "zeph-render: warning: the frames differ in size; the raw stream "
                "has no header to tell them apart\n");
        }
    }
    size_t framesHeld(unsigned threads, size_t frameBytes) const override {
        return imageFramesHeld(imageFormatOf(options_), threads, frameBytes);
    }
    std::unique_ptr<FrameSink> open(const SinkRequest& request, int& status) override {
        std::FILE* file = results_;
        if (!name_.empty()) {
            std::string error;
            if (!stream_.open(name_, options_.overwrite, error)) {
                printError(error);
                // An open that fails after an interrupt gets its own exit status, so it is not
                // taken for an ordinary error.
                status = platform::interrupted() ? kExitInterrupted : kExitFailure;
                return nullptr;
            }
            file = stream_.file();
        }
        const std::string where = name_.empty() ? "cannot write to standard output: "
                                                : "cannot write " + quote(name_) + ": ";
        // Captures by copy, because the sink calls this after open() has returned and its locals
        // are gone.
        auto write = [file, where](const Frame& frame, const std::vector<uint8_t>& bytes,
                                   std::string& error) {
            // Empty `bytes` means there is no encoded image, so the frame's own RGBA goes out.
            const std::vector<uint8_t>& out = bytes.empty() ? frame.rgba : bytes;
            if (!writeBytes(file, out.data(), out.size(), error)) {
                error = where + error;
                return false;
            }
            return true;
        };
        return makeImageFrameSink(imageFormatOf(options_), request.threads, request.frameBytes,
                                  std::move(write));
    }
    void wrote(size_t) override { ++written_; }
    // Standard output was not opened here, so there is nothing to commit and it succeeds at once.
    bool commit(std::string& error) override { return name_.empty() || stream_.commit(error); }
    // Named as frame files are, by the first and the last frame's name: "-" for standard output.
    std::string writtenNames() const override {
        const std::string name = terminalSafe(name_.empty() ? options_.output : name_);
        // Three frames to "-" give ": - ... -", a single one ": -".
        return ": " + name + (written_ > 1 ? " ... " + name : "");
    }

private:
    // Held by reference: the options must outlive the target.
    const Options& options_;
    std::FILE* results_;
    std::string name_;
    OutputFile stream_;  // the FIFO or device, once open
    size_t written_ = 0;
};

}  // namespace

std::unique_ptr<OutputTarget> makeStandardOutputTarget(const Options& options, std::FILE* results,
                                                       std::string&) {
    return std::make_unique<StreamTarget>(options, results, std::string());
}

std::unique_ptr<OutputTarget> makeNamedStreamTarget(const Options& options,
                                                    const std::string& name) {
    // The null `results` is replaced in open() only when `name` is not empty, so callers must pass
    // a real name.
    return std::make_unique<StreamTarget>(options, nullptr, name);
}

}  // namespace zephrender

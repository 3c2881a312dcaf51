/*
 * Writes each rendered frame to a file named from the output pattern. makeFrameFilesTarget checks
 * the options, parses the pattern and picks either this target or a stream target. The sink that
 * open returns calls back into the target to name and write each frame. As frames are reported
 * through wrote(), the target records their numbers and the first and latest names; the closing
 * message and the search for leftovers in the folder both depend on that record.
 */
#include "tools/zeph-render/outputs/FrameFilesTarget.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/ToolFiles.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/FrameWriter.h"
#include "tools/zeph-render/outputs/ImageFrameSink.h"
#include "tools/zeph-render/outputs/JpegWriter.h"
#include "tools/zeph-render/outputs/StreamTarget.h"

namespace zephrender {
namespace {

class FrameFilesTarget final : public OutputTarget {
public:
    FrameFilesTarget(const Options& options, FramePattern pattern)
        : options_(options), pattern_(std::move(pattern)) {}

    const char* soundless() const override {
        return imageFormatOf(options_) == ImageFormat::kRaw ? "raw frame files carry"
                                                            : "PNG frames carry";
    }
    std::string frameCountRefusal(size_t frames) const override {
        // Without a number each frame would get the same file name, so at most one frame can be
        // taken.
        if (pattern_.numbered() || frames <= 1) {
            return {};
        }
        return "the output pattern " + options_.output + " has no frame number, but " +
               std::to_string(frames) +
               " frames would be rendered; add one such as %05d, or render one frame with --at";
    }
    std::vector<std::string> fileNames(const std::vector<size_t>& numbers) const override {
        std::vector<std::string> names;
        for (size_t number : numbers) {
            names.push_back(pattern_.fileName(static_cast<int>(number)));
        }
        return names;
    }
    size_t framesHeld(unsigned threads, size_t frameBytes) const override {
        return imageFramesHeld(imageFormatOf(options_), threads, frameBytes);
    }
    std::unique_ptr<FrameSink> open(const SinkRequest& request, int&) override {
        // The callback captures `this` for the pattern and the options, so the target must outlive
        // the sink.
        auto write = [this](const Frame& frame, const std::vector<uint8_t>& bytes,
                            std::string& error) {
            // Empty `bytes` means nothing was encoded, and the frame's own pixels are written as
            // they are.
            const std::vector<uint8_t>& out = bytes.empty() ? frame.rgba : bytes;
            return writeWholeFile(pattern_.fileName(static_cast<int>(frame.number)), out.data(),
                                  out.size(), options_.overwrite, error);
        };
        return makeImageFrameSink(imageFormatOf(options_), request.threads, request.frameBytes,
                                  std::move(write));
    }
    // The first call fills firstFile_ and each later one replaces lastFile_, so after a single
    // frame lastFile_ is still empty and writtenNames gives one name without " ... ".
    void wrote(size_t number) override {
        (firstFile_.empty() ? firstFile_ : lastFile_) = pattern_.fileName(static_cast<int>(number));
        // Frame 7 as the first one grows the vector to 8 entries, with 0 to 6 marked as not
        // written.
        if (number >= written_.size()) {
            written_.resize(number + 1, false);
        }
        written_[number] = true;
    }
    std::string writtenNames() const override {
        return ": " + terminalSafe(firstFile_) + (lastFile_.empty() ? "" : " ... ") +
               terminalSafe(lastFile_);
    }
    void afterWhole() const override { reportOlderFiles(); }

private:
    // The files of the pattern in its folder that this render did not write, left from an
    // earlier one.
    void reportOlderFiles() const;

    // A reference, not a copy: the options must live as long as the target.
    const Options& options_;
    const FramePattern pattern_;
    std::string firstFile_;
    std::string lastFile_;
    std::vector<bool> written_;  // by frame number
};

void FrameFilesTarget::reportOlderFiles() const {
    const auto parts = pattern_.fileParts();
    if (!parts) {
        return;
    }
    const std::filesystem::path folder = platform::toPath(parts->first).parent_path();
    // The folder as the pattern spells it, because numberOf compares text. For
    // "out/frame-%05d.png" the prefix is "out/frame-" and this is "out"; the separator and the
    // leaf "frame-00007.png" are then added, and numberOf gives 7.
    const std::string folderText = parts->first.substr(0, platform::fromPath(folder).size());
    std::vector<std::pair<int, std::string>> older;
    std::error_code ec;
    // An empty folder means the current one. A folder that cannot be opened or read further ends
    // the loop through `ec` without an exception, and what was found so far is still reported.
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, ec), end;
         !ec && entry != end; entry.increment(ec)) {
        const std::string leaf = platform::fromPath(entry->path().filename());
        std::string name = folderText;
        if (!name.empty() && parts->first.size() > name.size()) {
            name += parts->first[name.size()];  // the separator as the pattern writes it
        }
        name += leaf;
        const std::optional<int> number = pattern_.numberOf(name);
        // The range tests come before the lookup, as they guard the index. With frames 0 to 9
        // written the size is 10, so a file numbered 12 counts as older without a lookup.
        if (number && (*number < 0 || static_cast<size_t>(*number) >= written_.size() ||
                       !written_[static_cast<size_t>(*number)])) {
            older.emplace_back(*number, leaf);
        }
    }
    if (older.empty()) {
        return;
    }
    // Directory order is unspecified; sorting by number makes front and back the lowest and
    // highest for the message.
    std::sort(older.begin(), older.end());
    printToError("zeph-render: %zu older file%s of this pattern remain%s: %s%s%s\n", older.size(),
                 older.size() == 1 ? "" : "s", older.size() == 1 ? "s" : "",
                 terminalSafe(older.front().second).c_str(), older.size() > 1 ? " ... " : "",
                 older.size() > 1 ? terminalSafe(older.back().second).c_str() : "");
}

}  // namespace

std::unique_ptr<OutputTarget> makeFrameFilesTarget(const Options& options, std::FILE*,
                                                   std::string& error) {
    if (!options.format && isJpegName(options.output) && !jpegAvailable()) {
        error = "-o " + quote(options.output) +
                ": this build of zeph-render writes no JPEG files (it was built without "
                "libjpeg); write PNG frames";
        return nullptr;
    }
    if (error = localFileRefusal(options); !error.empty()) {
        return nullptr;
    }
    std::optional<FramePattern> pattern = FramePattern::parse(options.output, error);
    if (!pattern) {
        return nullptr;
    }
    // A name without a frame number that is a FIFO or a device takes every frame as one
    // stream, as standard output does.
    if (!pattern->numbered() && isStreamTarget(pattern->fileName(0))) {
        // With no number in the pattern the argument 0 does not show in the name; fileName only
        // turns %% into %.
        return makeNamedStreamTarget(options, pattern->fileName(0));
    }
    return std::make_unique<FrameFilesTarget>(options, std::move(*pattern));
}

bool isFrameFileName(const std::string& name) {
    const std::string extension = outputExtension(name);
    return extension.empty() || extension == "png" || isJpegName(name);
}

}  // namespace zephrender

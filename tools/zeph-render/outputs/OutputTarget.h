// Where a render's frames go, chosen once from the command line: frame files by a pattern (PNG,
// JPEG or raw), one stream of frames (standard output, or a FIFO or device named without a frame
// number), or a video file. The render asks its target everything that depends on the kind:
// how a range ends, whether the sound can go along, the files to check before writing, the
// frames held in memory, the sink that takes the frames and the closing line's names.
//
// A new kind of output is one new unit with its make function, and a row of the table in
// OutputTarget.cpp; the checks of the command line ask the table too (targetIsVideoFile,
// unknownOutputKindError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/zeph-render/cli/Options.h"
#include "tools/zeph-render/outputs/FrameSink.h"

namespace zephrender {

class AudioMixer;

// What the sink is opened for, once the frames are planned.
struct SinkRequest {
    uint32_t width = 0, height = 0;     // the first picture's: a video file's size
    size_t frameBytes = 0;              // the largest frame's RGBA bytes
    unsigned threads = 1;               // the row threads: the encoders share the cores with them
    std::shared_ptr<AudioMixer> sound;  // null: no sound
    uint64_t encoderMemory = 0;  // what the budget leaves a video encoder's own frames; 0: no bound
    std::string partTag;         // --part: the part's tag (RenderParts.h); empty otherwise
};

class OutputTarget {
public:
    virtual ~OutputTarget() = default;

    // Whether a range without --to ends where the node does, its frames covering the duration
    // (a video file: a 10 s node at 30 frames a second gives 300 frames), rather than on a frame
    // at the node's end.
    virtual bool framesCoverDuration() const { return false; }
    // Null when the target carries the graph's sound; otherwise what the warning that leaves it
    // out says: "PNG frames carry" (no sound).
    virtual const char* soundless() const = 0;
    // Empty, or why `frames` frames cannot go to the target.
    virtual std::string frameCountRefusal(size_t frames) const;
    // Null when the frames may differ in size; otherwise why they may not, for the refusal.
    virtual const char* oneSizeReason() const { return nullptr; }
    // The files the target writes for frames `numbers`, checked before anything is written.
    virtual std::vector<std::string> fileNames(const std::vector<size_t>& numbers) const = 0;
    // Told before rendering whether the planned pictures all have one size.
    virtual void noteSizes(bool oneSize) const;
    // The frames alive at once, the one the rows write included, for frames of `frameBytes`.
    virtual size_t framesHeld(unsigned threads, size_t frameBytes) const = 0;
    // The sink the frames go to; null after its message, with the exit status in `status`.
    virtual std::unique_ptr<FrameSink> open(const SinkRequest& request, int& status) = 0;
    // Frame `number` went to the sink.
    virtual void wrote(size_t number);
    // After the sink finished: what is left to complete (a stream's file); false with `error`.
    virtual bool commit(std::string& error);
    // What the closing line names after "wrote N frames in T s": ": out/f-0.png ... out/f-9.png".
    virtual std::string writtenNames() const = 0;
    // After a whole render (not a part), unless -q: notes about the files around the output.
    virtual void afterWhole() const;
};

// The target of the command line's -o, by the table of kinds; null with the refusal in `error`
// (exit status 2) when it cannot be written, before anything is rendered. Frames going to
// standard output are written to `results`.
std::unique_ptr<OutputTarget> chooseOutputTarget(const Options& options, std::FILE* results,
                                                 std::string& error);

// Whether the command line's -o goes to a video file, by the table chooseOutputTarget takes its
// target from. It needs no module and opens nothing: the checks of the command line ask it.
bool targetIsVideoFile(const Options& options);

// Empty, or why -o `name` is refused: its extension is no kind of output zeph-render writes,
// with the kinds it writes. Any other extension is refused rather than filled with PNG data under
// a name that promises something else; --format chooses the data outright and takes any name.
std::string unknownOutputKindError(const std::string& name);

// Empty, or why -o names nothing this build can write: a name that reads as a URL.
std::string localFileRefusal(const Options& options);

}  // namespace zephrender

// Where a render's frames go, as the render sees it: a target chosen from the command line
// (frame files, a stream, a video file: the outputs room implements them) and the sink it opens,
// which takes the frames in order. The render loop hands every frame over and renders the next
// one while the sink encodes and writes. The render never looks inside a target or its sound.
//
// The render asks its target everything that depends on the kind: how a range ends, whether the
// sound can go along, the files to check before writing, the frames held in memory, the sink
// that takes the frames and the closing line's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zephrender {

struct Frame {
    size_t number = 0;  // the frame's place in the range, from 0
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width × height × 4 bytes, rows from the top
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Takes the frame's pixels. `frame.rgba` comes back holding a buffer to render the next
    // frame into (of any content). Waits while the most frames are in flight. false once a frame
    // could not be written; error() says why.
    virtual bool put(Frame& frame) = 0;
    // Waits until every frame handed over is written; false when one could not be.
    virtual bool finish() = 0;
    virtual std::string error() const = 0;
};

// The sound room's mix (sound/AudioMixer.h): the render hands it from the sound room to the sink
// as it is.
class AudioMixer;

// What the sink is opened for, once the frames are planned.
struct SinkRequest {
    uint32_t width = 0, height = 0;     // the first picture's: a video file's size
    size_t frameBytes = 0;              // the largest frame's RGBA bytes
    unsigned threads = 1;               // the row threads: the encoders share the cores with them
    std::shared_ptr<AudioMixer> sound;  // null: no sound
    uint64_t encoderMemory = 0;  // what the budget leaves a video encoder's own frames; 0: no bound
    std::string partTag;         // --part: the part's tag (farm/PartTag.h); empty otherwise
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

}  // namespace zephrender

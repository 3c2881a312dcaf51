// Video files (.mp4, .mkv, .mov, .webm, .gif) through FFmpeg's libraries. The frames are
// converted and encoded on a thread of the sink's own, a few frames queued, so that rendering
// goes on while the encoder works. The file is an OutputFile: written under a temporary name in
// its folder and renamed into place by finish(), so that a render that fails or is stopped leaves
// no half file; a FIFO or a device takes a container that streams (.mkv, .webm, .gif). FFmpeg
// writes only through the sink's own I/O context: no name ever reaches its protocols.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/zeph-render/outputs/FrameSink.h"

namespace zephrender {

class AudioMixer;

// The encoder's settings in ffmpeg's words; an empty or absent one takes the container's
// default.
struct VideoSettings {
    std::string codec;       // --codec: libx264, libvpx-vp9, mpeg4, gif...
    std::optional<int> crf;  // --crf
    std::string preset;      // --preset
    std::string pixFmt;      // --pix-fmt
    double fps = 25.0;
    // What the encoder's own frames may take (EncoderMemory.h); 0: no bound.
    uint64_t memoryBudget = 0;
    // The sound to encode beside the frames (AudioEncoder.h); null: none.
    std::shared_ptr<AudioMixer> audio;
    bool overwrite = false;  // -y: the file may replace one that appears meanwhile
    std::string comment;     // the container's "comment" tag; a part's tag (RenderParts.h)
};

// Whether the name ends in an extension that makes a video file (case ignored).
bool isVideoName(const std::string& name);

// Empty when this build writes video files (it was built with FFmpeg's libraries); otherwise
// the message that says it does not.
std::string videoUnavailableReason();

// Opens the video file `name` for frames of width × height; null with `error` set (a message
// for the person at the command line) when the settings cannot be used or the file cannot be
// made. `badSettings` tells the two apart: true when the command line is at fault. Odd sides
// with a pixel format that halves the colour planes (yuv420p) are padded to even by repeating
// the last column or row; `notice` then says so.
std::unique_ptr<FrameSink> openVideo(const std::string& name, uint32_t width, uint32_t height,
                                     const VideoSettings& settings, std::string& error,
                                     bool& badSettings, std::string& notice);

}  // namespace zephrender

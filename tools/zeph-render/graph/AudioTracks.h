// The sound of a graph file: its "audio" array of tracks, read and checked before anything is
// rendered. Mixing them is AudioMixer's.
//
// "audio": [{"path": "music.mp3", "start": 0, "in": 0, "out": 30, "volume": 0.8,
//            "fade-in": 1, "fade-out": 2}]
// "path" is a sound file or a clip (its sound), relative to the graph file's folder; "start" is
// where the track begins in the graph's time, "in" and "out" the part of the file played;
// "volume" may move ({"keyframes": [[0, 1], [5, 0.2]]}, in the graph's time, as the nodes'
// parameters do); "fade-in" rises from silence after the track's start, "fade-out" falls to
// silence at the track's end, or at the video's end where that comes first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/graph/JsonReader.h"
#include "tools/zeph-render/graph/Keyframes.h"
#include "tools/zeph-render/graph/Messages.h"

namespace zephrender {

struct AudioTrack {
    size_t number = 0;          // from 1, in file order: "audio track 2"
    std::string path;           // as the graph file writes it
    std::string file;           // expanded against the graph file's folder, UTF-8
    double start = 0.0;         // seconds of the graph's time
    double in = 0.0;            // seconds into the file
    std::optional<double> out;  // none: the file's end
    double volume = 1.0;
    std::shared_ptr<const Track> volumeTrack;  // set when the volume moves
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    // The file's length as its container states it (AudioFileInfo), when it was looked at.
    std::optional<double> fileDuration;

    double volumeAt(double t) const;
    // Where the track stops in the graph's time: start + out - in, with the file's length for
    // a missing "out"; none when neither is known (the track plays until its samples run out).
    std::optional<double> end() const;
};

// What the loader learns of a track's file by opening it.
struct AudioFileInfo {
    std::optional<double> duration;  // seconds, when the container tells
};

// Opens the file of a track and reads what it holds: false with the reason in `error`, written
// to follow the file's quoted name ("has no audio stream").
using AudioProbe =
    std::function<bool(const std::string& file, AudioFileInfo& info, std::string& error)>;

// "audio track 2" or "audio track 2, key "volume"": where a message is about.
std::string atTrack(size_t number, const std::string& key = {});

// Reads the graph's "audio" value into `tracks`, reporting every fault to `messages`. Relative
// paths are expanded against `baseFolder` (UTF-16, as the nodes' paths are). With a `probe`,
// each track's file is opened too: a file that is missing, not a regular file or holds no sound
// is an error, as is an "in" at or past its end; an "out" past its end is a warning.
void readAudioTracks(const Json& json, const ZephString& baseFolder, const AudioProbe& probe,
                     ValueConverter& values, Messages& messages, std::vector<AudioTrack>& tracks);

}  // namespace zephrender

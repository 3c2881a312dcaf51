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
//
// "name" gives a track a name that other tracks' "duck" uses: {"path": "music.mp3", "duck":
// {"under": ["voice"], "level": -12, "attack": 0.2, "release": 0.5}} lowers the music by 12 dB
// while the track named "voice" is heard ("clips": while any track of a clip's sound is).
// "crossfade": 2 starts a track 2 s before the end of the one before it in the list, the one rising
// while the other falls. The "audio" value may also be an object, {"tracks": [...], "normalize":
// -16}: the mix brought to that integrated loudness (LUFS, EBU R128) over the video.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Keyframes.h"

namespace zephrender {

// A track lowered while others are heard (a voice, the sound of a clip), as a compressor keyed
// by them does: it falls by `level` over `attack` seconds once one of them is heard, and rises
// back over `release` seconds once none has been heard for a moment (AudioMixer's hold).
struct AudioDuck {
    // The names of the tracks, as "under" gives them; "clips" stands for every track that is the
    // sound of a clip.
    std::vector<std::string> under;
    std::vector<size_t> keys;  // their numbers
    double level = -12.0;      // dB, below 0
    double attack = 0.2;
    double release = 0.5;
};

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
    std::string name;  // empty: none
    std::optional<AudioDuck> duck;
    // Equal-power cross-fades: seconds over which the track rises from its start, as the track
    // before it falls ("crossfade" of this track), and falls to its end, as the track after it
    // rises ("crossfade" of that one).
    double crossfadeIn = 0.0;
    double crossfadeOut = 0.0;
    // The file's length as its container states it (AudioFileInfo), when it was looked at.
    std::optional<double> fileDuration;
    bool clip = false;  // its file is a clip (AudioFileInfo), when it was looked at

    double volumeAt(double t) const;
    // Where the track stops in the graph's time: start + out - in, with the file's length for
    // a missing "out"; none when neither is known (the track plays until its samples run out).
    std::optional<double> end() const;
};

// What the loader learns of a track's file by opening it.
struct AudioFileInfo {
    std::optional<double> duration;  // seconds, when the container tells
    bool clip = false;               // the file holds pictures too: the track is a clip's sound
};

// Opens the file of a track and reads what it holds: false with the reason in `error`, written
// to follow the file's quoted name ("has no audio stream").
using AudioProbe =
    std::function<bool(const std::string& file, AudioFileInfo& info, std::string& error)>;

// "audio track 2" or "audio track 2, key "volume"": where a message is about.
std::string atTrack(size_t number, const std::string& key = {});

// The "normalize" target: integrated loudness in LUFS, from kQuietestTarget to kLoudestTarget.
constexpr double kQuietestTarget = -60.0;
constexpr double kLoudestTarget = -5.0;

// Reads the graph's "audio" value into `tracks` (and its "normalize" into `loudness`),
// reporting every fault to `messages`. Relative
// paths are expanded against `baseFolder` (UTF-16, as the nodes' paths are). With a `probe`,
// each track's file is opened too: a file that is missing, not a regular file or holds no sound
// is an error, as is an "in" at or past its end; an "out" past its end is a warning.
void readAudioTracks(const Json& json, const ZephString& baseFolder, const AudioProbe& probe,
                     ValueConverter& values, Messages& messages, std::vector<AudioTrack>& tracks,
                     std::optional<double>& loudness);

}  // namespace zephrender

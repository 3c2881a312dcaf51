/*
 * Turns the "audio" value of a graph file into a list of AudioTrack, with an optional loudness for
 * the mix. readAudioTracks unwraps the object form, and a TrackReader checks the tracks one by one
 * and has the probe open their files. Two passes over the finished list follow, one turning the
 * names in ducks into track numbers, the other setting the start of cross-faded tracks. Faults go
 * to Messages and reading goes on, so that one run can report several; a track refused by the
 * reader is left out of the list. Track numbers count from 1 in the order of the file, refused
 * tracks included, so a number is not an index into the list. When the probe is empty no file is
 * opened, and lengths and clips stay unknown.
 */
#include "tools/zeph-render/graph/AudioTracks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/ValueConversion.h"

namespace zephrender {
namespace {

// These lists feed the messages and their suggestions only; the keys accepted are those of the
// branches in TrackReader::read, readDuck and readAudioObject. A new key has to go into both
// places.
const std::vector<std::string> kTrackKeys = {"path",    "start",    "in",   "out",  "volume",
                                             "fade-in", "fade-out", "name", "duck", "crossfade"};
const std::vector<std::string> kDuckKeys = {"under", "level", "attack", "release"};
const std::vector<std::string> kAudioKeys = {"tracks", "normalize"};

// In a duck's "under", every track that is the sound of a clip; no track takes it as its name.
const char* const kClips = "clips";

// The range of a duck's level, in dB: below 0 (a duck lowers), down to where it is all but
// silent.
constexpr double kDeepestDuck = -60.0;
// Attack and release up to this many seconds.
constexpr double kLongestDuckTime = 10.0;

// The volume as a decimal parameter, so that it moves with the keyframes of the nodes' parameters.
const ParamInfo& volumeParam() {
    // Built at the first call and shared by later ones, so the reference returned stays valid.
    static const ParamInfo param = [] {
        ParamInfo info;
        info.name = u"volume";
        info.utf8Name = "volume";
        info.type = ZEPH_TYPE_DECIMAL;
        return info;
    }();
    return param;
}

// A number of seconds from 0 up.
std::optional<double> readSeconds(const Json& json, const std::string& where, Messages& messages) {
    if (json.is_number() && std::isfinite(json.get<double>()) && json.get<double>() >= 0) {
        return json.get<double>();
    }
    messages.error(where, "expected a number of seconds from 0 up, got " + describeJson(json));
    return std::nullopt;
}

// A number from `low` to `high`, or nullopt after the message, which says what it is
// ("a level in dB").
std::optional<double> readBetween(const Json& json, double low, double high,
                                  const std::string& what, const std::string& where,
                                  Messages& messages) {
    // Both bounds are valid values. A caller that wants one left out has to test for it first, as
    // readDuck does for a level of 0.
    if (json.is_number() && std::isfinite(json.get<double>()) && json.get<double>() >= low &&
        json.get<double>() <= high) {
        return json.get<double>();
    }
    messages.error(where, "expected " + what + " from " + formatDecimal(low) + " to " +
                              formatDecimal(high) + ", got " + describeJson(json));
    return std::nullopt;
}

// "duck": {"under": NAME or [NAME, ...], "level": DB, "attack": SECONDS, "release": SECONDS}.
std::optional<AudioDuck> readDuck(const Json& json, const std::string& where, Messages& messages) {
    // Only "under" is required; a level, attack or release that is not given keeps the default of
    // AudioDuck.
    if (!json.is_object() || !json.contains("under")) {
        messages.error(where,
                       "expected {\"under\": [TRACK NAME, ...], \"level\": DB, "
                       "\"attack\": SECONDS, \"release\": SECONDS}, got " +
                           describeJson(json));
        return std::nullopt;
    }
    AudioDuck duck;
    bool ok = true;
    for (const auto& [key, value] : json.items()) {
        const std::string at = where + ", " + quote(key);
        std::optional<double> number;
        if (key == "under") {
            // A single name becomes a list of one, so that both forms go through the same loop:
            // "voice" is read as ["voice"].
            const Json names = value.is_array() ? value : Json::array({value});
            for (const Json& name : names) {
                if (!name.is_string() || name.get_ref<const std::string&>().empty()) {
                    messages.error(at, "expected the \"name\" of a track or a list of them, got " +
                                           describeJson(value));
                    ok = false;
                    break;
                }
                duck.under.push_back(name.get<std::string>());
            }
            // A wrong first name leaves the list empty too; testing ok first keeps that from
            // bringing a second message.
            if (ok && duck.under.empty()) {
                messages.error(at, "the list names no track to duck under");
                ok = false;
            }
        } else if (key == "level") {
            // Up to just below 0: a level of 0 would not lower the track at all.
            if (value.is_number() && value.get<double>() == 0) {
                // readBetween would let 0 through as its upper bound, so it is caught before: -60
                // and -0.5 are accepted, 0 and -61 are not.
                messages.error(at,
                               "a level of 0 dB does not lower the track; give how far it "
                               "falls, below 0 (-12 for a voice over music)");
                ok = false;
            } else if ((number =
                            readBetween(value, kDeepestDuck, 0, "a level in dB", at, messages))) {
                duck.level = *number;
            } else {
                ok = false;
            }
        } else if (key == "attack" || key == "release") {
            // The assignment inside the condition is meant: an empty result has already been
            // reported by readBetween. Here 0 is allowed, up to 10 seconds.
            if ((number = readBetween(value, 0, kLongestDuckTime, "a number of seconds", at,
                                      messages))) {
                (key == "attack" ? duck.attack : duck.release) = *number;
            } else {
                ok = false;
            }
        } else {
            messages.error(at, "unknown key " + quote(key) + " in a duck" +
                                   didYouMean(key, kDuckKeys, messages.suggestionSteps()) +
                                   "; a duck has " + quotedList(kDuckKeys));
            ok = false;
        }
    }
    // One fault drops the whole duck, and with it the track, since the caller takes nullopt as a
    // failure.
    return ok ? std::optional<AudioDuck>(std::move(duck)) : std::nullopt;
}

// The field of the keys that hold seconds and have a default, or null.
double* secondsField(AudioTrack& track, const std::string& key) {
    // The pointer leads into the caller's track, which read then writes through. "out" is not
    // among these keys because its absence has a meaning of its own, and "crossfade" is not
    // because it must be above 0.
    return key == "start"      ? &track.start
           : key == "in"       ? &track.in
           : key == "fade-in"  ? &track.fadeIn
           : key == "fade-out" ? &track.fadeOut
                               : nullptr;
}

// Reads one track at a time and keeps nothing of its own between them, so it cannot see faults
// that involve two tracks; readAudioTracks and the passes after it look for those. It holds
// references only: the folder, probe, converter and messages must outlive it.
class TrackReader {
public:
    TrackReader(const ZephString& baseFolder, const AudioProbe& probe, ValueConverter& values,
                Messages& messages)
        : baseFolder_(baseFolder), probe_(probe), values_(values), messages_(messages) {}

    // A track, or nullopt once a fault of it is reported.
    std::optional<AudioTrack> read(const Json& json, size_t number) {
        AudioTrack track;
        track.number = number;
        if (!json.is_object()) {
            messages_.error(atTrack(number),
                            "a track must be an object with a \"path\", not " + describeJson(json));
            return std::nullopt;
        }
        bool ok = true;
        for (const auto& [key, value] : json.items()) {
            const std::string where = atTrack(number, key);
            if (key == "path") {
                // The call stands to the left of the && here and in the branches below, so that it
                // runs, and reports its faults, even when an earlier key has failed.
                ok = readPath(value, where, track) && ok;
            } else if (double* field = secondsField(track, key)) {
                // After a fault the field is set to 0, which goes no further because the track is
                // refused.
                const std::optional<double> seconds = readSeconds(value, where, messages_);
                ok = seconds.has_value() && ok;
                *field = seconds.value_or(0.0);
            } else if (key == "out") {
                // An empty "out" normally means that the track has none. Here the key is known to
                // be present, so empty can only mean that its value was refused.
                track.out = readSeconds(value, where, messages_);
                ok = track.out.has_value() && ok;
            } else if (key == "volume") {
                ok = readVolume(value, where, track) && ok;
            } else if (key == "name") {
                ok = readName(value, where, track) && ok;
            } else if (key == "duck") {
                track.duck = readDuck(value, where, messages_);
                ok = track.duck.has_value() && ok;
            } else if (key == "crossfade") {
                // The whole track is passed along with the value, because a cross-fade rules out
                // other keys of the same track.
                ok = readCrossfade(json, value, where, track) && ok;
            } else {
                messages_.error(where,
                                "unknown key " + quote(key) + " in an audio track" +
                                    didYouMean(key, kTrackKeys, messages_.suggestionSteps()) +
                                    "; a track has " + quotedList(kTrackKeys));
                ok = false;
            }
        }
        if (!json.contains("path")) {
            messages_.error(atTrack(number),
                            "the track has no \"path\"; give the sound file or clip to play");
            ok = false;
        }
        // Compared after the loop, when both keys have been read in whatever order they came. The
        // test of ok comes first because a refused "in" stands at 0 and would be compared as if it
        // had been given. Equal times are refused as well: "in" 5 and "out" 5 would play nothing.
        if (ok && track.out && !(*track.out > track.in)) {
            messages_.error(atTrack(number, "out"), formatDecimal(*track.out) +
                                                        " does not come after \"in\" (" +
                                                        formatDecimal(track.in) +
                                                        "); the track plays from \"in\" to "
                                                        "\"out\" of its file");
            ok = false;
        }
        // The file is opened last, and only for a track whose keys are all in order.
        if (!ok) {
            return std::nullopt;
        }
        return probe(track) ? std::optional<AudioTrack>(std::move(track)) : std::nullopt;
    }

private:
    bool readName(const Json& value, const std::string& where, AudioTrack& track) {
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            messages_.error(where,
                            "expected a name for the track (a string), got " + describeJson(value));
            return false;
        }
        track.name = value.get<std::string>();
        // The word is reserved because resolveDucks looks for it before it looks up names, so a
        // track called that could not be meant by its name.
        if (track.name == kClips) {
            messages_.error(where,
                            "a track is not named \"clips\": in a duck's \"under\" it "
                            "stands for every track that is the sound of a clip");
            return false;
        }
        return true;
    }

    // Seconds above 0; the track's start follows from the track before it, so it has no
    // "start" of its own, and no "fade-in" (the cross-fade is its rise).
    bool readCrossfade(const Json& json, const Json& value, const std::string& where,
                       AudioTrack& track) {
        if (!value.is_number() || !std::isfinite(value.get<double>()) ||
            !(value.get<double>() > 0)) {
            messages_.error(where,
                            "expected a number of seconds above 0, got " + describeJson(value));
            return false;
        }
        // Presence alone counts, whatever the value: even "start": 0 is refused, since
        // placeCrossfades is going to set the start.
        for (const char* other : {"start", "fade-in"}) {
            if (json.contains(other)) {
                messages_.error(where, "a cross-faded track has no " + quote(other) +
                                           ": it starts that many seconds before the end of "
                                           "the track before it, rising as that one falls");
                return false;
            }
        }
        // A value above 0 is also the mark by which placeCrossfades knows a cross-faded track.
        track.crossfadeIn = value.get<double>();
        return true;
    }

    bool readPath(const Json& value, const std::string& where, AudioTrack& track) {
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            messages_.error(where, "expected the path of a sound file or clip (a string), got " +
                                       describeJson(value));
            return false;
        }
        track.path = value.get_ref<const std::string&>();
        // JSON can write a zero character inside a string, while system calls end a path at the
        // first one and would open a file other than the one named.
        if (track.path.find('\0') != std::string::npos) {
            messages_.error(where, "the path holds a zero character (\\u0000)");
            return false;
        }
        // path keeps the text of the graph file; file is the expanded form, the one that is opened
        // and shown in the messages.
        track.file = platform::toUtf8(expandedPath(baseFolder_, platform::toUtf16(track.path)));
        return true;
    }

    bool readVolume(const Json& value, const std::string& where, AudioTrack& track) {
        if (isKeyframes(value)) {
            std::optional<Track> moving =
                readTrack(value, nullptr, volumeParam(), where, values_, messages_);
            if (!moving) {
                return false;
            }
            bool ok = true;
            // All keyframes are checked before giving up, so that each negative one gets its
            // message. They are counted from 1 there: the fault at k = 0 is in keyframe 1.
            for (size_t k = 0; k < moving->keys.size(); ++k) {
                if (moving->keys[k].value.decimal < 0) {
                    messages_.error(where + ", keyframe " + std::to_string(k + 1),
                                    "a volume is from 0 up (1 keeps the file's level), got " +
                                        formatDecimal(moving->keys[k].value.decimal));
                    ok = false;
                }
            }
            if (ok) {
                // Shared and constant, so that copies of the track use the same keyframes. Once
                // this is set, volumeAt no longer looks at the fixed volume.
                track.volumeTrack = std::make_shared<const Track>(std::move(*moving));
            }
            return ok;
        }
        if (value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0) {
            track.volume = value.get<double>();
            return true;
        }
        messages_.error(where,
                        "expected a volume from 0 up (1 keeps the file's level) or "
                        "{\"keyframes\": [[TIME, VOLUME], ...]}, got " +
                            describeJson(value));
        return false;
    }

    // Opens the file: it must be a regular file (a named pipe would block the open) that holds
    // sound, long enough for "in".
    bool probe(AudioTrack& track) {
        // Without a probe the track is accepted on its keys alone, and its length and whether it
        // is a clip are not filled in. The later passes learn of this through their filesOpened
        // argument.
        if (!probe_) {
            return true;
        }
        const std::string where = atTrack(track.number, "path");
        const std::string shown = quote(track.file);
        std::error_code ec;
        // The form with an error code does not throw. The path is built from UTF-16 because
        // Windows would read a narrow string in its own code page, not as UTF-8.
        const std::filesystem::file_status status =
            std::filesystem::status(std::filesystem::path(platform::toUtf16(track.file)), ec);
        // A status that could not be read counts as not existing too. A missing file is told in
        // plain words, and another failure, such as a folder that may not be entered, with the
        // system's own message.
        if (!std::filesystem::exists(status)) {
            messages_.error(where, shown + (ec && ec != std::errc::no_such_file_or_directory
                                                ? ": " + ec.message()
                                                : std::string(": there is no such file")));
            return false;
        }
        // The status is that of a link's target, so a symbolic link to a regular file passes.
        if (!std::filesystem::is_regular_file(status)) {
            messages_.error(where, shown + " is not a regular file");
            return false;
        }
        AudioFileInfo info;
        std::string error;
        // The error is put straight after the file's name, so a probe has to word it as the rest
        // of that sentence.
        if (!probe_(track.file, info, error)) {
            messages_.error(where, shown + " " + error);
            return false;
        }
        track.fileDuration = info.duration;
        track.clip = info.clip;
        // Skipped when the container states no length. For a file of 10 s, an "in" of 10 is
        // refused just as 12 is, since no sound would be left.
        if (info.duration && track.in >= *info.duration) {
            messages_.error(atTrack(track.number, "in"),
                            formatDecimal(track.in) + " s lies at or past the end of " + shown +
                                " (" + formatDecimal(*info.duration) + " s)");
            return false;
        }
        // Only a warning, because end() takes the earlier of the two times: an "out" of 30 in a
        // file of 20 s plays up to 20.
        if (info.duration && track.out && *track.out > *info.duration) {
            messages_.warning(atTrack(track.number, "out"),
                              formatDecimal(*track.out) + " s lies past the end of " + shown +
                                  " (" + formatDecimal(*info.duration) +
                                  " s); the track stops with the file");
        }
        return true;
    }

    const ZephString& baseFolder_;
    const AudioProbe& probe_;
    ValueConverter& values_;
    Messages& messages_;
};

}  // namespace

// Gives the place that messages name: the track alone, or the track and one of its keys. Callers
// may append a more exact place, as resolveDucks does for "under".
std::string atTrack(size_t number, const std::string& key) {
    std::string where = "audio track " + std::to_string(number);
    if (!key.empty()) {
        where += ", key " + quote(key);
    }
    return where;
}

double AudioTrack::volumeAt(double t) const {
    return volumeTrack ? volumeTrack->valueAt(t).decimal : volume;
}

// The time at which the track stops, or nullopt when it has no "out" and its file's length is
// unknown. With start 4, in 2, out 10 and a file of 8 s, it stops at 8 in the file, which is 4 +
// (8 - 2) = 10. For a cross-faded track this holds only after placeCrossfades has set the start.
std::optional<double> AudioTrack::end() const {
    std::optional<double> until = out;
    if (fileDuration && (!until || *fileDuration < *until)) {
        until = fileDuration;
    }
    if (!until) {
        return std::nullopt;
    }
    return start + (*until - in);
}

namespace {

// Each track's "under" names, as their numbers: the names must be given to other tracks.
// "clips" takes every other track whose file is a clip; with none (and the files opened, so
// that it is known), the duck lowers nothing, which a warning says.
void resolveDucks(std::vector<AudioTrack>& tracks, const std::vector<std::string>& names,
                  bool filesOpened, Messages& messages) {
    for (AudioTrack& track : tracks) {
        if (!track.duck) {
            continue;
        }
        // Holds track numbers counted from 1, not indexes into tracks, where a refused track
        // leaves a gap.
        std::vector<size_t>& keys = track.duck->keys;
        for (const std::string& name : track.duck->under) {
            const std::string where = atTrack(track.number, "duck") + ", \"under\"";
            if (name == kClips) {
                // The size is noted so that tracks added by earlier names do not hide that "clips"
                // found none, as in ["voice", "clips"].
                const size_t before = keys.size();
                for (const AudioTrack& other : tracks) {
                    if (other.clip && other.number != track.number) {
                        keys.push_back(other.number);
                    }
                }
                if (keys.size() == before && filesOpened) {
                    messages.warning(where,
                                     "no other track is the sound of a clip, so "
                                     "\"clips\" lowers the track under nothing");
                }
                continue;
            }
            // Tested before the lookup, which would find the track itself, as its own name is in
            // the list too. The name cannot be empty, since readDuck refuses that, so it does not
            // match tracks that have no name.
            if (name == track.name) {
                messages.error(where, quote(name) +
                                          " is this track's own name; a track ducks "
                                          "under others");
                continue;
            }
            const auto found = std::find(names.begin(), names.end(), name);
            if (found == names.end()) {
                messages.error(where, "no track has the \"name\" " + quote(name) +
                                          didYouMean(name, names, messages.suggestionSteps()));
                continue;
            }
            // names has one entry for each item of the file, so the index plus 1 is the track's
            // number: in {"music", "", "voice"}, "voice" is at index 2 and gives track 3. That
            // track may have been refused and be absent from tracks.
            keys.push_back(static_cast<size_t>(found - names.begin()) + 1);
        }
    }
}

// A cross-faded track starts its cross-fade's length before the end of the track before it,
// which falls over the same seconds. That track's end must be known (its "out", or its file's
// length), and each track must be at least as long as the cross-fade.
void placeCrossfades(std::vector<AudioTrack>& tracks, bool filesOpened, Messages& messages) {
    // Goes from first to last because cross-fades can follow one another: the start of track 2
    // must be set before its end can place track 3.
    for (size_t i = 0; i < tracks.size(); ++i) {
        AudioTrack& track = tracks[i];
        if (track.crossfadeIn <= 0) {
            continue;
        }
        const std::string where = atTrack(track.number, "crossfade");
        // Asks for the number and not the index: when track 1 was refused, track 2 is at index 0
        // without being the first.
        if (track.number == 1) {
            messages.error(where, "the first track has no track before it to cross-fade from");
            continue;
        }
        // With tracks 1 and 3 read and 2 refused, track 3 has track 1 before it in the list, and
        // fading from that one would be wrong. The test of i == 0 comes first to keep i - 1 within
        // the list.
        if (i == 0 || tracks[i - 1].number != track.number - 1) {
            continue;  // the track before was refused, with its message
        }
        AudioTrack& before = tracks[i - 1];
        const std::optional<double> beforeEnd = before.end();
        if (!beforeEnd) {
            // Without the files opened (--no-audio) nothing is mixed; with them, a file whose
            // container does not state its length needs an "out".
            if (filesOpened) {
                messages.error(where, "the length of " + atTrack(before.number) +
                                          " is not known (its file does not state it); give "
                                          "that track an \"out\"");
            }
            continue;
        }
        if (before.fadeOut > 0) {
            messages.error(where, atTrack(before.number) +
                                      " has a \"fade-out\"; the cross-fade is its fall, give one "
                                      "or the other");
            continue;
        }
        // The end is a time that includes the start, so the start is taken off to get the length.
        // The track before may itself have been moved by its own cross-fade.
        const double beforeLength = *beforeEnd - before.start;
        const std::optional<double> ownEnd = track.end();  // from a start of 0 still
        // A cross-fade exactly as long as the track is allowed, here and in the next test. The
        // next one is passed over when this track's own end is unknown.
        if (track.crossfadeIn > beforeLength) {
            messages.error(where, formatDecimal(track.crossfadeIn) + " s is longer than " +
                                      atTrack(before.number) + " (" + formatDecimal(beforeLength) +
                                      " s)");
            continue;
        }
        if (ownEnd && track.crossfadeIn > *ownEnd) {
            messages.error(where, formatDecimal(track.crossfadeIn) +
                                      " s is longer than this track (" + formatDecimal(*ownEnd) +
                                      " s)");
            continue;
        }
        // If the track before ends at 30 and the cross-fade lasts 4, this one starts at 26 and
        // both sound until 30. The two tracks are changed only here, after all the tests, so a
        // refused cross-fade leaves them as they were.
        track.start = *beforeEnd - track.crossfadeIn;
        before.crossfadeOut = track.crossfadeIn;
    }
}

// The "audio" object's "normalize": the mix's integrated loudness, in LUFS.
void readAudioObject(const Json& json, Json& trackList, std::optional<double>& loudness,
                     Messages& messages) {
    for (const auto& [key, value] : json.items()) {
        if (key == "tracks" && value.is_array()) {
            trackList = value;
        } else if (key == "tracks") {
            // trackList stays the empty array that the caller put there, so this fault is reported
            // once and no tracks are read.
            messages.error("\"audio\", key \"tracks\"",
                           "expected an array of tracks such as [{\"path\": \"music.mp3\"}], "
                           "got " +
                               describeJson(value));
        } else if (key == "normalize") {
            // A refused value leaves loudness empty, the same as when the key is not given.
            loudness = readBetween(value, kQuietestTarget, kLoudestTarget,
                                   "a loudness in LUFS (-16 for the web, -23 for broadcast)",
                                   "\"audio\", key \"normalize\"", messages);
        } else {
            messages.error("\"audio\", key " + quote(key),
                           "unknown key " + quote(key) + " in \"audio\"" +
                               didYouMean(key, kAudioKeys, messages.suggestionSteps()) +
                               "; it has " + quotedList(kAudioKeys));
        }
    }
}

}  // namespace

void readAudioTracks(const Json& given, const ZephString& baseFolder, const AudioProbe& probe,
                     ValueConverter& values, Messages& messages, std::vector<AudioTrack>& tracks,
                     std::optional<double>& loudness) {
    // An object holds the tracks under "tracks"; one without them is most likely a single
    // track written without its array.
    const bool object = given.is_object() && given.contains("tracks");
    // The object form starts from an empty list for readAudioObject to fill. An object such as
    // {"path": "music.mp3"} has no "tracks", stays an object and is refused below, with a hint at
    // the right form.
    Json json = object ? Json::array() : given;
    if (object) {
        readAudioObject(given, json, loudness, messages);
    }
    if (!json.is_array()) {
        messages.error("",
                       "\"audio\" must be an array of tracks such as [{\"path\": "
                       "\"music.mp3\"}], not " +
                           describeJson(json) +
                           (json.is_object() ? " without \"tracks\" (the object form is "
                                               "{\"tracks\": [...], \"normalize\": LUFS})"
                                             : ""));
        return;
    }
    TrackReader reader(baseFolder, probe, values, messages);
    // The names as the file gives them, refused tracks' too, so that a duck under one is not
    // refused a second time.
    std::vector<std::string> names;
    for (const Json& item : json) {
        // names grows by one for each item, whether or not its track is accepted, so the numbers
        // in the messages match the places in the file.
        const size_t number = names.size() + 1;
        const auto name = item.is_object() ? item.find("name") : item.end();
        // A missing or unusable name goes in as an empty string to keep the positions right; the
        // reader reports what is wrong with it.
        names.push_back(name != item.end() && name->is_string() && *name != kClips
                            ? name->get<std::string>()
                            : std::string());
        // The search stops before the last entry, which is the name just added. For {"a", "b",
        // "a"} it finds index 0, so track 3 is told that track 1 has its name.
        const auto twin = std::find(names.begin(), names.end() - 1, names.back());
        if (!names.back().empty() && twin != names.end() - 1) {
            // The track is still read after this, so that its other faults are reported in the
            // same run.
            messages.error(atTrack(number, "name"),
                           quote(names.back()) + " is the name of " +
                               atTrack(static_cast<size_t>(twin - names.begin()) + 1) +
                               " too; each track's name is its own");
        }
        if (std::optional<AudioTrack> track = reader.read(item, number)) {
            tracks.push_back(std::move(*track));
        }
    }
    // Both passes wait for the whole list: a duck may name a track further down, and it must be
    // known which files are clips. Whether a probe was given tells them if a missing clip or
    // length means something.
    resolveDucks(tracks, names, static_cast<bool>(probe), messages);
    placeCrossfades(tracks, static_cast<bool>(probe), messages);
}

}  // namespace zephrender

/*
 * Turns the "audio" value of a graph into checked AudioTrack records, and works out a finished
 * track's volume at a given time and its end. readAudioTracks passes the array's items one by one
 * to a TrackReader, which reads the keys, then compares "in" with "out", and last looks at the
 * file through the probe. Faults are collected in the shared Messages and reading goes on where it
 * can, so one run may report several. A track with a fault is left out of the result while its
 * neighbours are kept.
 */
#include "tools/zeph-render/graph/AudioTracks.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/Utf8.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/Text.h"
#include "tools/zeph-render/graph/ValueConversion.h"

namespace zephrender {
namespace {

// Serves the messages for an unknown key. The keys are matched separately in TrackReader::read and
// secondsField, so a new key has to be added there as well as here.
const std::vector<std::string> kTrackKeys = {"path",   "start",   "in",      "out",
                                             "volume", "fade-in", "fade-out"};

// The volume as a decimal parameter, so that it moves with the keyframes of the nodes' parameters.
const ParamInfo& volumeParam() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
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
    // is_number() has to come first, so that get<double>() is reached for numbers alone. 0 passes,
    // -0.5 is refused.
    if (json.is_number() && std::isfinite(json.get<double>()) && json.get<double>() >= 0) {
        return json.get<double>();
    }
    messages.error(where, "expected a number of seconds from 0 up, got " + describeJson(json));
    return std::nullopt;
}

// The field of the keys that hold seconds and have a default, or null.
double* secondsField(AudioTrack& track, const std::string& key) {
    // "out" is not among these because it has no default: its absence means something different
    // from 0. Null sends read() on to its remaining branches.
    return key == "start"      ? &track.start
           : key == "in"       ? &track.in
           : key == "fade-in"  ? &track.fadeIn
           : key == "fade-out" ? &track.fadeOut
                               : nullptr;
}

class TrackReader {
public:
    TrackReader(const ZephString& baseFolder, const AudioProbe& probe, ValueConverter& values,
                Messages& messages)
        : baseFolder_(baseFolder), probe_(probe), values_(values), messages_(messages) {}

    // A track, or nullopt once a fault of it is reported.
    std::optional<AudioTrack> read(const Json& json, size_t number) {
        // Keys the graph leaves out keep the defaults of AudioTrack's own initializers.
        AudioTrack track;
        track.number = number;
        if (!json.is_object()) {
            messages_.error(atTrack(number),
                            "a track must be an object with a \"path\", not " + describeJson(json));
            return std::nullopt;
        }
        // Turns false at the first fault and stays so. In the lines below the reading stands
        // before "&& ok", because the other order would skip the remaining keys after a fault and
        // lose their messages.
        bool ok = true;
        for (const auto& [key, value] : json.items()) {
            const std::string where = atTrack(number, key);
            if (key == "path") {
                ok = readPath(value, where, track) && ok;
            } else if (double* field = secondsField(track, key)) {
                const std::optional<double> seconds = readSeconds(value, where, messages_);
                ok = seconds.has_value() && ok;
                *field = seconds.value_or(0.0);
            } else if (key == "out") {
                // A refused "out" leaves the field empty, just like one that was never given, so
                // the fault must be carried by ok.
                track.out = readSeconds(value, where, messages_);
                ok = track.out.has_value() && ok;
            } else if (key == "volume") {
                ok = readVolume(value, where, track) && ok;
            } else {
                messages_.error(where,
                                "unknown key " + quote(key) + " in an audio track" +
                                    didYouMean(key, kTrackKeys, messages_.suggestionSteps()) +
                                    "; a track has " + quotedList(kTrackKeys));
                ok = false;
            }
        }
        // Reports an absent key only; a "path" with a bad value has had its message from readPath.
        if (!json.contains("path")) {
            messages_.error(atTrack(number),
                            "the track has no \"path\"; give the sound file or clip to play");
            ok = false;
        }
        // Waits until the loop is over, since the keys may come in any order, and needs ok because
        // a refused "in" was stored as 0 and would make the comparison meaningless. Equal values
        // are refused too: "in" 10 with "out" 10 plays nothing, while "out" 10.5 passes.
        if (ok && track.out && !(*track.out > track.in)) {
            messages_.error(atTrack(number, "out"), formatDecimal(*track.out) +
                                                        " does not come after \"in\" (" +
                                                        formatDecimal(track.in) +
                                                        "); the track plays from \"in\" to "
                                                        "\"out\" of its file");
            ok = false;
        }
        if (!ok) {
            return std::nullopt;
        }
        // The file is looked at last, for a track whose keys are all in order. probe() fills in
        // fileDuration before the track is moved out.
        return probe(track) ? std::optional<AudioTrack>(std::move(track)) : std::nullopt;
    }

private:
    bool readPath(const Json& value, const std::string& where, AudioTrack& track) {
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            messages_.error(where, "expected the path of a sound file or clip (a string), got " +
                                       describeJson(value));
            return false;
        }
        track.path = value.get_ref<const std::string&>();
        if (track.path.find('\0') != std::string::npos) {
            messages_.error(where, "the path holds a zero character (\\u0000)");
            return false;
        }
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
            // Goes through all keyframes instead of stopping at the first negative one. Messages
            // count from 1, so a fault in keys[1] names keyframe 2.
            for (size_t k = 0; k < moving->keys.size(); ++k) {
                if (moving->keys[k].value.decimal < 0) {
                    messages_.error(where + ", keyframe " + std::to_string(k + 1),
                                    "a volume is from 0 up (1 keeps the file's level), got " +
                                        formatDecimal(moving->keys[k].value.decimal));
                    ok = false;
                }
            }
            if (ok) {
                // Copies of the AudioTrack share this one unchangeable Track. The plain volume
                // field keeps its default and volumeAt ignores it.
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
        // An empty probe skips the file checks, and fileDuration then stays unset.
        if (!probe_) {
            return true;
        }
        const std::string where = atTrack(track.number, "path");
        const std::string shown = quote(track.file);
        // With an error code, status() reports a failed lookup here instead of throwing
        // filesystem_error. A missing file may set the code too, so that case gets its own wording
        // below and other failures show the system's text.
        std::error_code ec;
        const std::filesystem::file_status status =
            std::filesystem::status(std::filesystem::path(platform::toUtf16(track.file)), ec);
        if (!std::filesystem::exists(status)) {
            messages_.error(where, shown + (ec && ec != std::errc::no_such_file_or_directory
                                                ? ": " + ec.message()
                                                : std::string(": there is no such file")));
            return false;
        }
        // status() follows symbolic links, so a link to a regular file passes.
        if (!std::filesystem::is_regular_file(status)) {
            messages_.error(where, shown + " is not a regular file");
            return false;
        }
        AudioFileInfo info;
        std::string error;
        if (!probe_(track.file, info, error)) {
            messages_.error(where, shown + " " + error);
            return false;
        }
        track.fileDuration = info.duration;
        // With a file of 30 s, "in" 30 is refused and 29.5 passes. If the container gives no
        // length, neither this check nor the next applies.
        if (info.duration && track.in >= *info.duration) {
            messages_.error(atTrack(track.number, "in"),
                            formatDecimal(track.in) + " s lies at or past the end of " + shown +
                                " (" + formatDecimal(*info.duration) + " s)");
            return false;
        }
        // Only a warning, because end() takes the shorter of the two: "out" 40 on a file of 30 s
        // plays to 30.
        if (info.duration && track.out && *track.out > *info.duration) {
            messages_.warning(atTrack(track.number, "out"),
                              formatDecimal(*track.out) + " s lies past the end of " + shown +
                                  " (" + formatDecimal(*info.duration) +
                                  " s); the track stops with the file");
        }
        return true;
    }

    // These are references, so the caller's objects must outlive the reader; readAudioTracks keeps
    // it as a local for that reason.
    const ZephString& baseFolder_;
    const AudioProbe& probe_;
    ValueConverter& values_;
    Messages& messages_;
};

}  // namespace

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

std::optional<double> AudioTrack::end() const {
    std::optional<double> until = out;
    // The earlier of "out" and the file's length wins, and either may be missing. With start 5, in
    // 10, out 40 and a file of 30 s, until becomes 30 and the track ends at 5 + (30 - 10) = 25.
    if (fileDuration && (!until || *fileDuration < *until)) {
        until = fileDuration;
    }
    if (!until) {
        return std::nullopt;
    }
    return start + (*until - in);
}

void readAudioTracks(const Json& json, const ZephString& baseFolder, const AudioProbe& probe,
                     ValueConverter& values, Messages& messages, std::vector<AudioTrack>& tracks) {
    if (!json.is_array()) {
        messages.error("",
                       "\"audio\" must be an array of tracks such as [{\"path\": "
                       "\"music.mp3\"}], not " +
                           describeJson(json));
        return;
    }
    TrackReader reader(baseFolder, probe, values, messages);
    size_t number = 0;
    // Items are counted whether or not they can be used, so numbers match positions in the graph:
    // if the first is refused, the second is still track 2 though it lands at the front of an
    // empty `tracks`. Results are appended, and a filled vector does not mean that there were no
    // faults; those are in `messages`.
    for (const Json& item : json) {
        if (std::optional<AudioTrack> track = reader.read(item, ++number)) {
            tracks.push_back(std::move(*track));
        }
    }
}

}  // namespace zephrender

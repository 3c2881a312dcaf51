#include "tools/zeph-render/farm/JoinParts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ToolFiles.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/farm/RenderParts.h"
#include "tools/zeph-render/outputs/Outputs.h"
#include "tools/zeph-render/render/Render.h"
#include "tools/zeph-render/sound/Sound.h"

#if defined(ZEPH_RENDER_VIDEO)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}
#endif

namespace zephrender {

#if !defined(ZEPH_RENDER_VIDEO)

int joinParts(const Options&, const ModuleSet*) {
    printError(
        "video files are not available in this build of zeph-render (it was built without "
        "FFmpeg's libraries), so there are no video parts to join");
    return kExitBadInput;
}

#else

namespace {

using Input = std::unique_ptr<DemuxerInput>;

struct ParametersFree {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using Parameters = std::unique_ptr<AVCodecParameters, ParametersFree>;

// One part as its header shows it.
struct Part {
    std::string name;
    PartTag tag;
    Parameters parameters;
    AVRational timeBase;  // of its video stream
    // How many frames its decoding order runs ahead of the order they are shown in, at most
    // (found by scanPart): 0 without B-frames.
    int64_t reorder = 0;
};

AVRational frameTimeOf(const PartTag& tag) {
    return AVRational{tag.rateDen, tag.rateNum};
}

// Opens a part and finds its video stream; null with `error` set. A part is a regular local
// file (a FIFO would hold the join for ever), and nothing the file holds reaches another file.
Input openPart(const std::string& name, int& stream, std::string& error) {
    Input input = std::make_unique<DemuxerInput>();
    platform::FileKind kind = platform::FileKind::kNone;
    const int status = input->open(name, kind);
    if (kind != platform::FileKind::kRegular && kind != platform::FileKind::kNone) {
        error = quote(name) + " is not a regular file (" +
                (kind == platform::FileKind::kFolder ? "a folder" : "a pipe or a device") +
                "); the parts are the video files that --part K/N wrote";
        return nullptr;
    }
    if (status < 0) {
        error = "cannot read the part " + quote(name) + ": " + avError(status);
        return nullptr;
    }
    AVFormatContext* format = input->format();
    if (avformat_find_stream_info(format, nullptr) < 0 ||
        (stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0) {
        error = quote(name) + " holds no video stream that can be read";
        return nullptr;
    }
    return input;
}

// "libx264/18/fast/-" as the options that made it: "--codec libx264 --crf 18 --preset fast".
std::string describeEncoder(const std::string& encoder) {
    static const char* const kOptionNames[] = {"--codec", "--crf", "--preset", "--pix-fmt"};
    std::string described;
    size_t start = 0;
    for (const char* option : kOptionNames) {
        const size_t end = std::min(encoder.find('/', start), encoder.size());
        const std::string value = start <= encoder.size() ? encoder.substr(start, end - start) : "";
        if (!value.empty() && value != "-") {
            described += (described.empty() ? "" : " ") + std::string(option) + " " + value;
        }
        start = end + 1;
    }
    return described.empty() ? "the default settings" : described;
}

std::string describeVideo(const AVCodecParameters& p) {
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p.format));
    return std::string(avcodec_get_name(p.codec_id)) + " " + std::to_string(p.width) + " x " +
           std::to_string(p.height) + " " + (format != nullptr ? format : "?");
}

bool sameParameters(const AVCodecParameters& a, const AVCodecParameters& b) {
    return a.codec_id == b.codec_id && a.width == b.width && a.height == b.height &&
           a.format == b.format && a.extradata_size == b.extradata_size &&
           (a.extradata_size == 0 ||
            std::equal(a.extradata, a.extradata + a.extradata_size, b.extradata));
}

std::string frameSpan(FrameRange range) {
    if (range.empty()) {
        return "no frames";
    }
    return "frames " + std::to_string(range.first) + " to " + std::to_string(range.last());
}

std::string partOf(const PartTag& tag) {
    return "part " + std::to_string(tag.part.index) + " of " + std::to_string(tag.part.count);
}

// `value` in the time base `from` rescaled to `to`; nullopt when the result would be too far out
// to add to (a damaged timestamp, a time base no render writes).
std::optional<int64_t> rescale(int64_t value, AVRational from, AVRational to) {
    constexpr double kFarthest = 1e18;  // well inside 64 bits, with room for a sum of two
    const double estimate = static_cast<double>(value) * av_q2d(from) / av_q2d(to);
    if (from.den <= 0 || to.num <= 0 || !(std::fabs(estimate) < kFarthest)) {
        return std::nullopt;
    }
    return av_rescale_q(value, from, to);
}

// Where the packets of one part go in the whole, in the order they are read: the frame each one
// shows, by its time, and how far the decoding order runs ahead. The scan before anything is
// written and the copy place them alike.
class PacketPlaces {
public:
    PacketPlaces(const Part& part, AVRational timeBase)
        : part_(part), timeBase_(timeBase), seen_(part.tag.frames.count, false) {}

    // The frame of the whole the next packet shows; false with `error` set.
    bool place(const AVPacket& packet, int64_t& frame, std::string& error) {
        const PartTag& tag = part_.tag;
        const AVRational frameTime = frameTimeOf(tag);
        constexpr int64_t kLatest = int64_t{1} << 60;
        if (packets_ == 0 && (packet.flags & AV_PKT_FLAG_KEY) == 0) {
            error = quote(part_.name) + " does not begin with a key frame";
            return false;
        }
        std::optional<int64_t> at;
        if (packet.pts != AV_NOPTS_VALUE && packet.pts > -kLatest && packet.pts < kLatest) {
            // A part's times are its place in the whole to its container's precision: an MP4
            // file starts late by an edit list counted in milliseconds. Its key frame, the first
            // shown, is on its frame's time exactly, and the other packets with it.
            if (packets_ == 0) {
                const std::optional<int64_t> start =
                    rescale(static_cast<int64_t>(tag.frames.first), frameTime, timeBase_);
                shift_ = start ? *start - packet.pts : 0;
            }
            at = rescale(packet.pts + shift_, timeBase_, frameTime);
        }
        frame = at ? *at : -1;
        const int64_t offset = frame - static_cast<int64_t>(tag.frames.first);
        const bool inside = at && offset >= 0 && offset < static_cast<int64_t>(seen_.size());
        if (!inside || seen_[static_cast<size_t>(offset)]) {
            error = quote(part_.name) + " holds a frame at " +
                    (!at ? std::string("no time") : "frame " + std::to_string(frame)) +
                    (inside ? " twice" : ", outside its " + frameSpan(tag.frames));
            return false;
        }
        seen_[static_cast<size_t>(offset)] = true;
        // The packet's place in the decoding order, counted from the part's first frame.
        reorder_ = std::max(reorder_, static_cast<int64_t>(tag.frames.first + packets_) - frame);
        ++packets_;
        return true;
    }

    size_t packets() const { return packets_; }
    int64_t reorder() const { return reorder_; }

    // Whether the part held every frame its tag promises; false with `error` set.
    bool complete(std::string& error) const {
        if (packets_ != part_.tag.pictures) {
            error = quote(part_.name) + " holds " + std::to_string(packets_) + " of its " +
                    std::to_string(part_.tag.pictures) +
                    " frames (was its render stopped early?); render it again";
            return false;
        }
        return true;
    }

private:
    const Part& part_;
    AVRational timeBase_;
    std::vector<bool> seen_;  // the frames of the part met so far
    size_t packets_ = 0;
    int64_t shift_ = 0;
    int64_t reorder_ = 0;
};

using PacketOwner = std::unique_ptr<AVPacket, void (*)(AVPacket*)>;

PacketOwner newPacket() {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        throw std::bad_alloc();
    }
    return PacketOwner(packet, [](AVPacket* p) { av_packet_free(&p); });
}

// How a read of a part's packets ended.
enum class Scan { kDone, kBadPart, kInterrupted };

// Reads a part's packets through, before anything is written: each must be a frame of its part,
// every frame there, and the part's reorder is found. kBadPart with `error` set.
Scan scanPart(Part& part, std::string& error) {
    int index = -1;
    const Input input = openPart(part.name, index, error);
    if (!input) {
        return Scan::kBadPart;
    }
    PacketPlaces places(part, input->format()->streams[index]->time_base);
    const PacketOwner packet = newPacket();
    int status = 0;
    while ((status = av_read_frame(input->format(), packet.get())) >= 0) {
        if (platform::interrupted()) {
            return Scan::kInterrupted;
        }
        int64_t frame = 0;
        const bool placed = packet->stream_index != index || places.place(*packet, frame, error);
        av_packet_unref(packet.get());
        if (!placed) {
            return Scan::kBadPart;
        }
    }
    if (status != AVERROR_EOF) {
        error = "cannot read the part " + quote(part.name) + ": " + avError(status);
        return Scan::kBadPart;
    }
    part.reorder = places.reorder();
    return places.complete(error) ? Scan::kDone : Scan::kBadPart;
}

// Reads every part's tag and codec parameters; empty, or why the parts cannot be joined.
std::string readParts(const std::vector<std::string>& names, std::vector<Part>& parts) {
    for (const std::string& name : names) {
        int stream = -1;
        std::string error;
        const Input input = openPart(name, stream, error);
        if (!input) {
            return error;
        }
        const AVDictionaryEntry* comment =
            av_dict_get(input->format()->metadata, "comment", nullptr, 0);
        const std::string text = comment != nullptr ? comment->value : "";
        std::optional<PartTag> tag = parsePartTag(text);
        if (!tag) {
            if (text.rfind(kFilmTagStart, 0) == 0) {
                return quote(name) + " is a joined film, not a part";
            }
            if (text.rfind(kPartTagStart, 0) == 0) {
                return quote(name) +
                       "'s part tag is damaged: a number in it is missing, out of bounds or "
                       "does not agree with the others (render the part again)";
            }
            return quote(name) +
                   " is not a part of a render: it carries no part tag (parts are rendered "
                   "with zeph-render GRAPH --part K/N -o PART.mp4)";
        }
        Part part{name, *tag, Parameters(avcodec_parameters_alloc()),
                  input->format()->streams[stream]->time_base, 0};
        if (!part.parameters ||
            avcodec_parameters_copy(part.parameters.get(),
                                    input->format()->streams[stream]->codecpar) < 0) {
            throw std::bad_alloc();
        }
        parts.push_back(std::move(part));
    }
    return {};
}

// Whether the parts are one render, cut into one set of parts, each given once; empty, or why
// not. The parts are then in their order.
std::string checkParts(std::vector<Part>& parts) {
    // The render most parts belong to is the reference, so that the odd one out is named.
    std::map<std::string, size_t> digests;
    for (const Part& part : parts) {
        ++digests[part.tag.digest];
    }
    const Part* reference = &parts.front();
    for (const Part& part : parts) {
        if (digests[part.tag.digest] > digests[reference->tag.digest]) {
            reference = &part;
        }
    }
    for (const Part& part : parts) {
        const PartTag& tag = part.tag;
        const PartTag& ref = reference->tag;
        if (tag.digest != ref.digest || tag.wholeFrames != ref.wholeFrames ||
            tag.rate != ref.rate) {
            return quote(part.name) + " is a part of another render than " +
                   quote(reference->name) +
                   ": its graph digest differs (the graph file, --node, --fps, --from or --to "
                   "were not the same)";
        }
        if (tag.part.count != ref.part.count) {
            return quote(part.name) + " is " + partOf(tag) + ", but " + quote(reference->name) +
                   " is " + partOf(ref) + ": the parts of one film are cut with the same N";
        }
        if (tag.encoder != ref.encoder) {
            return quote(part.name) + " was encoded with " + describeEncoder(tag.encoder) +
                   ", but " + quote(reference->name) + " with " + describeEncoder(ref.encoder) +
                   ": the parts of one film are encoded alike";
        }
        if (!sameParameters(*part.parameters, *reference->parameters)) {
            const std::string mine = describeVideo(*part.parameters);
            const std::string theirs = describeVideo(*reference->parameters);
            return quote(part.name) + " is " + mine + ", but " + quote(reference->name) + " is " +
                   theirs +
                   (mine == theirs ? " with other codec parameters (the encoder's headers differ)"
                                   : "") +
                   ": the parts of one film are encoded alike";
        }
    }
    const PartTag ref = reference->tag;  // a copy: the sort moves the parts
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return a.tag.part.index < b.tag.part.index;
    });
    std::string missing;
    size_t missingCount = 0;
    FrameRange firstMissing;
    size_t next = 0;
    for (uint32_t k = 1; k <= ref.part.count; ++k) {
        const FrameRange expected = partFrames(ref.wholeFrames, {k, ref.part.count});
        size_t given = 0;
        for (; next < parts.size() && parts[next].tag.part.index == k; ++next, ++given) {
            const Part& part = parts[next];
            if (given == 1) {
                return partOf(part.tag) + " is given twice: " + quote(parts[next - 1].name) +
                       " and " + quote(part.name);
            }
            if (part.tag.frames.first != expected.first ||
                part.tag.frames.count != expected.count) {
                return quote(part.name) + " says it is " + partOf(part.tag) + " holding " +
                       frameSpan(part.tag.frames) + ", but that part of " +
                       std::to_string(ref.wholeFrames) + " frames holds " + frameSpan(expected);
            }
        }
        // An empty part writes no file: with more parts than frames, it is not missed.
        if (given == 0 && !expected.empty()) {
            firstMissing = missingCount == 0 ? expected : firstMissing;
            missing += (missingCount++ == 0 ? "" : ", ") + std::to_string(k);
        }
    }
    if (missingCount > 0) {
        const std::string of = " of " + std::to_string(ref.part.count);
        return (missingCount == 1
                    ? "part " + missing + of + " (" + frameSpan(firstMissing) + ") is missing"
                    : "parts " + missing + of + " are missing") +
               ": none of the " + std::to_string(parts.size()) + " files given is " +
               (missingCount == 1 ? "it" : "one of them");
    }
    return {};
}

// The film being written, under its temporary name until finish() (OutputFile.h).
class FilmWriter {
public:
    bool open(const std::string& name, bool overwrite, const Part& first,
              const std::string& comment, std::shared_ptr<AudioMixer> sound, std::string& error) {
        name_ = name;
        const AVOutputFormat* container = av_guess_format(nullptr, name.c_str(), nullptr);
        if (container == nullptr || avformat_query_codec(container, first.parameters->codec_id,
                                                         FF_COMPLIANCE_NORMAL) != 1) {
            error = quote(name) + " cannot hold the parts' " +
                    avcodec_get_name(first.parameters->codec_id) +
                    " video; join them into a file of the parts' own kind";
            return false;
        }
        if (!file_.create(name, container, error)) {
            return false;
        }
        stream_ = file_.addStream();
        if (stream_ == nullptr ||
            avcodec_parameters_copy(stream_->codecpar, first.parameters.get()) < 0) {
            error = "out of memory opening " + quote(name);
            return false;
        }
        stream_->codecpar->codec_tag = 0;  // the container's own tag for the codec
        // The parts' own time base, where the container keeps it.
        stream_->time_base = first.timeBase;
        stream_->avg_frame_rate = av_inv_q(frameTimeOf(first.tag));
        stream_->sample_aspect_ratio = first.parameters->sample_aspect_ratio;
        file_.setComment(comment);
        if (sound) {
            audio_ = std::make_unique<AudioEncoder>(std::move(sound));
            if (!audio_->open(file_, name, error)) {
                return false;
            }
        }
        std::error_code ec;
        const std::filesystem::path parent = platform::toPath(name).parent_path();
        if (!parent.empty()) {
            std::filesystem::create_directories(parent, ec);
        }
        return file_.begin(overwrite, error);
    }

    // Copies the packets of one part, checking again that they are the frames its tag promises.
    // Each packet gets its frame's time in the whole, and a decoding time `reorder` frames
    // before its place in the decoding order: Matroska keeps no decoding times, and those of
    // parts made apart need not follow on. `reorder` is the most any part's order runs ahead,
    // so that no packet is decoded after it is shown. false with `error` set; `partAtFault`
    // tells a bad part from a film that cannot be written.
    bool copy(const Part& part, int64_t reorder, std::string& error, bool& partAtFault) {
        partAtFault = true;
        int index = -1;
        const Input input = openPart(part.name, index, error);
        if (!input) {
            return false;
        }
        const AVRational frameTime = frameTimeOf(part.tag);
        PacketPlaces places(part, input->format()->streams[index]->time_base);
        const PacketOwner owner = newPacket();
        AVPacket* packet = owner.get();
        int status = 0;
        while ((status = av_read_frame(input->format(), packet)) >= 0) {
            // Ctrl+C or SIGTERM: the film is dropped, nothing is left of it.
            if (platform::interrupted()) {
                partAtFault = false;
                interrupted_ = true;
                error = "interrupted";
                return false;
            }
            if (packet->stream_index != index) {
                av_packet_unref(packet);
                continue;
            }
            const auto decoded = static_cast<int64_t>(part.tag.frames.first + places.packets());
            int64_t frame = 0;
            if (!places.place(*packet, frame, error)) {
                return false;
            }
            const std::optional<int64_t> pts = rescale(frame, frameTime, stream_->time_base);
            const std::optional<int64_t> dts =
                rescale(decoded - reorder, frameTime, stream_->time_base);
            const std::optional<int64_t> duration = rescale(1, frameTime, stream_->time_base);
            if (!pts || !dts || !duration) {
                error = quote(part.name) + "'s frames cannot be timed in " + quote(name_);
                return false;
            }
            packet->pts = *pts;
            packet->dts = *dts;
            packet->duration = *duration;
            packet->stream_index = stream_->index;
            packet->pos = -1;
            status = file_.write(packet);
            if (status < 0) {
                partAtFault = false;
                error = "cannot write " + quote(name_) + " at " + quote(part.name) + ": " +
                        avError(status);
                return false;
            }
            // The sound up to the end of this frame, so that the two streams keep together.
            if (audio_ &&
                !audio_->writeUntil(static_cast<double>(frame + 1) * av_q2d(frameTime), error)) {
                partAtFault = false;
                return false;
            }
        }
        if (status != AVERROR_EOF) {
            error = "cannot read the part " + quote(part.name) + ": " + avError(status);
            return false;
        }
        return places.complete(error);
    }

    bool interrupted() const { return interrupted_; }

    bool finish(std::string& error) {
        if (audio_ && !audio_->finish(error)) {
            return false;
        }
        return file_.finish(error);
    }

private:
    std::string name_;
    MuxerOutput file_{&avError};  // removes the temporary file unless finished
    AVStream* stream_ = nullptr;
    bool interrupted_ = false;
    std::unique_ptr<AudioEncoder> audio_;  // the sound, written into file_
};

}  // namespace

// The sound the film gets: the mix of the graph's audio tracks over the whole, null for none;
// kExitOk, or the exit status after a message.
int soundOf(const Options& options, const ModuleSet* module, const PartTag& tag,
            std::shared_ptr<AudioMixer>& sound) {
    const std::string tracks =
        std::to_string(tag.audioTracks) + " audio track" + (tag.audioTracks == 1 ? "" : "s");
    if (!options.graph) {
        if (tag.audioTracks == 0 || options.noAudio) {
            return kExitOk;
        }
        printError("cannot join: the parts' graph has " + tracks +
                   ", which the join adds: give the graph file first (zeph-render GRAPH --join "
                   "PART... -o FILM), or --no-audio for a film without sound; nothing was "
                   "written");
        return kExitBadInput;
    }
    std::vector<AudioTrack> audio;
    std::optional<double> loudness;
    std::string text;
    const int status = loadGraphSound(options, *module, soundFileProbe(), audio, loudness, text);
    if (status != kExitOk) {
        return status;
    }
    if (graphDigest(text) != tag.graphDigest) {
        printError("cannot join: " + quote(*options.graph) +
                   " is not the graph file the parts were rendered from (its digest differs); "
                   "nothing was written");
        return kExitBadInput;
    }
    if (tag.audioTracks == 0 || options.noAudio) {
        return kExitOk;
    }
    if (soundCodecFor(options.output) == nullptr) {
        std::fprintf(stderr, "%s: warning: the %s left out: %s carries no sound\n",
                     terminalSafe(*options.graph).c_str(),
                     (tracks + (tag.audioTracks == 1 ? " is" : " are")).c_str(),
                     quote(options.output).c_str());
        return kExitOk;
    }
    // The sound lasts as long as the whole's frames, from its first frame's time on.
    std::vector<std::string> notes;
    std::string error;
    sound = AudioMixer::open(audio, tag.from,
                             static_cast<double>(tag.wholeFrames) * av_q2d(frameTimeOf(tag)), notes,
                             error, loudness);
    for (const std::string& note : notes) {
        std::fprintf(stderr, "%s: warning: %s\n", terminalSafe(*options.graph).c_str(),
                     terminalSafe(note).c_str());
    }
    if (!sound) {
        std::fprintf(stderr, "%s: error: %s\n", terminalSafe(*options.graph).c_str(),
                     terminalSafe(error).c_str());
        return kExitFailure;
    }
    return kExitOk;
}

int joinParts(const Options& options, const ModuleSet* module) {
    // FFmpeg's own messages would reach standard error; the tool says what went wrong itself.
    ownLibraryLog();
    platform::catchInterrupts();
    // Before the parts are read: a film of an earlier join among them is named for what it is.
    std::error_code ec;
    for (const std::string& name : options.joinParts) {
        if (std::filesystem::equivalent(platform::toPath(name), platform::toPath(options.output),
                                        ec)) {
            printError("the film " + quote(options.output) + " is among the parts to join; " +
                       "nothing was written");
            return kExitBadInput;
        }
    }
    std::vector<Part> parts;
    std::string error = readParts(options.joinParts, parts);
    if (error.empty()) {
        error = checkParts(parts);
    }
    int64_t reorder = 0;
    for (size_t k = 0; k < parts.size() && error.empty(); ++k) {
        if (scanPart(parts[k], error) == Scan::kInterrupted) {
            std::fprintf(stderr, "zeph-render: join interrupted; nothing was written\n");
            return kExitInterrupted;
        }
        reorder = std::max(reorder, parts[k].reorder);
    }
    if (!error.empty()) {
        printError("cannot join: " + error + "; nothing was written");
        return kExitBadInput;
    }
    const PartTag& tag = parts.front().tag;
    std::shared_ptr<AudioMixer> sound;
    if (const int status = soundOf(options, module, tag, sound); status != kExitOk) {
        return status;
    }
    if (!mayWriteOutputs(options, {options.output})) {
        return kExitFailure;
    }
    const std::string comment =
        std::string(kFilmTagStart) + " frames=" + std::to_string(tag.wholeFrames) +
        " parts=" + std::to_string(tag.part.count) + " digest=" + tag.digest;
    FilmWriter film;
    if (!film.open(options.output, options.overwrite, parts.front(), comment, sound, error)) {
        printError(error + "; nothing was written");
        return kExitFailure;
    }
    size_t frames = 0;
    for (const Part& part : parts) {
        bool partAtFault = false;
        if (!film.copy(part, reorder, error, partAtFault)) {
            if (film.interrupted()) {
                std::fprintf(stderr, "zeph-render: join interrupted; nothing was written\n");
                return kExitInterrupted;
            }
            printError((partAtFault ? "cannot join: " : "") + error + "; nothing was written");
            return partAtFault ? kExitBadInput : kExitFailure;
        }
        frames += part.tag.pictures;
    }
    if (!film.finish(error)) {
        printError(error + "; nothing was written");
        return kExitFailure;
    }
    // What the mix met (damaged packets, samples that are not numbers), as a render says it.
    for (const std::string& note : sound ? sound->notes() : std::vector<std::string>{}) {
        std::fprintf(stderr, "%s: warning: %s\n", terminalSafe(*options.graph).c_str(),
                     terminalSafe(note).c_str());
    }
    if (!options.quiet) {
        std::fprintf(stderr, "zeph-render: joined %zu part%s, %zu frames: %s\n", parts.size(),
                     parts.size() == 1 ? "" : "s", frames, terminalSafe(options.output).c_str());
    }
    return kExitOk;
}

#endif

}  // namespace zephrender

#include "RenderJob.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AudioEncoder.h"
#include "AudioFile.h"
#include "AudioMixer.h"
#include "Console.h"
#include "ExitStatus.h"
#include "FrameSink.h"
#include "FrameWriter.h"
#include "GraphLoader.h"
#include "GraphSource.h"
#include "JpegWriter.h"
#include "Keyframes.h"
#include "LiveGraph.h"
#include "Locations.h"
#include "MemoryBudget.h"
#include "OutputFile.h"
#include "OutputKind.h"
#include "OutputName.h"
#include "RenderParts.h"
#include "Renderer.h"
#include "System.h"
#include "Text.h"
#include "VideoSink.h"
#include "host/zeph.h"
#include "platform/Files.h"

namespace zephrender {
namespace {

// The most frames one run renders (more than four days at 25 frames a second); every frame
// is planned before the first is written, so a range is bounded before anything is allocated.
constexpr size_t kMaxFrames = 10'000'000;

std::string seconds(double t) {
    return formatDecimal(t) + " s";
}

struct Job {
    const Options& options;
    const CheckedGraph& graph;
    LiveGraph& live;
    size_t nodeIndex;
    std::string fileName;
    std::FILE* results;
    Animation& animation;
    const std::string& graphText;  // the graph file's bytes, for the digest of a part
    uint64_t pictureMemory = 0;    // the graph's decoded pictures and text buffers (MemoryBudget.h)

    VideoObject* node() const { return live.node(nodeIndex); }
    // Sets the moving parameters' values at t and drops the pictures they made stale; called
    // before every picture asked of the node.
    void moveTo(double t) const {
        live.cleanup(animation.apply(t, [this](size_t i) { return live.node(i); }));
    }
    const std::string& nodeName() const { return graph.nodes[nodeIndex].name; }
    // "graph.json: error: node "x" <text>", the form of the loader's messages.
    void error(const std::string& text) const {
        printToError("%s: error: node %s %s\n", fileName.c_str(), quote(nodeName()).c_str(),
                     text.c_str());
    }
    // False, with the message, when a BMP node ran out of memory decoding its file: the frame
    // would show what lies below it instead, so the tool stops as out of memory (exit 1).
    bool decodedAt(double t) const {
        const size_t failed = live.bmpWithoutPicture(t);
        if (failed == SIZE_MAX) {
            return true;
        }
        std::fprintf(stderr,
                     "%s: error: out of memory: node %s could not decode its BMP file at t = %s\n",
                     fileName.c_str(), quote(graph.nodes[failed].name).c_str(), seconds(t).c_str());
        return false;
    }
    void warning(const std::string& text) const {
        printToError("%s: warning: node %s %s\n", fileName.c_str(), quote(nodeName()).c_str(),
                     text.c_str());
    }
};

// The frames skipped for want of a picture: the first few are named one a line, the others
// counted and told in one line at the end, so that a range of a million frames without a picture
// gives a few lines instead of a million.
class SkippedFrames {
public:
    static constexpr size_t kNamed = 5;

    // `what` says why in the summary: "gives no picture".
    SkippedFrames(const Job& job, std::string what) : job_(job), what_(std::move(what)) {}

    // `warning` is the whole warning about frame k, without the node.
    void skip(size_t k, const std::string& warning) {
        if (named_ < kNamed) {
            job_.warning(warning);
            ++named_;
            return;
        }
        last_ = k;
        if (more_++ == 0) {
            first_ = k;
        }
    }
    void summarise() const {
        if (more_ == 1) {
            job_.warning(what_ + " for 1 more frame, frame " + std::to_string(first_) +
                         "; skipped");
        } else if (more_ > 1) {
            job_.warning(what_ + " for " + std::to_string(more_) + " more frames, between frame " +
                         std::to_string(first_) + " and frame " + std::to_string(last_) +
                         "; skipped");
        }
    }

private:
    const Job& job_;
    std::string what_;
    size_t named_ = 0;
    size_t more_ = 0;
    size_t first_ = 0;
    size_t last_ = 0;
};

int showPixel(const Job& job) {
    const double t = job.options.at.value_or(0.0);
    job.moveTo(t);
    Picture* picture = job.node()->getPicture(t, nullptr);
    if (picture == nullptr) {
        job.error("gives no picture at t = " + seconds(t));
        return kExitNoFrame;
    }
    if (!job.decodedAt(t)) {
        job.node()->releasePicture(picture);
        job.live.cleanup();
        return kExitFailure;
    }
    uint8_t r = 0, g = 0, b = 0, a = 0;
    picture->getPixel(job.options.pixel->first, job.options.pixel->second, &r, &g, &b, &a);
    job.node()->releasePicture(picture);
    job.live.cleanup();
    std::fprintf(job.results, "%u %u %u %u\n", r, g, b, a);
    return kExitOk;
}

int showInfo(const Job& job) {
    const double t = job.options.at.value_or(0.0);
    job.moveTo(t);
    const double duration = job.node()->getDuration();
    Picture* picture = job.node()->getPicture(t, nullptr);
    if (picture == nullptr) {
        job.error("gives no picture at t = " + seconds(t));
        return kExitNoFrame;
    }
    const uint32_t width = picture->getWidth();
    const uint32_t height = picture->getHeight();
    const bool decoded = job.decodedAt(t);
    job.node()->releasePicture(picture);
    job.live.cleanup();
    if (!decoded) {
        return kExitFailure;
    }
    std::fprintf(job.results, "%u %u %s\n", width, height, formatDecimal(duration).c_str());
    return kExitOk;
}

// The frame times: --at T alone, or from A to B at F frames per second with both ends
// included (B itself when it falls on a frame). A video file without --to ends where the node
// does: its frames cover the duration, each lasting 1/F, so a 10 s node at 30 frames a second
// gives 300 frames and a 10 s file; its end is not a frame of its own.
bool frameTimes(const Job& job, bool video, std::vector<double>& times) {
    const Options& options = job.options;
    if (options.at) {
        times = {*options.at};
        return true;
    }
    const double from = options.from.value_or(0.0);
    double to = from;
    if (options.to) {
        to = *options.to;
    } else {
        double duration = job.node()->getDuration();
        if (std::isinf(duration) && duration > 0) {
            job.error("lasts forever; give the range with --to");
            return false;
        }
        // A still, or a duration that is negative or not a number, gives one frame at --from.
        if (std::isfinite(duration) && duration > from) {
            to = duration;
        }
    }
    if (to < from) {
        printError("--to " + formatDecimal(to) + " lies before --from " + formatDecimal(from));
        return false;
    }
    // The small allowance keeps B when (B - A) × F is a whole number spoilt by rounding.
    const double span = (to - from) * options.fps;
    if (!(span < static_cast<double>(kMaxFrames))) {
        printError("rendering from " + seconds(from) + " to " + seconds(to) + " at " +
                   formatDecimal(options.fps) + " frames per second would make more than " +
                   std::to_string(kMaxFrames) + " frames; give a shorter range with --to");
        return false;
    }
    const bool toTheEnd = video && !options.to && to > from;
    const auto count = toTheEnd ? static_cast<size_t>(std::ceil(span - 1e-9))
                                : static_cast<size_t>(std::floor(span + 1e-9)) + 1;
    times.resize(count);
    for (size_t k = 0; k < count; ++k) {
        times[k] = std::min(from + static_cast<double>(k) / options.fps, to);
    }
    return true;
}

// "only 3 of 8 row threads could be started (Resource temporarily unavailable); rendering with 3"
void warnFewerThreads(unsigned asked, unsigned started, int error, const char* what,
                      const char* doing) {
    if (started >= asked) {
        return;
    }
    const std::string reason = std::string(" (") + std::strerror(error) + ")";
    if (started == 0) {
        printToError("zeph-render: warning: no %s could be started%s; %s on the main thread\n",
                     what, reason.c_str(), doing);
    } else {
        printToError("zeph-render: warning: only %u of %u %s could be started%s; %s with %u\n",
                     started, asked, what, reason.c_str(), doing, started);
    }
}

// ZEPH_RENDER_PIPELINE=0 makes the graph thread wait for the rows of a frame before it asks for
// the next frame's picture: for comparisons, and for a plug-in whose nodes drop a picture they
// handed out when asked for the next one.
bool pipelineEnabled() {
    const char* setting = std::getenv("ZEPH_RENDER_PIPELINE");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

// The most bytes of frames the PNG encoders hold at once: at 1080p (8 MiB a frame) every
// encoder has its frame and one waits; at 2160p (32 MiB) seven frames.
constexpr size_t kMostBytesInFlight = size_t{256} << 20;

// The PNG encoding workers and the frames they hold at once (see makeSink).
unsigned pngWorkers(unsigned threads) {
    return std::clamp(threads / 2, 1u, 8u);
}
size_t pngFramesInFlight(unsigned threads, size_t frameBytes) {
    return std::max<size_t>(2,
                            std::min<size_t>(pngWorkers(threads) + 1,
                                             kMostBytesInFlight / std::max<size_t>(frameBytes, 1)));
}

// The bytes of the frames alive at once, besides the graph's own pictures: the frame the rows
// write and those the sink holds (PNG: the frames in flight and as many encoded files, each at
// most about a frame; raw: two; a video file: the encoder thread's queue and its spare frames,
// the encoder's own frames apart). Never more frames than the render has.
uint64_t frameMemory(const Options& options, bool video, unsigned threads, size_t frameBytes,
                     size_t frames) {
    size_t held = 3;  // raw
    if (video) {
        held = 6;
    } else if (options.outputFormat() == Options::Format::kPng) {
        held = 1 + pngFramesInFlight(threads, frameBytes) + pngWorkers(threads);
    }
    return uint64_t{std::min(held, frames)} * frameBytes;
}

// PNG frames are encoded by up to 8 workers (half the row threads: the rows and the encoding
// share the cores), each its own frame, with one frame more waiting so that the rendering of the
// next does not wait for a worker to be free. A raw frame needs no encoding: one worker writes
// it while the next is rendered. Without a pattern the frames go one after the other into
// `results`: standard output, or the FIFO or device `streamName`.
std::unique_ptr<FrameSink> makeSink(const Options& options, const FramePattern* pattern,
                                    std::FILE* results, const std::string& streamName,
                                    unsigned threads, size_t frameBytes) {
    const bool png = options.outputFormat() == Options::Format::kPng;
    ParallelSink::Write write;
    if (pattern == nullptr) {
        const std::string where = streamName.empty() ? "cannot write to standard output: "
                                                     : "cannot write " + quote(streamName) + ": ";
        write = [results, where](const Frame& frame, const std::vector<uint8_t>& bytes,
                                 std::string& error) {
            const std::vector<uint8_t>& out = bytes.empty() ? frame.rgba : bytes;
            if (!writeBytes(results, out.data(), out.size(), error)) {
                error = where + error;
                return false;
            }
            return true;
        };
    } else {
        write = [pattern, overwrite = options.overwrite](
                    const Frame& frame, const std::vector<uint8_t>& bytes, std::string& error) {
            const std::vector<uint8_t>& out = bytes.empty() ? frame.rgba : bytes;
            return writeWholeFile(pattern->fileName(static_cast<int>(frame.number)), out.data(),
                                  out.size(), overwrite, error);
        };
    }
    if (!png) {
        auto sink = std::make_unique<ParallelSink>(1, 2, nullptr, std::move(write));
        warnFewerThreads(1, sink->started(), sink->startError(), "writing threads", "writing");
        return sink;
    }
    const unsigned workers = pngWorkers(threads);
    const size_t inFlight = pngFramesInFlight(threads, frameBytes);
    // -o NAME.jpg makes JPEG files, with the PNG files' workers.
    const bool jpeg = !options.format && isJpegName(options.output);
    auto encode = [jpeg](Frame& frame, std::vector<uint8_t>& bytes, std::string& error) {
        return jpeg ? encodeJpeg(frame.width, frame.height, frame.rgba, bytes, error)
                    : encodePng(frame.width, frame.height, frame.rgba, bytes, error);
    };
    auto sink = std::make_unique<ParallelSink>(workers, inFlight, encode, std::move(write));
    warnFewerThreads(workers, sink->started(), sink->startError(), "PNG encoding threads",
                     "encoding");
    return sink;
}

int interruptedAfter(size_t frames) {
    printToError("zeph-render: interrupted after %zu frame%s\n", frames, frames == 1 ? "" : "s");
    return kExitInterrupted;
}

// Refuses to overwrite: without -y an existing output file stops the render before anything is
// written (-n says the same outright); a name that can take no file (a folder, a block device)
// is refused even with -y. true when the render may go on.
bool mayWrite(const Options& options, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (const std::string refusal = outputRefusal(name); !refusal.empty()) {
            printError(refusal);
            return false;
        }
    }
    if (options.overwrite) {
        return true;
    }
    std::error_code ec;
    size_t existing = 0;
    const std::string* first = nullptr;
    for (const std::string& name : names) {
        // A link counts, even one that leads nowhere: writing would make the file it names.
        if (std::filesystem::exists(std::filesystem::symlink_status(platform::toPath(name), ec))) {
            ++existing;
            first = first == nullptr ? &name : first;
        }
    }
    if (existing == 0) {
        return true;
    }
    std::string message = quote(*first) + " exists already";
    if (existing > 1) {
        message += " (and " + std::to_string(existing - 1) + " more of the " +
                   std::to_string(names.size()) + " files to write)";
    }
    message += options.neverOverwrite ? "; -n never overwrites, so nothing was written"
                                      : "; nothing was written: add -y to overwrite";
    printError(message);
    return false;
}

// After a render into numbered files: the files of the pattern in its folder that this render
// did not write, left from an earlier one.
void reportOlderFiles(const FramePattern& pattern, const std::vector<bool>& written) {
    const auto parts = pattern.fileParts();
    if (!parts) {
        return;
    }
    const std::filesystem::path folder = platform::toPath(parts->first).parent_path();
    const std::string folderText = parts->first.substr(0, platform::fromPath(folder).size());
    std::vector<std::pair<int, std::string>> older;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, ec), end;
         !ec && entry != end; entry.increment(ec)) {
        const std::string leaf = platform::fromPath(entry->path().filename());
        std::string name = folderText;
        if (!name.empty() && parts->first.size() > name.size()) {
            name += parts->first[name.size()];  // the separator as the pattern writes it
        }
        name += leaf;
        const std::optional<int> number = pattern.numberOf(name);
        if (number && (*number < 0 || static_cast<size_t>(*number) >= written.size() ||
                       !written[static_cast<size_t>(*number)])) {
            older.emplace_back(*number, leaf);
        }
    }
    if (older.empty()) {
        return;
    }
    std::sort(older.begin(), older.end());
    printToError("zeph-render: %zu older file%s of this pattern remain%s: %s%s%s\n", older.size(),
                 older.size() == 1 ? "" : "s", older.size() == 1 ? "s" : "",
                 terminalSafe(older.front().second).c_str(), older.size() > 1 ? " ... " : "",
                 older.size() > 1 ? terminalSafe(older.back().second).c_str() : "");
}

// The tag of a video part: which part, its frames, and the render's digest and settings.
std::string partTagOf(const Job& job, PartSpec part, FrameRange frames, size_t wholeFrames,
                      double from, double to, size_t pictures) {
    const Options& options = job.options;
    auto given = [](const std::string& value) { return value.empty() ? std::string("-") : value; };
    PartTag tag;
    tag.part = part;
    tag.frames = frames;
    tag.wholeFrames = wholeFrames;
    tag.pictures = pictures;
    tag.rate = videoRateText(options.fps);
    tag.digest = renderDigest(job.graphText, job.nodeName(), options.fps, from, to, wholeFrames);
    tag.audioTracks = options.noAudio ? 0 : job.graph.audio.size();
    tag.from = from;
    tag.graphDigest = graphDigest(job.graphText);
    tag.encoder = given(options.codec) + "/" +
                  (options.crf ? std::to_string(*options.crf) : std::string("-")) + "/" +
                  given(options.preset) + "/" + given(options.pixFmt);
    return formatPartTag(tag);
}

// Whether the graph's sound goes into the output; a warning when the output cannot carry it.
bool withSound(const Job& job, bool video) {
    const Options& options = job.options;
    if (job.graph.audio.empty() || options.noAudio) {
        return false;
    }
    if (video && soundCodecFor(options.output) != nullptr) {
        return true;
    }
    // A warning, not a refusal: the same graph is rendered to frames or a GIF for a look at its
    // pictures, and the sound is then not missed.
    const char* what = video                ? "a GIF file carries"
                       : options.toStdout() ? "a raw stream of frames carries"
                       : options.outputFormat() == Options::Format::kPng ? "PNG frames carry"
                                                                         : "raw frame files carry";
    std::fprintf(stderr,
                 "%s: warning: the %zu audio track%s %s left out: %s no sound (a .mp4, .mov, "
                 ".mkv or .webm file does; --no-audio says to leave it out)\n",
                 job.fileName.c_str(), job.graph.audio.size(),
                 job.graph.audio.size() == 1 ? "" : "s", job.graph.audio.size() == 1 ? "is" : "are",
                 what);
    return false;
}

void printAudioNotes(const Job& job, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        std::fprintf(stderr, "%s: warning: %s\n", job.fileName.c_str(), terminalSafe(note).c_str());
    }
}

int render(const Job& job) {
    const Options& options = job.options;
    std::string error;
    const bool video = !options.toStdout() && isVideoName(options.output);
    if (video && !videoAvailable()) {
        bool badSettings = false;
        std::string notice;
        openVideo(options.output, 0, 0, {}, error, badSettings, notice);
        printError(error);
        return kExitBadInput;
    }
    if (!options.toStdout() && !options.format && isJpegName(options.output) && !jpegAvailable()) {
        printError("-o " + quote(options.output) +
                   ": this build of zeph-render writes no JPEG files (it was built without "
                   "libjpeg); write PNG frames");
        return kExitBadInput;
    }
    if (!options.toStdout() && looksLikeUrl(options.output)) {
        printError("-o " + quote(options.output) +
                   " reads as a URL, but zeph-render writes local files only; for a file of "
                   "that name, begin it with ./");
        return kExitBadInput;
    }
    // A video file's name is taken as it is; frame files follow the pattern.
    const std::optional<FramePattern> pattern =
        video ? std::nullopt : FramePattern::parse(options.output, error);
    if (!options.toStdout() && !video && !pattern) {
        printError(error);
        return kExitBadInput;
    }
    sys::catchInterrupts();
    std::vector<double> times;
    if (!frameTimes(job, video, times)) {
        return kExitBadInput;
    }
    // --part K/N: the part's slice of the whole's frames, numbered as in the whole.
    const size_t wholeFrames = times.size();
    const double wholeFrom = times.front(), wholeTo = times.back();
    FrameRange partRange{0, wholeFrames};
    if (options.part) {
        partRange = partFrames(wholeFrames, *options.part);
        if (partRange.empty()) {
            std::fprintf(stderr,
                         "zeph-render: part %u of %u has no frames: the render has %zu; nothing "
                         "written\n",
                         options.part->index, options.part->count, wholeFrames);
            return kExitOk;
        }
        times.assign(
            times.begin() + static_cast<std::ptrdiff_t>(partRange.first),
            times.begin() + static_cast<std::ptrdiff_t>(partRange.first + partRange.count));
    }
    const size_t firstNumber = partRange.first;
    // A part carries no sound: the join adds the whole's, encoded once.
    const bool sound = !options.part && withSound(job, video);
    // A name without a frame number that is a FIFO or a device takes every frame as one stream,
    // as standard output does.
    const std::string streamName =
        !options.toStdout() && !video && !pattern->numbered() ? pattern->fileName(0) : "";
    const bool streamed = !streamName.empty() && isStreamTarget(streamName);
    if (!options.toStdout() && !video && !pattern->numbered() && !streamed && times.size() > 1) {
        printError("the output pattern " + options.output + " has no frame number, but " +
                   std::to_string(times.size()) +
                   " frames would be rendered; add one such as %05d, or render one frame with "
                   "--at");
        return kExitBadInput;
    }

    // A first pass makes every picture and reads its size, so that a picture too large to
    // render, or a range without any picture, is refused before anything is written.
    struct Planned {
        bool picture = false;
        uint32_t width = 0, height = 0;
    };
    std::vector<Planned> plan(times.size());
    size_t renderableCount = 0;
    SkippedFrames withoutPicture(job, "gives no picture");
    SkippedFrames emptyPicture(job, "gives an empty picture");
    for (size_t k = 0; k < times.size(); ++k) {
        if (sys::interrupted()) {
            return interruptedAfter(0);
        }
        job.moveTo(times[k]);
        Picture* picture = job.node()->getPicture(times[k], nullptr);
        if (picture != nullptr) {
            plan[k] = {true, picture->getWidth(), picture->getHeight()};
            const bool decoded = job.decodedAt(times[k]);
            job.node()->releasePicture(picture);
            if (!decoded) {
                job.live.cleanup();
                return kExitFailure;
            }
        }
        job.live.observe();
        job.live.cleanUpIfDue();
        const Planned& p = plan[k];
        if (p.picture && !renderable(p.width, p.height)) {
            job.error("gives a picture of " + std::to_string(p.width) + " x " +
                      std::to_string(p.height) + " at t = " + seconds(times[k]) +
                      ", too large to render: at most " + std::to_string(kMaxSide) +
                      " pixels on a side and " + std::to_string(kMaxPixels) +
                      " (2^28) pixels in all");
            return kExitBadInput;
        }
        const std::string frame =
            "frame " + std::to_string(firstNumber + k) + " (t = " + seconds(times[k]) + ")";
        if (!p.picture) {
            withoutPicture.skip(firstNumber + k, "gives no picture for " + frame + "; skipped");
        } else if (p.width == 0 || p.height == 0) {
            emptyPicture.skip(firstNumber + k,
                              "gives an empty picture (" + std::to_string(p.width) + " x " +
                                  std::to_string(p.height) + ") for " + frame + "; skipped");
            plan[k].picture = false;
        } else {
            ++renderableCount;
        }
    }
    withoutPicture.summarise();
    emptyPicture.summarise();
    if (renderableCount == 0) {
        job.error("gives no picture to render " +
                  (times.size() == 1
                       ? "at t = " + seconds(times.front())
                       : "from t = " + seconds(times.front()) + " to " + seconds(times.back())) +
                  "; nothing written");
        return kExitNoFrame;
    }
    size_t largestFrame = 0;
    const Planned* first = nullptr;
    for (size_t k = 0; k < plan.size(); ++k) {
        const Planned& p = plan[k];
        largestFrame = std::max(largestFrame, size_t{p.width} * p.height * 4);
        if (!p.picture) {
            continue;
        }
        first = first == nullptr ? &p : first;
        if (video && (p.width != first->width || p.height != first->height)) {
            job.error("gives pictures of more than one size: " + std::to_string(first->width) +
                      " x " + std::to_string(first->height) + " first, " + std::to_string(p.width) +
                      " x " + std::to_string(p.height) + " for frame " +
                      std::to_string(firstNumber + k) + " (t = " + seconds(times[k]) +
                      "); a video file keeps one size, so nothing was written (PNG frames may "
                      "differ)");
            return kExitBadInput;
        }
    }
    std::vector<std::string> outputNames;
    if (video) {
        outputNames.push_back(options.output);
    } else if (streamed) {
        outputNames.push_back(streamName);
    } else if (pattern) {
        for (size_t k = 0; k < plan.size(); ++k) {
            if (plan[k].picture) {
                outputNames.push_back(pattern->fileName(static_cast<int>(firstNumber + k)));
            }
        }
    }
    for (const std::string& name : outputNames) {
        if (const std::string device = platform::deviceName(name); !device.empty()) {
            printError(quote(name) + " is no file name on Windows: " + device +
                       " names a device in every folder, whatever the extension; choose "
                       "another name");
            return kExitBadInput;
        }
    }
    if (!mayWrite(options, outputNames)) {
        return kExitFailure;
    }
    for (const Planned& p : plan) {
        if (options.toStdout() && options.outputFormat() == Options::Format::kRgba && p.picture &&
            (p.width != plan.front().width || p.height != plan.front().height)) {
            printToError(
                "zeph-render: warning: the frames differ in size; the raw stream "
                "has no header to tell them apart\n");
            break;
        }
    }

    const unsigned threads =
        options.threads.value_or(std::max(1u, std::thread::hardware_concurrency()));
    // The frames count in the budget with the graph's pictures: a huge picture needs a frame as
    // large, and the encoders hold several.
    const uint64_t budget = options.memoryLimit.value_or(0);
    const uint64_t framesMemory =
        frameMemory(options, video, threads, largestFrame, renderableCount);
    if (budget != 0 && (framesMemory > budget || job.pictureMemory > budget - framesMemory)) {
        printError("out of memory: the decoded pictures and text buffers of the graph (" +
                   formatBytes(job.pictureMemory) +
                   ") and the frames being rendered and written (" + formatBytes(framesMemory) +
                   ") would take more than the memory budget of " + formatBytes(budget) +
                   " (--memory-limit); nothing was written");
        return kExitFailure;
    }
    RowPool rows(threads);
    warnFewerThreads(threads, rows.started(), rows.startError(), "row threads", "rendering");
    OutputFile stream;  // the FIFO or device that takes every frame, when `streamed`
    std::unique_ptr<FrameSink> sink;
    std::shared_ptr<AudioMixer> mix;
    if (sound) {
        // The sound lasts as long as the planned frames, from the first frame's time on.
        size_t frames = plan.size();
        while (!plan[frames - 1].picture) {
            --frames;
        }
        std::vector<std::string> notes;
        mix = AudioMixer::open(job.graph.audio, times.front(),
                               static_cast<double>(frames) / options.fps, notes, error);
        printAudioNotes(job, notes);
        if (!mix) {
            std::fprintf(stderr, "%s: error: %s\n", job.fileName.c_str(),
                         terminalSafe(error).c_str());
            return kExitFailure;
        }
    }
    if (video) {
        VideoSettings settings{
            options.codec,     options.crf, options.preset, options.pixFmt, options.fps, 0, mix,
            options.overwrite, {}};
        if (options.part) {
            settings.comment = partTagOf(job, *options.part, partRange, wholeFrames, wholeFrom,
                                         wholeTo, renderableCount);
        }
        // What the budget leaves the encoder's own frames (1 byte when nothing: 0 is no bound).
        if (budget != 0) {
            settings.memoryBudget =
                std::max<uint64_t>(1, budget - framesMemory - job.pictureMemory);
        }
        bool badSettings = false;
        std::string notice;
        sink = openVideo(options.output, first->width, first->height, settings, error, badSettings,
                         notice);
        if (!sink) {
            printError(error);
            return badSettings          ? kExitBadInput
                   : sys::interrupted() ? kExitInterrupted
                                        : kExitFailure;
        }
        if (!notice.empty()) {
            printToError("zeph-render: warning: %s\n", terminalSafe(notice).c_str());
        }
    } else if (streamed) {
        if (!stream.open(streamName, options.overwrite, error)) {
            printError(error);
            return sys::interrupted() ? kExitInterrupted : kExitFailure;
        }
        sink = makeSink(options, nullptr, stream.file(), streamName, threads, largestFrame);
    } else {
        sink = makeSink(options, options.toStdout() ? nullptr : &*pattern, job.results, {}, threads,
                        largestFrame);
    }
    const bool pipelined = pipelineEnabled();

    // Asks for the picture of the next frame to render from frame `k` on; frames for which the
    // node now gives none are reported and skipped. nullptr after the last frame.
    // Memory running out in a BMP node ends the render: outOfMemory is set and nullptr returned.
    SkippedFrames lostPicture(job, "gives no picture");
    bool outOfMemory = false;
    auto nextPicture = [&](size_t& k) -> Picture* {
        for (; k < times.size(); ++k) {
            if (!plan[k].picture) {
                continue;
            }
            job.moveTo(times[k]);
            if (Picture* picture = job.node()->getPicture(times[k], nullptr)) {
                if (!job.decodedAt(times[k])) {
                    job.node()->releasePicture(picture);
                    outOfMemory = true;
                    return nullptr;
                }
                return picture;
            }
            lostPicture.skip(firstNumber + k, "gives no picture for frame " +
                                                  std::to_string(firstNumber + k) +
                                                  " (t = " + seconds(times[k]) + "); skipped");
        }
        return nullptr;
    };

    Progress progress(renderableCount, options.quiet);
    Frame frame;
    size_t written = 0;
    std::vector<bool> writtenNumbers(firstNumber + times.size(), false);
    bool stopped = false;
    std::string firstFile;
    std::string lastFile;
    size_t k = 0;
    Picture* picture = nextPicture(k);
    while (picture != nullptr) {
        const uint32_t width = picture->getWidth();
        const uint32_t height = picture->getHeight();
        if (!renderable(width, height) || width == 0 || height == 0) {
            job.node()->releasePicture(picture);
            job.error("changed the size of frame " + std::to_string(firstNumber + k) +
                      " between two requests, to " + std::to_string(width) + " x " +
                      std::to_string(height));
            sink.reset();  // what it had not written is dropped; a video file is not made
            return kExitFailure;
        }
        frame.number = firstNumber + k;
        frame.width = width;
        frame.height = height;
        // Every byte is written by the rows; the room for `height` bytes more is the PNG
        // encoder's, for the rows' filter bytes.
        frame.rgba.reserve(size_t{width} * 4 * height + height);
        frame.rgba.resize(size_t{width} * 4 * height);
        rows.begin({picture, width, height, frame.rgba.data()});
        // While the row threads read this frame, the graph thread asks for the next frame's
        // picture, unless a cleanup is due: cleanup waits until no picture is out. Nor when
        // parameters move: setting them would change what the row threads are reading (a text
        // picture reads its node's parameters at every pixel), and the nodes they changed are
        // cleaned up.
        size_t nextK = k + 1;
        Picture* next = nullptr;
        const bool fetched = pipelined && !job.live.cleanupDue() && job.animation.empty();
        if (fetched) {
            next = nextPicture(nextK);
        }
        rows.finish();
        job.node()->releasePicture(picture);
        job.live.observe();
        if (!fetched) {
            job.live.cleanUpIfDue();
            next = nextPicture(nextK);
        }
        if (pattern) {
            (firstFile.empty() ? firstFile : lastFile) =
                pattern->fileName(static_cast<int>(firstNumber + k));
            writtenNumbers[firstNumber + k] = true;
        }
        if (!sink->put(frame)) {
            if (next != nullptr) {
                job.node()->releasePicture(next);
            }
            printError(sink->error());
            return sys::interrupted() ? kExitInterrupted : kExitFailure;
        }
        ++written;
        progress.step(written);
        picture = next;
        k = nextK;
        // Ctrl+C or SIGTERM: the frames handed over are written, no further one is rendered.
        if (sys::interrupted()) {
            if (picture != nullptr) {
                job.node()->releasePicture(picture);
                picture = nullptr;
            }
            stopped = true;
        }
    }
    lostPicture.summarise();
    if (outOfMemory) {
        progress.interrupt();
        sink.reset();  // the frames not yet written are dropped; a video file is not made
        job.live.cleanup();
        return kExitFailure;
    }
    if (!sink->finish() || (streamed && !stream.commit(error))) {
        progress.interrupt();
        printError(sink->error().empty() ? error : sink->error());
        return sys::interrupted() ? kExitInterrupted : kExitFailure;
    }
    if (mix) {
        printAudioNotes(job, mix->notes());
    }
    job.live.cleanup();
    if (stopped) {
        progress.interrupt();
        return interruptedAfter(written);
    }
    if (written == 0) {
        job.error("gave no picture to render; nothing written");
        return kExitNoFrame;
    }
    std::string what;
    if (video) {
        what = ": " + terminalSafe(options.output);
    } else if (pattern) {
        what = ": " + terminalSafe(firstFile) + (lastFile.empty() ? "" : " ... ") +
               terminalSafe(lastFile);
    }
    if (options.part) {
        what += " (part " + std::to_string(options.part->index) + " of " +
                std::to_string(options.part->count) + ": frames " +
                std::to_string(partRange.first) + " to " + std::to_string(partRange.last()) +
                " of " + std::to_string(wholeFrames) + ")";
    }
    progress.finish(written, what);
    // The other parts' files in the folder are not older ones.
    if (pattern && !options.quiet && !options.part) {
        reportOlderFiles(*pattern, writtenNumbers);
    }
    return kExitOk;
}

}  // namespace

int renderGraph(const Options& options, const ModuleSet& module, std::FILE* results) {
    std::string error;
    const std::optional<GraphSource> source = readGraphSource(options, module, error);
    if (!source) {
        printError(error);
        return kExitBadInput;
    }
    const LoadContext& context = source->context;
    const LoadResult loaded = loadGraph(source->text, context);
    printLines(loaded.warnings);
    if (!loaded.ok()) {
        printLines(loaded.errors);
        return loaded.outOfMemory ? kExitFailure : kExitBadInput;
    }
    const CheckedGraph& graph = loaded.graph;

    const std::string nodeName = options.node.value_or(graph.output);
    if (nodeName.empty()) {
        printToError(
            "%s: error: the graph names no \"output\"; add \"output\": \"NODE\" or give "
            "--node NODE\n",
            context.fileName.c_str());
        return kExitBadInput;
    }
    const size_t nodeIndex = graph.find(nodeName);
    if (nodeIndex == graph.nodes.size()) {
        std::vector<std::string> names;
        for (const CheckedNode& node : graph.nodes) {
            names.push_back(node.name);
        }
        printToError("%s: error: --node %s names no node of the graph%s\n",
                     context.fileName.c_str(), quote(nodeName).c_str(),
                     didYouMean(nodeName, names).c_str());
        return kExitBadInput;
    }

    const std::unique_ptr<LiveGraph> live = LiveGraph::build(graph, nodeIndex, error);
    if (!live) {
        printError(error);
        return kExitFailure;
    }
    Animation animation(graph);
    Options withRate = options;
    if (!options.fpsGiven && graph.fps) {
        withRate.fps = *graph.fps;
    }
    Job job{withRate, graph, *live, nodeIndex, context.fileName, results, animation, source->text};
    job.pictureMemory = loaded.memoryNeeded;
    if (options.pixel) {
        return showPixel(job);
    }
    if (options.info) {
        return showInfo(job);
    }
    return render(job);
}

int loadGraphSound(const Options& options, const ModuleSet& module, std::vector<AudioTrack>& tracks,
                   std::string& text) {
    std::string error;
    std::optional<GraphSource> source = readGraphSource(options, module, error);
    if (!source) {
        printError(error);
        return kExitBadInput;
    }
    // The join renders no node: the whole graph is checked, as a render of its output is.
    source->context.renderNode.reset();
    const LoadResult loaded = loadGraph(source->text, source->context);
    printLines(loaded.warnings);
    if (!loaded.ok()) {
        printLines(loaded.errors);
        return loaded.outOfMemory ? kExitFailure : kExitBadInput;
    }
    tracks = loaded.graph.audio;
    text = std::move(source->text);
    return kExitOk;
}

bool mayWriteOutputs(const Options& options, const std::vector<std::string>& names) {
    return mayWrite(options, names);
}

}  // namespace zephrender

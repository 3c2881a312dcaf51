#include "tools/zeph-render/farm/RenderParts.h"

#include <cstdio>
#include <new>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/Outputs.h"

#if defined(ZEPH_RENDER_VIDEO)
extern "C" {
#include <libavutil/mem.h>
#include <libavutil/rational.h>
#include <libavutil/sha.h>
}
#endif

namespace zephrender {

namespace {
// Full precision, so that two renders agree on the grid only when their numbers are the same.
std::string exact(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}
}  // namespace

std::string checkPartOptions(const Options& options) {
    if (options.join) {
        const char* renderOption = options.part       ? "--part"
                                   : options.node     ? "--node"
                                   : options.at       ? "--at"
                                   : options.from     ? "--from"
                                   : options.to       ? "--to"
                                   : options.format   ? "--format"
                                   : options.pixel    ? "--pixel"
                                   : options.info     ? "--info"
                                   : options.list     ? "--list"
                                   : options.describe ? "--describe"
                                                      : options.videoOption();
        if (renderOption != nullptr) {
            return std::string("--join copies the parts as they were rendered; ") + renderOption +
                   " is an option of the render, give it to each --part";
        }
        if (options.joinParts.empty()) {
            return "--join needs the video parts to join, such as parts/part-*.mp4";
        }
        if (!options.outputGiven || !targetIsVideoFile(options)) {
            return "--join writes the film to a video file: give -o NAME.mp4 (or .mkv, .mov, "
                   ".webm)";
        }
        // The film is a local file, as every output of a render is.
        return localFileRefusal(options);
    }
    if (options.part) {
        if (options.at) {
            return "--part splits the frames of a range; --at renders one frame";
        }
        if (options.pixel || options.info || options.list || options.describe) {
            return "--part renders frames; it cannot be combined with --pixel, --info, --list "
                   "or --describe";
        }
        // The GIF container keeps no comment, so a GIF part could not say which part it is.
        if (outputExtension(options.output) == "gif") {
            return "a GIF file cannot carry a part's tag for --join: render the parts as .mkv "
                   "or .mp4 (and join them into the film)";
        }
    }
    return {};
}

#if defined(ZEPH_RENDER_VIDEO)

namespace {
std::string sha256(const std::string& input) {
    AVSHA* sha = av_sha_alloc();
    if (sha == nullptr) {
        throw std::bad_alloc();
    }
    uint8_t hash[32];
    av_sha_init(sha, 256);
    av_sha_update(sha, reinterpret_cast<const uint8_t*>(input.data()), input.size());
    av_sha_final(sha, hash);
    av_free(sha);
    std::string digest = "sha256:";
    for (const uint8_t byte : hash) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        digest += hex;
    }
    return digest;
}
}  // namespace

std::string renderDigest(const std::string& graphText, const std::string& node, double fps,
                         double from, double to, size_t frames) {
    // Each field with its length before it, so that no two renders share the bytes hashed.
    std::string input;
    for (const std::string& field :
         {graphText, node, exact(fps), exact(from), exact(to), std::to_string(frames)}) {
        input += std::to_string(field.size()) + ":" + field + ";";
    }
    return sha256(input);
}

std::string graphDigest(const std::string& graphText) {
    return sha256(graphText);
}

std::string videoRateText(double fps) {
    // As the video sink sets it: fps as a fraction with a denominator of at most 10^6.
    const AVRational rate = av_d2q(fps, 1'000'000);
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

#else

std::string renderDigest(const std::string&, const std::string&, double, double, double, size_t) {
    return {};
}

std::string graphDigest(const std::string&) {
    return {};
}

std::string videoRateText(double fps) {
    return exact(fps);
}

#endif

// The tag of a video part: which part, its frames, and the render's digest and settings.
std::string partTagOf(const Job& job, const RenderPlan& plan) {
    const Options& options = job.options;
    auto given = [](const std::string& value) { return value.empty() ? std::string("-") : value; };
    PartTag tag;
    tag.part = *options.part;
    tag.frames = plan.part;
    tag.wholeFrames = plan.wholeFrames;
    tag.pictures = plan.pictures;
    tag.rate = videoRateText(options.fps);
    tag.digest = renderDigest(job.graphText, job.nodeName(), options.fps, plan.wholeFrom,
                              plan.wholeTo, plan.wholeFrames);
    tag.audioTracks = options.noAudio ? 0 : job.graph.audio.size();
    tag.from = plan.wholeFrom;
    tag.graphDigest = graphDigest(job.graphText);
    tag.encoder = given(options.codec) + "/" +
                  (options.crf ? std::to_string(*options.crf) : std::string("-")) + "/" +
                  given(options.preset) + "/" + given(options.pixFmt);
    return formatPartTag(tag);
}

}  // namespace zephrender

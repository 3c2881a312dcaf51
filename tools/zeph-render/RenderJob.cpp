#include "RenderJob.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Console.h"
#include "ExitStatus.h"
#include "FrameWriter.h"
#include "GraphFile.h"
#include "GraphLoader.h"
#include "Keyframes.h"
#include "LiveGraph.h"
#include "Locations.h"
#include "Renderer.h"
#include "System.h"
#include "Text.h"
#include "host/zeph.h"
#include "platform/FontsFolder.h"

extern "C" {
extern const unsigned char zeph_render_demo_graph[];
extern const size_t zeph_render_demo_graph_size;
}

namespace zephrender {
namespace {

// Sources keep their one picture (a decoded BMP, rendered text) until cleanup; cleaning up once
// every this many frames drops whatever the graph still holds without decoding a BMP or
// rendering a text again for every frame.
constexpr int kCleanupInterval = 25;

// The most frames one run renders (more than four days at 25 frames a second); every frame
// is planned before the first is written, so a range is bounded before anything is allocated.
constexpr size_t kMaxFrames = 10'000'000;

std::optional<bool> runRegisteredCheck(const TypeInfo& type, const _ZEPHParameter& parameter) {
    const ZephValidationCheck check =
        ObjectDescription::findValidationCheck(type.guid.c_str(), ZephString(parameter.name));
    if (check == nullptr) {
        return std::nullopt;
    }
    return check(parameter);
}

std::string seconds(double t) {
    return formatDecimal(t) + " s";
}

struct Job {
    const Options& options;
    const GraphSpec& graph;
    LiveGraph& live;
    size_t nodeIndex;
    std::string fileName;
    std::FILE* results;
    Animation& animation;

    VideoObject* node() const { return live.node(nodeIndex); }
    // Sets the moving parameters' values at t and drops the pictures they made stale; called
    // before every picture asked of the node.
    void moveTo(double t) const {
        live.cleanup(animation.apply(t, [this](size_t i) { return live.node(i); }));
    }
    const std::string& nodeName() const { return graph.nodes[nodeIndex].name; }
    // "graph.json: error: node "x" <text>", the form of the loader's messages.
    void error(const std::string& text) const {
        std::fprintf(stderr, "%s: error: node %s %s\n", fileName.c_str(), quote(nodeName()).c_str(),
                     text.c_str());
    }
    void warning(const std::string& text) const {
        std::fprintf(stderr, "%s: warning: node %s %s\n", fileName.c_str(),
                     quote(nodeName()).c_str(), text.c_str());
    }
};

int showPixel(const Job& job) {
    const double t = job.options.at.value_or(0.0);
    job.moveTo(t);
    Picture* picture = job.node()->getPicture(t, nullptr);
    if (picture == nullptr) {
        job.error("gives no picture at t = " + seconds(t));
        return kExitNoFrame;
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
    job.node()->releasePicture(picture);
    job.live.cleanup();
    std::fprintf(job.results, "%u %u %s\n", width, height, formatDecimal(duration).c_str());
    return kExitOk;
}

// The frame times: --at T alone, or from A to B at F frames per second with both ends
// included (B itself when it falls on a frame).
bool frameTimes(const Job& job, std::vector<double>& times) {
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
    const auto count = static_cast<size_t>(std::floor(span + 1e-9)) + 1;
    times.resize(count);
    for (size_t k = 0; k < count; ++k) {
        times[k] = std::min(from + static_cast<double>(k) / options.fps, to);
    }
    return true;
}

int render(const Job& job) {
    const Options& options = job.options;
    std::string error;
    const std::optional<FramePattern> pattern = FramePattern::parse(options.output, error);
    if (!options.toStdout() && !pattern) {
        printError(error);
        return kExitBadInput;
    }
    std::vector<double> times;
    if (!frameTimes(job, times)) {
        return kExitBadInput;
    }
    if (!options.toStdout() && !pattern->numbered() && times.size() > 1) {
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
    int sinceCleanup = 0;
    auto afterFrame = [&] {
        if (++sinceCleanup == kCleanupInterval) {
            job.live.cleanup();
            sinceCleanup = 0;
        }
    };
    size_t renderableCount = 0;
    for (size_t k = 0; k < times.size(); ++k) {
        job.moveTo(times[k]);
        Picture* picture = job.node()->getPicture(times[k], nullptr);
        if (picture != nullptr) {
            plan[k] = {true, picture->getWidth(), picture->getHeight()};
            job.node()->releasePicture(picture);
        }
        afterFrame();
        const Planned& p = plan[k];
        if (p.picture && !renderable(p.width, p.height)) {
            job.error("gives a picture of " + std::to_string(p.width) + " x " +
                      std::to_string(p.height) + " at t = " + seconds(times[k]) +
                      ", too large to render: at most " + std::to_string(kMaxSide) +
                      " pixels on a side and " + std::to_string(kMaxPixels) +
                      " (2^28) pixels in all");
            return kExitBadInput;
        }
        const std::string frame = "frame " + std::to_string(k) + " (t = " + seconds(times[k]) + ")";
        if (!p.picture) {
            job.warning("gives no picture for " + frame + "; skipped");
        } else if (p.width == 0 || p.height == 0) {
            job.warning("gives an empty picture (" + std::to_string(p.width) + " x " +
                        std::to_string(p.height) + ") for " + frame + "; skipped");
            plan[k].picture = false;
        } else {
            ++renderableCount;
        }
    }
    if (renderableCount == 0) {
        job.error("gives no picture to render " +
                  (times.size() == 1
                       ? "at t = " + seconds(times.front())
                       : "from t = " + seconds(times.front()) + " to " + seconds(times.back())) +
                  "; nothing written");
        return kExitNoFrame;
    }
    if (options.toStdout() && options.outputFormat() == Options::Format::kRgba) {
        for (const Planned& p : plan) {
            if (p.picture && (p.width != plan.front().width || p.height != plan.front().height)) {
                std::fprintf(stderr,
                             "zeph-render: warning: the frames differ in size; the raw stream "
                             "has no header to tell them apart\n");
                break;
            }
        }
    }

    const unsigned threads =
        options.threads.value_or(std::max(1u, std::thread::hardware_concurrency()));
    Progress progress(renderableCount);
    std::vector<uint8_t> rgba;
    size_t written = 0;
    std::string firstFile;
    std::string lastFile;
    for (size_t k = 0; k < times.size(); ++k) {
        if (!plan[k].picture) {
            continue;
        }
        job.moveTo(times[k]);
        Picture* picture = job.node()->getPicture(times[k], nullptr);
        if (picture == nullptr) {
            job.warning("gives no picture for frame " + std::to_string(k) +
                        " (t = " + seconds(times[k]) + "); skipped");
            afterFrame();
            continue;
        }
        const uint32_t width = picture->getWidth();
        const uint32_t height = picture->getHeight();
        if (!renderable(width, height) || width == 0 || height == 0) {
            job.node()->releasePicture(picture);
            job.error("changed the size of frame " + std::to_string(k) +
                      " between two requests, to " + std::to_string(width) + " x " +
                      std::to_string(height));
            return kExitFailure;
        }
        readPixels(*picture, width, height, threads, rgba);
        job.node()->releasePicture(picture);
        afterFrame();

        const bool png = options.outputFormat() == Options::Format::kPng;
        bool ok = false;
        if (options.toStdout()) {
            ok = png ? writePng(job.results, width, height, rgba, error)
                     : writeRaw(job.results, rgba, error);
            if (!ok) {
                printError("cannot write to standard output: " + error);
                return kExitFailure;
            }
        } else {
            const std::string name = pattern->fileName(static_cast<int>(k));
            const std::filesystem::path parent = sys::toPath(name).parent_path();
            std::error_code ec;
            if (!parent.empty()) {
                std::filesystem::create_directories(parent, ec);
            }
            std::FILE* file = sys::openFile(name, "wb");
            if (file == nullptr) {
                printError("cannot write " + quote(name) + ": " + std::strerror(errno));
                return kExitFailure;
            }
            ok = png ? writePng(file, width, height, rgba, error) : writeRaw(file, rgba, error);
            ok = std::fclose(file) == 0 && ok;
            if (!ok) {
                printError("cannot write " + quote(name) + (error.empty() ? "" : ": " + error));
                return kExitFailure;
            }
            (firstFile.empty() ? firstFile : lastFile) = name;
        }
        ++written;
        progress.step(written);
    }
    progress.finish();
    job.live.cleanup();
    if (written == 0) {
        job.error("gave no picture to render; nothing written");
        return kExitNoFrame;
    }
    if (progress.shown() && !options.toStdout()) {
        std::fprintf(stderr, "zeph-render: %zu frames written: %s%s%s\n", written,
                     terminalSafe(firstFile).c_str(), lastFile.empty() ? "" : " ... ",
                     terminalSafe(lastFile).c_str());
    }
    return kExitOk;
}

}  // namespace

int renderGraph(const Options& options, const PluginModule& module, std::FILE* results) {
    std::string error;
    LoadContext context;
    std::string text;
    if (options.graph) {
        std::optional<std::string> file = readGraphFile(*options.graph, error);
        if (!file) {
            printError(error);
            return kExitBadInput;
        }
        text = std::move(*file);
        context.fileName = terminalSafe(*options.graph);
        context.baseFolder = graphFolder(*options.graph);
    } else {
        text.assign(reinterpret_cast<const char*>(zeph_render_demo_graph),
                    zeph_render_demo_graph_size);
        context.baseFolder = demoFolder();
        context.fileName = terminalSafe("the built-in demo (" + context.baseFolder + "/demo.json)");
    }
    context.types = &module.types();
    context.check = runRegisteredCheck;
    context.fontsFolder = platform::fontsFolder();
    context.renderNode = options.node;
    context.memoryBudget = options.memoryLimit.value_or(0);
    const LoadResult loaded = loadGraph(text, context);
    printLines(loaded.warnings);
    if (!loaded.ok()) {
        printLines(loaded.errors);
        return loaded.outOfMemory ? kExitFailure : kExitBadInput;
    }
    const GraphSpec& graph = loaded.graph;

    const std::string nodeName = options.node.value_or(graph.output);
    if (nodeName.empty()) {
        std::fprintf(stderr,
                     "%s: error: the graph names no \"output\"; add \"output\": \"NODE\" or give "
                     "--node NODE\n",
                     context.fileName.c_str());
        return kExitBadInput;
    }
    const size_t nodeIndex = graph.find(nodeName);
    if (nodeIndex == graph.nodes.size()) {
        std::vector<std::string> names;
        for (const NodeSpec& node : graph.nodes) {
            names.push_back(node.name);
        }
        std::fprintf(stderr, "%s: error: --node %s names no node of the graph%s\n",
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
    const Job job{options, graph, *live, nodeIndex, context.fileName, results, animation};
    if (options.pixel) {
        return showPixel(job);
    }
    if (options.info) {
        return showInfo(job);
    }
    return render(job);
}

}  // namespace zephrender

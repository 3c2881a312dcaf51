/*
 * Turns one command line into an exit status: the graph is read, loaded and checked, a node is
 * chosen and built live, and the job then answers with a pixel, with a size and duration, or with
 * rendered frames. Each step stops the run with its own message and status, so later steps can
 * rely on the earlier ones. The live graph, the animation and the graph source are locals that the
 * job works on, and they stay alive until the chosen answer returns. Loading a graph for its sound
 * takes the same reading and checking steps but builds no node.
 */
#include "tools/zeph-render/render/RenderJob.h"

#include <memory>
#include <utility>
#include <vector>

#include "host/zeph.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/render/FrameGrid.h"
#include "tools/zeph-render/render/FrameLoop.h"
#include "tools/zeph-render/render/FrameTarget.h"
#include "tools/zeph-render/render/GraphSource.h"
#include "tools/zeph-render/render/Job.h"
#include "tools/zeph-render/render/LiveGraph.h"
#include "tools/zeph-render/render/RenderPlan.h"
#include "tools/zeph-render/render/RenderedNode.h"

namespace zephrender {
namespace {

// Without --at the time is 0. Once a picture is obtained, both ways out give it back before the
// live graph is cleaned up.
int showPixel(const Job& job) {
    const double t = job.options.at.value_or(0.0);
    Picture* picture = job.shown.pictureAt(t);
    if (picture == nullptr) {
        job.error("gives no picture at t = " + formatSeconds(t));
        return kExitNoFrame;
    }
    // Checked before printing, so a picture that failed to decode yields an exit status and no
    // pixel values.
    if (!job.decodedAt(t)) {
        job.node()->releasePicture(picture);
        job.live().cleanup();
        return kExitFailure;
    }
    // The zeros matter: a picture may leave a byte unwritten, and the render's rows start from
    // zeros too.
    uint8_t r = 0, g = 0, b = 0, a = 0;
    picture->getPixel(job.options.pixel->first, job.options.pixel->second, &r, &g, &b, &a);
    job.node()->releasePicture(picture);
    job.live().cleanup();
    std::fprintf(job.results, "%u %u %u %u\n", r, g, b, a);
    return kExitOk;
}

// The parameters are moved first, so the duration and the picture both belong to time t.
int showInfo(const Job& job) {
    const double t = job.options.at.value_or(0.0);
    job.shown.moveTo(t);
    const double duration = job.node()->getDuration();
    Picture* picture = job.node()->getPicture(t, nullptr);
    if (picture == nullptr) {
        job.error("gives no picture at t = " + formatSeconds(t));
        return kExitNoFrame;
    }
    const uint32_t width = picture->getWidth();
    const uint32_t height = picture->getHeight();
    // Size and decode state are taken while the picture is still held; the failure is returned
    // only after the release and cleanup.
    const bool decoded = job.decodedAt(t);
    job.node()->releasePicture(picture);
    job.live().cleanup();
    if (!decoded) {
        return kExitFailure;
    }
    std::fprintf(job.results, "%u %u %s\n", width, height, formatDecimal(duration).c_str());
    return kExitOk;
}

// The render: the target chosen from -o, the frames planned, then rendered into it.
int render(const Job& job) {
    std::string error;
    const std::unique_ptr<OutputTarget> target =
        job.additions.chooseTarget(job.options, job.results, error);
    if (!target) {
        printError(error);
        return kExitBadInput;
    }
    // Must precede planning, whose sizing pass already polls for an interrupt at each frame.
    platform::catchInterrupts();
    int status = kExitOk;
    const std::optional<RenderPlan> plan = planRender(job, *target, status);
    // No plan does not always mean failure: a part without frames leaves kExitOk here.
    if (!plan) {
        return status;
    }
    return renderFrames(job, *plan, *target);
}

}  // namespace

int renderGraph(const Options& options, const ModuleSet& module, std::FILE* results,
                const RenderAdditions& additions) {
    std::string error;
    const std::optional<GraphSource> source =
        readGraphSource(options, module, additions.probeAudio, error);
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

    // --node wins over the graph's own output.
    const std::string nodeName = options.node.value_or(graph.output);
    if (nodeName.empty()) {
        printLines({errorLine(context.fileName,
                              "the graph names no \"output\"; add \"output\": \"NODE\" or give "
                              "--node NODE")});
        return kExitBadInput;
    }
    const size_t nodeIndex = graph.find(nodeName);
    // An index equal to the number of nodes means that the name was not found.
    if (nodeIndex == graph.nodes.size()) {
        std::vector<std::string> names;
        for (const CheckedNode& node : graph.nodes) {
            names.push_back(node.name);
        }
        printLines({errorLine(context.fileName, "--node " + quote(nodeName) +
                                                    " names no node of the graph" +
                                                    didYouMean(nodeName, names))});
        return kExitBadInput;
    }

    const std::unique_ptr<LiveGraph> live = LiveGraph::build(graph, nodeIndex, error);
    if (!live) {
        printError(error);
        return kExitFailure;
    }
    Animation animation(graph);
    Options withRate = options;
    // Planning takes the frame grid's rate from the job's options, so the rate settled with the
    // graph has to be put there first.
    withRate.fps = frameRate(options, graph);
    Job job{withRate,         graph,   RenderedNode(*live, animation, nodeIndex),
            context.fileName, results, source->text,
            additions};
    // Needed before render(), which adds it to the frames' bytes: with a budget of 100 MB and 30
    // MB of frames, pictures of 80 MB are refused, as only 70 MB remain.
    job.pictureMemory = loaded.memoryNeeded;
    // Tested before --info, so --pixel wins if both are set; neither chooses a target or makes a
    // plan.
    if (options.pixel) {
        return showPixel(job);
    }
    if (options.info) {
        return showInfo(job);
    }
    return render(job);
}

int loadGraphSound(const Options& options, const ModuleSet& module, const AudioProbe& probe,
                   std::vector<AudioTrack>& tracks, std::optional<double>& loudness,
                   std::string& text) {
    std::string error;
    std::optional<GraphSource> source = readGraphSource(options, module, probe, error);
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
    // The results are assigned only after a successful load, so a failure leaves the caller's
    // values untouched.
    tracks = loaded.graph.audio;
    loudness = loaded.graph.loudness;
    text = std::move(source->text);
    return kExitOk;
}

}  // namespace zephrender

// The graph of a preview, as the graph thread holds it: the last good load of the graph file,
// its nodes made live for the node being shown, and the messages of the last load. It loads,
// moves and renders exactly as a render does (the same loader and checks, the same animation,
// the same row threads and PNG encoder), so a frame it gives has the bytes of `--at T`. Used on
// the graph thread only (GraphThread.h).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/modules/Modules.h"
#include "tools/zeph-render/preview/FileWatch.h"
#include "tools/zeph-render/render/Render.h"

namespace zephrender {

// What the page shows beside the picture, made after every load.
struct PreviewState {
    uint64_t loads = 0;     // every load, good or not (each change of the files makes one)
    uint64_t goodLoad = 0;  // the load the pictures come from; 0: none yet
    bool lastLoadGood = false;
    bool fileUnread = false;  // the last load could not read the graph file at all
    std::string fileName;
    std::string output;  // the node shown first: --node, else the graph's "output"
    struct Node {
        std::string name;
        std::string type;
        double duration = 0;  // as the node tells (infinite, or 0 for a still)
        // The node's frames on the page, as a video file of it has them (below); count 0 with
        // `gridError` when the range has too many.
        FrameGrid grid;
        bool forever = false;  // lasts forever: the grid is of the first kForeverShown seconds
        std::string gridError;
    };
    // A node that lasts forever is shown for this long without --to, as `--to` would give it.
    static constexpr double kForeverShown = 10.0;
    double fps = 25.0;  // the frames' rate: --fps, else the graph's "canvas" one
    // A graph made from a timeline: its scenes, in the time of its output (`scenesNode`), each
    // with the first and last frame of that node's grid it shows on (none: outside the range).
    struct Scene {
        double start = 0, end = 0;
        bool shown = false;
        size_t first = 0, last = 0;
    };
    std::vector<Scene> scenes;
    std::string scenesNode;
    // The good load's sound: its tracks and "normalize"'s loudness (PreviewSound.h).
    std::vector<AudioTrack> audio;
    std::optional<double> loudness;
    std::vector<Node> nodes;                 // of the good load
    std::vector<PlacedMessage> messages;     // of the last load
    std::vector<std::string> followedFiles;  // the graph file and the files it names
};

// Why a frame or a pixel could not be given.
enum class PreviewRefusal {
    kNone,
    kNoGraph,      // no load has been good yet
    kUnknownNode,  // no node of that name
    kNoFrame,      // no frame of that number on the node's grid
    kBadGraph,     // the graph cannot render this node (a check made from it failed)
    kNoPicture,    // the node gives no picture (or an empty or too large one) at that time
    kOutOfMemory,
    kStopping,  // the preview is stopping: the frame was left
};

struct PreviewFrame {
    PreviewRefusal refusal = PreviewRefusal::kNone;
    std::string message;
    uint32_t width = 0, height = 0;            // the picture's
    uint32_t shownWidth = 0, shownHeight = 0;  // the frame's: every `step`th pixel of each side
    // Its pixels as read, with room for encodePng (FrameWriter.h), which the caller runs off
    // the graph thread.
    std::vector<uint8_t> rgba;
};

struct PreviewPixel {
    PreviewRefusal refusal = PreviewRefusal::kNone;
    std::string message;
    uint32_t width = 0, height = 0;
    std::array<uint8_t, 4> rgba{};
};

class PreviewSession {
public:
    // Nothing is loaded before load().
    PreviewSession(const Options& options, const ModuleSet& module);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // Reads and loads the graph file again. A load with errors keeps the last good graph, so
    // that its pictures stay; its messages go to state() and standard error.
    void load();
    // load() when a followed file changed since the last load; true when it did.
    bool reloadIfChanged();
    const PreviewState& state() const { return state_; }
    // Destroys the live nodes; to be called on the thread that made them, before it ends.
    void close();
    // From any thread: the frame being read is left (its rows not yet read are not asked for)
    // and every later frame and pixel is refused, so that stopping waits for no picture.
    void stop() { stopping_ = true; }

    // The frame of `node` at t seconds, read as the render reads it; `step` above 1 takes every
    // step-th pixel of each row and column, for a quick picture while the cursor is dragged or
    // the page plays.
    PreviewFrame frame(const std::string& node, double t, uint32_t step);
    // state().loads, from any thread.
    uint64_t loads() const { return loads_; }
    // The time of frame k of the node's grid (state().nodes); false with `message` when the
    // node or the frame is not there.
    bool frameTime(const std::string& node, uint64_t k, double& t, std::string& message) const;
    // The picture's answer at (x, y), inside its size or not, as --pixel gives it.
    PreviewPixel pixel(const std::string& node, double t, uint32_t x, uint32_t y);

private:
    struct Live;
    // The live graph of `node`, made from the good load's text when it is not the one held;
    // null with the refusal set otherwise (the session stopping, no good load, ...).
    Live* liveFor(const std::string& node, PreviewRefusal& refusal, std::string& message);

    const Options& options_;
    const ModuleSet& module_;
    std::optional<GraphSource> good_;  // the text and context of the good load
    std::unique_ptr<Live> live_;
    FileWatch watch_;
    PreviewState state_;
    RowPool rows_;
    std::atomic<uint64_t> loads_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace zephrender

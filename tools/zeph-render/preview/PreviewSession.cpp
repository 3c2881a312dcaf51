#include "tools/zeph-render/preview/PreviewSession.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "host/PictureRows.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/Outputs.h"
#include "tools/zeph-render/render/Render.h"
#include "tools/zeph-render/sound/Sound.h"

namespace zephrender {

struct PreviewSession::Live {
    std::string node;
    size_t index = 0;
    LoadResult loaded;
    std::unique_ptr<LiveGraph> graph;
    std::unique_ptr<Animation> animation;

    // The last frame's picture, given back once the next frame's is made, as the render's loop
    // does: a node whose picture does not change lends it again (a photo's layer keeps its rows)
    // instead of making it anew for every frame.
    Picture* held = nullptr;

    ~Live() { letGo(); }
    // The node shown, taking the render's steps.
    RenderedNode shown() const { return {*graph, *animation, index}; }
    void letGo() {
        if (held != nullptr) {
            shown().giveBack(held);
            held = nullptr;
        }
    }
};

namespace {

unsigned rowThreads(const Options& options) {
    return options.threads.value_or(std::max(1u, std::thread::hardware_concurrency()));
}

// Every step-th pixel of each row and column of a picture, for the quick frames shown while
// the cursor is dragged or the page plays; read through the picture's own columns when it has
// rows, in runs of kRun columns at a time.
class SampledPicture final : public Picture, public movfx::PictureRows {
public:
    SampledPicture(const Picture& picture, uint32_t step) : picture_(&picture), step_(step) {
        setResolution((picture.getWidth() + step - 1) / step,
                      (picture.getHeight() + step - 1) / step);
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        picture_.picture()->getPixel(x * step_, y * step_, red, green, blue, alpha);
    }
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override {
        if (step_ <= kSpanStep) {
            // The row's run read whole and every step-th pixel taken: a picture's rows are read
            // faster than as many of its columns.
            uint8_t span[kRun * kSpanStep * 4];
            for (uint32_t done = 0; done < count; done += kRun) {
                const uint32_t n = std::min(kRun, count - done);
                picture_.read((x + done) * step_, y * step_, (n - 1) * step_ + 1, span);
                for (uint32_t i = 0; i < n; ++i) {
                    std::memcpy(rgba + (size_t{done} + i) * 4, span + size_t{i} * step_ * 4, 4);
                }
            }
            return;
        }
        uint32_t columns[kRun];
        for (uint32_t done = 0; done < count; done += kRun) {
            const uint32_t n = std::min(kRun, count - done);
            for (uint32_t i = 0; i < n; ++i) {
                columns[i] = (x + done + i) * step_;
            }
            picture_.gather(columns, n, y * step_, rgba + size_t{done} * 4);
        }
    }
    void readColumns(const uint32_t* wanted, uint32_t count, uint32_t y,
                     uint8_t* rgba) const override {
        uint32_t columns[kRun];
        for (uint32_t done = 0; done < count; done += kRun) {
            const uint32_t n = std::min(kRun, count - done);
            for (uint32_t i = 0; i < n; ++i) {
                columns[i] = wanted[done + i] * step_;
            }
            picture_.gather(columns, n, y * step_, rgba + size_t{done} * 4);
        }
    }
    bool fillsRows() const override { return picture_.fills(); }

private:
    static constexpr uint32_t kRun = 128;
    static constexpr uint32_t kSpanStep = 8;  // up to which rows are read whole
    movfx::RowReader picture_;
    uint32_t step_;
};

// The picture being read, until the preview stops: from then on the rows not yet read are left
// clear, so that Ctrl+C does not wait for a slow frame to the end. Read by rows (looking at the
// flag once a row), through the picture's own rows when it has them.
class StoppablePicture final : public Picture, public movfx::PictureRows {
public:
    StoppablePicture(const Picture& picture, const std::atomic<bool>& stopping)
        : picture_(&picture), stopping_(stopping) {
        setResolution(picture.getWidth(), picture.getHeight());
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        if (!stopping_.load(std::memory_order_relaxed)) {
            picture_.picture()->getPixel(x, y, red, green, blue, alpha);
        }
    }
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override {
        if (stopping_.load(std::memory_order_relaxed)) {
            std::memset(rgba, 0, size_t{count} * 4);
        } else {
            picture_.read(x, y, count, rgba);
        }
    }
    void readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                     uint8_t* rgba) const override {
        if (stopping_.load(std::memory_order_relaxed)) {
            std::memset(rgba, 0, size_t{count} * 4);
        } else {
            picture_.gather(columns, count, y, rgba);
        }
    }
    bool fillsRows() const override { return picture_.fills(); }

private:
    movfx::RowReader picture_;
    const std::atomic<bool>& stopping_;
};

const char kStoppingMessage[] = "the preview is stopping";

// The frames of a node on the page. They are those of a video file of it, covering its duration
// (a 33 s film at 30 frames a second is frames 0 to 989), since the page plays it as a film; a
// node that lasts forever is shown as `--to` would bound it, from --from for kForeverShown
// seconds.
void placeFrames(const Options& options, PreviewState::Node& node, double fps) {
    const double from = options.from.value_or(0.0);
    GridRefusal why = GridRefusal::kNone;
    std::optional<FrameGrid> grid = frameGrid(from, options.to, fps, node.duration, true, why);
    if (why == GridRefusal::kForever) {
        node.forever = true;
        grid = frameGrid(from, from + PreviewState::kForeverShown, fps, node.duration, true, why);
    }
    if (grid) {
        node.grid = *grid;
        return;
    }
    node.grid = {};
    node.grid.from = node.grid.to = from;
    node.grid.fps = fps;
    node.gridError = "the range has more than " + std::to_string(kMaxFrames) + " frames at " +
                     formatDecimal(fps) +
                     " frames per second; give a shorter "
                     "range with --to";
}

// The frames of `grid` a scene shows on: from the first at or after its start to the last before
// its end (at its end too for the last scene, which ends with the film).
PreviewState::Scene sceneOn(const FrameGrid& grid, const TimelineScene& span, bool last) {
    PreviewState::Scene scene;
    scene.start = span.start;
    scene.end = span.end;
    if (grid.count == 0) {
        return scene;
    }
    const auto before = [&](size_t k, double t, bool orAt) {
        return orAt ? grid.time(k) <= t : grid.time(k) < t;
    };
    // Near the answer by arithmetic, then exact by the grid's own times.
    const auto near = [&](double t) {
        const double k = std::ceil((t - grid.from) * grid.fps);
        return k <= 0 ? size_t{0}
                      : static_cast<size_t>(std::min(k, static_cast<double>(grid.count - 1)));
    };
    size_t first = near(span.start);
    while (first > 0 && !before(first - 1, span.start, false)) {
        --first;
    }
    while (first < grid.count && before(first, span.start, false)) {
        ++first;
    }
    size_t end = near(span.end);  // the first frame past the scene
    while (end > 0 && !before(end - 1, span.end, last)) {
        --end;
    }
    while (end < grid.count && before(end, span.end, last)) {
        ++end;
    }
    if (first < end) {
        scene.shown = true;
        scene.first = first;
        scene.last = end - 1;
    }
    return scene;
}

}  // namespace

PreviewSession::PreviewSession(const Options& options, const ModuleSet& module)
    : options_(options), module_(module), rows_(rowThreads(options)) {}

PreviewSession::~PreviewSession() = default;

void PreviewSession::load() {
    // Every load, good or not, makes the frames kept from earlier ones unreachable (the files
    // it follows may have changed).
    loads_ = ++state_.loads;
    std::string error;
    std::optional<GraphSource> source = readGraphSource(options_, module_, soundFileProbe(), error);
    std::vector<std::string> followed;
    if (options_.graph) {
        followed.push_back(*options_.graph);
    }
    state_.fileUnread = !source;
    if (!source) {
        printError(error);
        state_.lastLoadGood = false;
        PlacedMessage message;
        message.error = true;
        message.message = error;
        message.text = "zeph-render: error: " + error;
        state_.messages = {message};
        // The files of the good graph stay followed, so that restoring one of them is seen too.
        for (const std::string& file : state_.followedFiles) {
            if (std::find(followed.begin(), followed.end(), file) == followed.end()) {
                followed.push_back(file);
            }
        }
        state_.followedFiles = followed;
        watch_.follow(followed);
        return;
    }
    state_.fileName = source->context.fileName;
    auto live = std::make_unique<Live>();
    live->loaded = loadGraph(source->text, source->context);
    printLines(live->loaded.warnings);
    printLines(live->loaded.errors);
    state_.messages = placeMessages(live->loaded.errors, live->loaded.warnings, source->text,
                                    source->context.fileName);
    const CheckedGraph& graph = live->loaded.graph;
    state_.lastLoadGood = live->loaded.ok();
    if (state_.lastLoadGood) {
        live->node = options_.node.value_or(graph.output);
        live->index = live->node.empty() ? 0 : graph.find(live->node);
        if (live->index == graph.nodes.size()) {
            // --node names a node the file no longer has: any other can still be shown.
            live->index = 0;
            live->node.clear();
        }
        if (!graph.nodes.empty()) {
            live->graph = LiveGraph::build(graph, live->index, error);
        }
        if (!graph.nodes.empty() && live->graph == nullptr) {
            printError(error);
            state_.lastLoadGood = false;
            PlacedMessage message;
            message.error = true;
            message.message = error;
            message.text = "zeph-render: error: " + error;
            state_.messages.insert(state_.messages.begin(), message);
        }
    }
    if (state_.lastLoadGood) {
        live->animation = std::make_unique<Animation>(graph);
        state_.goodLoad = state_.loads;
        state_.output = live->node;
        state_.nodes.clear();
        state_.fps = frameRate(options_, graph);
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            const CheckedNode& node = graph.nodes[i];
            PreviewState::Node& shown = state_.nodes.emplace_back();
            shown.name = node.name;
            shown.type = node.type->name;
            shown.duration = live->graph->node(i)->getDuration();
            placeFrames(options_, shown, state_.fps);
        }
        state_.audio = graph.audio;
        state_.loudness = graph.loudness;
        state_.scenes.clear();
        state_.scenesNode = graph.scenes.empty() ? std::string() : graph.output;
        if (const size_t output = graph.find(graph.output); output < graph.nodes.size()) {
            for (size_t s = 0; s < graph.scenes.size(); ++s) {
                state_.scenes.push_back(sceneOn(state_.nodes[output].grid, graph.scenes[s],
                                                s + 1 == graph.scenes.size()));
            }
        }
        for (const std::string& file : filesNamedBy(graph)) {
            if (std::find(followed.begin(), followed.end(), file) == followed.end()) {
                followed.push_back(file);
            }
        }
        good_ = std::move(source);
        live_ = live->node.empty() ? nullptr : std::move(live);
    } else {
        for (const std::string& file : state_.followedFiles) {
            if (std::find(followed.begin(), followed.end(), file) == followed.end()) {
                followed.push_back(file);
            }
        }
    }
    state_.followedFiles = followed;
    watch_.follow(followed);
}

void PreviewSession::close() {
    live_.reset();
}

bool PreviewSession::reloadIfChanged() {
    if (!watch_.changed()) {
        return false;
    }
    load();
    return true;
}

PreviewSession::Live* PreviewSession::liveFor(const std::string& node, PreviewRefusal& refusal,
                                              std::string& message) {
    if (stopping_) {
        refusal = PreviewRefusal::kStopping;
        message = kStoppingMessage;
        return nullptr;
    }
    if (!good_) {
        refusal = PreviewRefusal::kNoGraph;
        message = "the graph has not loaded yet; its errors are shown";
        return nullptr;
    }
    if (live_ != nullptr && live_->node == node) {
        return live_.get();
    }
    // Another node: loaded again from the good text with the checks made from that node, as
    // `--node NAME` loads it.
    std::string error;
    LoadContext context = good_->context;
    context.renderNode = node;
    auto live = std::make_unique<Live>();
    live->loaded = loadGraph(good_->text, context);
    if (!live->loaded.ok()) {
        refusal = PreviewRefusal::kBadGraph;
        for (const std::string& line : live->loaded.errors) {
            message += (message.empty() ? "" : "\n") + line;
        }
        return nullptr;
    }
    live->node = node;
    live->index = live->loaded.graph.find(node);
    if (live->index == live->loaded.graph.nodes.size()) {
        refusal = PreviewRefusal::kUnknownNode;
        message = "the graph has no node " + quote(node);
        return nullptr;
    }
    live->graph = LiveGraph::build(live->loaded.graph, live->index, error);
    if (live->graph == nullptr) {
        refusal = PreviewRefusal::kBadGraph;
        message = error;
        return nullptr;
    }
    live->animation = std::make_unique<Animation>(live->loaded.graph);
    live_ = std::move(live);
    return live_.get();
}

PreviewFrame PreviewSession::frame(const std::string& node, double t, uint32_t step) {
    PreviewFrame answer;
    Live* live = liveFor(node, answer.refusal, answer.message);
    if (live == nullptr) {
        return answer;
    }
    try {
        const RenderedNode shown = live->shown();
        // A cleanup waits until no picture is out; moving parameters change nodes whose pictures
        // are out. The picture held is then given back first.
        if (live->graph->cleanupDue() || shown.moves()) {
            live->letGo();
            live->graph->cleanUpIfDue();
        }
        Picture* picture = shown.pictureAt(t);
        live->letGo();
        if (picture == nullptr) {
            answer.refusal = PreviewRefusal::kNoPicture;
            answer.message = "node " + quote(node) + " gives no picture at t = " + formatSeconds(t);
            return answer;
        }
        answer.width = picture->getWidth();
        answer.height = picture->getHeight();
        if (!renderable(answer.width, answer.height) || answer.width == 0 || answer.height == 0) {
            shown.node()->releasePicture(picture);
            live->graph->cleanup();
            answer.refusal = PreviewRefusal::kNoPicture;
            answer.message = "node " + quote(node) + " gives a picture of " +
                             std::to_string(answer.width) + " x " + std::to_string(answer.height) +
                             " at t = " + formatSeconds(t) +
                             (answer.width == 0 || answer.height == 0 ? ", an empty one"
                                                                      : ", too large to render");
            return answer;
        }
        const std::optional<SampledPicture> sampled =
            step > 1 ? std::optional<SampledPicture>(std::in_place, *picture, step) : std::nullopt;
        const StoppablePicture read(sampled ? static_cast<const Picture&>(*sampled) : *picture,
                                    stopping_);
        answer.shownWidth = read.getWidth();
        answer.shownHeight = read.getHeight();
        beginReading(rows_, read, answer.shownWidth, answer.shownHeight, answer.rgba);
        rows_.finish();
        live->held = picture;

        if (stopping_) {
            answer.refusal = PreviewRefusal::kStopping;
            answer.message = kStoppingMessage;
            return answer;
        }
    } catch (const std::bad_alloc&) {
        live_.reset();  // a node may be left holding half a picture: made anew next time
        answer = {};
        answer.refusal = PreviewRefusal::kOutOfMemory;
        answer.message = "out of memory";
    }
    return answer;
}

bool PreviewSession::frameTime(const std::string& node, uint64_t k, double& t,
                               std::string& message) const {
    const auto shown = std::find_if(state_.nodes.begin(), state_.nodes.end(),
                                    [&](const PreviewState::Node& n) { return n.name == node; });
    if (shown == state_.nodes.end()) {
        message = good_ ? "the graph has no node " + quote(node)
                        : "the graph has not loaded yet; its errors are shown";
        return false;
    }
    if (k >= shown->grid.count) {
        message = shown->grid.count == 0 ? shown->gridError
                                         : "node " + quote(node) + " has frames 0 to " +
                                               std::to_string(shown->grid.count - 1);
        return false;
    }
    t = shown->grid.time(static_cast<size_t>(k));
    return true;
}

PreviewPixel PreviewSession::pixel(const std::string& node, double t, uint32_t x, uint32_t y) {
    PreviewPixel answer;
    Live* live = liveFor(node, answer.refusal, answer.message);
    if (live == nullptr) {
        return answer;
    }
    try {
        const RenderedNode shown = live->shown();
        if (shown.moves()) {
            live->letGo();  // moving parameters change nodes whose pictures are out
        }
        Picture* picture = shown.pictureAt(t);
        if (picture == nullptr) {
            answer.refusal = PreviewRefusal::kNoPicture;
            answer.message = "node " + quote(node) + " gives no picture at t = " + formatSeconds(t);
            return answer;
        }
        answer.width = picture->getWidth();
        answer.height = picture->getHeight();
        picture->getPixel(x, y, &answer.rgba[0], &answer.rgba[1], &answer.rgba[2], &answer.rgba[3]);
        shown.giveBack(picture);
        if (live->graph->cleanupDue()) {
            live->letGo();
            live->graph->cleanUpIfDue();
        }
    } catch (const std::bad_alloc&) {
        live_.reset();
        answer = {};
        answer.refusal = PreviewRefusal::kOutOfMemory;
        answer.message = "out of memory";
    }
    return answer;
}

}  // namespace zephrender

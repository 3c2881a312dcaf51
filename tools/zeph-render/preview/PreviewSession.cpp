#include "tools/zeph-render/preview/PreviewSession.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "framework/PictureRows.h"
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

    // The node shown, taking the render's steps.
    RenderedNode shown() const { return {*graph, *animation, index}; }
};

namespace {

unsigned rowThreads(const Options& options) {
    return options.threads.value_or(std::max(1u, std::thread::hardware_concurrency()));
}

// Every step-th pixel of each row and column of a picture, for the quick frames shown while
// the cursor is dragged.
class SampledPicture final : public Picture {
public:
    SampledPicture(const Picture& picture, uint32_t step) : picture_(picture), step_(step) {
        setResolution((picture.getWidth() + step - 1) / step,
                      (picture.getHeight() + step - 1) / step);
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        picture_.getPixel(x * step_, y * step_, red, green, blue, alpha);
    }

private:
    const Picture& picture_;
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

}  // namespace

PreviewSession::PreviewSession(const Options& options, const ModuleSet& module)
    : options_(options), module_(module), rows_(rowThreads(options)) {}

PreviewSession::~PreviewSession() = default;

void PreviewSession::load() {
    ++state_.loads;
    recent_.clear();
    recentBytes_ = 0;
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
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            const CheckedNode& node = graph.nodes[i];
            state_.nodes.push_back(
                {node.name, node.type->name, live->graph->node(i)->getDuration()});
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
    if (stopping_) {
        answer.refusal = PreviewRefusal::kStopping;
        answer.message = kStoppingMessage;
        return answer;
    }
    try {
        if (std::optional<PreviewFrame> recent = recentFrame(node, t, step)) {
            return std::move(*recent);
        }
    } catch (const std::bad_alloc&) {
        // No copy to give: rendered again.
    }
    Live* live = liveFor(node, answer.refusal, answer.message);
    if (live == nullptr) {
        return answer;
    }
    try {
        const RenderedNode shown = live->shown();
        Picture* picture = shown.pictureAt(t);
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
        beginReading(rows_, read, answer.shownWidth, answer.shownHeight, rgba_);
        rows_.finish();
        shown.giveBack(picture);
        live->graph->cleanUpIfDue();
        if (stopping_) {
            answer.refusal = PreviewRefusal::kStopping;
            answer.message = kStoppingMessage;
            return answer;
        }
        std::string error;
        if (!encodePng(answer.shownWidth, answer.shownHeight, rgba_, answer.png, error)) {
            answer.refusal = PreviewRefusal::kOutOfMemory;
            answer.message = error;
        } else {
            remember(node, t, step, answer);
        }
    } catch (const std::bad_alloc&) {
        live_.reset();  // a node may be left holding half a picture: made anew next time
        answer = {};
        answer.refusal = PreviewRefusal::kOutOfMemory;
        answer.message = "out of memory";
    }
    return answer;
}

std::optional<PreviewFrame> PreviewSession::recentFrame(const std::string& node, double t,
                                                        uint32_t step) {
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if (it->node == node && it->t == t && it->step == step) {
            PreviewFrame copy = it->frame;
            if (std::next(it) != recent_.end()) {
                Recent moved = std::move(*it);
                recent_.erase(it);
                recent_.push_back(std::move(moved));
            }
            return copy;
        }
    }
    return std::nullopt;
}

void PreviewSession::remember(const std::string& node, double t, uint32_t step,
                              const PreviewFrame& frame) {
    if (frame.png.size() > kRecentBytes) {
        return;
    }
    try {
        recent_.push_back({node, t, step, frame});
    } catch (const std::bad_alloc&) {
        return;  // only a shortcut
    }
    recentBytes_ += frame.png.size();
    while (recent_.size() > kRecentFrames || recentBytes_ > kRecentBytes) {
        recentBytes_ -= recent_.front().frame.png.size();
        recent_.pop_front();
    }
}

PreviewPixel PreviewSession::pixel(const std::string& node, double t, uint32_t x, uint32_t y) {
    PreviewPixel answer;
    if (stopping_) {
        answer.refusal = PreviewRefusal::kStopping;
        answer.message = kStoppingMessage;
        return answer;
    }
    Live* live = liveFor(node, answer.refusal, answer.message);
    if (live == nullptr) {
        return answer;
    }
    try {
        const RenderedNode shown = live->shown();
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
        live->graph->cleanUpIfDue();
    } catch (const std::bad_alloc&) {
        live_.reset();
        answer = {};
        answer.refusal = PreviewRefusal::kOutOfMemory;
        answer.message = "out of memory";
    }
    return answer;
}

}  // namespace zephrender

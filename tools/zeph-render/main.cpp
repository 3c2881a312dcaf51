// zeph-render: loads the movfx plug-in through its exports, builds a graph from a JSON file and
// renders one node's pictures to PNG files or raw RGBA. See docs/zeph-render.md.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "FrameWriter.h"
#include "GraphLoader.h"
#include "LiveGraph.h"
#include "Locations.h"
#include "Options.h"
#include "PluginModule.h"
#include "Renderer.h"
#include "Text.h"
#include "host/zeph.h"

extern "C" {
extern const unsigned char zeph_render_demo_graph[];
extern const size_t zeph_render_demo_graph_size;
}

namespace zephrender {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // the tool could not work: module, files, memory
constexpr int kExitBadInput = 2;  // the graph or the command line
constexpr int kExitNoFrame = 3;   // the node gave no picture to render

// Sources keep their one picture (a decoded BMP, rendered text) until cleanup; cleaning up once
// every this many frames drops whatever the graph still holds without decoding a BMP or
// rendering a text again for every frame.
constexpr int kCleanupInterval = 25;

// The most frames one run renders (more than four days at 25 frames a second); every frame
// is planned before the first is written, so a range is bounded before anything is allocated.
constexpr size_t kMaxFrames = 10'000'000;

// A graph file larger than this is refused rather than read.
constexpr std::uintmax_t kMaxGraphBytes = 64u << 20;

void printError(const std::string& message) {
    std::fprintf(stderr, "zeph-render: error: %s\n", message.c_str());
}

void printLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Where results go. When standard output carries results (raw frames, --pixel, --info, the
// type lists), the plug-in's own standard-output lines (the BMP reader's warnings) are moved to
// standard error: file descriptor 1 then points at standard error for the whole run, and the
// results are written to a duplicate of the original standard output.
class ResultStream {
public:
    explicit ResultStream(bool divert) {
        if (!divert) {
            file_ = stdout;
            return;
        }
        std::fflush(stdout);
        const int original = ::dup(STDOUT_FILENO);
        if (original >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
            file_ = ::fdopen(original, "wb");
        }
        if (file_ == nullptr) {
            file_ = stdout;  // nothing diverted: results and plug-in lines share standard output
        }
    }
    ~ResultStream() {
        std::fflush(stdout);
        if (file_ != stdout) {
            std::fclose(file_);
        }
    }
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;
    std::FILE* file() const { return file_; }

private:
    std::FILE* file_ = nullptr;
};

// A bar on standard error, drawn only when standard error is a terminal.
class Progress {
public:
    explicit Progress(size_t total) : total_(total), shown_(total > 1 && ::isatty(STDERR_FILENO)) {}
    void step(size_t done) {
        if (!shown_) {
            return;
        }
        constexpr size_t kWidth = 30;
        const size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
        std::string bar(filled, '#');
        bar.append(kWidth - filled, '-');
        std::fprintf(stderr, "\rzeph-render [%s] %zu/%zu frames", bar.c_str(), done, total_);
        std::fflush(stderr);
    }
    void finish() {
        if (shown_) {
            std::fprintf(stderr, "\n");
        }
    }
    bool shown() const { return shown_; }

private:
    size_t total_;
    bool shown_;
};

std::string defaultShown(const ParamInfo& param) {
    if (!param.hasDefault) {
        return "no default";
    }
    std::string text = "default " + param.defaultText;
    if (param.type == ZEPH_TYPE_INTEGER && param.defaultText.size() > 2 &&
        param.defaultText[1] == 'x') {
        if (const auto value = parseDescriptionInteger(param.defaultText)) {
            text += " (= " + std::to_string(*value) + ")";
        }
    }
    return text;
}

// A value to show in the example line of --describe: the default, else a placeholder.
std::string exampleValue(const ParamInfo& param) {
    switch (param.type) {
        case ZEPH_TYPE_INTEGER:
            if (param.hasDefault) {
                if (const auto value = parseDescriptionInteger(param.defaultText)) {
                    return std::to_string(*value);
                }
            }
            return "0";
        case ZEPH_TYPE_DECIMAL:
            if (param.hasDefault) {
                if (const auto value = parseDescriptionInteger(param.defaultText)) {
                    return std::to_string(*value) + ".0";
                }
                return param.defaultText;
            }
            return "1.0";
        case ZEPH_TYPE_BOOLEAN:
            return param.hasDefault ? param.defaultText : "true";
        case ZEPH_TYPE_ENUM:
            if (param.hasDefault) {
                return quote(param.defaultText);
            }
            return param.enumValues.empty() ? "\"\"" : quote(param.enumValues.front());
        case ZEPH_TYPE_REFERENCE:
            return "\"<node>\"";
        case ZEPH_TYPE_LIST:
            return param.elementType == ZEPH_TYPE_REFERENCE ? "[\"<node>\", \"<node>\"]" : "[]";
        default:
            return param.hasDefault ? quote(param.defaultText) : "\"<text>\"";
    }
}

std::string classification(const TypeInfo& type) {
    std::string text;
    for (const std::string& guid : type.classifications) {
        text += (text.empty() ? "" : ", ") + classificationWord(guid);
    }
    return text;
}

int listTypes(const PluginModule& module, std::FILE* out) {
    size_t width = 0;
    for (const TypeInfo& type : module.types().types()) {
        width = std::max(width, type.name.size());
    }
    std::fprintf(out, "%zu node types in %s:\n", module.types().types().size(),
                 module.path().c_str());
    for (const TypeInfo& type : module.types().types()) {
        const std::string kind = classification(type);
        std::fprintf(out, "  %-*s  %s%s: %s\n", static_cast<int>(width), type.name.c_str(),
                     type.nickname.c_str(), kind.empty() ? "" : (" (" + kind + ")").c_str(),
                     type.description.c_str());
    }
    for (const std::string& guid : module.unusable()) {
        std::fprintf(out, "  (the implementation %s is listed but cannot be used)\n", guid.c_str());
    }
    std::fprintf(out, "zeph-render --describe TYPE shows a type's parameters.\n");
    return kExitOk;
}

int printTypeDescription(const PluginModule& module, const std::string& name, std::FILE* out) {
    const TypeInfo* type = module.types().find(name);
    if (type == nullptr) {
        printError("unknown node type " + quote(name) + didYouMean(name, module.types().names()) +
                   "; zeph-render --list shows the plug-in's types");
        return kExitBadInput;
    }
    const std::string kind = classification(*type);
    std::fprintf(out, "%s: %s%s\n%s\nGUID %s\n\n", type->name.c_str(), type->nickname.c_str(),
                 kind.empty() ? "" : (" (" + kind + ")").c_str(), type->description.c_str(),
                 type->guid.c_str());
    if (type->params.empty()) {
        std::fprintf(out, "Parameters: none\n");
    } else {
        size_t nameWidth = 0;
        size_t typeWidth = 0;
        for (const ParamInfo& param : type->params) {
            nameWidth = std::max(nameWidth, param.utf8Name.size());
            typeWidth = std::max(typeWidth, describeType(param).size());
        }
        std::fprintf(out, "Parameters:\n");
        for (const ParamInfo& param : type->params) {
            std::fprintf(out, "  %-*s  %-*s  %s\n      %s: %s\n", static_cast<int>(nameWidth),
                         param.utf8Name.c_str(), static_cast<int>(typeWidth),
                         describeType(param).c_str(), defaultShown(param).c_str(),
                         param.localName.c_str(), param.description.c_str());
        }
    }
    std::string example = "  \"my-node\": { \"type\": " + quote(type->name);
    for (const ParamInfo& param : type->params) {
        example += ", " + quote(param.utf8Name) + ": " + exampleValue(param);
    }
    example += " }";
    std::fprintf(out,
                 "\nIn a graph file (a parameter left out takes its default, or the node's own "
                 "fallback):\n%s\n",
                 example.c_str());
    return kExitOk;
}

std::optional<std::string> readFile(const std::string& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read the graph file " + quote(path) + ": it is a folder";
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxGraphBytes) {
        error = "the graph file " + quote(path) + " is larger than 64 MiB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the graph file " + quote(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read the graph file " + quote(path);
        return std::nullopt;
    }
    return text;
}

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

    VideoObject* node() const { return live.node(nodeIndex); }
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
            const std::filesystem::path parent = std::filesystem::path(name).parent_path();
            std::error_code ec;
            if (!parent.empty()) {
                std::filesystem::create_directories(parent, ec);
            }
            std::FILE* file = std::fopen(name.c_str(), "wb");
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
                     firstFile.c_str(), lastFile.empty() ? "" : " ... ", lastFile.c_str());
    }
    return kExitOk;
}

int run(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<Options> parsed = parseOptions(args, error);
    if (!parsed) {
        printError(error);
        std::fprintf(stderr, "zeph-render --help shows the options\n");
        return kExitBadInput;
    }
    const Options& options = *parsed;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("zeph-render 1.0\n");
        return kExitOk;
    }

    const bool resultsOnStdout =
        options.toStdout() || options.pixel || options.info || options.list || options.describe;
    ResultStream results(resultsOnStdout);

    std::string modulePath;
    if (options.plugin) {
        modulePath = *options.plugin;
    } else {
        const std::vector<std::string> candidates = moduleCandidates();
        for (const std::string& candidate : candidates) {
            std::error_code ec;
            if (std::filesystem::exists(candidate, ec)) {
                modulePath = candidate;
                break;
            }
        }
        if (modulePath.empty()) {
            std::string tried;
            for (const std::string& candidate : candidates) {
                tried += (tried.empty() ? "" : ", ") + quote(candidate);
            }
            printError("cannot find the plug-in module movfx.so (looked for " + tried +
                       "); give its path with --plugin");
            return kExitFailure;
        }
    }
    const std::unique_ptr<PluginModule> module = PluginModule::load(modulePath, error);
    if (!module) {
        printError(error);
        return kExitFailure;
    }
    if (options.list) {
        return listTypes(*module, results.file());
    }
    if (options.describe) {
        return printTypeDescription(*module, *options.describe, results.file());
    }

    LoadContext context;
    std::string text;
    if (options.graph) {
        const std::optional<std::string> file = readFile(*options.graph, error);
        if (!file) {
            printError(error);
            return kExitBadInput;
        }
        text = *file;
        context.fileName = *options.graph;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(*options.graph, ec);
        context.baseFolder = (ec ? std::filesystem::path(*options.graph) : absolute)
                                 .lexically_normal()
                                 .parent_path()
                                 .string();
    } else {
        text.assign(reinterpret_cast<const char*>(zeph_render_demo_graph),
                    zeph_render_demo_graph_size);
        context.baseFolder = demoFolder();
        context.fileName = "the built-in demo (" + context.baseFolder + "/demo.json)";
    }
    context.types = &module->types();
    context.check = runRegisteredCheck;
    context.fontsFolder = userFontsFolder();
    const LoadResult loaded = loadGraph(text, context);
    printLines(loaded.warnings);
    if (!loaded.ok()) {
        printLines(loaded.errors);
        return kExitBadInput;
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
    const Job job{options, graph, *live, nodeIndex, context.fileName, results.file()};
    if (options.pixel) {
        return showPixel(job);
    }
    if (options.info) {
        return showInfo(job);
    }
    return render(job);
}

}  // namespace
}  // namespace zephrender

int main(int argc, char** argv) {
    try {
        return zephrender::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        zephrender::printError("out of memory");
    } catch (const std::exception& e) {
        zephrender::printError(e.what());
    }
    return zephrender::kExitFailure;
}

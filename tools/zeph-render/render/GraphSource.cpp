/*
 * Turns the command line's choice of a graph into text and the context its load needs.
 * readGraphSource takes the slideshow first, then a named graph file, then the built-in demo, and
 * fills the rest of the context alike for all three. The slideshow path goes through
 * slideshowText, which has slideshowFiles expand the folders and then writes a timeline from the
 * names. A failure in a helper comes back up as nullopt, its message already in `error`.
 */
#include "tools/zeph-render/render/GraphSource.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "host/zeph.h"
#include "platform/FontsFolder.h"
#include "platform/ToolFiles.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/timeline/Timeline.h"

extern "C" {
extern const unsigned char zeph_render_demo_graph[];
extern const size_t zeph_render_demo_graph_size;
}

namespace zephrender {
namespace {

// Nullopt means that no check is registered for this type and parameter name, which keeps "nothing
// to ask" apart from a check that answered false.
std::optional<bool> runRegisteredCheck(const TypeInfo& type, const _ZEPHParameter& parameter) {
    const ZephValidationCheck check =
        ObjectDescription::findValidationCheck(type.guid.c_str(), ZephString(parameter.name));
    if (check == nullptr) {
        return std::nullopt;
    }
    return check(parameter);
}

}  // namespace

std::optional<std::vector<std::string>> slideshowFiles(const std::vector<std::string>& named,
                                                       std::string& error) {
    std::vector<std::string> files;
    for (const std::string& name : named) {
        std::error_code ec;
        const std::filesystem::path path = platform::toPath(name);
        // A path that does not exist or cannot be examined also answers false here, so its name is
        // passed on unchanged and without an error.
        if (!std::filesystem::is_directory(path, ec)) {
            files.push_back(name);
            continue;
        }
        // A folder gives its photos and clips, by name (a camera numbers them in order): the
        // files of other kinds beside them, and its folders, are not the film's.
        std::vector<std::filesystem::path> found;
        // With `ec` nothing is thrown: a folder that cannot be opened, or a step that fails, ends
        // the loop, and the test after it tells that from a normal end.
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string file = platform::fromPath(it->path());
            // An entry whose type cannot be read is skipped, and the walk's own `ec` stays as it
            // was.
            std::error_code typeError;
            if (it->is_regular_file(typeError) && (isPhotoName(file) || isClipName(file))) {
                found.push_back(it->path());
            }
        }
        if (ec) {
            error = "cannot read the folder " + quote(name) + ": " + ec.message();
            return std::nullopt;
        }
        if (found.empty()) {
            error = "the folder " + quote(name) + " holds no photos or clips";
            return std::nullopt;
        }
        // Directory order is unspecified, hence the sort. It compares names byte by byte, not by
        // number: "img10.jpg" comes before "img2.jpg", while "img02.jpg" comes before "img10.jpg".
        // Each folder is sorted alone, so the order of the command line's names is kept.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.filename().generic_u8string() < b.filename().generic_u8string();
        });
        for (const std::filesystem::path& file : found) {
            files.push_back(platform::fromPath(file));
        }
    }
    return files;
}

std::optional<std::string> slideshowText(const Options& options, const std::string& folder,
                                         std::string& error) {
    SlideshowPlan plan;
    std::error_code ec;
    const std::filesystem::path base = platform::toPath(folder);
    // Each file as the timeline in `folder` names it: relative to it where it can be, with "/"
    // between folders, which every system reads, so that the timeline moves with its photos.
    const auto named = [&](const std::string& file) {
        const std::filesystem::path absolute =
            std::filesystem::absolute(platform::toPath(file), ec);
        // From the base /w/film, the file /w/pics/a.jpg becomes "../pics/a.jpg". Where no relative
        // path exists, as between two Windows drives, proximate gives the absolute path back; on
        // an error the absolute path is used.
        const std::filesystem::path relative = std::filesystem::proximate(absolute, base, ec);
        const std::u8string text = (ec ? absolute : relative.lexically_normal()).generic_u8string();
        return std::string(text.begin(), text.end());
    };
    const std::optional<std::vector<std::string>> files =
        slideshowFiles(options.slideshowFiles, error);
    if (!files) {
        return std::nullopt;
    }
    for (const std::string& file : *files) {
        plan.photos.push_back(named(file));
    }
    if (options.music) {
        plan.music = named(*options.music);
    }
    plan.title = options.title;
    return writeTimeline(slideshowTimeline(plan));
}

std::optional<GraphSource> readGraphSource(const Options& options, const ModuleSet& module,
                                           const AudioProbe& probe, std::string& error) {
    GraphSource source;
    LoadContext& context = source.context;
    if (options.slideshow) {
        // The photos are named from the folder the command runs in.
        std::error_code ec;
        context.baseFolder = platform::fromPath(std::filesystem::current_path(ec));
        // The names are made relative to the same folder that the context carries as its base.
        std::optional<std::string> text = slideshowText(options, context.baseFolder, error);
        if (!text) {
            return std::nullopt;
        }
        source.text = std::move(*text);
        context.fileName = "the slideshow";
    } else if (options.graph) {
        std::optional<std::string> file = readGraphFile(*options.graph, error);
        if (!file) {
            return std::nullopt;
        }
        source.text = std::move(*file);
        context.fileName = terminalSafe(*options.graph);
        context.baseFolder = graphFolder(*options.graph);
    } else {
        // The length is passed explicitly, so the demo's bytes need no closing zero.
        source.text.assign(reinterpret_cast<const char*>(zeph_render_demo_graph),
                           zeph_render_demo_graph_size);
        context.baseFolder = demoFolder();
        context.fileName = terminalSafe("the built-in demo (" + context.baseFolder + "/demo.json)");
    }
    context.types = &module.types();
    context.check = runRegisteredCheck;
    context.fontsFolder = platform::fontsFolder();
    context.renderNode = options.node;
    context.memoryBudget = options.memoryLimit.value_or(0);
    // hardware_concurrency may answer 0 when the count is unknown; max turns that into one thread.
    // A count given in the options is taken as it is.
    context.decodeThreads =
        options.threads.value_or(std::max(1u, std::thread::hardware_concurrency()));
    if (!options.noAudio) {
        context.probeAudio = probe;
    }
    return source;
}

}  // namespace zephrender

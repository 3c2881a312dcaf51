/*
 * Turns a graph file's text into a checked graph plus lists of errors and warnings. The text is
 * parsed, a timeline is expanded into ordinary nodes, all nodes are declared, their parameters are
 * read, and references become indexes into the node list. Rendering cost is judged next, and only
 * then do the checks that open files run. A single Messages object collects what each stage finds.
 * Most stages carry on after an error so that one load reports many. Later stages refer to nodes
 * and parameters by index, so the node list must not change once it is declared.
 */
#include "tools/zeph-render/graph/GraphLoader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "host/zeph.h"
#include "platform/ToolFiles.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/AudioTracks.h"
#include "tools/zeph-render/graph/Canvas.h"
#include "tools/zeph-render/graph/ColourStrings.h"
#include "tools/zeph-render/graph/FontCheck.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/Keyframes.h"
#include "tools/zeph-render/graph/MemoryBudget.h"
#include "tools/zeph-render/graph/NodeAdvice.h"
#include "tools/zeph-render/graph/ValueConversion.h"
#include "tools/zeph-render/graph/ValueWarnings.h"
#include "tools/zeph-render/graph/Warnings.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {
namespace {

// The path holds the keys that lead to the object with the duplicate. For "nodes" alone the key is
// a node name, and for "nodes", "blur" it is a parameter of the node blur. Deeper or other paths
// get the general wording.
std::string duplicateMessage(const DuplicateKey& duplicate) {
    const std::vector<std::string>& path = duplicate.path;
    if (path.empty()) {
        return "the top-level key " + quote(duplicate.key) + " stands twice";
    }
    if (path.size() == 1 && path[0] == "nodes") {
        return "the node " + quote(duplicate.key) + " is defined twice; node names must be unique";
    }
    if (path.size() == 2 && path[0] == "nodes") {
        return at(path[1], duplicate.key) + ": given twice; give each parameter once";
    }
    return "the key " + quote(duplicate.key) + " stands twice in one object";
}

// The text starts with a semicolon because it is appended to the message about an unknown
// parameter.
std::string parameterList(const TypeInfo& type) {
    if (type.params.empty()) {
        return "; it takes no parameters";
    }
    return "; its parameters are " + quotedList(type.paramNames());
}

// What a timeline asks of the modules' types.
TimelineTypes typesForTimeline(const TypeCatalog* types) {
    // The function keeps the bare catalog pointer, so the catalog must outlive it. Without a
    // catalog each type name counts as unknown.
    return [types](const std::string& name) -> std::optional<TimelineType> {
        const TypeInfo* type = types != nullptr ? types->find(name) : nullptr;
        if (type == nullptr) {
            return std::nullopt;
        }
        // The keys a node of the type may hold: its parameters, and the colour string.
        std::vector<std::string> keys = type->paramNames();
        if (takesColourString(*type)) {
            keys.emplace_back("color");
        }
        return TimelineType{std::move(keys), hasSizeParameters(*type)};
    };
}

// Whether a clip a timeline names has sound, through the load's own probe of audio files.
ClipSound clipSoundFor(const LoadContext& context) {
    // The empty function lets the receiver tell "cannot be asked" from "has no sound".
    if (!context.probeAudio) {
        return {};
    }
    // Probe and folder are copied into the function, so it does not depend on the context staying
    // alive.
    return [probe = context.probeAudio, base = context.baseFolder](const std::string& path) {
        const bool absolute = platform::toPath(path).is_absolute();
        AudioFileInfo info;
        std::string error;
        // With the base "/work", "a.wav" is probed as "/work/a.wav", while an absolute path, or
        // any path when there is no base, goes in unchanged. Only the yes or no is used; the
        // probe's info and error text are dropped.
        return probe(absolute || base.empty() ? path : base + "/" + path, info, error);
    };
}

// How long a clip a timeline names lasts, asked of a node of its type made for the question, so
// that a scene lasts what its clip shows in the render. Only where the load reads files (its
// checks run), and only a regular file: a named pipe would block the question.
ClipLength clipLengthFor(const LoadContext& context) {
    if (!context.check || context.types == nullptr) {
        return {};
    }
    return [types = context.types, base = platform::toUtf16(context.baseFolder)](
               const std::string& typeName, const std::string& path) -> std::optional<double> {
        const TypeInfo* type = types->find(typeName);
        const ParamInfo* param = type != nullptr ? type->findParam("path") : nullptr;
        // The question needs a string parameter "path" to set, and both table functions: a node
        // that could be created but not destroyed would leak.
        if (param == nullptr || param->type != ZEPH_TYPE_STRING || type->table.create == nullptr ||
            type->table.destroy == nullptr) {
            return std::nullopt;
        }
        Value value;
        value.type = ZEPH_TYPE_STRING;
        value.text = platform::toUtf16(path);
        std::error_code ec;
        // The error_code form does not throw, so a missing or unreachable file simply gives no
        // length.
        if (!std::filesystem::is_regular_file(std::filesystem::path(expandedPath(base, value.text)),
                                              ec)) {
            return std::nullopt;
        }
        // Declared before the node and destroyed at the end of the scope, so the manager is still
        // alive when the node is destroyed below.
        ZEPHMgr manager(base);
        VideoObject* node = nullptr;
        const ZephString name = u"clip length";
        if (type->table.create(&node, name.c_str()) != 0 || node == nullptr) {
            return std::nullopt;
        }
        std::optional<double> length;
        if (manager.addVideoObject(node)) {
            // Only "path" is set; the node's other parameters stay as creation left them.
            const ParameterRecord record(param->name, value);
            node->setParameter(record.record());
            const double seconds = node->getDuration();
            // Zero, negative, infinite and not-a-number durations all count as unknown.
            // Not-a-number already fails the comparison with 0.
            if (seconds > 0 && std::isfinite(seconds)) {
                length = seconds;
            }
        }
        // Reached also when the manager refused the node, so a created node is destroyed on both
        // ways through.
        type->table.destroy(node);
        return length;
    };
}

// Serves one load: finish() moves the result out, so run() can be called once. The text and the
// context are only referred to and must outlive the object.
class Loader {
public:
    Loader(std::string_view text, const LoadContext& context)
        : text_(text), context_(context), messages_(context.fileName), values_(messages_) {
        result_.graph.baseFolder = context.baseFolder;
        base16_ = platform::toUtf16(context.baseFolder);
    }

    // Each early return goes through finish(), so the messages gathered so far reach the caller.
    LoadResult run() {
        const JsonDocument document = readJson(text_);
        if (!document.valid) {
            messages_.errorAt(textPosition(text_, document.errorOffset), document.error);
            return finish();
        }
        if (!document.duplicates.empty()) {
            // All duplicates are reported before the load stops, as the file does not tell which
            // of two values was meant.
            for (const DuplicateKey& duplicate : document.duplicates) {
                messages_.error("", duplicateMessage(duplicate));
            }
            return finish();
        }
        const Json& root = document.root;
        if (!root.is_object()) {
            messages_.error("",
                            "the graph must be a JSON object with \"nodes\" and \"output\", "
                            "not " +
                                describeJson(root));
            return finish();
        }
        if (hasTimeline(root)) {
            // The timeline becomes the graph it stands for, which is then loaded as written.
            std::vector<TimelineScene> scenes;
            std::optional<Json> graph =
                expandTimeline(root, timelineTypes(), messages_, clipSoundFor(context_),
                               clipLengthFor(context_), &scenes);
            if (!graph) {
                return finish();
            }
            // Scenes are stored only after a successful expansion; a refused timeline leaves the
            // graph without any.
            result_.graph.scenes = std::move(scenes);
            return loadRoot(*graph);
        }
        return loadRoot(root);
    }

private:
    TimelineTypes timelineTypes() const { return typesForTimeline(context_.types); }

    // The order matters: the canvas comes first because reading nodes uses its size and
    // background, nodes are declared before they are read, and the output is looked up once the
    // node names are known.
    LoadResult loadRoot(const Json& root) {
        for (const auto& [key, value] : root.items()) {
            if (key != "nodes" && key != "output" && key != "audio" && key != "canvas") {
                messages_.error("", "unknown key " + quote(key) + " at the top level" +
                                        didYouMean(key, {"nodes", "output", "audio", "canvas"},
                                                   messages_.suggestionSteps()) +
                                        "; a graph has \"nodes\", \"output\" and may have "
                                        "\"audio\" and \"canvas\"");
            }
        }
        if (const auto canvas = root.find("canvas"); canvas != root.end()) {
            canvas_ = readCanvas(*canvas, messages_);
            result_.graph.fps = canvas_.fps;
        }
        const auto nodes = root.find("nodes");
        if (nodes == root.end()) {
            messages_.error("", "the graph has no \"nodes\"");
        } else if (!nodes->is_object()) {
            messages_.error("",
                            "\"nodes\" must be an object that maps each node name to its "
                            "node, not " +
                                describeJson(*nodes));
        } else {
            // The canvas's background is two nodes more, read as the file's own.
            const Json* nodeList = &*nodes;
            Json withBackground;
            std::string onBackground;
            // The background is added only when "output" names a node of the file. Otherwise it is
            // skipped and readOutput() reports what is wrong with the output.
            const auto output = root.find("output");
            if (canvas_.background && context_.types != nullptr && output != root.end() &&
                output->is_string() && nodes->contains(output->get_ref<const std::string&>())) {
                // The parsed document is constant, so the two nodes go into a copy. The copy is
                // declared outside this block because nodeList points to it until all nodes are
                // read.
                withBackground = *nodes;
                onBackground =
                    addCanvasBackground(canvas_, *context_.types,
                                        output->get_ref<const std::string&>(), withBackground);
                nodeList = &withBackground;
            }
            // Every name must be known before any parameter is read, since a node may refer to one
            // that stands later in the file.
            declareNodes(*nodeList);
            size_t index = 0;
            for (const auto& item : nodeList->items()) {
                // The running index fits because declareNodes() adds exactly one entry for each
                // item, bad ones included, and both loops walk the same object in the same order.
                readNode(result_.graph.nodes[index++], item.value());
            }
            reportCycles(result_.graph.nodes, messages_);
            readOutput(root);
            // The file's own output is checked first and then replaced by the node that puts it on
            // the background. A refused output stays empty.
            if (!onBackground.empty() && !result_.graph.output.empty()) {
                result_.graph.output = onBackground;
            }
        }
        // Without usable nodes the output is still read, so that its own errors are reported in
        // the same run. No name is declared then, so any string it gives is refused.
        if (nodes == root.end() || !nodes->is_object()) {
            readOutput(root);
        }
        if (const auto audio = root.find("audio"); audio != root.end()) {
            readAudioTracks(*audio, base16_, context_.probeAudio, values_, messages_,
                            result_.graph.audio, result_.graph.loudness);
        }
        warnAboutFileNames(result_.graph, messages_);
        checkRendering();
        // The errors are tested here and again below, because each of these steps writes to the
        // same messages.
        if (context_.fontsFolder && !messages_.hasErrors()) {
            warnAboutFonts(result_.graph, *context_.fontsFolder, messages_);
        }
        if (!messages_.hasErrors()) {
            warnAboutGraph(result_.graph, context_.fontsFolder.value_or(std::u16string()),
                           messages_);
            warnAboutValues(result_.graph, context_.types, messages_);
        }
        return finish();
    }

    // The checks of what rendering will cost, from the node rendered: the graph's depth and
    // fan-out (on a graph otherwise sound), then the memory budget, all before anything is
    // decoded; the plug-in's checks, which decode the files they check, run only within the
    // budget.
    void checkRendering() {
        const std::string& name = context_.renderNode ? *context_.renderNode : result_.graph.output;
        const size_t root = result_.graph.find(name);
        // The empty name is ruled out explicitly: a node with an empty name stays in the list
        // after its error and could otherwise pass for a missing output.
        const bool rooted = !name.empty() && root < result_.graph.nodes.size();
        if (rooted && !messages_.hasErrors()) {
            checkGraphShape(result_.graph.nodes, root, messages_);
        }
        std::vector<size_t> nodes;
        if (rooted) {
            nodes = reachableFrom(result_.graph.nodes, root);
        } else {
            // With no node to start from, all nodes are counted towards the budget.
            for (size_t n = 0; n < result_.graph.nodes.size(); ++n) {
                nodes.push_back(n);
            }
        }
        uint64_t making = 0;
        if (context_.memoryBudget != 0 &&
            !checkMemoryBudget(result_.graph, nodes, base16_, context_.memoryBudget, messages_,
                               result_.memoryNeeded, &making)) {
            // Over the budget the load ends here, before any check opens a file. The error is
            // already in the messages.
            return;
        }
        decodeAhead(making);
        // These checks cover the parameters of all nodes read, also of those the rendered node
        // does not reach.
        for (const PendingCheck& pending : pendingChecks_) {
            const CheckedNode& node = result_.graph.nodes[pending.node];
            const ParamValue& param = node.params[pending.param];
            const std::string where = at(node.name, param.info->utf8Name);
            if (!param.track) {
                runValidationCheck(context_.check, base16_, *node.type, *param.info, param.value,
                                   where, param.fromDefault, messages_);
                continue;
            }
            // A moving value is checked at every keyframe.
            for (size_t k = 0; k < param.track->keys.size(); ++k) {
                runValidationCheck(context_.check, base16_, *node.type, *param.info,
                                   param.track->keys[k].value,
                                   where + ", keyframe " + std::to_string(k + 1), false, messages_);
            }
        }
    }

    // The checks decode their files one by one on this thread (a 12-megapixel JPEG takes some
    // 100 ms): the checks of "path" a module lets run ahead are run first, context_.decodeThreads
    // at a time or as many as the budget leaves room for while decoding (`making`, the largest
    // passing need), and only as many files as the module keeps for the checks run after.
    void decodeAhead(uint64_t making) {
        unsigned threads = context_.decodeThreads;
        if (context_.memoryBudget != 0 && making != 0) {
            // The subtraction relies on the budget check having passed, so this must run after it.
            // With a budget of 1000, a need of 700 and 100 for making, 300 are spare and at most 1
            // + 3 = 4 threads run.
            const uint64_t spare = context_.memoryBudget - result_.memoryNeeded;
            threads = static_cast<unsigned>(std::min<uint64_t>(threads, 1 + spare / making));
        }
        // With a single thread, running ahead gains nothing over the checks themselves.
        if (!context_.check || threads < 2) {
            return;
        }
        std::vector<AheadCheck> checks;
        std::set<ZephString> seen;
        std::unordered_map<const TypeInfo*, uint64_t> sent;  // bytes of decodes, by type
        for (const PendingCheck& pending : pendingChecks_) {
            const CheckedNode& node = result_.graph.nodes[pending.node];
            const ParamValue& param = node.params[pending.param];
            const uint64_t kept = checkAheadBytesOf(*node.type);
            // A type that keeps no bytes would decode its file twice, once here and once in its
            // check, so it is passed over. Moving values and typed values that do not fit the
            // parameter are left to the ordinary checks.
            if (kept == 0 || param.track || param.info->utf8Name != "path" ||
                param.value.type != ZEPH_TYPE_STRING || param.info->type != ZEPH_TYPE_STRING) {
                continue;
            }
            Value value = param.value;
            value.text = expandedPath(base16_, param.value.text);
            std::error_code ec;
            // Only regular files: opening a named pipe would block.
            if (!std::filesystem::is_regular_file(std::filesystem::path(value.text), ec) ||
                !seen.insert(value.text).second) {
                continue;
            }
            const std::optional<movfx::advice::MemoryShare> share =
                memoryShareOf(result_.graph, pending.node, base16_);
            uint64_t& bytes = sent[node.type];
            // The sum is not taken back when a file does not fit. With 100 kept and files of 60,
            // 50 and 30, the first goes ahead, the second brings the sum to 110, and it and all
            // later files of the type wait for their checks. A file whose share is unknown adds
            // nothing.
            bytes += share ? share->bytes : 0;
            if (bytes > kept) {
                continue;
            }
            checks.push_back({node.type, param.info, std::move(value)});
        }
        // No messages are passed in: a file that fails here is reported by its ordinary check
        // afterwards.
        runChecksAhead(context_.check, checks, threads);
    }

    LoadResult finish() {
        // Asked before the errors are taken out of the messages, as the answer depends on them.
        result_.outOfMemory = messages_.onlyOutOfMemory();
        result_.errors = messages_.takeErrors();
        result_.warnings = messages_.takeWarnings();
        return std::move(result_);
    }

    // Every item gets an entry, with a null type when something is wrong with it. References to a
    // faulty node therefore still resolve and cause no second error.
    void declareNodes(const Json& nodes) {
        for (const auto& [name, body] : nodes.items()) {
            if (name.empty()) {
                messages_.error("", "a node needs a name: the key \"\" names none");
            } else if (name.find('\0') != std::string::npos) {
                messages_.error("", "the node name " + quote(name) + " holds a zero character");
            }
            // The index is the list's size before the entry is added, so this line must stay ahead
            // of the emplace_back.
            names_.add(name, result_.graph.nodes.size());
            CheckedNode& node = result_.graph.nodes.emplace_back();
            node.name = name;
            if (!body.is_object()) {
                messages_.error(at(name),
                                "a node must be an object with a \"type\" and its parameters, "
                                "not " +
                                    describeJson(body));
                continue;
            }
            const auto type = body.find("type");
            if (type == body.end()) {
                messages_.error(at(name),
                                "the node has no \"type\"; zeph-render --list shows the types");
            } else if (!type->is_string()) {
                messages_.error(at(name, "type"),
                                "expected a node type name (a string), got " + describeJson(*type));
            } else {
                const std::string& typeName = type->get_ref<const std::string&>();
                node.type = context_.types != nullptr ? context_.types->find(typeName) : nullptr;
                if (node.type == nullptr) {
                    unknownType(typeName, name);
                }
            }
        }
        // One message per unknown type, naming every node that uses it.
        for (const auto& [typeName, users] : unknownTypes_) {
            // The message stands at the first user and names the rest: for users a, b and c it is
            // placed at a and says that b and c "use" it too; with a and b alone, b "uses" it.
            std::string others;
            if (users.size() > 1) {
                others = "; " + quotedList({users.begin() + 1, users.end()}) +
                         (users.size() > 2 ? " use" : " uses") + " it too";
            }
            messages_.error(
                at(users.front(), "type"),
                "unknown node type " + quote(typeName) +
                    didYouMean(typeName,
                               context_.types != nullptr ? context_.types->names()
                                                         : std::vector<std::string>{},
                               messages_.suggestionSteps()) +
                    "; the plug-in has no such type (zeph-render --list shows its types)" + others);
        }
    }

    void unknownType(const std::string& typeName, const std::string& node) {
        // The index keeps this linear when a file names many different unknown types.
        const auto [known, added] = unknownTypeIndex_.emplace(typeName, unknownTypes_.size());
        if (added) {
            unknownTypes_.push_back({typeName, {node}});
        } else {
            unknownTypes_[known->second].second.push_back(node);
        }
    }

    void readNode(CheckedNode& node, const Json& fileBody) {
        // Silent, because declareNodes() has already reported both cases.
        if (node.type == nullptr || !fileBody.is_object()) {
            return;
        }
        // Colour strings and the canvas size become plain parameters before anything is read,
        // in a copy of the body only where there is something to write.
        Json rewritten;
        const bool rewrite = fileBody.contains("color") || canvas_.width || canvas_.height;
        if (rewrite) {
            rewritten = fileBody;
            expandColourString(rewritten, *node.type, node.name, messages_);
            applyCanvasSize(canvas_, *node.type, rewritten);
        }
        const Json& body = rewrite ? rewritten : fileBody;
        std::set<std::string> given;
        for (const auto& [key, json] : body.items()) {
            if (key == "type") {
                continue;
            }
            const ParamInfo* param = node.type->findParam(key);
            if (param == nullptr) {
                messages_.error(
                    at(node.name, key),
                    node.type->name + " has no parameter " + quote(key) +
                        didYouMean(key, node.type->paramNames(), messages_.suggestionSteps()) +
                        parameterList(*node.type));
                continue;
            }
            // Marked as given before its value is read, so that a refused value is not also
            // replaced by the default.
            given.insert(key);
            if (isKeyframes(json)) {
                if (std::optional<Track> track = readTrack(
                        json, node.type, *param, at(node.name, key), values_, messages_)) {
                    addMovingParam(node, *param, std::move(*track));
                }
                continue;
            }
            std::optional<Value> value = values_.convert(json, *param, at(node.name, key));
            // The node's own rules are asked only about a converted value. When the conversion
            // failed, its message is already out and the error here stays empty.
            if (const std::string error =
                    value ? valueErrorOf(*node.type, param->utf8Name, givenValue(*value, false))
                          : "";
                !error.empty()) {
                messages_.error(at(node.name, key), error);
            } else if (value) {
                addParam(node, *param, std::move(*value), false);
            }
        }
        // An omitted parameter takes the description's default where it has one; otherwise it
        // stays unset and the node's own fallback applies.
        for (const ParamInfo& param : node.type->params) {
            if (given.count(param.utf8Name) == 0 && param.hasDefault) {
                std::optional<Value> value =
                    values_.defaultValue(param, at(node.name, param.utf8Name));
                if (value) {
                    addParam(node, param, std::move(*value), true);
                }
            }
        }
    }

    // A relative font file, as the node's module tells one, is resolved against the graph file's
    // folder now: the node hands it to the font library as it stands.
    void resolveFontPath(const TypeInfo& type, const ParamInfo& param, Value& value) const {
        // With the base "/work", "fonts/a.ttf" becomes "/work/fonts/a.ttf". Empty text, a leading
        // slash or an unknown base leaves the value as written.
        if (value.type == ZEPH_TYPE_STRING && !value.text.empty() && value.text.front() != u'/' &&
            !base16_.empty() && valueUseOf(type, param.utf8Name) == movfx::ValueUse::kFontFile) {
            value.text = base16_ + u"/" + value.text;
        }
    }

    // Every keyframe's reference is an input of the node, so that the cycle and shape checks
    // and the cleanup order cover whatever the node will read at any time.
    void addMovingParam(CheckedNode& node, const ParamInfo& param, Track track) {
        for (size_t k = 0; k < track.keys.size(); ++k) {
            // Changed in place, which has to happen before the track becomes constant and shared
            // below.
            Value& value = track.keys[k].value;
            resolveFontPath(*node.type, param, value);
            if (value.type == ZEPH_TYPE_REFERENCE) {
                addInput(node, param, value.text,
                         at(node.name, param.utf8Name) + ", keyframe " + std::to_string(k + 1));
            }
        }
        auto shared = std::make_shared<const Track>(std::move(track));
        // The subtraction gives the node's index only if the node is an element of the graph's own
        // list. The parameter count is taken before the push_back, so it is the index of the
        // parameter about to be added: the third node's third parameter gives 2 and 2.
        pendingChecks_.push_back(
            {static_cast<size_t>(&node - result_.graph.nodes.data()), node.params.size()});
        // The stored value is the one at time 0, which Animation takes as already set and compares
        // later values with. Keyframes 10 at 2 s and 30 at 4 s give 10; linear ones of 0 at -1 s
        // and 10 at 1 s give 5.
        node.params.push_back({&param, shared->valueAt(0.0), false, shared});
    }

    void addParam(CheckedNode& node, const ParamInfo& param, Value value, bool fromDefault) {
        const std::string where = at(node.name, param.utf8Name);
        resolveFontPath(*node.type, param, value);
        if (value.type == ZEPH_TYPE_REFERENCE) {
            addInput(node, param, value.text, where);
        } else if (value.type == ZEPH_TYPE_LIST) {
            // Each reference in a list is an input of its own; lists inside lists are not
            // searched.
            for (size_t i = 0; i < value.list.size(); ++i) {
                if (value.list[i].type == ZEPH_TYPE_REFERENCE) {
                    addInput(node, param, value.list[i].text,
                             where + ", element " + std::to_string(i + 1));
                }
            }
        }
        // Checked once the whole graph is read (see checkRendering).
        pendingChecks_.push_back(
            {static_cast<size_t>(&node - result_.graph.nodes.data()), node.params.size()});
        node.params.push_back({&param, std::move(value), fromDefault, nullptr});
    }

    void addInput(CheckedNode& node, const ParamInfo& param, const ZephString& target,
                  const std::string& where) {
        // A name that does not resolve is reported by the lookup and adds no input, so the indexes
        // in inputs always point at declared nodes.
        if (const auto index = names_.resolve(platform::toUtf8(target), where, messages_)) {
            node.inputs.push_back({*index, param.utf8Name});
        }
    }

    // On every failure the graph's output stays empty, which checkRendering() takes as having no
    // node to start from.
    void readOutput(const Json& root) {
        const auto output = root.find("output");
        if (output == root.end()) {
            return;  // --node may name the node to render
        }
        if (!output->is_string()) {
            messages_.error("", "\"output\" must name the node to render (a string), not " +
                                    describeJson(*output));
            return;
        }
        const std::string& name = output->get_ref<const std::string&>();
        if (!names_.contains(name)) {
            messages_.error(
                "", "\"output\" names " + quote(name) + ", which is not a node of the graph" +
                        didYouMean(name, names_.inFileOrder(), messages_.suggestionSteps()));
            return;
        }
        result_.graph.output = name;
    }

    std::string_view text_;
    const LoadContext& context_;
    Canvas canvas_;
    Messages messages_;
    // Must stay below messages_: members are initialised in the order of declaration, and the
    // converter is built on it.
    ValueConverter values_;
    LoadResult result_;
    ZephString base16_;
    NodeNames names_;
    std::vector<std::pair<std::string, std::vector<std::string>>> unknownTypes_;  // in file order
    std::unordered_map<std::string, size_t> unknownTypeIndex_;  // into unknownTypes_
    // The validation checks to run: a node's index and the index of one of its parameters.
    struct PendingCheck {
        size_t node;
        size_t param;
    };
    // Indexes rather than pointers, because a node's parameter list grows while it is read and
    // would leave pointers dangling.
    std::vector<PendingCheck> pendingChecks_;
};

}  // namespace

LoadResult loadGraph(std::string_view text, const LoadContext& context) {
    return Loader(text, context).run();
}

std::optional<Json> expandedGraph(std::string_view text, const LoadContext& context) {
    // A full load, file checks included, serves as the test, and its graph is dropped. The second
    // parse below can then use the root without testing it again.
    if (!loadGraph(text, context).ok()) {
        return std::nullopt;
    }
    JsonDocument document = readJson(text);
    if (!hasTimeline(document.root)) {
        return std::move(document.root);
    }
    // These messages are discarded: the same timeline has just expanded without errors, and the
    // load's own messages are not passed on either.
    Messages messages(context.fileName);
    return expandTimeline(document.root, typesForTimeline(context.types), messages,
                          clipSoundFor(context), clipLengthFor(context));
}

}  // namespace zephrender

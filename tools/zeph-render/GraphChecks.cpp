/*
 * Checks a graph's references and values and reports what is wrong through Messages. NodeNames
 * maps names to node indices, reportCycles follows the resolved inputs by index, and
 * runValidationCheck puts one parameter value to the plug-in's own check. Problems are collected
 * rather than thrown, so one run can report several.
 */
#include "GraphChecks.h"

#include <filesystem>
#include <system_error>

#include "System.h"
#include "Text.h"
#include "host/zeph.h"
#include "platform/FontsFolder.h"
#include "platform/Utf8.h"

namespace zephrender {
namespace {

// Caps the cycles reported; the walk itself still visits every node.
constexpr size_t kMaxCycles = 5;

}  // namespace

// emplace keeps the first index when a name is added twice, so resolve returns the earlier node.
void NodeNames::add(const std::string& name, size_t index) {
    index_.emplace(name, index);
    names_.push_back(name);
}

std::optional<size_t> NodeNames::resolve(const std::string& name, const std::string& where,
                                         Messages& messages) const {
    const auto found = index_.find(name);
    if (found == index_.end()) {
        messages.error(where, "no node named " + quote(name) + " is defined" +
                                  didYouMean(name, names_, messages.suggestionSteps()));
        return std::nullopt;
    }
    return found->second;
}

// A depth-first walk with its own stack, so a long chain of nodes cannot exhaust the call stack.
// Each input's node must be a valid index into nodes.
void reportCycles(const std::vector<NodeSpec>& nodes, Messages& messages) {
    // kOnPath marks nodes on the current path, and meeting one again closes a cycle. A kDone node
    // has had all its inputs followed, so an input shared by two nodes is no cycle and is not
    // walked twice.
    enum : uint8_t { kNew, kOnPath, kDone };
    std::vector<uint8_t> state(nodes.size(), kNew);
    // The position of a node in path, meaningful only while it is kOnPath; it tells where the
    // cycle begins.
    std::vector<size_t> pathIndex(nodes.size(), 0);
    struct Step {
        size_t node;
        size_t next;  // the next input to follow
    };
    size_t cycles = 0;
    for (size_t start = 0; start < nodes.size(); ++start) {
        if (state[start] != kNew) {
            continue;
        }
        std::vector<Step> path{{start, 0}};
        state[start] = kOnPath;
        while (!path.empty()) {
            Step& step = path.back();
            const NodeSpec& node = nodes[step.node];
            if (step.next == node.inputs.size()) {
                state[step.node] = kDone;
                path.pop_back();
                continue;
            }
            // next moves on before the push, so next - 1 is the input being followed for every
            // step on the path. The push may reallocate path, after which step must not be used.
            const size_t target = node.inputs[step.next++].node;
            if (state[target] == kNew) {
                state[target] = kOnPath;
                pathIndex[target] = path.size();
                path.push_back({target, 0});
            } else if (state[target] == kOnPath && cycles++ < kMaxCycles) {
                std::string text;
                // Starts at the target, leaving out nodes that merely lead into the cycle. With a
                // feeding on b, b on c and c on b, the path is a, b, c and the text runs b, c, b.
                for (size_t k = pathIndex[target]; k < path.size(); ++k) {
                    const NodeSpec& member = nodes[path[k].node];
                    text +=
                        quote(member.name) + " (" + member.inputs[path[k].next - 1].param + ") -> ";
                }
                messages.error("", "reference cycle: " + text + quote(nodes[target].name) +
                                       "; a node cannot be its own input, directly or through "
                                       "others");
            }
        }
    }
}

void runValidationCheck(const ValidationRunner& check, const ZephString& baseFolder,
                        const TypeInfo& type, const ParamInfo& param, const Value& value,
                        const std::string& where, bool fromDefault, Messages& messages) {
    // Without a check, or with a value of another type than the parameter's, there is nothing to
    // ask the plug-in.
    if (!check || value.type != param.type) {
        return;
    }
    // A copy, so that expanding the path leaves the caller's value as it was.
    Value checked = value;
    const bool isPath = param.utf8Name == "path" && value.type == ZEPH_TYPE_STRING;
    std::string shown;
    bool regular = false;
    if (isPath) {
        const ZEPHMgr manager(baseFolder);
        checked.text = manager.expandPath(value.text);
        const std::string file = platform::toUtf8(checked.text);
        shown = quote(file);
        // A check reads the file: a folder, device or named pipe is refused before, since
        // opening a named pipe would block the check.
        regular = platform::isRegularFile(file);
        std::error_code ec;
        // A path where nothing exists goes on to the check, and a refusal then says that there is
        // no such file.
        if (!regular && std::filesystem::exists(sys::toPath(file), ec)) {
            messages.error(where, shown + " is not a regular file");
            return;
        }
    } else {
        shown = describeValue(value);
    }
    const ParameterRecord record(param.name, checked);
    const std::optional<bool> accepted = check(type, record.record());
    // An empty optional is no verdict and reports nothing; only an explicit false is a refusal.
    if (accepted.has_value() && !*accepted) {
        std::string reason;
        if (isPath) {
            reason = regular ? " (the file is not of a kind the plug-in reads)"
                             : " (there is no such file)";
        }
        messages.error(where, std::string("the plug-in's check refuses ") +
                                  (fromDefault ? "the default " : "") + shown + reason);
    }
}

}  // namespace zephrender

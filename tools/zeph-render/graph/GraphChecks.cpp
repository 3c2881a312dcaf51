/*
 * Checks a loaded graph as a whole and runs the plug-in's validation checks on single values. The
 * graph functions work on node indices, so every input must already be resolved to a node of the
 * same vector. reportCycles accepts any such graph, while checkGraphShape relies on an order with
 * inputs before their consumers, which exists only without cycles. From that one order, depths are
 * built upwards from the leaves and request counts are handed downwards from the root.
 * runChecksAhead only warms up work that runValidationCheck later does for real, with its answers
 * and messages.
 */
#include "tools/zeph-render/graph/GraphChecks.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "host/zeph.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/MemoryBudget.h"
#include "tools/zeph-render/graph/NodeAdvice.h"

namespace zephrender {
namespace {

constexpr size_t kMaxCycles = 5;

// A long chain is shown by its first and last few nodes.
constexpr size_t kChainEnds = 5;

// Every node `root` reaches, each after all the nodes it references.
std::vector<size_t> inputsFirst(const std::vector<CheckedNode>& nodes, size_t root) {
    std::vector<size_t> order;
    std::vector<bool> seen(nodes.size(), false);
    appendInputsFirst(nodes, root, seen, order);
    return order;
}

// "Too many levels" -> "too many levels", for the middle of a sentence.
std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// The test subtracts instead of adding, so it cannot overflow itself. A sum past 64 bits stays at
// UINT64_MAX; wrapped round, it would become a small count that passes the limits.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// False, with the message, when the chain is too long.
bool checkDepth(const std::vector<CheckedNode>& nodes, size_t root,
                const std::vector<size_t>& order, Messages& messages) {
    // depth[n]: the nodes of the longest chain from n down; deepest[n]: the input it goes on by.
    std::vector<size_t> depth(nodes.size(), 0);
    // SIZE_MAX marks a node without inputs, which is where the walk down the chain stops.
    std::vector<size_t> deepest(nodes.size(), SIZE_MAX);
    // Inputs come first in `order`, so depth[] of every input is final when its consumer reads it.
    // A source gets 1, a node over it 2, and a node taking both of these gets 3 and goes on by the
    // deeper one. Among equally deep inputs the first one is kept.
    for (const size_t n : order) {
        depth[n] = 1;
        for (size_t k = 0; k < nodes[n].inputs.size(); ++k) {
            const size_t below = depth[nodes[n].inputs[k].node] + 1;
            if (below > depth[n]) {
                depth[n] = below;
                deepest[n] = k;
            }
        }
    }
    if (depth[root] <= kMaxGraphDepth) {
        return true;
    }
    // The chain from the root down, each node with the parameter that leads on.
    std::vector<std::string> steps;
    for (size_t n = root;; n = nodes[n].inputs[deepest[n]].node) {
        steps.push_back(quote(nodes[n].name));
        if (deepest[n] == SIZE_MAX) {
            break;
        }
        steps.back() += " (" + nodes[n].inputs[deepest[n]].param + ")";
    }
    const size_t length = steps.size();
    std::string chain;
    for (size_t k = 0; k < length; ++k) {
        // The middle is cut only when at least two nodes fall out. With 12 nodes, k = 5 prints "2
        // more nodes" and jumps to 6, and the loop's own step goes to 7, so nodes 0 to 4 and 7 to
        // 11 are shown. A chain of 11 is shown whole.
        if (k == kChainEnds && length > 2 * kChainEnds + 1) {
            chain += "... (" + std::to_string(length - 2 * kChainEnds) + " more nodes) ... -> ";
            k = length - kChainEnds - 1;
            continue;
        }
        chain += steps[k] + (k + 1 < length ? " -> " : "");
    }
    messages.error("", "the chain of references from " + quote(nodes[root].name) + " is " +
                           std::to_string(length) + " nodes long: " + chain + "; at most " +
                           std::to_string(kMaxGraphDepth) +
                           " nodes can stand in one chain, since each node asks the next while "
                           "it answers");
    return false;
}

// `checkTotal`: also the requests of all the nodes together (a chain already refused for its
// length would only be named again).
void checkPathCounts(const std::vector<CheckedNode>& nodes, size_t root,
                     const std::vector<size_t>& order, bool checkTotal, Messages& messages) {
    // Consumers before their inputs: each node's count is final when its turn comes, and it
    // hands it on to each of its references (a node named twice is asked twice).
    std::vector<uint64_t> paths(nodes.size(), 0);
    // The root is asked once. If it takes A twice and A takes B twice, A ends at 2 and B at 4.
    paths[root] = 1;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const size_t n = *it;
        // Tested before the count is handed on, so the node nearest the root in this order is
        // named. Everything below it would have at least the same count, so the walk ends with
        // this one message.
        if (paths[n] > kMaxPathsToANode) {
            const std::string count =
                paths[n] == UINT64_MAX ? "18446744073709551615 or more" : std::to_string(paths[n]);
            messages.error(at(nodes[n].name),
                           "reached from " + quote(nodes[root].name) + " through " + count +
                               " different chains of references, it would be asked " + count +
                               " times for every pixel of every frame; at most " +
                               std::to_string(kMaxPathsToANode) +
                               " are allowed (each node that takes an input twice doubles the "
                               "count below it)");
            return;
        }
        for (const CheckedNode::Input& input : nodes[n].inputs) {
            paths[input.node] = saturatingAdd(paths[input.node], paths[n]);
        }
    }
    // A second pass, since the sum matters only when no single node is over its own limit. In the
    // example of A and B it is 1 + 2 + 4 = 7. `most` changes only for a strictly larger count, so
    // a tie keeps the node met first.
    uint64_t total = 0;
    size_t most = root;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        total = saturatingAdd(total, paths[*it]);
        if (paths[*it] > paths[most]) {
            most = *it;
        }
    }
    if (checkTotal && total > kMaxRequestsPerPixel) {
        messages.error("", "rendering " + quote(nodes[root].name) + " would ask its nodes " +
                               std::to_string(total) +
                               " times for every pixel of every frame, once for each chain of "
                               "references to each node; at most " +
                               std::to_string(kMaxRequestsPerPixel) + " are allowed (node " +
                               quote(nodes[most].name) + " alone would be asked " +
                               std::to_string(paths[most]) + " times)");
    }
}

}  // namespace

void NodeNames::add(const std::string& name, size_t index) {
    // For a name added twice, emplace keeps the first index, while the list of names gets both
    // entries.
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

// A depth-first walk with its own stack in `path`, so a long chain cannot exhaust the thread's
// stack. An input still on the path closes a cycle; a node whose inputs have all been followed is
// done and is not entered again, so the walk ends after following each reference once.
void reportCycles(const std::vector<CheckedNode>& nodes, Messages& messages) {
    enum : uint8_t { kNew, kOnPath, kDone };
    std::vector<uint8_t> state(nodes.size(), kNew);
    // The place of a node in `path`, meaningful only while its state is kOnPath. A start node
    // stands at place 0, the initial value.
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
            const CheckedNode& node = nodes[step.node];
            if (step.next == node.inputs.size()) {
                state[step.node] = kDone;
                path.pop_back();
                continue;
            }
            // `next` moves on before the push_back below, which may move the storage of `path` and
            // leave `step` dangling. It also means that next - 1 is the input being followed for
            // every step on the path, which the cycle message uses.
            const size_t target = node.inputs[step.next++].node;
            if (state[target] == kNew) {
                state[target] = kOnPath;
                pathIndex[target] = path.size();
                path.push_back({target, 0});
            } else if (state[target] == kOnPath && cycles++ < kMaxCycles) {
                std::string text;
                // The cycle begins at the target's place, not at the start of the path: for a path
                // a, b, c where c references b, the message reads b -> c -> b and leaves a out.
                for (size_t k = pathIndex[target]; k < path.size(); ++k) {
                    const CheckedNode& member = nodes[path[k].node];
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

std::vector<size_t> reachableFrom(const std::vector<CheckedNode>& nodes, size_t root) {
    std::vector<size_t> order = inputsFirst(nodes, root);
    // The root is last in the inputs-first order, so the reversal puts it first and, without
    // cycles, each node before its inputs.
    return {order.rbegin(), order.rend()};
}

void checkGraphShape(const std::vector<CheckedNode>& nodes, size_t root, Messages& messages) {
    const std::vector<size_t> order = inputsFirst(nodes, root);
    // Both checks run even when the first fails, so one call can report a chain that is too long
    // and a node asked too often.
    const bool shallow = checkDepth(nodes, root, order, messages);
    checkPathCounts(nodes, root, order, shallow, messages);
}

void runChecksAhead(const ValidationRunner& check, const std::vector<AheadCheck>& checks,
                    unsigned threads) {
    const size_t count = std::min<size_t>(threads, checks.size());
    // With fewer than two threads or checks there is nothing to gain, and the checks simply do
    // their own decoding later.
    if (count < 2) {
        return;
    }
    // Each index is handed out once, so no check runs twice however the threads interleave.
    std::atomic<size_t> next{0};
    const auto work = [&check, &checks, &next] {
        // An exception leaving a thread's function would end the program. Caught here, it ends
        // only this thread's share, and the other threads go on taking checks.
        try {
            for (size_t k = next++; k < checks.size(); k = next++) {
                const ParameterRecord record(checks[k].param->name, checks[k].value);
                check(*checks[k].type, record.record());
            }
        } catch (...) {
            // Only a head start: what is not decoded here, the checks decode.
        }
    };
    std::vector<std::thread> workers;
    try {
        // Starts at 1 because the calling thread works too: 4 threads allowed and 3 checks give
        // two workers and the caller.
        for (size_t t = 1; t < count; ++t) {
            workers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer threads: the ones there are, and this one, take the rest.
    }
    work();
    // The workers use `next`, `check` and `checks` by reference, so none may outlive this call.
    // Destroying a thread that was not joined would also end the program.
    for (std::thread& worker : workers) {
        worker.join();
    }
}

ZephString expandedPath(const ZephString& baseFolder, const ZephString& path) {
    const ZEPHMgr manager(baseFolder);
    return manager.expandPath(path);
}

void runValidationCheck(const ValidationRunner& check, const ZephString& baseFolder,
                        const TypeInfo& type, const ParamInfo& param, const Value& value,
                        const std::string& where, bool fromDefault, Messages& messages) {
    if (!check || value.type != param.type) {
        return;
    }
    // A copy, so that expanding the path leaves the caller's value as the file gave it.
    Value checked = value;
    const bool isPath = param.utf8Name == "path" && value.type == ZEPH_TYPE_STRING;
    std::string shown;
    bool regular = false;
    if (isPath) {
        checked.text = expandedPath(baseFolder, value.text);
        const std::string file = platform::toUtf8(checked.text);
        shown = quote(file);
        // A check reads the file: a folder, device or named pipe is refused before, since
        // opening a named pipe would block the check.
        std::error_code ec;
        const std::filesystem::file_status status =
            std::filesystem::status(std::filesystem::path(checked.text), ec);
        regular = std::filesystem::is_regular_file(status);
        if (!regular && std::filesystem::exists(status)) {
            messages.error(where, shown + " is not a regular file");
            return;
        }
        // A path that cannot be followed says why: a loop of symbolic links, a name too long.
        if (!regular && ec && ec != std::errc::no_such_file_or_directory) {
            messages.error(where,
                           "the plug-in cannot read " + shown + ": " + lowerFirst(ec.message()));
            return;
        }
    } else {
        shown = describeValue(value);
    }
    const ParameterRecord record(param.name, checked);
    const std::optional<bool> accepted = check(type, record.record());
    // No registered check counts as acceptance.
    if (!accepted.has_value() || *accepted) {
        return;
    }
    std::string reason;
    if (isPath && regular) {
        // The reason is looked up only after a refusal and only for a regular file, so accepted
        // values do not pay for it.
        const std::optional<movfx::advice::FileRefusal> refusal = fileRefusalOf(type, checked.text);
        // An image the node would not decode for its size is a lack of memory, not a bad file.
        if (refusal && refusal->tooLarge) {
            messages.outOfMemory(
                where,
                "out of memory: " + shown + " holds an image of " + std::to_string(refusal->width) +
                    " x " + std::to_string(refusal->height) +
                    " pixels, too large to decode: it would take " +
                    std::to_string(refusal->bytes) + " bytes, and the plug-in decodes at most " +
                    std::to_string(refusal->limit) + " (" + formatBytes(refusal->limit) + ")");
            return;
        }
        if (refusal && !refusal->reason.empty()) {
            reason = ": " + terminalSafe(refusal->reason);
        } else {
            reason = " (the file is not of a kind the plug-in reads)";
        }
    } else if (isPath) {
        reason = " (there is no such file)";
    }
    messages.error(where, std::string("the plug-in's check refuses ") +
                              (fromDefault ? "the default " : "") + shown + reason);
}

}  // namespace zephrender

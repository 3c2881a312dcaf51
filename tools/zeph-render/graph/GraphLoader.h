// The graph loader: reads a graph file's text (JSON), checks every node and parameter against the
// descriptions of the plug-in's types, fills omitted parameters from the description defaults,
// resolves relative font paths and runs the registered validation checks. It creates no node and
// touches no file but the ones the checks read, so it can be run on any text held in memory.
// The rooms it runs: JsonReader (the text), ValueConversion (the values), GraphChecks (references,
// cycles, validation checks) and FontCheck (the font warning).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

struct LoadContext {
    std::string fileName;    // shown at the start of every message
    std::string baseFolder;  // absolute folder of the graph file, UTF-8
    const TypeCatalog* types = nullptr;
    ValidationRunner check;  // empty: no checks are run
    // The fonts folder the plug-in's text nodes fall back to (platform::fontsFolder()); nullopt:
    // no font warnings.
    std::optional<std::u16string> fontsFolder;
    // The node that will be rendered (--node); nullopt: the graph's "output". The depth, fan-out
    // and memory checks are made from it.
    std::optional<std::string> renderNode;
    // The bytes the decoded pictures and text buffers may take (MemoryBudget.h); 0: no limit.
    uint64_t memoryBudget = 0;
    // How many of the files the checks read may be decoded at once, ahead of the checks, within
    // the budget (each takes its share while decoding); 1: each by its check.
    unsigned decodeThreads = 1;
    // Opens the files of the "audio" tracks; empty: their files are not looked at.
    AudioProbe probeAudio;
};

struct LoadResult {
    CheckedGraph graph;
    std::vector<std::string> errors;  // whole lines: "file: error: node "x", parameter "y": ..."
    std::vector<std::string> warnings;
    // Every error is one of memory (exit status 1, not 2).
    bool outOfMemory = false;
    // The bytes the decoded pictures and text buffers of the rendered nodes take (MemoryBudget.h),
    // when a budget was given.
    uint64_t memoryNeeded = 0;
    bool ok() const { return errors.empty(); }
};

LoadResult loadGraph(std::string_view text, const LoadContext& context);

// The node graph the text stands for (its timeline expanded, or the graph as written), for a
// text that loads without errors; nullopt otherwise.
std::optional<Json> expandedGraph(std::string_view text, const LoadContext& context);

}  // namespace zephrender

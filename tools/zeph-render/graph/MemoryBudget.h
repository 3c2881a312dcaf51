// The memory budget of a render: what each node will hold (decoded pictures, text buffers, copies
// of pictures) is told by the modules' advisors from the graph and the files' headers, before
// anything is decoded (NodeAdvice.h), and a graph whose total passes the budget is refused as out
// of memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/CheckedGraph.h"

namespace zephrender {

// The budget when --memory-limit is not given: half of the physical memory, and at most half of
// the process's memory limit when one is set (RLIMIT_AS; on Windows the address space); the other
// half is left to the rest of the process (the frame being written, the code, the stacks) and to
// the rest of the machine.
uint64_t defaultMemoryBudget();
// The budget of a run: `asked` (--memory-limit), else the default, and never more than the
// process may still map under its limit (RLIMIT_AS, ulimit -v, less what is mapped already):
// memory past that limit cannot be had whatever the option says, and a node that runs short of
// it gives a picture without its part. `capped` tells that `asked` was lowered.
uint64_t memoryBudget(std::optional<uint64_t> asked, bool& capped);

// "4096", "512K", "64M", "2G" (powers of 1024, either letter case): a number of bytes from 1 up;
// nullopt for anything else.
std::optional<uint64_t> parseByteSize(std::string_view text);
// "1.5 GiB", "512.0 MiB", "12.0 KiB", "100 bytes".
std::string formatBytes(uint64_t bytes);

// Sums the shares of the nodes among `nodes` (indices into graph.nodes) and reports, as out of
// memory, a total past `budget`, naming the budget, the total and the largest nodes. `baseFolder`
// expands the BMP paths. True when within the budget; `total` is the sum, of which `making` (when
// given) the largest of the bytes taken for a moment while a picture is made.
bool checkMemoryBudget(const CheckedGraph& graph, const std::vector<size_t>& nodes,
                       const ZephString& baseFolder, uint64_t budget, Messages& messages,
                       uint64_t& total, uint64_t* making = nullptr);

}  // namespace zephrender

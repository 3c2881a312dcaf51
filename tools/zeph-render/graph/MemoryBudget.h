// The memory budget of a render: the decoded pictures of the BMP file nodes and the coverage
// buffers of the text nodes are sized from the graph and the files' headers, before anything is
// decoded, and a graph whose total passes the budget is refused as out of memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/graph/Messages.h"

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

// What the headers of a BMP file say, read the way the plug-in's BMP reader reads them.
struct BmpHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    // The reader decodes the file: the headers are ones it takes, the image is within its 1 GiB
    // bound and the pixel data lies inside the file. When false the node shows one pixel.
    bool decodable = false;
    // The headers are ones the reader takes, but the image passes its 1 GiB bound.
    bool tooLarge = false;
};
// nullopt when the file cannot be opened (only regular files are) or is no BMP file the reader
// takes, whatever its size.
std::optional<BmpHeader> readBmpHeader(const ZephString& path);

// The bytes a text node's coverage buffer may take, from its parameters: 2 × size rows of the
// text's width, at most the node's width when it truncates, and 0 past the plug-in's bound
// (such a text gets no buffer). The width is taken as one em, the size, per code unit: no
// font's letters are wider than that in common text, so the estimate is not below the real one.
uint64_t textBufferBytes(const CheckedNode& node);

// Sums the decoded sizes of the BMP and text nodes among `nodes` (indices into graph.nodes) and
// reports, as out of memory, a total past `budget`, naming the budget, the total and the largest
// nodes. `baseFolder` expands the BMP paths. True when within the budget; `total` is the sum.
bool checkMemoryBudget(const CheckedGraph& graph, const std::vector<size_t>& nodes,
                       const ZephString& baseFolder, uint64_t budget, Messages& messages,
                       uint64_t& total);

}  // namespace zephrender

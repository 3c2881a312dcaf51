/*
 * Works out how many bytes a render may use and refuses a graph whose nodes would need more. The
 * budget starts from an asked size or from the machine's memory and is lowered to what the process
 * can still map. The check gathers a share for each node that has one, refuses first on a node's
 * own bound, then adds the largest passing need to the sum and compares the result with the
 * budget. Sums stop at the top of 64 bits, so a huge graph cannot wrap round to a small total.
 */
#include "tools/zeph-render/graph/MemoryBudget.h"

#include <algorithm>
#include <cstdio>

#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/NodeAdvice.h"

namespace zephrender {
namespace {

struct Share {
    size_t node;
    uint64_t bytes;
    uint64_t whileMaking;
    // Zero unless the node passes its own limit: a nonzero value is reported as a refusal without
    // being compared with bytes here.
    uint64_t bound;
    std::string what;  // the type, then what the node holds
    std::string held;  // what the node holds alone, as its module says it
};

// The test comes before the addition, because the unsigned sum itself would wrap: UINT64_MAX - 10
// plus 20 gives UINT64_MAX, not 9.
uint64_t saturatingSum(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

uint64_t defaultMemoryBudget() {
    uint64_t physical = platform::physicalMemory();
    const uint64_t limit = platform::processMemoryLimit();
    // Zero stands for unknown or unset in both values. With 16 GiB of memory and a limit of 4 GiB
    // the budget is 2 GiB; with the memory unknown, the limit alone decides.
    if (limit != 0 && (physical == 0 || limit < physical)) {
        physical = limit;
    }
    // Nothing known: 2 GiB, the budget of a machine of 4 GiB.
    return physical != 0 ? physical / 2 : uint64_t{2} << 30;
}

uint64_t memoryBudget(std::optional<uint64_t> asked, bool& capped) {
    capped = false;
    const uint64_t budget = asked ? *asked : defaultMemoryBudget();
    // What is mapped already (the libraries, FFmpeg's among them) is not free for the budget.
    const uint64_t limit = platform::processMemoryLimit();
    const uint64_t mapped = platform::mappedMemory();
    // The comparison keeps the unsigned subtraction from wrapping when the mappings already reach
    // the limit; one byte is then left as the budget. With no limit set this value is meaningless,
    // hence the test of limit below.
    const uint64_t free = limit > mapped ? limit - mapped : 1;
    if (limit != 0 && budget > free) {
        // Lowering the default does not count as capping. With a limit of 4 GiB and 1 GiB mapped,
        // an asked 8 GiB becomes 3 GiB and is flagged.
        capped = asked.has_value();
        return free;
    }
    return budget;
}

std::optional<uint64_t> parseByteSize(std::string_view text) {
    uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K':
            case 'k':
                unit = uint64_t{1} << 10;
                break;
            case 'M':
            case 'm':
                unit = uint64_t{1} << 20;
                break;
            case 'G':
            case 'g':
                unit = uint64_t{1} << 30;
                break;
            default:
                break;
        }
        // The letter must go before the number is parsed: "2G" leaves "2" with a unit of 2^30.
        if (unit != 1) {
            text.remove_suffix(1);
        }
    }
    const std::optional<int64_t> count = parseInteger(text);
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    // Dividing the maximum by the unit finds an overflow without multiplying.
    if (!count || *count < 1 || uint64_t(*count) > UINT64_MAX / unit) {
        return std::nullopt;
    }
    return uint64_t(*count) * unit;
}

std::string formatBytes(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Stops at the last unit, so larger sizes simply show more TiB. 1536 bytes are divided once
    // before the loop and print as "1.5 KiB".
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

namespace {

// A node whose picture would pass its own bound: refused before the budget is looked at, since
// the node would render as nothing whatever the budget.
bool withinBounds(const CheckedGraph& graph, const std::vector<Share>& shares, Messages& messages) {
    bool within = true;
    for (const Share& share : shares) {
        if (share.bound != 0) {
            messages.outOfMemory(at(graph.nodes[share.node].name),
                                 "out of memory: " + share.held + " would take " +
                                     formatBytes(share.bytes) + ", more than the " +
                                     formatBytes(share.bound) +
                                     " it may take; the node would show nothing");
            // Goes on to the remaining shares, so that one run names each node past its bound.
            within = false;
        }
    }
    return within;
}

}  // namespace

bool checkMemoryBudget(const CheckedGraph& graph, const std::vector<size_t>& nodes,
                       const ZephString& baseFolder, uint64_t budget, Messages& messages,
                       uint64_t& total, uint64_t* largestMaking) {
    std::vector<Share> shares;
    total = 0;
    // Pictures are made one at a time: only the largest passing need counts on top.
    const Share* making = nullptr;
    for (const size_t n : nodes) {
        const CheckedNode& node = graph.nodes[n];
        // A node without a type has nobody to ask for its share and adds nothing to the total.
        if (node.type == nullptr) {
            continue;
        }
        const std::optional<movfx::advice::MemoryShare> answer =
            memoryShareOf(graph, n, baseFolder);
        if (!answer) {
            continue;
        }
        Share share{n,           answer->bytes, answer->whileMaking, answer->bound, node.type->name,
                    answer->held};
        if (!answer->file.empty()) {
            share.what += ", " + std::to_string(answer->width) + " x " +
                          std::to_string(answer->height) + " pixels in " +
                          quote(platform::toUtf8(answer->file));
        } else if (!answer->held.empty()) {
            share.what += ", " + answer->held;
        }
        total = saturatingSum(total, share.bytes);
        shares.push_back(std::move(share));
    }
    // On this path total holds the plain sum, without a passing need, and largestMaking is not
    // written.
    if (!withinBounds(graph, shares, messages)) {
        return false;
    }
    // The pointer is taken now that the vector has stopped growing; an earlier push_back could
    // have moved the shares away from under it.
    for (const Share& share : shares) {
        // The largest; among equals, the first in file order.
        if (share.whileMaking > 0 &&
            (making == nullptr || share.whileMaking > making->whileMaking ||
             (share.whileMaking == making->whileMaking && share.node < making->node))) {
            making = &share;
        }
    }
    // Shares of 100 and 50 bytes that need 30 and 40 more while making give 190, not 220: only the
    // 40 is added.
    if (making != nullptr) {
        total = saturatingSum(total, making->whileMaking);
    }
    if (largestMaking != nullptr) {
        *largestMaking = making != nullptr ? making->whileMaking : 0;
    }
    if (total <= budget) {
        return true;
    }
    // Has to be built before the sort below, which moves other shares into the slot that making
    // points to.
    std::string passing;
    if (making != nullptr) {
        passing = " (" + formatBytes(making->whileMaking) + " of it for a moment while " +
                  at(graph.nodes[making->node].name) + " makes its picture)";
    }
    // The largest first; among equals, in file order.
    std::sort(shares.begin(), shares.end(), [](const Share& a, const Share& b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.node < b.node;
    });
    constexpr size_t kLargestShown = 3;
    std::string largest;
    for (size_t k = 0; k < shares.size() && k < kLargestShown; ++k) {
        largest += (k > 0 ? "; " : "") + at(graph.nodes[shares[k].node].name) + " (" +
                   shares[k].what + "): " + formatBytes(shares[k].bytes);
    }
    messages.outOfMemory("", "out of memory: the decoded pictures and text buffers of the graph " +
                                 std::string("would take ") + formatBytes(total) + passing +
                                 ", more than the memory budget of " + formatBytes(budget) +
                                 " (--memory-limit); the largest: " + largest);
    return false;
}

}  // namespace zephrender

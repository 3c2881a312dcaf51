// Running zeph-render on media graphs and reading its raw frames back.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MediaFixtures.h"
#include "tests/zeph-render/RenderSupport.h"

namespace media_test {

using render_test::Result;

struct Info {
    uint32_t width = 0;
    uint32_t height = 0;
    double duration = 0;
};

class MediaTest : public render_test::ScratchTest {
protected:
    // The graph of one node showing a file.
    std::string fileGraph(const std::string& type, const std::string& file,
                          const std::string& name = "g.json") {
        return graph(R"({"nodes": {"file": {"type": ")" + type + R"(", "path": ")" + file +
                         R"("}}, "output": "file"})",
                     name);
    }

    std::optional<Info> info(const std::string& graphFile) {
        const Result r = run({graphFile, "--info"});
        if (r.status != 0) {
            ADD_FAILURE() << r.err;
            return std::nullopt;
        }
        Info i;
        std::istringstream(r.out) >> i.width >> i.height >> i.duration;
        return i;
    }

    // The frames the tool writes as raw RGBA for `args` (a graph and a time or range), each of
    // the size --info gives at time 0 (unless `size` is given).
    std::vector<Rgba> frames(const std::string& graphFile, std::vector<std::string> args,
                             std::optional<Info> size = std::nullopt) {
        if (!size) {
            size = info(graphFile);
        }
        if (!size) {
            return {};
        }
        args.insert(args.begin(), graphFile);
        args.insert(args.end(), {"-o", "-", "--format", "rgba", "-q"});
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t bytes = size_t{size->width} * size->height * 4;
        std::vector<Rgba> out;
        for (size_t at = 0; bytes > 0 && at + bytes <= r.out.size(); at += bytes) {
            Rgba frame{size->width, size->height, {}};
            frame.pixels.assign(r.out.begin() + static_cast<std::ptrdiff_t>(at),
                                r.out.begin() + static_cast<std::ptrdiff_t>(at + bytes));
            out.push_back(std::move(frame));
        }
        EXPECT_EQ(r.out.size() % (bytes == 0 ? 1 : bytes), 0u);
        return out;
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A graph's relative file name as the messages show it between quotes: the host puts the
    // graph's folder before it with "/", which Windows takes as a separator too.
    std::string shownExpanded(const std::string& name) const {
        return render_test::shownQuoted(dir_) + "/" + name;
    }
};

// The largest difference of one channel between two pictures of the same size; 256 when the
// sizes differ.
inline int largestDifference(const Rgba& a, const Rgba& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return 256;
    }
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    }
    return largest;
}

}  // namespace media_test

// Threads, as the plug-in allows them: a finished picture's getPixel may run on several threads
// at once, while a node is used by one thread at a time. Pictures of every registered type are
// built on one thread and read from sixteen at once; nodes of every type are created and
// destroyed on sixteen threads, each thread with nodes of its own. The ThreadSanitizer build
// runs these (every test whose name holds "Thread").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/torture/TortureSupport.h"

namespace movfx::torture {
namespace {

using movfx::test::Rgba;

constexpr int kThreads = 16;

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A picture, the positions to read it at and what one thread read there.
struct Reading {
    const Picture* picture = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> positions;
    std::vector<Rgba> expected;
};

Reading readAlone(const Picture& picture) {
    Reading r;
    r.picture = &picture;
    const uint32_t w = picture.getWidth();
    const uint32_t h = picture.getHeight();
    for (uint32_t y = 0; y < std::min<uint32_t>(h, 16); ++y) {
        for (uint32_t x = 0; x < std::min<uint32_t>(w, 16); ++x) {
            r.positions.emplace_back(x, y);
        }
    }
    for (const auto& position : probePositions(w, h)) {
        r.positions.push_back(position);
    }
    for (const auto& [x, y] : r.positions) {
        r.expected.push_back(movfx::test::pixelOf(picture, x, y));
    }
    return r;
}

TEST(ThreadedPictures, EveryTypeReadFromSixteenThreadsAtOnce) {
    Plugin plugin;
    Files files;
    Graph graph(files.folder);
    addTargets(graph, plugin);

    // Each type at both baselines, and a tower in which each type that names nodes takes the
    // node before it: reading its top goes through the pictures of every type below.
    std::vector<std::pair<VideoObject*, double>> subjects;
    std::u16string below = u"color";
    for (const NodeType& type : plugin.types()) {
        for (Baseline baseline : {Baseline::Defaults, Baseline::Alternate}) {
            const bool defaults = baseline == Baseline::Defaults;
            VideoObject* node =
                graph.add(type, wide(type.label() + (defaults ? "-defaults" : "-alternate")));
            ASSERT_NE(node, nullptr);
            setBaselines(*node, type, baseline, files);
            subjects.emplace_back(node, defaults ? 0.0 : 1.0);
        }
        const std::u16string floor = wide("tower-" + type.label());
        VideoObject* node = graph.add(type, floor);
        ASSERT_NE(node, nullptr);
        setBaselines(*node, type, Baseline::Defaults, files);
        for (const ParameterInfo& p : type.parameters) {
            pointAt(*node, p, below);
        }
        below = floor;
    }
    subjects.emplace_back(graph.manager.getVideoObject(below), 0.5);

    std::vector<std::pair<VideoObject*, Picture*>> handedOut;
    std::vector<Reading> readings;
    for (const auto& [node, t] : subjects) {
        Picture* picture = node->getPicture(t, nullptr);
        if (picture != nullptr) {
            handedOut.emplace_back(node, picture);
            readings.push_back(readAlone(*picture));
        }
    }
    ASSERT_FALSE(readings.empty());

    std::vector<uint64_t> mismatches(kThreads, 0);
    std::vector<uint64_t> reads(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t k = 0; k < readings.size(); ++k) {
                    // Each thread starts at another picture, so that all are read at once.
                    const Reading& r = readings[(k + static_cast<size_t>(t)) % readings.size()];
                    for (size_t i = 0; i < r.positions.size(); ++i) {
                        const Rgba got = movfx::test::pixelOf(*r.picture, r.positions[i].first,
                                                              r.positions[i].second);
                        mismatches[t] += got == r.expected[i] ? 0 : 1;
                        ++reads[t];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0u) << "thread " << t << " read other pixels than one thread";
        EXPECT_GT(reads[t], 0u);
    }
    RecordProperty("pictures", std::to_string(readings.size()));
    for (const auto& [node, picture] : handedOut) {
        node->releasePicture(picture);
    }
}

TEST(ThreadedNodeLifecycle, TenThousandNodesOfEveryTypeOnSixteenThreads) {
    Plugin plugin;
    Files files;
    const std::vector<NodeType>& types = plugin.types();
    ASSERT_FALSE(types.empty());
    constexpr int kPerThread = 10000 / kThreads;

    std::vector<int> lived(kThreads, 0);
    std::vector<int> refused(kThreads, 0);
    std::vector<int> wrongGuid(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Graph graph(files.folder);  // this thread's own nodes to reference
            addTargets(graph, plugin);
            start.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i) {
                const NodeType& type = types[static_cast<size_t>(i + t) % types.size()];
                VideoObject* node =
                    type.create(wide("n-" + std::to_string(t) + "-" + std::to_string(i)));
                if (node == nullptr) {
                    ++refused[t];
                    continue;
                }
                wrongGuid[t] += std::strcmp(node->getImplGuid(), type.guid.c_str()) == 0 ? 0 : 1;
                setBaselines(*node, type, i % 2 == 0 ? Baseline::Defaults : Baseline::Alternate,
                             files);
                graph.manager.addVideoObject(node);
                node->getDuration();
                node->cleanup();
                type.table.destroy(node);
                ++lived[t];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(refused[t], 0) << "thread " << t;
        EXPECT_EQ(wrongGuid[t], 0) << "thread " << t;
        total += lived[t];
    }
    EXPECT_EQ(total, kThreads * kPerThread);
}

}  // namespace
}  // namespace movfx::torture

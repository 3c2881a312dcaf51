// Reference cycles built directly in a graph: a node naming itself, two nodes naming each other,
// and rings of a thousand, for every registered type that names other nodes. Asking for
// durations, pictures and pixels must come back: a node reached again while it is answering
// answers none or 0 instead of recursing without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/RequestDepth.h"
#include "tests/torture/TortureSupport.h"

namespace movfx::torture {
namespace {

// A host-side node that closes a cycle: whatever it is asked, it first asks the node it names
// and records the answer. Reached through that very node, the answer must be the one a node
// gives when it reaches itself: no picture, and a duration of 0 unless the node's duration does
// not come from its inputs at all (a transition's or a repeater's own "duration").
class CycleCloser : public VideoObject {
public:
    explicit CycleCloser(const std::u16string& name)
        : VideoObject(name), picture_(3, 2, [](uint32_t x, uint32_t y) {
              return movfx::test::Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 1, 255};
          }) {}

    VideoObject* target = nullptr;
    // Counts only: a node that asks its inputs more than once per request makes the number of
    // visits grow with the power of the ring's length.
    uint64_t visits = 0;
    uint64_t pictures = 0;                 // pictures the target handed out when reached again
    std::vector<double> nonZeroDurations;  // the distinct ones it answered when reached again

    void cleanup() override { setNeedsCleanup(false); }
    Picture* getPicture(double timestamp, Picture*) override {
        ++visits;
        if (Picture* answer = target->getPicture(timestamp, nullptr)) {
            ++pictures;
            target->releasePicture(answer);
        }
        return &picture_;
    }
    void releasePicture(Picture*) override {}
    double getDuration() override {
        ++visits;
        const double d = target->getDuration();
        if (d != 0.0 && nonZeroDurations.size() < 16 &&
            std::find(nonZeroDurations.begin(), nonZeroDurations.end(), d) ==
                nonZeroDurations.end()) {
            nonZeroDurations.push_back(d);
        }
        return 4.0;
    }

private:
    movfx::test::FunctionPicture picture_;
};

std::vector<const ParameterInfo*> nodeParameters(const NodeType& type) {
    std::vector<const ParameterInfo*> found;
    for (const ParameterInfo& p : type.parameters) {
        if (p.namesNodes()) {
            found.push_back(&p);
        }
    }
    return found;
}

std::u16string ringName(size_t i) {
    const std::string text = "ring-" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}

class ReferenceCycles : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        type_ = plugin_.find(GetParam());
        ASSERT_NE(type_, nullptr) << GetParam() << " is no longer registered";
        ring_ = nodeParameters(*type_);
        ASSERT_FALSE(ring_.empty());
    }

    // n nodes of the type; node i's parameter `via` names node i + 1 (the last names `closing`),
    // its other node parameters name a colour.
    std::vector<VideoObject*> buildRing(Graph& graph, size_t n, const ParameterInfo& via,
                                        const std::u16string& closing) {
        std::vector<VideoObject*> nodes;
        for (size_t i = 0; i < n; ++i) {
            VideoObject* node = graph.add(*type_, ringName(i));
            if (node == nullptr) {
                ADD_FAILURE() << "create refused";
                return {};
            }
            setBaselines(*node, *type_, Baseline::Defaults, files_);
            pointAt(*node, via, i + 1 < n ? ringName(i + 1) : closing);
            nodes.push_back(node);
        }
        return nodes;
    }

    void expectNoFindings(const std::string& what) {
        EXPECT_TRUE(findings_.items.empty()) << what << ":\n" << findings_.summary();
        findings_.items.clear();
    }

    Plugin plugin_;
    Files files_;
    const NodeType* type_ = nullptr;
    std::vector<const ParameterInfo*> ring_;
    Findings findings_;
    Counts counts_;
};

TEST_P(ReferenceCycles, NodeNamingItself) {
    Graph graph(files_.folder);
    addTargets(graph, plugin_);
    VideoObject* node = graph.add(*type_, u"self");
    ASSERT_NE(node, nullptr);
    setBaselines(*node, *type_, Baseline::Defaults, files_);
    for (const ParameterInfo* p : ring_) {
        pointAt(*node, *p, u"self");
    }
    exercise(*node, GetParam() + " naming itself", findings_, counts_, false);
    // A list that holds the node twice among other nodes.
    for (const ParameterInfo* p : ring_) {
        if (p->type == ZEPH_TYPE_LIST) {
            movfx::test::setReferenceList(*node, p->name.c_str(), {u"self", u"clip", u"self"});
        }
    }
    exercise(*node, GetParam() + " listing itself twice", findings_, counts_, false);
    graph.cleanupAll();
    expectNoFindings("naming itself");
}

TEST_P(ReferenceCycles, TwoNodesNamingEachOther) {
    Graph graph(files_.folder);
    addTargets(graph, plugin_);
    std::vector<VideoObject*> nodes = buildRing(graph, 2, *ring_.front(), ringName(0));
    ASSERT_EQ(nodes.size(), 2u);
    // Every node parameter of each names the other one.
    for (const ParameterInfo* p : ring_) {
        pointAt(*nodes[0], *p, ringName(1));
        pointAt(*nodes[1], *p, ringName(0));
    }
    exercise(*nodes[0], GetParam() + " pair, first", findings_, counts_, false);
    exercise(*nodes[1], GetParam() + " pair, second", findings_, counts_, false);
    graph.cleanupAll();
    expectNoFindings("two nodes naming each other");
}

TEST_P(ReferenceCycles, RingOfAThousand) {
    constexpr size_t kRing = 1000;
    for (const ParameterInfo* via : ring_) {
        SCOPED_TRACE(narrow(via->name));
        Graph graph(files_.folder);
        addTargets(graph, plugin_);
        std::vector<VideoObject*> nodes = buildRing(graph, kRing, *via, ringName(0));
        ASSERT_EQ(nodes.size(), kRing);
        exercise(*nodes[0], GetParam() + " ring, node 0", findings_, counts_, false);
        exercise(*nodes[kRing / 2], GetParam() + " ring, node 500", findings_, counts_, false);
        graph.cleanupAll();
        expectNoFindings("a ring of a thousand through \"" + narrow(via->name) + "\"");
    }
}

// What a node of the type answers for its duration with every node it names missing: the
// answer of a node whose duration is its own, which it may give when reached again.
double durationOnItsOwn(const NodeType& type, const Files& files) {
    Graph graph(files.folder);
    VideoObject* node = graph.add(type, u"alone");
    if (node == nullptr) {
        return 0.0;
    }
    setBaselines(*node, type, Baseline::Defaults, files);
    for (const ParameterInfo& p : type.parameters) {
        pointAt(*node, p, u"nobody");
    }
    return node->getDuration();
}

// Checks what a CycleCloser recorded of the node it closes the ring on.
void expectAnsweredAsReachedAgain(const CycleCloser& closer, double onItsOwn) {
    EXPECT_GT(closer.visits, 0u) << "the request never came round the ring";
    EXPECT_EQ(closer.pictures, 0u) << "a node reached again handed out a picture";
    for (double d : closer.nonZeroDurations) {
        EXPECT_EQ(d, onItsOwn) << "a node reached again answered the duration " << d
                               << " (0 expected, or " << onItsOwn << " as on its own)";
    }
}

// The ring closes through a CycleCloser, which sees what the first node answers when the
// request comes back round to it, for rings of 1, 2 and the longest a request can go round (the
// request that comes back to the first node is the ring's length plus one deep).
TEST_P(ReferenceCycles, ANodeReachedAgainAnswersNoneAndZero) {
    const double onItsOwn = durationOnItsOwn(*type_, files_);
    for (size_t length : {size_t{1}, size_t{2}, size_t{kMaxRequestDepth - 1}}) {
        for (const ParameterInfo* via : ring_) {
            SCOPED_TRACE(std::to_string(length) + " nodes through \"" + narrow(via->name) + "\"");
            Graph graph(files_.folder);
            addTargets(graph, plugin_);
            CycleCloser& closer = graph.addHostNode<CycleCloser>(u"closer");
            std::vector<VideoObject*> nodes = buildRing(graph, length, *via, u"closer");
            ASSERT_EQ(nodes.size(), length);
            closer.target = nodes[0];
            exercise(*nodes[0], GetParam() + " closed ring", findings_, counts_, false);
            graph.cleanupAll();
            expectNoFindings("a closed ring");
            expectAnsweredAsReachedAgain(closer, onItsOwn);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registered, ReferenceCycles, ::testing::ValuesIn(typeLabelsNamingNodes()),
                         [](const ::testing::TestParamInfo<std::string>& type) {
                             return type.param;
                         });

// One node of every type that names nodes, in one ring, closed by a CycleCloser and then closed
// on itself.
TEST(ReferenceCyclesAcrossTypes, OneRingThroughEveryType) {
    Plugin plugin;
    Files files;
    std::vector<const NodeType*> types;
    for (const NodeType& t : plugin.types()) {
        if (t.namesNodes()) {
            types.push_back(&t);
        }
    }
    // The filters, combinations and transitions name their inputs.
    ASSERT_FALSE(types.empty()) << "no registered type names other nodes";
    for (bool closedByCloser : {true, false}) {
        SCOPED_TRACE(closedByCloser ? "closed by a CycleCloser" : "closed on itself");
        Graph graph(files.folder);
        addTargets(graph, plugin);
        CycleCloser& closer = graph.addHostNode<CycleCloser>(u"closer");
        std::vector<VideoObject*> nodes;
        for (size_t i = 0; i < types.size(); ++i) {
            VideoObject* node = graph.add(*types[i], ringName(i));
            ASSERT_NE(node, nullptr);
            setBaselines(*node, *types[i], Baseline::Defaults, files);
            const std::u16string next = i + 1 < types.size() ? ringName(i + 1)
                                        : closedByCloser     ? u"closer"
                                                             : ringName(0);
            for (const ParameterInfo* p : nodeParameters(*types[i])) {
                pointAt(*node, *p, next);
            }
            nodes.push_back(node);
        }
        closer.target = nodes[0];
        Findings findings;
        Counts counts;
        exercise(*nodes[0], "ring through every type", findings, counts, false);
        if (!closedByCloser) {
            exercise(*nodes.back(), "ring through every type, last node", findings, counts, false);
        }
        graph.cleanupAll();
        EXPECT_TRUE(findings.items.empty()) << findings.summary();
        if (closedByCloser) {
            expectAnsweredAsReachedAgain(closer, durationOnItsOwn(*types[0], files));
        }
    }
}

}  // namespace
}  // namespace movfx::torture

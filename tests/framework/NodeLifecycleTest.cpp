// What every node type owes the host, whatever it shows: a picture handed out is held until it
// is given back, cleanup or destruction; each input picture goes back to its node exactly once;
// cleanup clears the needs-cleanup flag; a node asked again while it answers answers none or 0.
// One typed suite over the registered types (plugin/RegisteredTypes.h), each wired to spy inputs:
// a type the table gains is asked here how it is wired.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/RegisteredTypes.h"
#include "tests/bmp/BmpWriter.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

// How a node keeps its pictures: one picture of its own for every request (a source), a new
// picture of its own for each request holding input pictures (owning), or its input's own
// pictures (pass-through).
enum class Kind { kSource, kOwning, kPassThrough };

// Per type: its kind, how it is wired to the spies "in" and "in2", and what its getDuration
// answers while the node is already answering a request.
template <class Node>
struct Wiring;

template <class Node>
struct SourceWiring {
    static constexpr Kind kKind = Kind::kSource;
    static constexpr double kDurationWhileAnswering = 0.0;
    static void wire(Node&) {}
};
template <>
struct Wiring<VOColor> : SourceWiring<VOColor> {};
template <>
struct Wiring<VOText> : SourceWiring<VOText> {};
template <>
struct Wiring<VOBmpFile> : SourceWiring<VOBmpFile> {
    static void wire(VOBmpFile& node) {
        static const TempFolder folder;
        static const std::u16string path = folder.write("one.bmp", writeBmp(BmpFile{}));
        setString(node, u"path", path);
    }
};

template <class Node, Kind kind>
struct FilterWiring {
    static constexpr Kind kKind = kind;
    static constexpr double kDurationWhileAnswering = 0.0;
    static void wire(Node& node) { setReference(node, u"input", u"in"); }
};
template <>
struct Wiring<VOCropFilter> : FilterWiring<VOCropFilter, Kind::kOwning> {};
template <>
struct Wiring<VOResizeFilter> : FilterWiring<VOResizeFilter, Kind::kOwning> {
    static void wire(VOResizeFilter& node) {
        FilterWiring::wire(node);
        setInteger(node, u"width", 2);
        setInteger(node, u"height", 2);
    }
};
template <>
struct Wiring<VOSubtitle> : FilterWiring<VOSubtitle, Kind::kOwning> {};
template <>
struct Wiring<VOFrameCapture> : FilterWiring<VOFrameCapture, Kind::kPassThrough> {
    static void wire(VOFrameCapture& node) {
        FilterWiring::wire(node);
        setDecimal(node, u"timestamp", 1.0);
    }
};
template <>
struct Wiring<VOMarkInOutFilter> : FilterWiring<VOMarkInOutFilter, Kind::kPassThrough> {};
// The repeater's duration is its own parameter and asks no node, so it answers it even while
// the repeater is answering.
template <>
struct Wiring<VORepeaterFilter> : FilterWiring<VORepeaterFilter, Kind::kPassThrough> {
    static constexpr double kDurationWhileAnswering = 7.0;
    static void wire(VORepeaterFilter& node) {
        FilterWiring::wire(node);
        setDecimal(node, u"duration", 7.0);
    }
};

template <class Node, Kind kind>
struct CombinationWiring {
    static constexpr Kind kKind = kind;
    static constexpr double kDurationWhileAnswering = 0.0;
    static void wire(Node& node) { setReferenceList(node, u"input", {u"in", u"in2"}); }
};
template <>
struct Wiring<VOSeriesCombination> : CombinationWiring<VOSeriesCombination, Kind::kPassThrough> {};
template <>
struct Wiring<VOParallelCombination> : CombinationWiring<VOParallelCombination, Kind::kOwning> {};

// A transition's duration is its own parameter, read without asking a node.
template <class Node>
struct TransitionWiring {
    static constexpr Kind kKind = Kind::kOwning;
    static constexpr double kDurationWhileAnswering = 2.0;
    static void wire(Node& node) {
        setReference(node, u"initial", u"in");
        setReference(node, u"final", u"in2");
        setDecimal(node, u"duration", 2.0);
    }
};
template <>
struct Wiring<VOAlphaBlendTransition> : TransitionWiring<VOAlphaBlendTransition> {};
template <>
struct Wiring<VOSlideTransition> : TransitionWiring<VOSlideTransition> {};

template <class Node>
class NodeLifecycle : public ::testing::Test {
protected:
    static constexpr Kind kKind = Wiring<Node>::kKind;

    void SetUp() override {
        in.duration = 10.5;
        in2.duration = 10.5;
        manager.addVideoObject(&in);
        manager.addVideoObject(&in2);
        node = std::make_unique<Node>(u"node");
        manager.addVideoObject(node.get());
        Wiring<Node>::wire(*node);
    }

    Picture* request() {
        Picture* picture = node->getPicture(0.5, nullptr);
        EXPECT_NE(picture, nullptr);
        return picture;
    }

    size_t released() const { return in.released.size() + in2.released.size(); }
    size_t handedOut() const { return in.handedOut.size() + in2.handedOut.size(); }
    // True when every picture the spies handed out went back exactly once.
    void expectEveryInputPictureBackOnce() const {
        for (const SpyNode* spy : {&in, &in2}) {
            for (Picture* picture : spy->handedOut) {
                EXPECT_EQ(spy->releaseCount(picture), 1);
            }
        }
        EXPECT_EQ(released(), handedOut());
    }

    // Declared first: the node goes before its inputs and the manager.
    ZEPHMgr manager;
    SpyNode in{u"in"};
    SpyNode in2{u"in2"};
    SpyNode stranger{u"stranger"};
    std::unique_ptr<Node> node;
};

using RegisteredNodes = movfx::RegisteredTypes::Nodes<::testing::Types>;
TYPED_TEST_SUITE(NodeLifecycle, RegisteredNodes);

TYPED_TEST(NodeLifecycle, APictureGivenBackGoesBackOnceAndStrangersAreIgnored) {
    EXPECT_FALSE(this->node->needsCleanup());
    Picture* offered = this->stranger.getPicture(0.0, nullptr);
    Picture* first = this->node->getPicture(0.5, offered);
    Picture* second = this->request();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(this->node->needsCleanup());
    if constexpr (TestFixture::kKind == Kind::kSource) {
        // One picture for every request; giving it back changes nothing.
        EXPECT_EQ(first, second);
        this->node->releasePicture(first);
        EXPECT_EQ(this->request(), first);
        return;
    }
    if constexpr (TestFixture::kKind == Kind::kOwning) {
        // A picture of its own for each request, which holds its input pictures until it goes.
        EXPECT_NE(first, second);
        EXPECT_EQ(this->released(), 0u);
        for (const SpyNode* spy : {&this->in, &this->in2}) {
            for (const SpyNode::Request& r : spy->requests) {
                EXPECT_EQ(r.offered, nullptr) << "an offered picture is not passed on";
            }
        }
    } else {
        EXPECT_EQ(first, this->in.handedOut.front());
    }
    const size_t lentToFirst = this->handedOut() / 2;
    ASSERT_GT(lentToFirst, 0u);
    this->node->releasePicture(first);
    EXPECT_EQ(this->released(), lentToFirst);
    this->node->releasePicture(first);    // already given back
    this->node->releasePicture(offered);  // never handed out by this node
    EXPECT_EQ(this->released(), lentToFirst);
    EXPECT_TRUE(this->stranger.released.empty());
}

TYPED_TEST(NodeLifecycle, CleanupGivesEverythingBackAndClearsTheFlag) {
    Picture* first = this->request();
    this->request();
    this->request();
    this->node->releasePicture(first);
    this->node->cleanup();
    EXPECT_FALSE(this->node->needsCleanup());
    this->expectEveryInputPictureBackOnce();
    this->node->releasePicture(first);  // gone already
    this->node->cleanup();              // nothing held: the flag stays clear
    EXPECT_FALSE(this->node->needsCleanup());
    this->expectEveryInputPictureBackOnce();
    // The node still answers afterwards, holds again, and gives that back when destroyed.
    this->request();
    EXPECT_TRUE(this->node->needsCleanup());
    this->node.reset();
    this->expectEveryInputPictureBackOnce();
}

TYPED_TEST(NodeLifecycle, DestructionGivesBackWhatItHolds) {
    if constexpr (TestFixture::kKind == Kind::kSource) {
        GTEST_SKIP() << "a source holds no input picture";
    }
    Picture* first = this->request();
    this->request();
    this->node->releasePicture(first);
    this->node.reset();
    this->expectEveryInputPictureBackOnce();
}

// An input that asks the node again while the node is asking it: the inner requests answer none
// and 0, and the node answers its outer request as it would without the way back.
TYPED_TEST(NodeLifecycle, ANodeAskedAgainWhileAnsweringAnswersNoneAndZero) {
    if constexpr (TestFixture::kKind == Kind::kSource) {
        GTEST_SKIP() << "a source asks no node";
    } else {
        std::vector<Picture*> innerPictures;
        std::vector<double> innerDurations;
        const auto askAgain = [&] {
            innerPictures.push_back(this->node->getPicture(0.5, nullptr));
            innerDurations.push_back(this->node->getDuration());
        };
        this->in.onRequest = askAgain;
        this->in2.onRequest = askAgain;
        Picture* outer = this->node->getPicture(0.5, nullptr);
        const double outerDuration = this->node->getDuration();
        ASSERT_FALSE(innerPictures.empty());
        for (size_t i = 0; i < innerPictures.size(); ++i) {
            EXPECT_EQ(innerPictures[i], nullptr);
            EXPECT_EQ(innerDurations[i], Wiring<TypeParam>::kDurationWhileAnswering);
        }
        // Without the way back the node answers the same.
        this->in.onRequest = nullptr;
        this->in2.onRequest = nullptr;
        EXPECT_NE(outer, nullptr);
        EXPECT_EQ(this->node->getDuration(), outerDuration);
        this->node->releasePicture(outer);
    }
}

}  // namespace

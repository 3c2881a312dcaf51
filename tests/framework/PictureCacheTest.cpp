// The ways a node keeps pictures: owning, pass-through, single, and loans of input pictures.
#include <gtest/gtest.h>

#include <memory>

#include "framework/OwningPictureCache.h"
#include "framework/PassThroughPictureCache.h"
#include "framework/PictureLoan.h"
#include "framework/ReentryGuard.h"
#include "framework/SinglePictureCache.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx;
using namespace movfx::test;

// A picture that counts its destructions.
class CountedPicture : public Picture {
public:
    // The counter is held by reference and written in the destructor, so it must be declared
    // before whatever owns the picture and outlive it.
    explicit CountedPicture(int& deaths) : deaths_(deaths) {}
    ~CountedPicture() override { ++deaths_; }
    void getPixel(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*) const override {}

private:
    int& deaths_;
};

TEST(OwningPictureCache, RecordReleaseCleanup) {
    SpyNode owner(u"owner");
    int deaths = 0;
    OwningPictureCache cache;
    // The cache takes ownership and returns the plain pointer that serves later as the key for
    // giving the picture back.
    Picture* first = cache.record(owner, std::make_unique<CountedPicture>(deaths));
    Picture* second = cache.record(owner, std::make_unique<CountedPicture>(deaths));
    EXPECT_TRUE(owner.needsCleanup());
    EXPECT_EQ(cache.entries().size(), 2u);

    int strangerDeaths = 0;
    // This one lives on the stack, so a cache that deleted pictures it doesn't hold would corrupt
    // memory here, not just miscount.
    CountedPicture stranger(strangerDeaths);
    cache.release(&stranger);  // not handed out: ignored
    cache.release(nullptr);
    EXPECT_EQ(deaths, 0);

    cache.release(first);
    EXPECT_EQ(deaths, 1);
    // The pointer dangles by now, so release may compare its address with what it holds but must
    // not read through it.
    cache.release(first);  // already taken back: ignored
    EXPECT_EQ(deaths, 1);
    // Only the second picture is left, so the count goes from 1 to 2.
    cache.clear();
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(cache.entries().empty());
    (void)second;
}

// A picture lent again lives until its last loan comes back; clear deletes it whatever is out.
TEST(OwningPictureCache, APictureLentTwiceLivesUntilBothLoansComeBack) {
    SpyNode owner(u"owner");
    int deaths = 0;
    OwningPictureCache cache;
    Picture* p = cache.record(owner, std::make_unique<CountedPicture>(deaths));
    int strangerDeaths = 0;
    CountedPicture stranger(strangerDeaths);
    // Lending again needs a picture the cache already holds; for another it answers null and takes
    // nothing on.
    EXPECT_EQ(cache.lendAgain(&stranger), nullptr);
    EXPECT_EQ(cache.lendAgain(p), p);
    // The recording itself is the first loan and lendAgain adds the second, so two releases are
    // needed before the picture dies.
    EXPECT_EQ(cache.loans(), 2u);
    cache.release(p);
    EXPECT_EQ(deaths, 0);
    cache.release(p);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(cache.entries().empty());

    Picture* q = cache.record(owner, std::make_unique<CountedPicture>(deaths));
    cache.lendAgain(q);
    // Two loans are out, but the picture is deleted once: the count rises from 1 to 2, not to 3.
    cache.clear();
    EXPECT_EQ(deaths, 2);
}

TEST(OwningPictureCache, DestructionDeletesWhatIsLeft) {
    SpyNode owner(u"owner");
    int deaths = 0;
    {
        OwningPictureCache cache;
        cache.record(owner, std::make_unique<CountedPicture>(deaths));
        cache.record(owner, std::make_unique<CountedPicture>(deaths));
    }
    EXPECT_EQ(deaths, 2);
}

// The same picture lent twice by the input is two loans, each given back once.
TEST(PassThroughPictureCache, SamePictureTwiceIsTwoLoans) {
    // The loans can end one by one or all at once, and both ways must reach the input exactly
    // twice.
    for (const bool byRelease : {true, false}) {
        SCOPED_TRACE(byRelease ? "release" : "clear");
        SpyNode owner(u"owner");
        SpyNode input(u"input");
        // The spy now answers the requests at 0 and 1 with one pointer, so the cache can't tell
        // the loans apart by address.
        input.samePicture = true;
        PassThroughPictureCache cache;
        Picture* p = input.getPicture(0, nullptr);
        cache.record(owner, p, &input);
        // The flag is cleared by hand between the recordings; otherwise the first would have left
        // it set and the check below would prove nothing.
        owner.setNeedsCleanup(false);
        cache.record(owner, input.getPicture(1, nullptr), &input);
        EXPECT_TRUE(owner.needsCleanup()) << "every recording sets the flag, even a repeat";
        EXPECT_EQ(cache.loans(), 2u);
        if (byRelease) {
            cache.release(p);
            EXPECT_EQ(input.releaseCount(p), 1);
            cache.release(p);
            cache.release(p);  // no loan left: ignored
        } else {
            cache.clear();
        }
        EXPECT_EQ(input.releaseCount(p), 2);
    }
}

// A loan of the node's own (a picture handed out again without asking the input) forwards
// nothing; the input's loan goes back with the last holder, in whatever order they give back.
TEST(PassThroughPictureCache, AnOwnLoanKeepsTheInputsLoanOutUntilTheLastHolder) {
    SpyNode owner(u"owner");
    SpyNode input(u"input");
    PassThroughPictureCache cache;
    Picture* p = cache.record(owner, input.getPicture(0, nullptr), &input);
    EXPECT_TRUE(cache.lentBy(p, &input));
    EXPECT_FALSE(cache.lentBy(p, &owner));
    EXPECT_EQ(cache.lendAgain(p), p);
    cache.release(p);
    // Two holders were out and one has given back, so the input must still see its picture as
    // lent.
    EXPECT_EQ(input.releaseCount(p), 0);
    cache.release(p);
    EXPECT_EQ(input.releaseCount(p), 1);
    // Once the last loan is gone the cache forgets who lent the picture.
    EXPECT_FALSE(cache.lentBy(p, &input));
}

TEST(PassThroughPictureCache, NoneIsRecordedAndGivenBackAsNone) {
    SpyNode owner(u"owner");
    SpyNode input(u"input");
    PassThroughPictureCache cache;
    // A null answer passes through unchanged and still counts as a loan, so clear hands a null
    // back to the input below.
    EXPECT_EQ(cache.record(owner, nullptr, &input), nullptr);
    cache.clear();
    ASSERT_EQ(input.released.size(), 1u);
    EXPECT_EQ(input.released[0], nullptr);
}

TEST(PassThroughPictureCache, ReleaseForwardsOnceAndIgnoresStrangers) {
    SpyNode owner(u"owner");
    SpyNode input(u"input");
    PassThroughPictureCache cache;
    Picture* p = cache.record(owner, input.getPicture(0, nullptr), &input);
    int deaths = 0;
    CountedPicture stranger(deaths);
    cache.release(&stranger);
    EXPECT_TRUE(input.released.empty());
    cache.release(p);
    // The second call finds no loan, so the input isn't told again.
    cache.release(p);
    EXPECT_EQ(input.releaseCount(p), 1);
}

TEST(PassThroughPictureCache, DestructionGivesEverythingBack) {
    SpyNode owner(u"owner");
    // The input is declared outside the block because the cache calls it from its destructor and
    // must not outlive it.
    SpyNode input(u"input");
    Picture* a = nullptr;
    Picture* b = nullptr;
    {
        PassThroughPictureCache cache;
        a = cache.record(owner, input.getPicture(0, nullptr), &input);
        b = cache.record(owner, input.getPicture(1, nullptr), &input);
    }
    EXPECT_EQ(input.releaseCount(a), 1);
    EXPECT_EQ(input.releaseCount(b), 1);
}

// A node that forwards releases to itself through its pass-through cache: a self-reference.
class SelfReferencing : public SpyNode {
public:
    SelfReferencing() : SpyNode(u"self") {}
    void releasePicture(Picture* picture) override {
        // The spy notes the call before the cache forwards it, so each pass through here is
        // counted, including the one that comes back.
        SpyNode::releasePicture(picture);
        cache.release(picture);
    }
    PassThroughPictureCache cache;
};

TEST(PassThroughPictureCache, AReleaseThatComesBackEndsAtOnce) {
    SelfReferencing node;
    // The node is recorded as its own lender. The outer release is noted and the cache forwards it
    // to the node, where it is noted again; the loan must already be gone by then, so the inner
    // cache call finds nothing and the count stops at 2. Forwarding before removing the loan would
    // recurse without end.
    node.cache.record(node, nullptr, &node);
    node.releasePicture(nullptr);
    EXPECT_EQ(node.released.size(), 2u);  // the outer call and the one forwarded, no more
}

TEST(SinglePictureCache, HoldsOnePicture) {
    SpyNode owner(u"owner");
    int deaths = 0;
    SinglePictureCache<CountedPicture> cache;
    EXPECT_EQ(cache.get(), nullptr);
    CountedPicture* first = cache.hold(owner, std::make_unique<CountedPicture>(deaths));
    EXPECT_EQ(cache.get(), first);
    EXPECT_TRUE(owner.needsCleanup());
    // Holding a new picture deletes the one before it, so the first pointer must not be used after
    // this.
    cache.hold(owner, std::make_unique<CountedPicture>(deaths));
    EXPECT_EQ(deaths, 1);
    cache.clear();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(cache.get(), nullptr);
}

TEST(PictureLoan, GivesThePictureBackOnceWhenItEnds) {
    SpyNode input(u"input");
    Picture* p = nullptr;
    {
        PictureLoan loan = PictureLoan::borrow(&input, 2.5);
        p = loan.picture();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(input.requests.size(), 1u);
        EXPECT_EQ(input.requests[0].timestamp, 2.5);
        EXPECT_EQ(input.requests[0].offered, nullptr);
        // Moving empties the source, so two loan objects end with the block but only one gives the
        // picture back.
        PictureLoan moved = std::move(loan);
        EXPECT_EQ(loan.picture(), nullptr);
        EXPECT_EQ(moved.picture(), p);
    }
    EXPECT_EQ(input.releaseCount(p), 1);
    // The total is checked as well, so a null given back by the emptied loan would be noticed.
    EXPECT_EQ(input.released.size(), 1u);
}

TEST(PictureLoan, NothingToGiveBackWithoutNodeOrPicture) {
    SpyNode input(u"input");
    // Here a null answer is not given back, unlike in the pass-through cache, which records it as
    // a loan and returns it.
    input.givesNone = true;
    { PictureLoan none = PictureLoan::borrow(&input, 0); }
    { PictureLoan nobody = PictureLoan::borrow(nullptr, 0); }
    EXPECT_TRUE(input.released.empty());
}

TEST(ReentryGuard, OnlyTheOuterScopeEnters) {
    ReentryGuard guard;
    {
        ReentryGuard::Scope outer(guard);
        EXPECT_TRUE(outer.entered());
        {
            ReentryGuard::Scope inner(guard);
            EXPECT_FALSE(inner.entered());
        }
        // The inner scope has ended while the outer one is still open. Only the scope that entered
        // may clear the flag when it ends; if the inner one did, this third scope would get in.
        ReentryGuard::Scope stillInner(guard);
        EXPECT_FALSE(stillInner.entered()) << "an inner scope must not clear the flag";
    }
    // The outer scope is gone, so the guard can be entered anew.
    ReentryGuard::Scope again(guard);
    EXPECT_TRUE(again.entered());
}

}  // namespace

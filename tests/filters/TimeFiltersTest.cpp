#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "filters/VOFrameCapture.h"
#include "filters/VOMarkInOutFilter.h"
#include "filters/VORepeaterFilter.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A parameter value as the host may hold it: a decimal, an integer, or nothing.
struct Value {
    enum Kind { kMissing, kDecimal, kInteger } kind = kMissing;
    double decimal = 0.0;
    int32_t integer = 0;
};
Value decimal(double v) {
    return {Value::kDecimal, v, 0};
}
Value integer(int32_t v) {
    return {Value::kInteger, 0.0, v};
}
constexpr Value kMissing{};

void setValue(ZephObject& node, const char16_t* name, const Value& v) {
    switch (v.kind) {
        case Value::kDecimal:
            setDecimal(node, name, v.decimal);
            break;
        case Value::kInteger:
            setInteger(node, name, v.integer);
            break;
        case Value::kMissing:
            unset(node, name);
            break;
    }
}

// A time filter over a spy input of a given duration.
template <class Filter>
struct TimeFixture {
    TestGraph graph;
    SpyNode& input = graph.add<SpyNode>(u"in");
    Filter& filter = graph.add<Filter>(u"filter");
    explicit TimeFixture(double inputDuration) {
        input.duration = inputDuration;
        setReference(filter, u"input", u"in");
    }
    // The instant the input was asked for by one request, or none when the input was not asked
    // and the filter gave none.
    std::optional<double> askedAt(double t) {
        const size_t before = input.requests.size();
        Picture* picture = filter.getPicture(t, nullptr);
        if (input.requests.size() == before) {
            EXPECT_EQ(picture, nullptr) << "a picture without asking the input, at " << t;
            return std::nullopt;
        }
        EXPECT_EQ(input.requests.size(), before + 1);
        EXPECT_EQ(picture, input.handedOut.back());
        return input.requests.back().timestamp;
    }
};

// ---- Frame capture --------------------------------------------------------------------------

TEST(VOFrameCapture, ShowsOneInstantWhateverItIsAskedFor) {
    struct Case {
        double inputDuration;
        Value timestamp;
        double reported;                // getTimestamp()
        std::optional<double> instant;  // what the input is asked at, for every request
    } cases[] = {
        {10.5, decimal(3.25), 3.25, 3.25},
        {10.5, decimal(10.5), 10.5, 10.5},
        {10.5, decimal(0.0), 0.0, 0.0},
        {10.5, decimal(10.6), -1.0, std::nullopt},
        {10.5, integer(3), -1.0, std::nullopt},
        {10.5, kMissing, -1.0, std::nullopt},
        {10.5, decimal(-0.5), -1.0, std::nullopt},
        {10.5, decimal(kNaN), -1.0, std::nullopt},
        {4.0, decimal(4.0), 4.0, 4.0},
        {0.0, decimal(0.0), 0.0, 0.0},
        {0.0, decimal(0.1), -1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.inputDuration << ", timestamp "
                                        << c.timestamp.decimal << " kind " << c.timestamp.kind);
        TimeFixture<VOFrameCapture> f(c.inputDuration);
        setValue(f.filter, u"timestamp", c.timestamp);
        EXPECT_EQ(f.filter.getTimestamp(), c.reported);
        for (double t : {0.0, 99.0, -3.0}) {
            EXPECT_EQ(f.askedAt(t), c.instant) << "asked for " << t;
        }
        EXPECT_EQ(f.filter.getDuration(), 0.0);
    }
}

TEST(VOFrameCapture, WithoutAnInputTheTimestampCannotBeUsed) {
    TestGraph graph;
    VOFrameCapture& capture = graph.add<VOFrameCapture>(u"capture");
    setDecimal(capture, u"timestamp", 0.0);
    EXPECT_EQ(capture.getTimestamp(), -1.0);
    EXPECT_EQ(capture.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(capture.getDuration(), 0.0);
    EXPECT_FALSE(capture.needsCleanup());
}

// ---- Mark in/out ----------------------------------------------------------------------------

struct MarkCase {
    const char* what;
    double inputDuration;
    Value markIn, markOut;
    double reportedIn, reportedOut;  // getMarkIn(), getMarkOut()
    double duration;
    std::vector<std::pair<double, std::optional<double>>> requests;  // t → instant asked
};

void runMarkCases(const std::vector<MarkCase>& cases) {
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TimeFixture<VOMarkInOutFilter> f(c.inputDuration);
        setValue(f.filter, u"markIn", c.markIn);
        setValue(f.filter, u"markOut", c.markOut);
        EXPECT_EQ(f.filter.getMarkIn(), c.reportedIn);
        EXPECT_EQ(f.filter.getMarkOut(), c.reportedOut);
        EXPECT_EQ(f.filter.getDuration(), c.duration);
        for (const auto& [t, instant] : c.requests) {
            EXPECT_EQ(f.askedAt(t), instant) << "asked for " << t;
        }
    }
}

TEST(VOMarkInOutFilter, CutsWholeSecondsFromBothEnds) {
    const std::nullopt_t none = std::nullopt;
    runMarkCases({
        {"2.9 and 1.0 of 10.5",
         10.5,
         decimal(2.9),
         decimal(1.0),
         2.0,
         1.0,
         7.5,
         // No lower bound: a request below 0 reaches the input below the mark in.
         {{0.0, 2.0}, {7.5, 9.5}, {7.6, none}, {-1.0, 1.0}}},
        {"-0.5 drops its fraction toward zero",
         10.5,
         decimal(-0.5),
         decimal(0.0),
         0.0,
         0.0,
         10.5,
         {{0.0, 0.0}, {10.5, 10.5}, {10.6, none}}},
        {"both 6 of 10.5 leave a negative rest",
         10.5,
         decimal(6.0),
         decimal(6.0),
         6.0,
         6.0,
         0.0,
         {{0.0, none}, {-1.5, 4.5}}},
        {"marks equal to the input's duration",
         10.5,
         decimal(10.9),
         decimal(0.0),
         10.0,
         0.0,
         0.5,
         {{0.5, 10.5}, {0.6, none}}},
        {"1.5 and 1.0 of 4",
         4.0,
         decimal(1.5),
         decimal(1.0),
         1.0,
         1.0,
         2.0,
         {{0.0, 1.0}, {2.0, 3.0}, {2.1, none}}},
        {"no marks of a still",
         0.0,
         decimal(0.0),
         decimal(0.0),
         0.0,
         0.0,
         0.0,
         {{0.0, 0.0}, {0.1, none}, {-2.0, -2.0}}},
    });
}

// A mark that cannot be used is reported as -1.0. Missing, not a decimal, negative or not a
// number, the filter takes it as 0; beyond the input's duration, nothing is left to play.
TEST(VOMarkInOutFilter, UnusableMarks) {
    const std::nullopt_t none = std::nullopt;
    runMarkCases({
        {"both missing",
         10.5,
         kMissing,
         kMissing,
         -1.0,
         -1.0,
         10.5,
         {{0.0, 0.0}, {10.5, 10.5}, {11.0, none}}},
        {"integer-typed", 10.5, integer(2), integer(1), -1.0, -1.0, 10.5, {{0.0, 0.0}}},
        {"negative",
         10.5,
         decimal(-3.0),
         decimal(2.0),
         -1.0,
         2.0,
         8.5,
         {{0.0, 0.0}, {8.5, 8.5}, {8.6, none}}},
        {"not a number",
         10.5,
         decimal(1.0),
         decimal(kNaN),
         1.0,
         -1.0,
         9.5,
         {{0.0, 1.0}, {9.5, 10.5}}},
        {"mark in beyond",
         10.5,
         decimal(11.0),
         decimal(0.0),
         -1.0,
         0.0,
         0.0,
         {{0.0, none}, {-11.0, none}}},
        {"mark out beyond",
         10.5,
         decimal(0.0),
         decimal(12.5),
         0.0,
         -1.0,
         0.0,
         {{0.0, none}, {-5.0, none}}},
        {"infinite mark beyond", 10.5, decimal(kInf), kMissing, -1.0, -1.0, 0.0, {{0.0, none}}},
        {"huge negative mark", 10.5, decimal(-1e300), kMissing, -1.0, -1.0, 10.5, {{0.0, 0.0}}},
        {"any mark of a still is beyond but 0",
         0.0,
         decimal(1.0),
         kMissing,
         -1.0,
         -1.0,
         0.0,
         {{0.0, none}}},
    });
}

TEST(VOMarkInOutFilter, MarkInFractionBelowZeroIsPositiveZero) {
    TimeFixture<VOMarkInOutFilter> f(10.5);
    setDecimal(f.filter, u"markIn", -0.5);
    EXPECT_FALSE(std::signbit(f.filter.getMarkIn()));
}

TEST(VOMarkInOutFilter, WithoutAnInputNothingPlays) {
    TestGraph graph;
    VOMarkInOutFilter& marks = graph.add<VOMarkInOutFilter>(u"marks");
    setDecimal(marks, u"markIn", 1.0);
    EXPECT_EQ(marks.getMarkIn(), -1.0);
    EXPECT_EQ(marks.getMarkOut(), -1.0);
    EXPECT_EQ(marks.getDuration(), 0.0);
    EXPECT_EQ(marks.getPicture(0.0, nullptr), nullptr);
    EXPECT_FALSE(marks.needsCleanup());
}

// ---- Repeater -------------------------------------------------------------------------------

TEST(VORepeaterFilter, WrapsWholePeriods) {
    struct Case {
        double inputDuration;
        double t;
        double instant;
    } cases[] = {
        {4.0, 3.0, 3.0},
        {4.0, 4.0, 4.0},
        {4.0, 4.5, 0.5},
        {4.0, 8.0, 4.0},
        {4.0, 9.0, 1.0},
        {4.0, -2.0, -2.0},
        {4.0, 31.0, 3.0},
        {4.0, 0.0, 0.0},
        {10.5, 21.0, 10.5},
        {10.5, 22.0, 1.0},
        {10.5, 10.5, 10.5},
        // A still, or a duration that is not positive, wraps nothing.
        {0.0, 5.0, 5.0},
        {-4.0, 9.0, 9.0},
    };
    for (const Case& c : cases) {
        TimeFixture<VORepeaterFilter> f(c.inputDuration);
        EXPECT_EQ(f.askedAt(c.t), c.instant) << "duration " << c.inputDuration << " at " << c.t;
    }
}

// The period count is exact and the result stays in (0, d] however far t lies.
TEST(VORepeaterFilter, FarTimestampsWrapExactlyAndQuickly) {
    EXPECT_EQ(movfx::repeatedInstant(4.0 * 1e15, 4.0), 4.0);
    EXPECT_EQ(movfx::repeatedInstant(4.0 * 1e15 + 1.0, 4.0), 1.0);
    // 0.35 less three periods of 0.1, exactly as the doubles stand; a rounded 3 × 0.1 taken off
    // would give 0x1.999999999999p-5.
    EXPECT_EQ(movfx::repeatedInstant(0.35, 0.1), 0x1.9999999999994p-5);
    for (const auto& [t, d] : {std::pair{1e300, 3.0}, std::pair{1e300, 1e-300},
                               std::pair{std::numeric_limits<double>::max(), 0.7}}) {
        const double instant = movfx::repeatedInstant(t, d);
        EXPECT_GT(instant, 0.0) << t << " over " << d;
        EXPECT_LE(instant, d) << t << " over " << d;
    }
    // Nothing can be wrapped out of an infinite or undefined timestamp or period.
    EXPECT_EQ(movfx::repeatedInstant(kInf, 4.0), kInf);
    EXPECT_TRUE(std::isnan(movfx::repeatedInstant(kNaN, 4.0)));
    EXPECT_EQ(movfx::repeatedInstant(9.0, kNaN), 9.0);
    EXPECT_EQ(movfx::repeatedInstant(9.0, kInf), 9.0);
}

TEST(VORepeaterFilter, ReportsItsOwnDuration) {
    struct Case {
        Value duration;
        double reported;
    } cases[] = {{decimal(30.0), 30.0}, {decimal(-5.0), -5.0}, {kMissing, 0.0}, {integer(30), 0.0}};
    for (const Case& c : cases) {
        TimeFixture<VORepeaterFilter> f(4.0);
        setValue(f.filter, u"duration", c.duration);
        EXPECT_EQ(f.filter.getDuration(), c.reported);
        EXPECT_EQ(f.input.durationCalls, 0);
    }
    // The reported duration is no end: 31 still wraps into the input.
    TimeFixture<VORepeaterFilter> f(4.0);
    setDecimal(f.filter, u"duration", 30.0);
    EXPECT_EQ(f.askedAt(31.0), 3.0);
    EXPECT_EQ(f.askedAt(1000.0), 4.0);
}

// A still input's picture that this repeater handed out, offered back, is handed out again
// without asking the input: a loan of the repeater's own, each given back once, and the input's
// loan goes back with the last.
TEST(VORepeaterFilter, ReusesAnOfferedPictureOfAStillInput) {
    TimeFixture<VORepeaterFilter> f(0.0);
    Picture* previous = f.filter.getPicture(1.0, nullptr);
    ASSERT_NE(previous, nullptr);
    f.filter.setNeedsCleanup(false);

    for (double t : {0.0, 7.0, -1.0}) {
        EXPECT_EQ(f.filter.getPicture(t, previous), previous);
    }
    EXPECT_EQ(f.input.requests.size(), 1u);
    EXPECT_FALSE(f.filter.needsCleanup());  // the reuse records nothing

    EXPECT_EQ(f.askedAt(7.0), 7.0);  // offered nothing: the input is asked
    f.filter.releasePicture(f.input.handedOut.back());

    // Given back once per loan, the picture is no longer this repeater's to reuse: it is passed
    // on.
    for (int loan = 0; loan < 4; ++loan) {
        EXPECT_EQ(f.input.releaseCount(previous), 0) << "loan " << loan;
        f.filter.releasePicture(previous);
    }
    EXPECT_EQ(f.input.releaseCount(previous), 1);
    Picture* again = f.filter.getPicture(2.0, previous);
    EXPECT_EQ(f.input.requests.size(), 3u);
    EXPECT_EQ(f.input.requests.back().offered, previous);
    EXPECT_EQ(again, f.input.handedOut.back());
}

TEST(VORepeaterFilter, ReusesOnlyForTheCurrentStillInput) {
    TimeFixture<VORepeaterFilter> f(0.0);
    Picture* previous = f.filter.getPicture(1.0, nullptr);
    SpyNode stranger(u"x");
    Picture* foreign = stranger.getPicture(0.0, nullptr);

    // A picture it never handed out is passed on to the input.
    f.filter.getPicture(1.0, foreign);
    EXPECT_EQ(f.input.requests.back().offered, foreign);

    // The input is no longer a still.
    f.input.duration = 4.0;
    f.filter.getPicture(5.0, previous);
    EXPECT_EQ(f.input.requests.back().offered, previous);
    EXPECT_EQ(f.input.requests.back().timestamp, 1.0);

    // The input is another node now, a still too.
    SpyNode& other = f.graph.add<SpyNode>(u"other");
    setReference(f.filter, u"input", u"other");
    const size_t asked = f.input.requests.size();
    Picture* fromOther = f.filter.getPicture(1.0, previous);
    EXPECT_EQ(f.input.requests.size(), asked);
    ASSERT_EQ(other.requests.size(), 1u);
    EXPECT_EQ(other.requests[0].offered, previous);
    EXPECT_EQ(fromOther, other.handedOut[0]);
    f.filter.cleanup();  // before the graph destroys the later input first
}

// ---- What the three share -------------------------------------------------------------------

// Each filter set up to ask its input (of duration 10.5) at the requested time or at 1.0.
template <class Filter>
void setUpToAsk(Filter&) {}
template <>
void setUpToAsk(VOFrameCapture& capture) {
    setDecimal(capture, u"timestamp", 1.0);
}

template <class Filter>
class TimeFilter : public testing::Test {
protected:
    TimeFixture<Filter> fixture_{10.5};
    void SetUp() override { setUpToAsk(fixture_.filter); }
};

using TimeFilters = testing::Types<VOFrameCapture, VOMarkInOutFilter, VORepeaterFilter>;
TYPED_TEST_SUITE(TimeFilter, TimeFilters);

TYPED_TEST(TimeFilter, HandsOutTheInputsPictureAndPassesTheOfferedOneOn) {
    auto& f = this->fixture_;
    SpyNode stranger(u"x");
    Picture* offered = stranger.getPicture(0.0, nullptr);
    Picture* picture = f.filter.getPicture(1.0, offered);
    ASSERT_EQ(f.input.requests.size(), 1u);
    EXPECT_EQ(f.input.requests[0].offered, offered);
    EXPECT_EQ(f.input.requests[0].timestamp, 1.0);
    EXPECT_EQ(picture, f.input.handedOut[0]);
    EXPECT_TRUE(f.filter.needsCleanup());
}

// The input lent the same picture twice: each loan goes back once, by release or by cleanup.
TYPED_TEST(TimeFilter, TheSamePictureTwiceIsTwoLoans) {
    for (const bool byRelease : {true, false}) {
        SCOPED_TRACE(byRelease ? "release" : "cleanup");
        auto& f = this->fixture_;
        f.input.samePicture = true;
        f.input.released.clear();
        Picture* first = f.filter.getPicture(1.0, nullptr);
        Picture* second = f.filter.getPicture(1.0, nullptr);
        ASSERT_EQ(first, second);
        if (byRelease) {
            f.filter.releasePicture(first);
            EXPECT_EQ(f.input.releaseCount(first), 1);
            f.filter.releasePicture(second);
        }
        f.filter.cleanup();
        EXPECT_EQ(f.input.releaseCount(first), 2);
        EXPECT_EQ(f.input.released.size(), 2u);
    }
}

TYPED_TEST(TimeFilter, NoneIsRecordedAndGivenBackAsNone) {
    auto& f = this->fixture_;
    f.input.givesNone = true;
    EXPECT_EQ(f.filter.getPicture(1.0, nullptr), nullptr);
    EXPECT_EQ(f.input.requests.size(), 1u);
    EXPECT_TRUE(f.filter.needsCleanup());
    f.filter.cleanup();
    EXPECT_FALSE(f.filter.needsCleanup());
    ASSERT_EQ(f.input.released.size(), 1u);
    EXPECT_EQ(f.input.released[0], nullptr);
    f.filter.cleanup();
    EXPECT_EQ(f.input.released.size(), 1u);
}

TYPED_TEST(TimeFilter, AFilterThatIsItsOwnInputAnswersNone) {
    TestGraph graph;
    TypeParam& loop = graph.add<TypeParam>(u"loop");
    setReference(loop, u"input", u"loop");
    setUpToAsk(loop);
    setDecimal(loop, u"timestamp", 0.0);
    EXPECT_EQ(loop.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(loop.getPicture(5.0, nullptr), nullptr);
    EXPECT_EQ(loop.getDuration(), 0.0);
    loop.cleanup();
}

}  // namespace

// Clips decoded ahead (media/FramesAhead.h): whatever the order of the requests, each frame is
// the one the decoder alone shows at that time, pixel for pixel; requests in order find their
// frames made ahead; and a reader or a node ended while its worker decodes ends cleanly. The
// suite's name has it run under ThreadSanitizer (scripts/ci-sanitizers).
#include <gtest/gtest.h>

#include <vector>

#include "MediaFixtures.h"
#include "media/FramesAhead.h"
#include "media/VOVideoFile.h"
#include "media/VideoDecoder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNodes.h"

namespace media_test {
namespace {

using movfx::media::FramesAhead;
using movfx::media::VideoDecoder;

std::u16string wide(const fs::path& path) {
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

unsigned numberOf(const movfx::media::RgbaFrame& frame) {
    Rgba picture{frame.width, frame.height, frame.pixels};
    return readNumber(picture);
}

// `count` times from `from`, `step` apart.
std::vector<double> run(double from, double step, int count) {
    std::vector<double> times;
    for (int k = 0; k < count; ++k) {
        times.push_back(from + step * k);
    }
    return times;
}

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 20 frames at 25 frames/s, key frames every fifth.
class ThreadedFramesAhead : public ::testing::Test {
protected:
    void SetUp() override {
        ClipOptions options;
        for (int64_t k = 0; k < 20; ++k) {
            options.ptsMilliseconds.push_back(40 * k);
        }
        std::string problem;
        ASSERT_TRUE(writeClip(clip_, options, problem)) << problem;
    }

    std::unique_ptr<VideoDecoder> open() {
        std::string problem;
        std::unique_ptr<VideoDecoder> video = VideoDecoder::open(wide(clip_), problem);
        EXPECT_TRUE(video) << problem;
        return video;
    }

    movfx::test::TempDir temp_{"frames-ahead"};
    fs::path clip_ = temp_.path() / "clip.mp4";
};

TEST_F(ThreadedFramesAhead, EveryOrderShowsTheDecodersOwnFrames) {
    const struct {
        const char* order;
        std::vector<double> times;
        uint64_t foundAhead;  // requests answered from the queue; -1: any number
        bool slowly = false;  // the worker makes all it may before each request
    } cases[] = {
        // In order, the first two requests foresee the rest.
        {"the clip's rate", run(0, 0.04, 20), 18},
        {"twice the clip's rate", run(0, 0.02, 40), 19},
        {"every other frame", run(0, 0.08, 10), 8},
        {"a part from the middle", run(0.4, 0.04, 10), 8},
        {"past the end", run(0.6, 0.04, 10), uint64_t(-1)},
        {"reversed", run(0.76, -0.04, 20), 0},
        {"the second half, then the first", joined(run(0.4, 0.04, 10), run(0, 0.04, 10)), 16},
        {"a seek back midway", joined(run(0, 0.04, 12), run(0.12, 0.04, 8)), 16},
        {"a jump forward past key frames", joined(run(0, 0.04, 4), run(0.6, 0.04, 5)), 5},
        {"a loop", joined(run(0, 0.04, 20), run(0, 0.04, 20)), 36},
        {"scrubbing", {0.3, 0.1, 0.5, 0.04, 0.72, 0.2, 0.0, 0.76}, 0},
        // Composing slowly, the queue is full at each request: skips within it find their
        // frame there, past it the decoder decodes on.
        {"the clip's rate, slowly", run(0, 0.04, 20), 18, true},
        {"skips within the frames ahead",
         {0, 0.04, 0.08, 0.16, 0.2, 0.28, 0.32, 0.44},
         uint64_t(-1),
         true},
        {"a seek back into the frames passed", {0, 0.04, 0.08, 0.12, 0.16, 0.1, 0.14}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        const std::unique_ptr<VideoDecoder> reference = open();
        ASSERT_TRUE(reference);
        FramesAhead ahead(open());
        for (const double t : c.times) {
            SCOPED_TRACE(t);
            if (c.slowly) {
                ahead.settle();
            }
            const auto expected = reference->frameAt(t);
            const auto shown = ahead.frameAt(t);
            ASSERT_TRUE(expected);
            ASSERT_TRUE(shown);
            EXPECT_EQ(numberOf(*shown), numberOf(*expected));
            EXPECT_TRUE(shown->pixels == expected->pixels);
        }
        if (c.foundAhead != uint64_t(-1)) {
            EXPECT_EQ(ahead.framesFoundAhead(), c.foundAhead);
        }
    }
}

// The frames asked for stay valid after their reader has gone, and ending a reader or a node
// while the worker decodes waits for it: no thread is left, nothing read after it is freed.
TEST_F(ThreadedFramesAhead, EndingWhileTheWorkerDecodesIsClean) {
    std::shared_ptr<const movfx::media::RgbaFrame> kept;
    std::vector<std::shared_ptr<const movfx::media::RgbaFrame>> held;
    {
        FramesAhead ahead(open());
        for (const double t : run(0, 0.04, 12)) {
            held.push_back(ahead.frameAt(t));  // each foresees the next: the worker keeps on
        }
        kept = ahead.frameAt(0.48);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(numberOf(*kept), 12u);
    // No buffer of a frame still held was reused for another.
    for (size_t k = 0; k < held.size(); ++k) {
        ASSERT_TRUE(held[k]);
        EXPECT_EQ(numberOf(*held[k]), k);
    }

    for (const bool cleanedUp : {false, true}) {
        SCOPED_TRACE(cleanedUp);
        VOVideoFile node(ZephString(u"clip"));
        movfx::test::setString(node, u"path", wide(clip_));
        for (const double t : {0.0, 0.04, 0.08}) {
            Picture* picture = node.getPicture(t, nullptr);
            ASSERT_NE(picture, nullptr);
            node.releasePicture(picture);
        }
        if (cleanedUp) {
            node.cleanup();  // the frames ahead stay, and the next request finds its own
            Picture* picture = node.getPicture(0.12, nullptr);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->getWidth(), kept->width);
            node.releasePicture(picture);
        }
    }  // destroyed with frames queued and the worker making more
}

}  // namespace
}  // namespace media_test

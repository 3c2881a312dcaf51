// The media nodes in-process, where the tool cannot look: how the clip reader reads (forward
// without seeking, a seek for a jump back or past a key frame, the cache), one decoded picture
// per version of a file however many nodes show it, and what the nodes owe the host.
#include <gtest/gtest.h>

#include <fstream>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "MediaFixtures.h"
#include "media/SharedImages.h"
#include "media/VOImageFile.h"
#include "media/VOVideoFile.h"
#include "media/VideoDecoder.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNodes.h"

namespace media_test {
namespace {

using movfx::media::VideoDecoder;

std::u16string wide(const fs::path& path) {
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

unsigned numberOf(const movfx::media::RgbaFrame& frame) {
    Rgba picture{frame.width, frame.height, frame.pixels};
    return readNumber(picture);
}

// The number a picture of a numbered frame shows, read through getPixel.
unsigned numberOf(const Picture& shown) {
    Rgba picture{shown.getWidth(), shown.getHeight(), {}};
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const movfx::test::Rgba p = movfx::test::pixelOf(shown, x, y);
            picture.pixels.insert(picture.pixels.end(), {p.r, p.g, p.b, p.a});
        }
    }
    return readNumber(picture);
}

class MediaNodes : public ::testing::Test {
protected:
    void SetUp() override {
        ClipOptions options;
        for (int64_t k = 0; k < 20; ++k) {
            options.ptsMilliseconds.push_back(40 * k);  // key frames at 0, 0.2, 0.4 and 0.6 s
        }
        std::string problem;
        ASSERT_TRUE(writeClip(clip_, options, problem)) << problem;
    }

    movfx::test::TempDir temp_{"media-nodes"};
    fs::path clip_ = temp_.path() / "clip.mp4";
};

TEST_F(MediaNodes, ReadingForwardDecodesOnWithoutSeeking) {
    std::string problem;
    const std::unique_ptr<VideoDecoder> video = VideoDecoder::open(wide(clip_), problem);
    ASSERT_TRUE(video) << problem;
    for (int k = 0; k < 40; ++k) {
        const auto frame = video->frameAt(k * 0.02);
        ASSERT_TRUE(frame);
        EXPECT_EQ(numberOf(*frame), static_cast<unsigned>(k / 2));
    }
    EXPECT_EQ(video->seeks(), 1u);  // the first request
    EXPECT_EQ(video->framesDecoded(), 20u);
}

TEST_F(MediaNodes, JumpsSeekOnlyWhenDecodingOnWouldCostMore) {
    std::string problem;
    const std::unique_ptr<VideoDecoder> video = VideoDecoder::open(wide(clip_), problem);
    ASSERT_TRUE(video) << problem;
    const struct {
        double seconds;
        unsigned frame;
        uint64_t seeks;  // after the request
    } steps[] = {
        {0.0, 0, 1},   {0.13, 3, 1},  // forward, no key frame between: decoded on
        {0.5, 12, 2},                 // past the key frames at 0.2 and 0.4: a seek to 0.4
        {0.52, 13, 2},                // the next frame
        {0.1, 2, 3},                  // back: a seek to 0
        {0.5, 12, 3},                 // frame 12 is still cached: nothing decoded
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.seconds);
        const auto frame = video->frameAt(step.seconds);
        ASSERT_TRUE(frame);
        EXPECT_EQ(numberOf(*frame), step.frame);
        EXPECT_EQ(video->seeks(), step.seeks);
    }
    const uint64_t decoded = video->framesDecoded();
    EXPECT_EQ(video->frameAt(0.1), video->frameAt(0.11));  // the same frame, from the cache
    EXPECT_EQ(video->framesDecoded(), decoded);
}

// The graph's files are checked when it is loaded, then shown: the decode the check took is
// kept for the node, which takes it instead of decoding the file again, and goes with the node.
TEST_F(MediaNodes, ANodeTakesTheDecodeItsPathCheckMade) {
    Rgba expected;
    const fs::path file = temp_.path() / "checked.png";
    ASSERT_TRUE(writeStill(file, StillLayout::pngRgba, flat(4, 3, 10, 20, 30), expected));
    const std::u16string path = wide(file);
    _ZEPHParameter parameter{};
    parameter.name = u"path";
    parameter.type = ZEPH_TYPE_STRING;
    parameter.value.text = path.c_str();
    ASSERT_TRUE(imagePathCheck(parameter));
    EXPECT_EQ(movfx::media::SharedImages::imagesHeld(), 1u);  // kept after the check
    {
        VOImageFile node(ZephString(u"a"));
        movfx::test::setString(node, u"path", path);
        Picture* picture = node.getPicture(0, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(movfx::media::SharedImages::imagesHeld(), 1u);
        node.cleanup();
    }
    EXPECT_EQ(movfx::media::SharedImages::imagesHeld(), 0u);  // no longer kept once taken
}

TEST_F(MediaNodes, NodesShowingOneFileShareOneDecodedPicture) {
    Rgba expected;
    const fs::path file = temp_.path() / "photo.png";
    ASSERT_TRUE(writeStill(file, StillLayout::pngRgba, flat(4, 3, 10, 20, 30), expected));
    VOImageFile first(ZephString(u"a"));
    VOImageFile second(ZephString(u"b"));
    movfx::test::setString(first, u"path", wide(file));
    movfx::test::setString(second, u"path", wide(file));
    Picture* a = first.getPicture(0, nullptr);
    Picture* b = second.getPicture(0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(movfx::media::SharedImages::imagesHeld(), 1u);
    EXPECT_EQ(movfx::test::pixelOf(*b, 3, 2), (movfx::test::Rgba{10, 20, 30, 255}));

    // A rewritten file is another version: decoded afresh once the node is cleaned up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(writeStill(file, StillLayout::pngRgba, flat(5, 3, 200, 20, 30), expected));
    second.cleanup();
    EXPECT_FALSE(second.needsCleanup());
    Picture* fresh = second.getPicture(0, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getWidth(), 5u);
    EXPECT_EQ(movfx::media::SharedImages::imagesHeld(), 2u);
    EXPECT_EQ(a->getWidth(), 4u);  // the first node keeps its picture until its own cleanup
    first.cleanup();
    second.cleanup();
    EXPECT_EQ(movfx::media::SharedImages::imagesHeld(), 0u);
}

TEST_F(MediaNodes, TheClipNodeHoldsWhatItHandsOutUntilGivenBack) {
    VOVideoFile node(ZephString(u"clip"));
    movfx::test::setString(node, u"path", wide(clip_));
    EXPECT_NEAR(node.getDuration(), 0.8, 1e-9);
    Picture* early = node.getPicture(0.05, nullptr);
    Picture* late = node.getPicture(0.7, nullptr);
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(node.needsCleanup());
    // Each picture stays readable while held, whatever the node decodes after it.
    for (int k = 0; k < 20; ++k) {
        node.releasePicture(node.getPicture(k * 0.04, nullptr));
    }
    EXPECT_EQ(movfx::test::pixelOf(*early, 12, 4).g, 0);   // frame 1: bit 1 of 0
    EXPECT_EQ(movfx::test::pixelOf(*late, 60, 4).g, 255);  // frame 17: bit 0 is 1
    node.releasePicture(early);
    node.releasePicture(late);
    node.releasePicture(late);  // a second time: ignored
    node.cleanup();
    EXPECT_FALSE(node.needsCleanup());

    // Another path counts at the next request; a file that is no clip gives no picture and 0.
    movfx::test::setString(node, u"path", wide(temp_.path() / "missing.mp4"));
    EXPECT_EQ(node.getPicture(0, nullptr), nullptr);
    EXPECT_EQ(node.getDuration(), 0.0);
}

// After a cleanup a clip rewritten under the same name is read afresh; without one the node
// goes on with the file it opened.
TEST_F(MediaNodes, ARewrittenClipIsReadAfreshAfterCleanup) {
    VOVideoFile node(ZephString(u"clip"));
    movfx::test::setString(node, u"path", wide(clip_));
    Picture* before = node.getPicture(0.05, nullptr);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(numberOf(*before), 1u);
    node.releasePicture(before);

    ClipOptions options;
    options.ptsMilliseconds = {0, 40, 80};
    options.frame = [](size_t k) { return numberedFrame(64, 48, static_cast<unsigned>(200 + k)); };
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const fs::path rewritten = temp_.path() / "rewritten.mp4";
    std::string problem;
    ASSERT_TRUE(writeClip(rewritten, options, problem)) << problem;
    // Windows refuses to replace a file that is open, and the node holds its clip open: there
    // the new clip is written over the old one's bytes.
    std::error_code refused;
    fs::rename(rewritten, clip_, refused);
    if (refused) {
        std::ifstream in(rewritten, std::ios::binary);
        std::ofstream(clip_, std::ios::binary | std::ios::trunc) << in.rdbuf();
    }

    Picture* stale = node.getPicture(0.05, nullptr);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(numberOf(*stale), 1u);
    node.releasePicture(stale);
    node.cleanup();
    Picture* fresh = node.getPicture(0.05, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(numberOf(*fresh), 201u);
    EXPECT_NEAR(node.getDuration(), 0.12, 1e-9);
    node.releasePicture(fresh);
}

#if !defined(_WIN32)
// A clip swapped mid-render for something that is no clip (a pipe, or nothing at all) is read on
// to its end as it was opened: every frame still shows, in order.
TEST_F(MediaNodes, AClipSwappedForNoClipIsReadOnAsOpened) {
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "removed");
        VOVideoFile node(ZephString(u"clip"));
        const fs::path clip = temp_.path() / (pipe ? "piped.mp4" : "removed.mp4");
        fs::copy_file(clip_, clip, fs::copy_options::overwrite_existing);
        movfx::test::setString(node, u"path", wide(clip));
        for (int k = 0; k < 20; ++k) {
            if (k == 7) {
                fs::remove(clip);
                if (pipe) {
                    ASSERT_EQ(::mkfifo(clip.c_str(), 0600), 0);
                }
                node.cleanup();  // as a host cleans up every few frames
            }
            Picture* shown = node.getPicture(k * 0.04, nullptr);
            ASSERT_NE(shown, nullptr) << "frame " << k;
            EXPECT_EQ(numberOf(*shown), static_cast<unsigned>(k));
            node.releasePicture(shown);
        }
        EXPECT_NEAR(node.getDuration(), 0.8, 1e-9);
    }
}
#endif

// The rows of a photo's picture and of a clip's frame hold the bytes of their getPixel, at the
// edges and past them: the row threads read them by rows, a host by pixels.
TEST_F(MediaNodes, PicturesAnswerRowsOfTheirOwnPixels) {
    Rgba varied{6, 5, {}};
    for (uint32_t i = 0; i < 6 * 5; ++i) {
        const uint8_t v = static_cast<uint8_t>(i * 37);
        varied.pixels.insert(varied.pixels.end(),
                             {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i),
                              static_cast<uint8_t>(i * 8)});
    }
    Rgba expected;
    const fs::path file = temp_.path() / "varied.png";
    ASSERT_TRUE(writeStill(file, StillLayout::pngRgba, varied, expected));
    VOImageFile photo(ZephString(u"photo"));
    movfx::test::setString(photo, u"path", wide(file));
    const Picture* still = photo.getPicture(0, nullptr);
    ASSERT_NE(still, nullptr);
    ASSERT_EQ(still->getWidth(), 6u);
    EXPECT_EQ(movfx::test::pixelOf(*still, 5, 4).a, 29 * 8);  // the alpha came through
    movfx::test::expectRowsKept(*still);

    VOVideoFile clip(ZephString(u"clip"));
    movfx::test::setString(clip, u"path", wide(clip_));
    Picture* frame = clip.getPicture(0.3, nullptr);
    ASSERT_NE(frame, nullptr);
    movfx::test::expectRowsKept(*frame, {1, 9, 63, 64, 65});
    clip.releasePicture(frame);
}

}  // namespace
}  // namespace media_test

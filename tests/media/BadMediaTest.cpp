// Media files that cannot be read, given to zeph-render as a user would: each refusal is one
// clear message naming the file and what it is, and damaged files that can be read in part
// render without a crash (the sanitizer builds run these too).
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

#if !defined(_WIN32)
#include <sys/stat.h>  // mkfifo: Windows has no named pipes in the file system
#endif

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using ::testing::HasSubstr;

std::string bytesOf(const fs::path& path) {
    return render_test::readFile(path);
}

class BadMediaTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        Rgba expected;
        ASSERT_TRUE(
            writeStill(dir_ / "good.png", StillLayout::pngRgba, flat(40, 30, 1, 2, 3), expected));
        ASSERT_TRUE(
            writeStill(dir_ / "good.jpg", StillLayout::jpeg, flat(64, 64, 90, 20, 200), expected));
        ClipOptions options;
        for (int k = 0; k < 10; ++k) {
            options.ptsMilliseconds.push_back(40 * k);
        }
        std::string problem;
        ASSERT_TRUE(writeClip(dir_ / "good.mp4", options, problem)) << problem;
        ASSERT_TRUE(writeStill(dir_ / "good.webp", StillLayout::webpLossless, flat(40, 30, 1, 2, 3),
                               expected));
        png_ = bytesOf(dir_ / "good.png");
        webp_ = bytesOf(dir_ / "good.webp");
        jpeg_ = bytesOf(dir_ / "good.jpg");
        mp4_ = bytesOf(dir_ / "good.mp4");
    }

    std::string png_, jpeg_, mp4_, webp_;
};

TEST_F(BadMediaTest, EachRefusalNamesTheFileAndWhatItIs) {
    // A WAV file of no samples: 16-bit mono at 44.1 kHz.
    using namespace std::string_literals;
    const std::string wav =
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\0\0\0\0"s;
    const struct {
        const char* type;
        const char* file;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"VOImageFile", "empty.png", "", "it is an empty file"},
        {"VOImageFile", "notes.jpg", "shopping list\nmilk\n", "it is a text file"},
        {"VOImageFile", "cut.png", png_.substr(0, png_.size() / 2),
         "it is a PNG file, damaged or cut short"},
        {"VOImageFile", "head.jpg", jpeg_.substr(0, 40), "it is a JPEG file"},
        {"VOVideoFile", "cut.mp4", mp4_.substr(0, mp4_.size() / 2),
         "it is an MP4 or MOV file, which FFmpeg's libraries cannot open"},
        {"VOVideoFile", "sound.wav", wav, "it holds no video stream"},
        {"VOVideoFile", "notes.mp4", "not a clip at all\n", "it is a text file"},
        // Lists of other files are not followed: a node reads the file its path names.
        {"VOVideoFile", "list.ffconcat", "ffconcat version 1.0\nfile good.mp4\n",
         "it is an FFmpeg concat list, which names other files"},
        {"VOVideoFile", "list.m3u8", "#EXTM3U\n#EXTINF:1.0,\ngood.mp4\n#EXT-X-ENDLIST\n",
         "it is a playlist (M3U), which names other files"},
        {"VOVideoFile", "list.txt", "file good.mp4\n", "it is a text file"},
        // Whole files of a kind FFmpeg's libraries read only in part are not damaged: past the
        // size their decoders take, or animated.
        {"VOImageFile", "wide.png", pngClaiming(16300, 16300, 8, 2),
         "it is a PNG file whose picture of 16300 x 16300 pixels is larger than FFmpeg's "
         "decoders read"},
        {"VOImageFile", "moving.webp", animatedWebpOf(webp_),
         "it is an animated WebP file, which FFmpeg's libraries here do not decode: they read "
         "still WebP pictures only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        render_test::writeFile(dir_ / c.file, c.bytes);
        const Result r = run({fileGraph(c.type, c.file), "--info"});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("the plug-in's check refuses \"" + shownExpanded(c.file) +
                                     "\": " + c.says));
        // One line: the message and nothing the libraries printed.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The checks of a graph's photos run ahead on several threads, then one by one: each refusal is
// said once, in the graph's order, a named pipe is not opened (it would block), and the files
// that read render as one of them alone renders.
TEST_F(BadMediaTest, PhotosCheckedAheadAreRefusedOnceEachInTheGraphsOrder) {
    render_test::writeFile(dir_ / "empty.png", "");
    render_test::writeFile(dir_ / "notes.jpg", "shopping list\n");
    render_test::writeFile(dir_ / "cut.png", png_.substr(0, png_.size() / 2));
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);
#endif
    const std::vector<std::string> files = {"good.jpg", "empty.png", "good.png", "notes.jpg",
                                            "good.jpg", "cut.png",   "pipe.jpg"};
    std::string nodes;
    std::string inputs;
    for (size_t k = 0; k < files.size(); ++k) {
#if defined(_WIN32)
        if (files[k] == "pipe.jpg") {
            continue;
        }
#endif
        nodes += "\"p" + std::to_string(k) + R"(": {"type": "VOImageFile", "path": ")" + files[k] +
                 "\"},";
        inputs += std::string(inputs.empty() ? "" : ", ") + "\"p" + std::to_string(k) + "\"";
    }
    const std::string text = R"({"nodes": {)" + nodes +
                             R"("all": {"type": "VOSeriesCombination", "input": [)" + inputs +
                             R"(]}}, "output": "all"})";
    const Result r = run({graph(text), "--info", "-j", "4"});
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> refused = {"empty.png", "notes.jpg", "cut.png"};
    size_t last = 0;
    for (const std::string& file : refused) {
        const std::string said = "the plug-in's check refuses \"" + shownExpanded(file) + "\"";
        const size_t at = r.err.find(said);
        ASSERT_NE(at, std::string::npos) << file << "\n" << r.err;
        EXPECT_GT(at, last) << file << " out of order:\n" << r.err;
        EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << file << " twice:\n" << r.err;
        last = at;
    }
#if !defined(_WIN32)
    EXPECT_THAT(r.err, HasSubstr("\"" + shownExpanded("pipe.jpg") + "\" is not a regular file"));
#endif
#if defined(_WIN32)
    const size_t lines = refused.size();
#else
    const size_t lines = refused.size() + 1;  // and the pipe
#endif
    EXPECT_EQ(static_cast<size_t>(std::count(r.err.begin(), r.err.end(), '\n')), lines) << r.err;

    // The good ones alone load and render: each photo is a second, and they are the same bytes
    // as the photo rendered alone.
    const std::string good =
        R"({"canvas": {"width": 64, "height": 64}, "nodes": {"a": {"type": "VOImageFile", "path": "good.jpg"},
        "b": {"type": "VOImageFile", "path": "good.png"},
        "c": {"type": "VOImageFile", "path": "good.jpg"},
        "all": {"type": "VOSeriesCombination", "input": ["a", "b", "c"]}}, "output": "all"})";
    const Result both = run(
        {graph(good, "good.json"), "--at", "0", "-j", "4", "-q", "-o", "-", "--format", "rgba"});
    const Result alone =
        run({graph(R"({"canvas": {"width": 64, "height": 64}, "nodes": {"a": {"type": )"
                   R"("VOImageFile", "path": "good.jpg"}}, "output": "a"})",
                   "alone.json"),
             "--at", "0", "-q", "-o", "-", "--format", "rgba"});
    ASSERT_EQ(both.status, 0) << both.err;
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(both.out.size(), size_t{64} * 64 * 4);
    EXPECT_EQ(both.out, alone.out);
}

// A picture past the 1 GiB a decoded picture may take is refused as too large to decode, out of
// memory, before any of it is allocated: not as damaged.
TEST_F(BadMediaTest, APicturePastTheBoundIsTooLargeNotDamaged) {
    render_test::writeFile(dir_ / "huge.png", pngClaiming(20000, 20000, 8, 2));
    const Result r = run({fileGraph("VOImageFile", "huge.png"), "--info", "--memory-limit", "64G"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err,
                HasSubstr("parameter \"path\": out of memory: \"" + shownExpanded("huge.png") +
                          "\" holds an image of 20000 x 20000 pixels, too large to "
                          "decode: it would take 1600000000 bytes, and the plug-in "
                          "decodes at most 1073741824 (1.0 GiB)"));
}

// Files that open but are damaged inside: every frame renders or the tool stops with a message;
// nothing crashes.
TEST_F(BadMediaTest, DamagedFilesNeverCrashTheRender) {
    auto damaged = [](std::string bytes, size_t from, size_t count) {
        for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        }
        return bytes;
    };
    const struct {
        const char* type;
        const char* file;
        std::string bytes;
    } cases[] = {
        {"VOImageFile", "cut.jpg", jpeg_.substr(0, jpeg_.size() * 2 / 3)},
        {"VOImageFile", "flipped.jpg", damaged(jpeg_, jpeg_.size() / 2, 64)},
        {"VOImageFile", "flipped.png", damaged(png_, 40, 16)},
        {"VOVideoFile", "flipped.mp4", damaged(mp4_, mp4_.size() / 3, 200)},
        {"VOVideoFile", "flipped-head.mp4", damaged(mp4_, 20, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        render_test::writeFile(dir_ / c.file, c.bytes);
        const Result r = run({fileGraph(c.type, c.file), "--fps", "50", "-o",
                              (dir_ / "out-%03d.png").string(), "-y", "-q"});
        EXPECT_TRUE(r.status == 0 || r.status == 2 || r.status == 3) << r.status << "\n" << r.err;
        if (r.status != 0) {
            EXPECT_THAT(r.err, HasSubstr(c.file));
        }
    }
}

}  // namespace
}  // namespace media_test

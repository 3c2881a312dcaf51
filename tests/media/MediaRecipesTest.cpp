// The media recipes of examples/, rendered as a user renders them, with material the test makes:
// a slideshow of JPEG photos as a phone leaves them (one stored sideways with its EXIF
// orientation), and a lower third over a clip.
#include <gmock/gmock.h>

#include "MediaTestSupport.h"
#include "tests/render/SoundFiles.h"

namespace media_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// JPEG, resized: flat areas within this of the photo's colours.
constexpr int kTolerance = 12;

struct Colour {
    uint8_t r, g, b;
};

// A photo of four flat quadrants: top left, top right, bottom left, bottom right.
Rgba quadrantPhoto(uint32_t width, uint32_t height, const Colour (&c)[4]) {
    Rgba picture{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Colour& q = c[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            picture.pixels.insert(picture.pixels.end(), {q.r, q.g, q.b, 255});
        }
    }
    return picture;
}

void expectNear(const uint8_t* pixel, Colour expected, const std::string& where) {
    EXPECT_NEAR(pixel[0], expected.r, kTolerance) << where;
    EXPECT_NEAR(pixel[1], expected.g, kTolerance) << where;
    EXPECT_NEAR(pixel[2], expected.b, kTolerance) << where;
    EXPECT_EQ(pixel[3], 255) << where;
}

std::string recipe(const std::string& name) {
    return render_test::readFile(fs::path(MOVFX_SOURCE_DIR) / "examples" / (name + ".json"));
}

TEST_F(MediaTest, ThePhotoSlideshowShowsPhotosAsTheyCome) {
    const Colour first[4] = {{230, 40, 40}, {40, 200, 60}, {40, 60, 210}, {230, 230, 230}};
    const Colour second[4] = {{250, 200, 30}, {30, 200, 200}, {150, 40, 160}, {20, 20, 20}};
    const Colour third[4] = {{200, 120, 40}, {90, 90, 90}, {60, 140, 60}, {240, 160, 200}};
    fs::create_directories(dir_ / "photos");
    // 4:3 landscape photos, and a portrait one stored 400 x 300 with orientation 6 (turn a
    // quarter clockwise), as phones write them: shown 300 x 400.
    ASSERT_TRUE(writeJpegWithOrientation(dir_ / "photos" / "IMG_0001.jpg",
                                         quadrantPhoto(400, 300, first), 1));
    ASSERT_TRUE(writeJpegWithOrientation(dir_ / "photos" / "IMG_0002.jpg",
                                         quadrantPhoto(400, 300, second), 6));
    ASSERT_TRUE(writeJpegWithOrientation(dir_ / "photos" / "IMG_0003.jpg",
                                         quadrantPhoto(400, 300, third), 1));
    const std::string g = graph(recipe("photo-slideshow"), "photo-slideshow.json");
    const Result info = run({g, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "640 360 14\n");
    EXPECT_THAT(info.err, Not(HasSubstr("warning")));

    const Info size{640, 360, 14};
    const Colour black{0, 0, 0};
    struct Probe {
        uint32_t x, y;
        Colour colour;
    };
    const struct {
        const char* at;
        std::vector<Probe> probes;
    } cases[] = {
        // Landscape: 480 x 360, centred (columns 80 to 559).
        {"2",
         {{40, 180, black},
          {150, 90, first[0]},
          {500, 90, first[1]},
          {150, 300, first[2]},
          {500, 300, first[3]}}},
        // Portrait: 270 x 360 (columns 185 to 454); its top left is the stored bottom left.
        {"7",
         {{100, 180, black},
          {560, 180, black},
          {240, 80, second[2]},
          {400, 80, second[0]},
          {240, 280, second[3]},
          {400, 280, second[1]}}},
        {"12", {{150, 90, third[0]}, {500, 300, third[3]}}},
    };
    for (const auto& c : cases) {
        const std::vector<Rgba> shown = frames(g, {"--at", c.at}, size);
        ASSERT_EQ(shown.size(), 1u);
        for (const Probe& p : c.probes) {
            expectNear(shown[0].at(p.x, p.y), p.colour,
                       std::string("at ") + c.at + " s, (" + std::to_string(p.x) + "," +
                           std::to_string(p.y) + ")");
        }
    }
}

TEST_F(MediaTest, TheLowerThirdSitsOverTheClip) {
    ClipOptions options;
    options.width = 320;
    options.height = 180;
    for (int64_t k = 0; k < 50; ++k) {
        options.ptsMilliseconds.push_back(40 * k);
    }
    options.gop = 25;
    std::string problem;
    ASSERT_TRUE(writeClip(dir_ / "clip.mp4", options, problem)) << problem;
    const std::string g = graph(recipe("clip-lower-third"), "clip-lower-third.json");
    const Result info = run({g, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "640 360 2\n");
    EXPECT_THAT(info.err, Not(HasSubstr("warning")));

    const std::vector<Rgba> shown = frames(g, {"--fps", "5", "--to", "1.9"}, Info{640, 360, 2});
    ASSERT_EQ(shown.size(), 10u);
    for (size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const Rgba& frame = shown[k];
        // The clip doubled: its number's blocks are 16 pixels wide.
        unsigned number = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            number = (number << 1) | (frame.at(bit * 16 + 8, 8)[1] > 128 ? 1 : 0);
        }
        EXPECT_EQ(number, 5 * k);
        // The strip, three quarters opaque, over the clip's grey: 16 × 0.75 + 128 × 0.25 = 44.
        expectNear(frame.at(620, 350), Colour{44, 50, 80}, "strip");
        size_t ink = 0;
        for (uint32_t y = 262; y < 342; ++y) {
            for (uint32_t x = 24; x < 240; ++x) {
                const uint8_t* p = frame.at(x, y);
                ink += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 1 : 0;
            }
        }
        EXPECT_GE(ink, 100u) << "the name's letters";
    }
}

// What a person has (phone photos, a clip, an MP3) and one command: the two recipes joined in
// one graph file with a music track that fades out, rendered to an MP4 and read back.
TEST_F(MediaTest, PhotosAClipAndMusicBecomeOneFilm) {
    const Colour warm[4] = {{230, 40, 40}, {40, 200, 60}, {40, 60, 210}, {230, 230, 230}};
    fs::create_directories(dir_ / "photos");
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"}) {
        ASSERT_TRUE(
            writeJpegWithOrientation(dir_ / "photos" / name, quadrantPhoto(400, 300, warm), 6));
    }
    ClipOptions clip;
    clip.width = 320;
    clip.height = 180;
    clip.gop = 25;
    for (int64_t k = 0; k < 50; ++k) {
        clip.ptsMilliseconds.push_back(40 * k);
    }
    std::string problem;
    ASSERT_TRUE(writeClip(dir_ / "clip.mp4", clip, problem)) << problem;
    render_test::SoundSpec music;
    music.seconds = 30;
    ASSERT_TRUE(render_test::writeSound(dir_ / "music.mp3", music));

    // examples/film.json: the slideshow (14 s), then the clip under its lower third (2 s).
    const std::string g = graph(recipe("film"), "film.json");
    EXPECT_EQ(run({g, "--info"}).out, "640 360 16\n");
    const Result r = run({g, "-o", (dir_ / "film.mp4").string(), "-q", "-j", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("warning")));
    const std::optional<render_test::Sound> sound = render_test::decodeSound(dir_ / "film.mp4");
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->streamDuration, 16.0, 0.1);
    EXPECT_GT(sound->rms(5, 6), 0.3);       // the music at its level (0.35)
    EXPECT_LT(sound->rms(15.8, 16), 0.05);  // faded out at the end
}

}  // namespace
}  // namespace media_test

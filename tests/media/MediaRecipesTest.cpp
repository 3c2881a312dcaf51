// The recipes of examples/ that use the media module's nodes, rendered as a user renders them,
// with material the test makes: photos of flat quadrants (BMP files under make-photos.py's names,
// JPEG files as a phone leaves them, one stored sideways with its EXIF orientation) and a clip
// that numbers its frames. Each test checks what its recipe promises with the decoded pixels.
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "tests/zeph-render/SoundFiles.h"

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

// A rectangle of a frame, both ends included.
struct Box {
    uint32_t x0, y0, x1, y1;
};

// How many pixels of the box are within `tolerance` of the colour in each channel.
size_t countNear(const Rgba& frame, Box box, Colour colour, int tolerance) {
    size_t count = 0;
    for (uint32_t y = box.y0; y <= box.y1; ++y) {
        for (uint32_t x = box.x0; x <= box.x1; ++x) {
            const uint8_t* p = frame.at(x, y);
            count += std::abs(p[0] - colour.r) <= tolerance &&
                             std::abs(p[1] - colour.g) <= tolerance &&
                             std::abs(p[2] - colour.b) <= tolerance
                         ? 1
                         : 0;
        }
    }
    return count;
}

bool opaque(const Rgba& frame) {
    for (size_t i = 3; i < frame.pixels.size(); i += 4) {
        if (frame.pixels[i] != 255) {
            return false;
        }
    }
    return true;
}

// The mean of every red, green and blue byte of the frame.
double meanLevel(const Rgba& frame) {
    double sum = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        sum += i % 4 == 3 ? 0 : frame.pixels[i];
    }
    return sum / (double(frame.pixels.size()) * 3 / 4);
}

// A 24-bit BMP file of the picture, as make-photos.py writes the recipes' photos.
void writeBmpPhoto(const fs::path& path, const Rgba& picture) {
    fs::create_directories(path.parent_path());
    Rgba written;
    ASSERT_TRUE(writeStill(path, StillLayout::bmp24, picture, written)) << path;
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

// The middle of two colours as a dissolve mixes them (rounded).
Colour middleOf(Colour a, Colour b) {
    return {uint8_t((a.r + b.r + 1) / 2), uint8_t((a.g + b.g + 1) / 2),
            uint8_t((a.b + b.b + 1) / 2)};
}

// examples/slideshow.json: at the dissolve's middle the frame is as bright as its two photos are
// on average (a fade over black loses about a quarter there), then a slide pushes the third photo
// in from the right.
TEST_F(MediaTest, TheSlideshowDissolvesAsBrightAsItsPhotos) {
    const Colour first[4] = {{240, 160, 80}, {200, 40, 40}, {30, 90, 30}, {230, 230, 230}};
    const Colour second[4] = {{40, 80, 200}, {255, 215, 0}, {128, 64, 160}, {16, 224, 224}};
    const Colour third[4] = {{224, 16, 96}, {96, 224, 16}, {16, 16, 16}, {240, 240, 240}};
    // 256 x 144, as make-photos.py writes them: contained in 320 x 180, they fill it.
    writeBmpPhoto(dir_ / "photo-1.bmp", quadrantPhoto(256, 144, first));
    writeBmpPhoto(dir_ / "photo-2.bmp", quadrantPhoto(256, 144, second));
    writeBmpPhoto(dir_ / "photo-3.bmp", quadrantPhoto(256, 144, third));
    const std::string g = graph(recipe("slideshow"), "slideshow.json");
    const Result info = run({g, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "320 180 11\n");
    EXPECT_THAT(info.err, Not(HasSubstr("warning")));

    const Info size{320, 180, 11};
    auto frameAt = [&](const char* at) {
        std::vector<Rgba> shown = frames(g, {"--at", at}, size);
        EXPECT_EQ(shown.size(), 1u) << "at " << at;
        return shown.empty() ? Rgba{} : shown[0];
    };
    const Rgba one = frameAt("2");
    const Rgba middle = frameAt("3.5");
    const Rgba two = frameAt("5");
    const Rgba slide = frameAt("7.25");
    ASSERT_FALSE(middle.pixels.empty());
    for (const Rgba* frame : {&one, &middle, &two, &slide}) {
        EXPECT_TRUE(opaque(*frame));
    }
    EXPECT_NEAR(meanLevel(middle), (meanLevel(one) + meanLevel(two)) / 2, 2.0);
    // Away from the quadrants' edges each pixel is the middle of the two photos' colours.
    expectNear(middle.at(40, 40), middleOf(first[0], second[0]), "top left at 3.5 s");
    expectNear(middle.at(280, 140), middleOf(first[3], second[3]), "bottom right at 3.5 s");
    // The slide a quarter done: the second photo has moved 80 columns left, the third's first
    // columns fill the last 80.
    expectNear(slide.at(40, 40), second[0], "the second photo's left half at 7.25 s");
    expectNear(slide.at(120, 40), second[1], "its right half");
    expectNear(slide.at(280, 40), third[0], "the third photo's top left");
    expectNear(slide.at(280, 140), third[2], "its bottom left");

    // The dissolve by itself, without the canvas's background, is opaque at its middle.
    const Result alone = run({g, "--node", "dissolve", "--pixel", "40,40", "--at", "0.5"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_THAT(alone.out, testing::EndsWith(" 255\n"));
}

// examples/picture-in-picture.json: the main photo grows to the frame through the lanczos
// filter, so an edge that falls inside a pixel comes out between its two sides' colours; the
// inset, a photo of one-pixel detail shrunk to 96 x 54, is the average of the area each pixel
// covers, where a nearest-neighbour resize shows whichever black or white pixel it lands on.
TEST_F(MediaTest, ThePictureInPictureSamplesItsPhotosSmoothly) {
    // Two colours meeting at column 101, which the frame's scale of 1.25 puts at x = 126.25.
    const Colour left{240, 160, 80};
    const Colour right{200, 40, 40};
    Rgba main{256, 144, {}};
    Rgba checks{256, 144, {}};
    for (uint32_t y = 0; y < 144; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const Colour c = x < 101 ? left : right;
            main.pixels.insert(main.pixels.end(), {c.r, c.g, c.b, 255});
            const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
            checks.pixels.insert(checks.pixels.end(), {v, v, v, 255});
        }
    }
    writeBmpPhoto(dir_ / "photo-1.bmp", main);
    writeBmpPhoto(dir_ / "photo-2.bmp", checks);
    const std::string g = graph(recipe("picture-in-picture"), "picture-in-picture.json");
    const Result info = run({g, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "320 180 4\n");
    EXPECT_THAT(info.err, Not(HasSubstr("warning")));

    const std::vector<Rgba> shown = frames(g, {"--at", "2"}, Info{320, 180, 4});
    ASSERT_EQ(shown.size(), 1u);
    const Rgba& frame = shown[0];
    EXPECT_TRUE(opaque(frame));
    const Colour white{255, 255, 255};
    expectNear(frame.at(0, 0), left, "the main photo's top left");
    expectNear(frame.at(319, 179), right, "its bottom right");
    expectNear(frame.at(205, 9), right, "just outside the border");
    expectNear(frame.at(206, 10), white, "the border, 2 pixels round the inset");
    expectNear(frame.at(305, 67), white, "the border's bottom right");
    expectNear(frame.at(306, 68), right, "past the border");
    // Every pixel of the inset is a grey near the checks' mean, none black or white.
    EXPECT_EQ(countNear(frame, {208, 12, 303, 65}, Colour{128, 128, 128}, 48), 96u * 54);
    // The pixel the edge crosses: its green a mix of 160 and 40, not either.
    const uint8_t green = frame.at(126, 45)[1];
    EXPECT_GT(green, 60);
    EXPECT_LT(green, 140);
}

// examples/lower-third.json: the photo covers the frame; the name stands on a bar of #102040 at
// alpha 0xD0, the role on an opaque bar of #FFCD78 under it, both 12 pixels from the left, once
// the name has slid in and the role is typed.
TEST_F(MediaTest, TheLowerThirdsBarsStandUnderTheirText) {
    const Colour photo{90, 140, 110};
    writeBmpPhoto(dir_ / "demo" / "photo.bmp",
                  quadrantPhoto(200, 150, {photo, photo, photo, photo}));
    const std::string g = graph(recipe("lower-third"), "lower-third.json");
    const Result info = run({g, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "320 180 4\n");
    EXPECT_THAT(info.err, Not(HasSubstr("warning")));

    const std::vector<Rgba> shown = frames(g, {"--at", "2"}, Info{320, 180, 4});
    ASSERT_EQ(shown.size(), 1u);
    const Rgba& frame = shown[0];
    EXPECT_TRUE(opaque(frame));
    // The bar over the photo: (16 × 208 + 90 × 47) ÷ 255 = 30, and so on.
    const Colour bar{30, 52, 72};
    const Colour gold{255, 205, 120};
    expectNear(frame.at(160, 40), photo, "the photo");
    expectNear(frame.at(14, 125), bar, "the name's bar, in its padding");
    expectNear(frame.at(14, 158), gold, "the role's bar, in its padding");
    expectNear(frame.at(250, 125), photo, "right of the name's bar");
    expectNear(frame.at(250, 158), photo, "right of the role's bar");
    expectNear(frame.at(14, 175), photo, "under the bars");
    EXPECT_GE(countNear(frame, {18, 110, 130, 145}, Colour{255, 255, 255}, 0), 10u)
        << "the name's letters";
    EXPECT_GE(countNear(frame, {16, 146, 100, 169}, Colour{16, 32, 64}, 24), 10u)
        << "the role's letters";

    // At the start the name has yet to slide in from the left; the role's bar stands, its
    // letters yet to be typed.
    const std::vector<Rgba> start = frames(g, {"--at", "0"}, Info{320, 180, 4});
    ASSERT_EQ(start.size(), 1u);
    expectNear(start[0].at(14, 125), photo, "no name's bar yet");
    expectNear(start[0].at(14, 158), gold, "the role's bar");
    EXPECT_EQ(countNear(start[0], {16, 146, 100, 169}, Colour{16, 32, 64}, 24), 0u)
        << "no role's letters yet";
}

// examples/title-card.json: a title of two lines, white with a dark outline and a shadow, and a
// gold subtitle under it, on the canvas's background.
TEST_F(MediaTest, TheTitleCardShowsTwoOutlinedLinesAndASubtitle) {
    const std::string g = graph(recipe("title-card"), "title-card.json");
    const Result info = run({g, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "320 180 4\n");
    EXPECT_THAT(info.err, Not(HasSubstr("warning")));

    const std::vector<Rgba> shown = frames(g, {"--at", "1"}, Info{320, 180, 4});
    ASSERT_EQ(shown.size(), 1u);
    const Rgba& frame = shown[0];
    EXPECT_TRUE(opaque(frame));
    const Colour background{20, 24, 48};
    const Colour white{255, 255, 255};
    EXPECT_EQ(countNear(frame, {0, 0, 319, 40}, background, 0), 320u * 41) << "above the title";
    EXPECT_EQ(countNear(frame, {0, 170, 319, 179}, background, 0), 320u * 10) << "below it";
    // One line of 36 pixels centred down the frame would leave these rows empty; the two lines
    // reach into both.
    EXPECT_GE(countNear(frame, {0, 56, 319, 68}, white, 0), 50u) << "the first line";
    EXPECT_GE(countNear(frame, {0, 108, 319, 120}, white, 0), 50u) << "the second line";
    EXPECT_GE(countNear(frame, {0, 50, 319, 130}, Colour{10, 12, 24}, 0), 200u) << "the outline";
    // The shadow, #000000 at alpha 0x90 over the background: 20 × 111 ÷ 255 = 9, 10, 21.
    EXPECT_GE(countNear(frame, {0, 50, 319, 135}, Colour{9, 10, 21}, 1), 50u) << "the shadow";
    EXPECT_GE(countNear(frame, {0, 135, 319, 169}, Colour{255, 205, 120}, 0), 10u)
        << "the subtitle";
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
    const Colour white{255, 255, 255};
    const Colour gold{255, 205, 120};
    for (size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const Rgba& frame = shown[k];
        EXPECT_TRUE(opaque(frame));
        // The clip doubled: its number's blocks are 16 pixels wide.
        unsigned number = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            number = (number << 1) | (frame.at(bit * 16 + 8, 8)[1] > 128 ? 1 : 0);
        }
        EXPECT_EQ(number, 5 * k);
        // The name's bar, #102040 at alpha 0xD0, over the clip's grey in its padding:
        // 16 × 208/255 + 128 × 47/255 = 37, 50, 76. The role's bar below it is opaque.
        expectNear(frame.at(30, 250), Colour{37, 50, 76}, "the name's bar");
        expectNear(frame.at(28, 330), gold, "the role's bar");
        expectNear(frame.at(620, 250), Colour{128, 128, 128}, "the clip beside the bars");
        EXPECT_GE(countNear(frame, {36, 228, 300, 299}, white, 0), 100u) << "the name's letters";
        // The role's dark letters on its bar.
        EXPECT_GE(countNear(frame, {32, 300, 200, 347}, Colour{16, 32, 64}, 24), 50u)
            << "the role's letters";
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

    // examples/timeline-film.json, the same film as a timeline of scenes, shows the same frames.
    const std::string timeline = graph(recipe("timeline-film"), "timeline-film.json");
    const std::vector<std::string> everyFrame = {"--fps", "4", "--no-audio"};
    EXPECT_EQ(run({timeline, "--info"}).out, "640 360 16\n");
    const std::vector<Rgba> fromTimeline = frames(timeline, everyFrame),
                            fromGraph = frames(g, everyFrame);
    ASSERT_EQ(fromTimeline.size(), fromGraph.size());
    for (size_t k = 0; k < fromGraph.size(); ++k) {
        EXPECT_TRUE(fromTimeline[k].pixels == fromGraph[k].pixels) << "frame " << k;
    }
}

// examples/timeline-reel.json: a landscape clip contained in a portrait frame over a blurred cover
// copy of itself, its title faded in at the top; then a photo covering the frame, zooming in.
TEST_F(MediaTest, TheReelFillsItsPortraitFrame) {
    const Colour cool[4] = {{40, 60, 210}, {40, 200, 60}, {230, 230, 230}, {230, 40, 40}};
    fs::create_directories(dir_ / "photos");
    ASSERT_TRUE(writeJpegWithOrientation(dir_ / "photos" / "IMG_0001.jpg",
                                         quadrantPhoto(400, 300, cool), 1));
    ClipOptions clip;
    clip.width = 320;
    clip.height = 180;
    clip.rateNum = 30;
    clip.frameCount = 60;
    std::string problem;
    ASSERT_TRUE(writeClip(dir_ / "clip.mp4", clip, problem)) << problem;
    const std::string g = graph(recipe("timeline-reel"), "timeline-reel.json");
    // The clip's 2 s, then the photo's 4 s, less the half-second push between them.
    EXPECT_EQ(run({g, "--info"}).out, "360 640 5.5\n");

    const std::vector<Rgba> clipShown = frames(g, {"--at", "1"}, Info{360, 640, 5.5});
    ASSERT_EQ(clipShown.size(), 1u);
    const Rgba& frame = clipShown[0];
    EXPECT_TRUE(opaque(frame));
    // The clip is contained: 360 x 202.5, centred down the frame. Above and below it, its blurred
    // copy: neither the canvas's black nor the clip's sharp edges.
    const Rgba clipFrame = numberedFrame(320, 180, 30);
    EXPECT_GT(meanLevel(frame), 0.5 * meanLevel(clipFrame));
    for (const uint32_t y : {20u, 600u}) {
        const uint8_t* fill = frame.at(180, y);
        EXPECT_GT(fill[0] + fill[1] + fill[2], 60) << "the fill at y = " << y;
    }
    // The title: white ink in its band at the top, none far below it.
    EXPECT_GT(countNear(frame, {40, 64, 319, 143}, Colour{255, 255, 255}, 8), 200u);

    // The photo covers the frame by its height; its middle column shows its two left quadrants'
    // halves, blue over white, as it zooms in about its centre.
    const std::vector<Rgba> photoShown = frames(g, {"--at", "3"}, Info{360, 640, 5.5});
    ASSERT_EQ(photoShown.size(), 1u);
    EXPECT_TRUE(opaque(photoShown[0]));
    expectNear(photoShown[0].at(90, 100), cool[0], "the photo's top left");
    expectNear(photoShown[0].at(90, 540), cool[2], "its bottom left");
}

}  // namespace
}  // namespace media_test

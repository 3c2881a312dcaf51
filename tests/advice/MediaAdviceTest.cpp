// The media module's answers to a host's questions before rendering: the layer's copy of its
// input, the value warnings of its rows, the title's roles, and nothing for the types of another
// module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "advice/ModuleAdvisors.h"
#include "media/FontLookup.h"
#include "media/MediaAdvisor.h"
#include "media/Registration.h"
#include "media/VODissolve.h"
#include "media/VOImageFile.h"
#include "media/VOLayer.h"
#include "media/VOTitle.h"
#include "media/VOVideoFile.h"
// The effects.
#include "media/VOBlur.h"
#include "media/VOGradient.h"
#include "media/VOWipe.h"
#include "plugin/MovfxAdvisor.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"
#include "tests/support/ExampleFont.h"
#include "tests/support/TempDir.h"

namespace movfx::advice {
namespace {

// Shorthand for the advisor under test. Where a check concerns the other module, the test names
// movfxAdvisor() in full.
const Advisor& advisor() {
    return media::mediaAdvisor();
}

// The type tag tells which field holds the value, and `given` marks it as written in the graph
// rather than filled in from a default.
GivenValue integer(int32_t v) {
    GivenValue value;
    value.type = ZEPH_TYPE_INTEGER;
    value.integer = v;
    value.given = true;
    return value;
}

// Sets just the two sides, so whatever else a type reads stays absent.
NodeValues canvas(int32_t width, int32_t height) {
    NodeValues values;
    values.set("width", integer(width));
    values.set("height", integer(height));
    return values;
}

// The share is 8 bytes a pixel of the input, not of the canvas: a 100 x 50 input under a 64 x 32
// canvas counts 100 * 50 * 8 = 40000. The canvas stands in when the input's size is unknown (64 *
// 32 * 8 = 16384). A side of 0 or one past kLargestSide, on either picture, gives a share of 0
// bytes rather than no share, and `held` then drops the sizes.
TEST(MediaAdvice, ALayerHoldsACopyOfItsInputAtTheInputsSize) {
    const uint32_t kLargest = VOLayerPicture::kLargestSide;
    const struct {
        const char* name;
        int32_t width, height;
        // What the host reports for the input; nullopt stands for a host that can't tell.
        std::optional<PictureSize> input;
        uint64_t bytes;
        const char* held;
    } cases[] = {
        {"a known input", 64, 32, PictureSize{100, 50}, 100 * 50 * 8,
         "its copy of its 100 x 50 input"},
        {"an input of unknown size", 64, 32, std::nullopt, 64 * 32 * 8,
         "its copy of its input, counted at its canvas size"},
        {"no canvas", 0, 32, PictureSize{100, 50}, 0, "its copy of its input"},
        {"a canvas past the largest side", int32_t(kLargest) + 1, 32, PictureSize{100, 50}, 0,
         "its copy of its input"},
        {"an input past the largest side", 64, 32, PictureSize{kLargest + 1, 1}, 0,
         "its copy of its input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostPlaces places;
        std::string asked;
        // Records which parameter the advisor asks about. `asked` and `c` are captured by
        // reference, so the callback is valid within this turn of the loop alone.
        places.inputSize = [&](std::string_view param) {
            asked = param;
            return c.input;
        };
        const std::optional<MemoryShare> share =
            advisor().memoryShare(VOLayer::kImplGuid, canvas(c.width, c.height), places);
        // The checks below dereference the optional, so an empty one has to end the test here.
        ASSERT_TRUE(share.has_value());
        EXPECT_EQ(share->bytes, c.bytes);
        EXPECT_EQ(share->held, c.held);
        EXPECT_TRUE(share->file.empty());
        // The two canvases without a usable size are left out: whether the advisor still asks for
        // the input there is not fixed by this test.
        if (c.width == 64) {
            EXPECT_EQ(asked, "input");
        }
    }
}

TEST(MediaAdvice, ALayerIsTheSizeOfItsCanvas) {
    const std::optional<PictureSize> size =
        advisor().pictureSize(VOLayer::kImplGuid, canvas(64, 32), HostPlaces{});
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 64u);
    EXPECT_EQ(size->height, 32u);
    // A negative side gives the layer no size at all. The colour and text nodes differ: they take
    // -1 as the unsigned value of the same bits (see MovfxAdviceTest.cpp).
    EXPECT_FALSE(advisor().pictureSize(VOLayer::kImplGuid, canvas(-1, 32), HostPlaces{}));
}

// A gradient is its own size, a filter its input's, a transition the larger of its sides'; the
// blur counts its tables of three pictures, 16 bytes an input pixel each.
TEST(MediaAdvice, TheEffectsTellTheirSizesAndTheBlurItsTables) {
    HostPlaces places;
    places.inputSize = [](std::string_view param) -> std::optional<PictureSize> {
        if (param == "initial") {
            return PictureSize{100, 50};
        }
        return param == "final" ? PictureSize{80, 60} : PictureSize{320, 200};
    };
    const std::optional<PictureSize> gradient =
        advisor().pictureSize(VOGradient::kImplGuid, canvas(64, 32), places);
    ASSERT_TRUE(gradient.has_value());
    EXPECT_EQ(gradient->width * 1000 + gradient->height, 64u * 1000 + 32u);
    const std::optional<PictureSize> none =
        advisor().pictureSize(VOGradient::kImplGuid, canvas(20000, 32), places);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->width * none->height, 0u);
    const std::optional<PictureSize> blurred =
        advisor().pictureSize(VOBlur::kImplGuid, NodeValues{}, places);
    ASSERT_TRUE(blurred.has_value());
    EXPECT_EQ(blurred->width * 1000 + blurred->height, 320u * 1000 + 200u);
    const std::optional<PictureSize> wipe =
        advisor().pictureSize(VOWipe::kImplGuid, NodeValues{}, places);
    ASSERT_TRUE(wipe.has_value());
    EXPECT_EQ(wipe->width * 1000 + wipe->height, 100u * 1000 + 60u);

    const std::optional<MemoryShare> tables =
        advisor().memoryShare(VOBlur::kImplGuid, NodeValues{}, places);
    ASSERT_TRUE(tables.has_value());
    EXPECT_EQ(tables->bytes, uint64_t{320} * 200 * 16 * 3);
    EXPECT_FALSE(advisor().memoryShare(VOBlur::kImplGuid, NodeValues{}, HostPlaces{}));
}

TEST(MediaAdvice, AnotherModulesTypesGetNoAnswer) {
    // The values hold a size and a path that would be enough for an answer, so an empty one can
    // come from the type alone.
    NodeValues values = canvas(64, 32);
    GivenValue path;
    path.type = ZEPH_TYPE_STRING;
    path.text = u"photo.png";
    values.set("path", path);
    EXPECT_FALSE(advisor().memoryShare(VOColor::kImplGuid, values, HostPlaces{}));
    EXPECT_FALSE(advisor().pictureSize(VOColor::kImplGuid, values, HostPlaces{}));
    EXPECT_FALSE(advisor().fileRefusal(VOColor::kImplGuid, u"photo.png"));
    EXPECT_TRUE(advisor().nodeWarnings(VOColor::kImplGuid, values, HostPlaces{}).empty());
    EXPECT_TRUE(advisor().valueWarnings(VOColor::kImplGuid, "font", path, HostPlaces{}).empty());
    // These three roles belong to types of the movfx module; no media type may claim them, or a
    // host looking for a role would find two players.
    for (const Role role : {Role::kSolidColour, Role::kStack, Role::kPictureUnlessOutOfMemory}) {
        EXPECT_FALSE(advisor().hasRole(VOImageFile::kImplGuid, role));
        EXPECT_FALSE(advisor().hasRole(VOLayer::kImplGuid, role));
    }
}

TEST(MediaAdvice, AnImageFileWithoutAPathHoldsNothingToCount) {
    // No share at all, unlike the BMP source of the movfx module, which counts its 4-byte blank
    // pixel when it has no path.
    EXPECT_FALSE(advisor().memoryShare(VOImageFile::kImplGuid, NodeValues{}, HostPlaces{}));
}

// The title takes the first fallback rule alone, where the text tries the next one too, and past
// it the system's sans-serif: with an unreadable ARIAL.TTF beside a real MSGOTHIC.TTC both draw,
// and a "font-path" that does not open names the sans-serif the title draws in instead.
TEST(MediaAdvice, ATitleWithoutAFontFallsBackToTheSystemsSansSerif) {
    const movfx::media::FontMatch sansSerif = movfx::media::defaultSansSerif();
    if (sansSerif.path.empty()) {
        GTEST_SKIP() << "this system has no sans-serif font";
    }
    const std::filesystem::path kRealFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    movfx::test::TempDir folder("movfx-advice");
    { std::ofstream(folder.path() / "ARIAL.TTF") << "font"; }
    std::filesystem::copy_file(kRealFont, folder.path() / "MSGOTHIC.TTC");
    HostPlaces places;
    places.fontsFolder = folder.path().u16string();
    NodeValues values;
    GivenValue text;
    text.type = ZEPH_TYPE_STRING;
    text.text = u"hi";
    values.set("text", text);
    EXPECT_TRUE(advisor().fontWarnings(VOTitle::kImplGuid, values, places).empty());
    EXPECT_TRUE(movfxAdvisor().fontWarnings(VOText::kImplGuid, values, places).empty());

    NodeValues missing = values;
    GivenValue path = text;
    path.text = u"/no/such/folder/missing.ttf";
    missing.set("font-path", path);
    const std::vector<Warning> title = advisor().fontWarnings(VOTitle::kImplGuid, missing, places);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].param, "font-path");
    EXPECT_EQ(title[0].text, "cannot open {}; the text falls back to {}");
    EXPECT_EQ(title[0].quoted,
              (std::vector<std::string>{"/no/such/folder/missing.ttf", sansSerif.path}));

    // A family is looked up instead, one the system lacks too: fontconfig gives its default, and
    // Windows the fallback.
    for (const char16_t* name : {u"DejaVu Sans", u"No Such Family 7"}) {
        GivenValue family = text;
        family.text = name;
        values.set("font", family);
        EXPECT_TRUE(advisor().fontWarnings(VOTitle::kImplGuid, values, places).empty());
    }
}

// The title's rows answer as movfx's do (tests/advice/MovfxAdviceTest.cpp): its face index is a
// byte and its "font-path" a file, but its text may hold line breaks.
TEST(MediaAdvice, ATitlesAndADissolvesValuesAreWarnedAboutByTheirRows) {
    GivenValue family;
    family.type = ZEPH_TYPE_STRING;
    family.text = u"DejaVu Sans";
    GivenValue lines = family;
    lines.text = u"one\ntwo";
    GivenValue seconds;
    seconds.type = ZEPH_TYPE_DECIMAL;
    seconds.decimal = -1;
    GivenValue opacity = seconds;
    const struct {
        const char* name;
        const char* guid;
        const char* param;
        GivenValue value;
        std::vector<std::string> texts;
    } cases[] = {
        {"a face index past a byte",
         VOTitle::kImplGuid,
         "font-index",
         integer(300),
         {"300 shows as 44: the node reads the low byte; give 0 to 255"}},
        {"a family as a font file",
         VOTitle::kImplGuid,
         "font-path",
         family,
         {"{} names no file but reads like a font family; \"font-path\" takes a font file such "
          "as " +
          movfx::test::exampleFontFile() + ", and TheTitle's \"font\" takes a family"}},
        {"lines", VOTitle::kImplGuid, "text", lines, {}},
        {"a negative dissolve",
         VODissolve::kImplGuid,
         "duration",
         seconds,
         {"a negative duration (-1 s) makes the node a still; give the seconds it should last"}},
        {"a negative opacity", VOLayer::kImplGuid, "opacity", opacity, {}},
    };
    HostPlaces places;
    places.typeWithRole = [](Role role) {
        return role == Role::kFontByFamily ? std::string("TheTitle") : std::string();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        for (const Warning& warning : advisor().valueWarnings(c.guid, c.param, c.value, places)) {
            EXPECT_EQ(warning.param, c.param);
            texts.push_back(warning.text);
        }
        EXPECT_EQ(texts, c.texts);
    }
}

// The title's face and font file are the text node's: refused past a byte, joined to the
// graph's folder.
TEST(MediaAdvice, TheTitlesFaceAndFontFileAreTheTextNodes) {
    // 257 keeps 1 in its low byte, so without the refusal another face than the one asked for
    // would open unnoticed.
    EXPECT_EQ(advisor().valueError(VOTitle::kImplGuid, "font-index", integer(257)),
              "the text node opens faces 0 to 255 of a font file, got 257 (it reads only the low "
              "byte, so it would open face 1)");
    // A size that gives no ink is still no error; an empty string means that the value is
    // accepted.
    EXPECT_EQ(advisor().valueError(VOTitle::kImplGuid, "font-size", integer(-1)), "");
    EXPECT_EQ(advisor().valueUse(VOTitle::kImplGuid, "font-path"), ValueUse::kFontFile);
    // A family name must not be joined to the graph's folder, hence kAsRead. The text node gets
    // the same answer on the next line because its type is foreign to this advisor, although
    // movfxAdvisor() calls its "font-path" a font file.
    EXPECT_EQ(advisor().valueUse(VOTitle::kImplGuid, "font"), ValueUse::kAsRead);
    EXPECT_EQ(advisor().valueUse(VOText::kImplGuid, "font-path"), ValueUse::kAsRead);
}

// A type left out of the advisor's rows would get no value advice at all; the file sources,
// whose one "path" is read by hand, have none (as MediaParameterTables holds them).
TEST(MediaAdvice, EveryRegisteredTypeButTheImageFileSourceAnswersFromItsRows) {
    for (size_t i = 0; i < media::kRegistrationTableSize; ++i) {
        const std::string guid = media::kRegistrationTable[i].implementationGuid;
        EXPECT_EQ(media::parameterRowsOf(guid).empty(), guid == VOImageFile::kImplGuid) << guid;
    }
    EXPECT_TRUE(media::parameterRowsOf(VOText::kImplGuid).empty());
}

// The title is the type the text node's warnings point to.
TEST(MediaAdvice, TheTitleDrawsSeveralLinesAndTakesAFamily) {
    // The text node must lack both roles, since its own warnings send the user to the type that
    // has them.
    for (const Role role : {Role::kTextOfSeveralLines, Role::kFontByFamily}) {
        EXPECT_TRUE(advisor().hasRole(VOTitle::kImplGuid, role));
        EXPECT_FALSE(advisor().hasRole(VOLayer::kImplGuid, role));
        EXPECT_FALSE(movfxAdvisor().hasRole(VOText::kImplGuid, role));
    }
}

TEST(ModuleAdvisors, TheMediaModuleIsAskedAfterMovfx) {
    // Together with ModuleAdvisors.MovfxIsAskedFirst this fixes the whole order: two advisors,
    // movfx in front and media at the back. A third module has to change the count here.
    ASSERT_EQ(moduleAdvisors().size(), 2u);
    EXPECT_EQ(moduleAdvisors().back(), &media::mediaAdvisor());
}

}  // namespace
}  // namespace movfx::advice

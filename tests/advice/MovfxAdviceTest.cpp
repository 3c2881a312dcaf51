// The movfx module's answers to a host's questions before rendering: its nodes' memory, the BMP
// source's refusals and picture size, the warnings of the text node, the transitions and the
// repeater, the value warnings its parameter rows give, and its roles.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VOMarkInOutFilter.h"
#include "filters/VORepeaterFilter.h"
#include "plugin/MovfxAdvisor.h"
#include "plugin/Registration.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"
#include "tests/bmp/BmpWriter.h"
#include "tests/support/ExampleFont.h"

namespace movfx::advice {
namespace {

using test::BmpFile;
using test::TempFolder;
using test::writeBmp;

// Describes a BMP for writeBmp(). The pixel function keeps its default, so every pixel has the raw
// value 0, and the palette stays empty: a caller asking for 8 bits adds the palette itself before
// writing.
BmpFile bmp(int32_t width, int32_t height, uint16_t bits = 24, uint32_t compression = 0) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bits = bits;
    f.compression = compression;
    return f;
}

// Reads the module's advisor through the Advisor type. The tests of value errors and value uses
// call movfxAdvisor() directly instead.
const Advisor& advisor() {
    return movfxAdvisor();
}

// Builds an integer value as if it had been written in a graph. The type tag must match the member
// that is filled, since the advice depends on it: an integer 300 for a channel is warned about, a
// decimal 300 is not.
GivenValue integer(int32_t v) {
    GivenValue value;
    value.type = ZEPH_TYPE_INTEGER;
    value.integer = v;
    // Without this flag the value would count as a default: the duration test below shows that a
    // value with given at false is treated like a missing one.
    value.given = true;
    return value;
}

// Fills the text alone. The separate written member, which holds the text before a host joins it
// to a folder, is set by the one case that needs it.
GivenValue text(const std::u16string& v) {
    GivenValue value;
    value.type = ZEPH_TYPE_STRING;
    value.text = v;
    value.given = true;
    return value;
}

GivenValue boolean(bool v) {
    GivenValue value;
    value.type = ZEPH_TYPE_BOOLEAN;
    value.boolean = v;
    value.given = true;
    return value;
}

// Marks a value as one that changes over time. It takes and returns the value by value, so it can
// wrap any builder's result, as in moving(integer(256)), and leaves the caller's own value as it
// was.
GivenValue moving(GivenValue value) {
    value.moves = true;
    return value;
}

// "path" values relative to the folder, as a host expands them.
HostPlaces placesIn(const TempFolder& folder) {
    HostPlaces places;
    // The slash at the end lets a bare file name be appended directly: "good.bmp" becomes the
    // folder's path, a slash and "good.bmp".
    const std::u16string base = folder.path().u16string() + u"/";
    // The base is captured by copy because the function is called after this helper has returned.
    // It joins by plain concatenation, so the tests must hand it relative names; an absolute path
    // would be appended to the folder as well.
    places.expandPath = [base](const std::u16string& path) { return base + path; };
    return places;
}

// Checks each role against all five GUIDs, fifteen pairs in all, so a role that a second type also
// claimed would fail just as one that its own type did not claim. The text node and the unknown
// GUID must come out with none of the three roles.
TEST(MovfxAdvice, EachRoleIsPlayedByItsOneType) {
    const struct {
        const char* guid;
        Role role;
    } players[] = {
        {VOColor::kImplGuid, Role::kSolidColour},
        {VOParallelCombination::kImplGuid, Role::kStack},
        {VOBmpFile::kImplGuid, Role::kPictureUnlessOutOfMemory},
    };
    for (const auto& player : players) {
        for (const char* guid : {VOColor::kImplGuid, VOParallelCombination::kImplGuid,
                                 VOBmpFile::kImplGuid, VOText::kImplGuid, "{not a type}"}) {
            // One side is made a std::string so that the characters are compared; two const char
            // pointers would be compared by address.
            EXPECT_EQ(advisor().hasRole(guid, player.role), std::string(guid) == player.guid)
                << guid << " as " << static_cast<int>(player.role);
        }
    }
}

// Memory is counted at four bytes a pixel whatever the file's depth: the 3 x 2 picture of 24 bits
// must give 3 * 2 * 4 = 24 bytes. A file that is refused, missing or not named must still give an
// answer, the 4 bytes of a 1 x 1 picture.
TEST(MovfxAdvice, ABmpFileHoldsItsDecodedPictureOrItsBlankPixel) {
    TempFolder folder;
    folder.write("good.bmp", writeBmp(bmp(3, 2)));
    // Compression 1 at 8 bits announces run-length coded pixels. The writer stores plain rows all
    // the same, so the header field alone makes this the refused case.
    BmpFile rle = bmp(1, 1, 8, 1);
    rle.palette = {0};
    folder.write("rle.bmp", writeBmp(rle));
    const HostPlaces places = placesIn(folder);
    const struct {
        const char* name;
        // An empty optional leaves "path" out of the node's values altogether, which is a
        // different case from a path that names no file.
        std::optional<std::u16string> path;
        uint64_t bytes;
        uint32_t width, height;
    } cases[] = {
        {"decoded", u"good.bmp", 3 * 2 * 4, 3, 2},
        {"refused", u"rle.bmp", 4, 1, 1},
        {"missing", u"none.bmp", 4, 1, 1},
        {"no path", std::nullopt, 4, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeValues values;
        if (c.path) {
            values.set("path", text(*c.path));
        }
        const std::optional<MemoryShare> share =
            advisor().memoryShare(VOBmpFile::kImplGuid, values, places);
        // An ASSERT rather than an EXPECT, because the lines below dereference the optional and
        // must not run when it is empty.
        ASSERT_TRUE(share.has_value());
        // Here 4 bytes stand for the blank pixel. That works because the decoded case is larger
        // than 1 x 1; a decoded picture of one pixel would also take 4 bytes and would need
        // another way to tell the two apart.
        EXPECT_EQ(share->bytes, c.bytes);
        // Only a decoded picture is told by its file.
        EXPECT_EQ(share->file.empty(), c.bytes == 4);
        if (!share->file.empty()) {
            // The share must carry the expanded path, not the relative one given in the values.
            EXPECT_EQ(share->file, places.expandPath(*c.path));
            EXPECT_EQ(share->width, c.width);
            EXPECT_EQ(share->height, c.height);
        }
        // The picture size is asked for separately and must agree with the memory answer: 3 x 2
        // for the decoded file and 1 x 1 for the other three cases.
        const std::optional<PictureSize> size =
            advisor().pictureSize(VOBmpFile::kImplGuid, values, places);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
}

// The expected bytes are width times height at one byte a pixel. At size 32 a row is 64 high, and
// "Hi" has two code units of 32 each, so 64 * 64 = 4096. When truncating, the node's width takes
// the place of the text's: "Hello" would be 5 * 32 = 160 wide but is cut to 50, giving 50 * 64 =
// 3200.
TEST(MovfxAdvice, ATextBufferIsTwiceTheSizeHighAndAnEmACodeUnitWide) {
    // Taken from the node's own constant, so the last case follows it if the limit changes. That
    // case would otherwise come to 10000 * 4096 * 8192 bytes and must be answered with the bound
    // itself.
    const uint64_t kBound = VOTextPicture::kMaxCoverageBytes;
    const struct {
        const char* name;
        std::u16string text;
        // Left empty, the size is not set at all and the node's default of 32 must apply. A size
        // given as text must fall back to the same 32, while an integer out of range, 0 or 4097,
        // must give 0 bytes instead.
        std::optional<GivenValue> size;
        bool truncate;
        int32_t width;
        uint64_t bytes;
    } cases[] = {
        {"the default size", u"Hi", std::nullopt, false, 1, 2 * 32 * 64},
        {"a size that is no integer", u"Hi", text(u"big"), false, 1, 2 * 32 * 64},
        // The second fallback font draws small sizes at 23.
        {"a small size", u"Hi", integer(10), false, 1, 2 * 23 * 46},
        {"no text", u"", integer(32), false, 1, 0},
        {"a size of 0", u"Hi", integer(0), false, 1, 0},
        {"a size past the bound", u"Hi", integer(4097), false, 1, 0},
        {"truncated to the width", u"Hello", integer(32), true, 50, 50 * 64},
        {"past the buffer's bound", std::u16string(10000, u'x'), integer(4096), false, 1, kBound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NodeValues values;
        values.set("text", text(c.text));
        if (c.size) {
            values.set("font-size", *c.size);
        }
        values.set("truncate", boolean(c.truncate));
        values.set("width", integer(c.width));
        const std::optional<MemoryShare> share =
            advisor().memoryShare(VOText::kImplGuid, values, HostPlaces{});
        // A text node has a share even when it holds 0 bytes. That differs from a node type that
        // holds nothing, for which the next test expects no share at all.
        ASSERT_TRUE(share.has_value());
        EXPECT_EQ(share->bytes, c.bytes);
        EXPECT_EQ(share->held, "its text buffer");
    }
}

TEST(MovfxAdvice, NodesThatHoldNothingOrBelongElsewhereHaveNoShare) {
    // The two known types and the unknown GUID must give the same empty answer, so a host cannot
    // tell from it whether the GUID belongs to this module.
    for (const char* guid : {VOColor::kImplGuid, VOParallelCombination::kImplGuid, "{other}"}) {
        EXPECT_FALSE(advisor().memoryShare(guid, NodeValues{}, HostPlaces{}).has_value()) << guid;
    }
}

TEST(MovfxAdvice, SizedNodesTellTheirPictureSize) {
    NodeValues values;
    values.set("width", integer(320));
    values.set("height", integer(-1));  // taken as the unsigned value of the same bits
    // Both types must read the size in the same way. The height of -1 has all 32 bits set, so it
    // is expected back as UINT32_MAX and not clamped to 0.
    for (const char* guid : {VOColor::kImplGuid, VOText::kImplGuid}) {
        const std::optional<PictureSize> size = advisor().pictureSize(guid, values, HostPlaces{});
        ASSERT_TRUE(size.has_value()) << guid;
        EXPECT_EQ(size->width, 320u);
        EXPECT_EQ(size->height, UINT32_MAX);
    }
    // The combination gets the same width and height and still must give no size, so the answer
    // depends on the type and not just on the values present.
    EXPECT_FALSE(
        advisor().pictureSize(VOParallelCombination::kImplGuid, values, HostPlaces{}).has_value());
}

// Covers three outcomes of a refusal: too large, with the numbers filled in; a kind of file the
// reader does not take, with a reason in words; and a fault beyond the headers, which is a refusal
// with an empty reason.
TEST(MovfxAdvice, TheBmpSourceSaysWhyItRefusesAFile) {
    TempFolder folder;
    // A valid file of one pixel whose header is then patched at offsets 18 and 22, where the
    // writer puts width and height. The file stays 58 bytes long while claiming 20000 x 20000, so
    // the test needs no huge file.
    test::Bytes huge = writeBmp(bmp(1, 1));
    test::put32(huge, 18, 20000);
    test::put32(huge, 22, 20000);
    // The full path returned by write() is kept because fileRefusal() takes no HostPlaces and so
    // has nothing to expand a relative name with.
    const std::u16string hugePath = folder.write("huge.bmp", huge);
    BmpFile fields = bmp(1, 1, 32, 3);
    // With the 40-byte header the writer puts these three masks right after it, which moves the
    // pixels 12 bytes further on.
    fields.masks = {0xFF0000, 0xFF00, 0xFF};
    const std::u16string bitFields = folder.write("bf.bmp", writeBmp(fields));
    // A colour index past the end of its one-entry table.
    BmpFile index = bmp(1, 1, 8);
    index.palette = {0};
    // Every pixel gets index 7, while the table above has index 0 alone.
    index.raw = [](uint32_t, uint32_t) { return 7u; };
    const std::u16string badPixels = folder.write("index.bmp", writeBmp(index));

    const std::optional<FileRefusal> tooLarge =
        advisor().fileRefusal(VOBmpFile::kImplGuid, hugePath);
    ASSERT_TRUE(tooLarge.has_value());
    EXPECT_TRUE(tooLarge->tooLarge);
    EXPECT_EQ(tooLarge->width, 20000u);
    EXPECT_EQ(tooLarge->height, 20000u);
    // 20000 * 20000 * 4 is 1,600,000,000 bytes, above the limit of 1,073,741,824 checked on the
    // next line.
    EXPECT_EQ(tooLarge->bytes, uint64_t{20000} * 20000 * 4);
    EXPECT_EQ(tooLarge->limit, uint64_t{1} << 30);

    const std::optional<FileRefusal> kind = advisor().fileRefusal(VOBmpFile::kImplGuid, bitFields);
    ASSERT_TRUE(kind.has_value());
    EXPECT_FALSE(kind->tooLarge);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // rest of the message, after the words on ImageMagick, may change without breaking the test.
    EXPECT_EQ(kind->reason.rfind("it is a 32-bit BMP file with bit fields (channel masks), which "
                                 "the BMP reader does not read; ImageMagick writes",
                                 0),
              0u)
        << kind->reason;

    // Headers the reader takes: the fault lies in the pixels, of which the headers say nothing.
    const std::optional<FileRefusal> pixels =
        advisor().fileRefusal(VOBmpFile::kImplGuid, badPixels);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_FALSE(pixels->tooLarge);
    EXPECT_EQ(pixels->reason, "");

    // The same file that the BMP source refuses gets no refusal from a type that reads no files.
    EXPECT_FALSE(advisor().fileRefusal(VOColor::kImplGuid, bitFields).has_value());
}

// Flattens the warnings to "param: text" so that a whole list can be compared at once, order and
// number included. A warning tied to no single parameter has an empty name and so starts with ":
// ". Quoted strings are left out here; described() below adds them.
std::vector<std::string> warningsOf(const char* guid, const NodeValues& values) {
    std::vector<std::string> texts;
    for (const Warning& warning : advisor().nodeWarnings(guid, values, HostPlaces{})) {
        texts.push_back(warning.param + ": " + warning.text);
    }
    return texts;
}

// The limit is twice the font size, and no size is given here, so the default 32 makes it 64 rows.
// A height of 40 falls short, and exactly 64 is enough. With neither width nor height there must
// be one warning about both, and none about the height on its own.
TEST(MovfxAdvice, ATextTooLowOrWithoutASizeIsWarnedAbout) {
    NodeValues unsized;
    unsized.set("text", text(u"Hi"));
    EXPECT_EQ(warningsOf(VOText::kImplGuid, unsized),
              std::vector<std::string>{
                  ": without \"width\" and \"height\" the text's picture is 1 x 1; give both"});

    NodeValues low;
    low.set("text", text(u"Hi"));
    low.set("width", integer(100));
    low.set("height", integer(40));
    EXPECT_EQ(warningsOf(VOText::kImplGuid, low),
              std::vector<std::string>{
                  "height: the picture is 40 pixels high, lower than the 64 rows that 32-pixel "
                  "text takes (twice its \"font-size\"), so it shows no ink; give a height of at "
                  "least 64 or a smaller \"font-size\""});

    // A height that moves is judged by no single value.
    NodeValues moves = low;
    // The number is still the 40 that was warned about above, so the missing warning can come only
    // from the value being marked as moving.
    moves.set("height", moving(integer(40)));
    EXPECT_TRUE(warningsOf(VOText::kImplGuid, moves).empty());

    NodeValues tall = low;
    tall.set("height", integer(64));
    EXPECT_TRUE(warningsOf(VOText::kImplGuid, tall).empty());
}

// A duration that is absent and one present merely as a default must both give the same single
// warning; one that was given must give none.
TEST(MovfxAdvice, ATransitionOrRepeaterWithoutDurationIsWarnedAbout) {
    NodeValues withDuration;
    GivenValue seconds;
    seconds.type = ZEPH_TYPE_DECIMAL;
    seconds.decimal = 1.5;
    seconds.given = true;
    withDuration.set("duration", seconds);
    NodeValues byDefault;
    // The number stays 1.5 and just the flag changes, which shows that the advice goes by whether
    // the value was given and not by what it is.
    seconds.given = false;
    byDefault.set("duration", seconds);

    const std::string transition =
        ": without \"duration\" the transition lasts 0 seconds and becomes a still; give the "
        "seconds it should take";
    const std::string repeater =
        ": without \"duration\" the repeater lasts 0 seconds and becomes a still; give the seconds "
        "it should last";
    const struct {
        const char* guid;
        std::string warning;
    } cases[] = {
        {VOAlphaBlendTransition::kImplGuid, transition},
        {VOSlideTransition::kImplGuid, transition},
        {VORepeaterFilter::kImplGuid, repeater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guid);
        EXPECT_EQ(warningsOf(c.guid, byDefault), std::vector<std::string>{c.warning});
        EXPECT_EQ(warningsOf(c.guid, NodeValues{}), std::vector<std::string>{c.warning});
        EXPECT_TRUE(warningsOf(c.guid, withDuration).empty());
    }
    // A type outside the three above must stay silent on the very values that made them warn.
    EXPECT_TRUE(warningsOf(VOColor::kImplGuid, byDefault).empty());
}

GivenValue decimal(double v) {
    GivenValue value;
    value.type = ZEPH_TYPE_DECIMAL;
    value.decimal = v;
    value.given = true;
    return value;
}

// The types a host would name: the node's own, and one for each role a message points to.
HostPlaces namingPlaces(bool withRoleTypes) {
    HostPlaces places;
    places.typeName = "TheType";
    if (withRoleTypes) {
        // Set only on request. Without it the host names no types, and the messages must do
        // without them: the line-break warning ends after "a node of its own", and the font
        // warning points to the media module's title node instead.
        places.typeWithRole = [](Role role) {
            // Each branch yields a std::string so that the lambda has one return type. The empty
            // string for the remaining roles means that the host has no such type.
            return role == Role::kTextOfSeveralLines ? std::string("SeveralLines")
                   : role == Role::kFontByFamily     ? std::string("ByFamily")
                                                     : std::string();
        };
    }
    return places;
}

// "param: text | quoted..." for each warning.
std::vector<std::string> described(const std::vector<Warning>& warnings) {
    std::vector<std::string> lines;
    for (const Warning& warning : warnings) {
        std::string line = warning.param + ": " + warning.text;
        for (const std::string& quoted : warning.quoted) {
            line += " | " + quoted;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(MovfxAdvice, ValuesTheNodeWillNotShowAsWrittenAreWarnedAbout) {
    // The opening shared by the three font-family warnings; each case adds the ending that depends
    // on the types the host can name. The "{}" is expected literally, since the family itself
    // comes in the warning's quoted list.
    const std::string family =
        "font-path: {} names no file but reads like a font family; \"font-path\" takes a font file "
        "such as " +
        test::exampleFontFile() + ", and ";
    // A value after the host has joined it to the graph's folder. The joined text contains a slash
    // and would read like a file in a folder, which gets no warning, so the advice must look at
    // what was written, and must quote that too.
    GivenValue joined = text(u"/graphs/DejaVu Sans");
    joined.written = u"DejaVu Sans";
    // Channels and the face index keep the low byte, the value modulo 256: 300 shows as 300 - 256
    // = 44, -1 as 255 and 257 as 1. Marks drop the fraction towards zero, so 2.5 counts as 2 and
    // -0.25 as 0. The cases without warnings mark the edges: 0 and 255 for a byte, a duration of
    // 0, a whole mark, and a font path with an extension or a folder.
    const struct {
        const char* name;
        const char* guid;
        const char* param;
        GivenValue value;
        bool withRoleTypes;
        // An empty list means that the value must pass in silence; a list must match exactly, so
        // an extra warning fails the case too.
        std::vector<std::string> warnings;
    } cases[] = {
        {"a channel past a byte",
         VOColor::kImplGuid,
         "red",
         integer(300),
         true,
         {"red: 300 shows as 44: the node reads the low byte; give 0 to 255"}},
        {"a negative channel",
         VOColor::kImplGuid,
         "alpha",
         integer(-1),
         true,
         {"alpha: -1 shows as 255: the node reads the low byte; give 0 to 255"}},
        {"a keyframe's channel",
         VOText::kImplGuid,
         "blue",
         moving(integer(256)),
         true,
         {"blue: 256 shows as 0: the node reads the low byte; give 0 to 255"}},
        {"a face index past a byte",
         VOText::kImplGuid,
         "font-index",
         integer(257),
         true,
         {"font-index: 257 shows as 1: the node reads the low byte; give 0 to 255"}},
        {"the largest byte", VOColor::kImplGuid, "green", integer(255), true, {}},
        {"no byte", VOColor::kImplGuid, "red", integer(0), true, {}},
        {"a channel of another type", VOColor::kImplGuid, "red", decimal(300), true, {}},
        {"a size past a byte", VOColor::kImplGuid, "width", integer(300), true, {}},
        {"a negative transition",
         VOAlphaBlendTransition::kImplGuid,
         "duration",
         decimal(-3),
         true,
         {"duration: a negative duration (-3 s) makes the node a still; give the seconds it "
          "should last"}},
        {"a negative repeater",
         VORepeaterFilter::kImplGuid,
         "duration",
         decimal(-0.5),
         true,
         {"duration: a negative duration (-0.5 s) makes the node a still; give the seconds it "
          "should last"}},
        {"a negative integer duration",
         VOSlideTransition::kImplGuid,
         "duration",
         integer(-2),
         true,
         {"duration: a negative duration (-2 s) makes the node a still; give the seconds it should "
          "last"}},
        {"no duration", VOSlideTransition::kImplGuid, "duration", decimal(0), true, {}},
        {"a mark with a fraction",
         VOMarkInOutFilter::kImplGuid,
         "markIn",
         decimal(2.5),
         true,
         {"markIn: 2.5 s counts as 2 s: the node takes whole seconds and drops the fraction"}},
        {"a negative mark with a fraction",
         VOMarkInOutFilter::kImplGuid,
         "markOut",
         decimal(-0.25),
         true,
         {"markOut: -0.25 s counts as 0 s: the node takes whole seconds and drops the fraction"}},
        {"a whole mark", VOMarkInOutFilter::kImplGuid, "markOut", decimal(3), true, {}},
        {"a line break",
         VOText::kImplGuid,
         "text",
         text(u"one\ntwo"),
         true,
         {"text: the text holds a line break, which TheType draws as a box: it draws one line; "
          "give each line a node of its own, or use SeveralLines, which draws several"}},
        {"a carriage return, no type of several lines",
         VOText::kImplGuid,
         "text",
         text(u"one\rtwo"),
         false,
         {"text: the text holds a line break, which TheType draws as a box: it draws one line; "
          "give each line a node of its own"}},
        {"one line", VOText::kImplGuid, "text", text(u"one two"), true, {}},
        {"a family as a font file",
         VOText::kImplGuid,
         "font-path",
         text(u"DejaVu Sans"),
         true,
         {family + "ByFamily's \"font\" takes a family | DejaVu Sans"}},
        {"a family, no type that takes one",
         VOText::kImplGuid,
         "font-path",
         text(u"Arial-Bold"),
         false,
         {family + "the title node of the media module takes a family in its \"font\" | "
                   "Arial-Bold"}},
        {"a family joined to the graph's folder",
         VOText::kImplGuid,
         "font-path",
         joined,
         true,
         {family + "ByFamily's \"font\" takes a family | DejaVu Sans"}},
        {"a moving family", VOText::kImplGuid, "font-path", moving(text(u"DejaVu Sans")), true, {}},
        {"a file with an extension",
         VOText::kImplGuid,
         "font-path",
         text(u"missing.ttf"),
         true,
         {}},
        {"a file in a folder", VOText::kImplGuid, "font-path", text(u"fonts/Sans"), true, {}},
        {"a parameter the type lacks",
         VOColor::kImplGuid,
         "font-path",
         text(u"DejaVu Sans"),
         true,
         {}},
        {"a type of another module", "{not a type}", "red", integer(300), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One parameter is judged by itself here, without the node's other values, unlike
        // nodeWarnings(), which gets them all.
        EXPECT_EQ(described(advisor().valueWarnings(c.guid, c.param, c.value,
                                                    namingPlaces(c.withRoleTypes))),
                  c.warnings);
    }
}

// A face past a byte opens another font wherever it is given; a colour level past a byte only
// when it moves (standing still it is warned about above): those are refused.
TEST(MovfxAdvice, ValuesTheNodeWouldTakeOtherwiseThanMeantAreRefused) {
    // The bounds are tested from both sides: 255 passes, 256 would wrap to face 0 and -1 to face
    // 255. A face given as the text "300" is not refused, and neither is a moving -5 for a width,
    // since a width is not read as a byte.
    const struct {
        const char* name;
        const char* guid;
        const char* param;
        GivenValue value;
        // The empty string means that the value is accepted.
        const char* error;
    } cases[] = {
        {"a face past a byte", VOText::kImplGuid, "font-index", integer(256),
         "the text node opens faces 0 to 255 of a font file, got 256 (it reads only the low byte, "
         "so it would open face 0)"},
        {"a moving face below 0", VOText::kImplGuid, "font-index", moving(integer(-1)),
         "the text node opens faces 0 to 255 of a font file, got -1 (it reads only the low byte, "
         "so it would open face 255)"},
        {"a face of a byte", VOText::kImplGuid, "font-index", integer(255), ""},
        {"a face given as text", VOText::kImplGuid, "font-index", text(u"300"), ""},
        {"a moving level past a byte", VOColor::kImplGuid, "alpha", moving(integer(256)),
         "a colour byte is from 0 to 255, got 256"},
        {"a moving level of a byte", VOText::kImplGuid, "red", moving(integer(0)), ""},
        {"a level past a byte that stands still", VOColor::kImplGuid, "red", integer(300), ""},
        {"a moving integer of another use", VOColor::kImplGuid, "width", moving(integer(-5)), ""},
        {"another module's type", "{not a type}", "font-index", integer(256), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(movfxAdvisor().valueError(c.guid, c.param, c.value), c.error);
    }
}

// The host joins a relative font file to the graph's folder and shows a byte's range by them.
TEST(MovfxAdvice, TellsWhatANodeMakesOfAParameter) {
    // kAsRead is the answer for a plain parameter such as "font-size" and also for an unknown
    // parameter or type. A host therefore gets a usable answer for any of these, but cannot take
    // it as proof that the parameter exists.
    const struct {
        const char* guid;
        const char* param;
        ValueUse use;
    } cases[] = {
        {VOText::kImplGuid, "font-path", ValueUse::kFontFile},
        {VOText::kImplGuid, "font-index", ValueUse::kFaceIndex},
        {VOColor::kImplGuid, "blue", ValueUse::kLowByte},
        {VOText::kImplGuid, "font-size", ValueUse::kAsRead},
        {VOText::kImplGuid, "no-such-parameter", ValueUse::kAsRead},
        {"{not a type}", "font-path", ValueUse::kAsRead},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(movfxAdvisor().valueUse(c.guid, c.param), c.use) << c.guid << " " << c.param;
    }
}

// Every registered type answers from its rows; a GUID of no type from none.
TEST(MovfxAdvice, EveryRegisteredTypeAnswersFromItsRows) {
    // Walks the registration table itself instead of a list of names, so a type added there is
    // checked without a change here, and one without parameter rows fails with its GUID shown.
    for (size_t i = 0; i < kRegistrationTableSize; ++i) {
        const char* guid = kRegistrationTable[i].implementationGuid;
        EXPECT_FALSE(parameterRowsOf(guid).empty()) << guid;
    }
    EXPECT_TRUE(parameterRowsOf("{not a type}").empty());
}

}  // namespace
}  // namespace movfx::advice

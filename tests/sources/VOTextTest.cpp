// The text node: its accessors and fallbacks, the font attempts, its one picture and the font
// library that all text nodes share.
#include <climits>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/FontsFolder.h"
#include "tests/support/TextFixture.h"

namespace movfx::test {
namespace {

using Setter = std::function<void(VOText&)>;

// One table can hold accessors of different result types because `read` widens what it gets to
// int64_t. The widening happens after the accessor has reduced the value, so a stored -1 that
// comes back as an eight-bit number shows up as 255.
struct AccessorCase {
    const char* label;
    Setter set;  // null: the parameter is absent
    std::function<int64_t(const VOText&)> read;
    int64_t expected;
};

TEST(VOTextAccessors, ReadTheirParameterOrFallBack) {
    // Brace initialisation refuses narrowing, so an accessor changed to return a floating-point
    // type would stop these lambdas from compiling rather than be silently cut to an integer.
    auto size = [](const VOText& n) { return int64_t{n.getFontSize()}; };
    auto index = [](const VOText& n) { return int64_t{n.getFontIndex()}; };
    auto red = [](const VOText& n) { return int64_t{n.getRed()}; };
    auto green = [](const VOText& n) { return int64_t{n.getGreen()}; };
    auto blue = [](const VOText& n) { return int64_t{n.getBlue()}; };
    auto width = [](const VOText& n) { return int64_t{n.getWidth()}; };
    auto height = [](const VOText& n) { return int64_t{n.getHeight()}; };
    auto align = [](const VOText& n) { return int64_t{n.getAlign()}; };
    auto truncate = [](const VOText& n) { return int64_t{n.getTruncate()}; };
    // A parameter of the wrong type counts as absent and is not converted: font-size 12.0 reads as
    // the fallback 32, and align given as the integer 0 reads as 1. Font index and colours keep
    // only the low eight bits, so 300 becomes 300 - 256 = 44 and 513 becomes 513 - 512 = 1. Size,
    // width and height have no such limit, and negative values pass through.
    const AccessorCase cases[] = {
        {"font-size absent", nullptr, size, 32},
        {"font-size", [](VOText& n) { setInteger(n, u"font-size", 12); }, size, 12},
        {"font-size negative", [](VOText& n) { setInteger(n, u"font-size", -5); }, size, -5},
        {"font-size decimal", [](VOText& n) { setDecimal(n, u"font-size", 12.0); }, size, 32},
        {"font-index absent", nullptr, index, 0},
        {"font-index 300", [](VOText& n) { setInteger(n, u"font-index", 300); }, index, 44},
        {"font-index -1", [](VOText& n) { setInteger(n, u"font-index", -1); }, index, 255},
        {"font-index string", [](VOText& n) { setString(n, u"font-index", u"3"); }, index, 0},
        {"red absent", nullptr, red, 0},
        {"red 256", [](VOText& n) { setInteger(n, u"red", 256); }, red, 0},
        {"red -1", [](VOText& n) { setInteger(n, u"red", -1); }, red, 255},
        {"green", [](VOText& n) { setInteger(n, u"green", 7); }, green, 7},
        {"green boolean", [](VOText& n) { setBoolean(n, u"green", true); }, green, 0},
        {"blue", [](VOText& n) { setInteger(n, u"blue", 513); }, blue, 1},
        {"width absent", nullptr, width, 1},
        {"width", [](VOText& n) { setInteger(n, u"width", 640); }, width, 640},
        {"width decimal", [](VOText& n) { setDecimal(n, u"width", 640.0); }, width, 1},
        {"height absent", nullptr, height, 1},
        {"height negative", [](VOText& n) { setInteger(n, u"height", -2); }, height, -2},
        {"align absent", nullptr, align, 1},
        {"align left", [](VOText& n) { setEnum(n, u"align", 0); }, align, 0},
        {"align right", [](VOText& n) { setEnum(n, u"align", 2); }, align, 2},
        {"align string", [](VOText& n) { setString(n, u"align", u"left"); }, align, 1},
        {"align integer", [](VOText& n) { setInteger(n, u"align", 0); }, align, 1},
        {"truncate absent", nullptr, truncate, 0},
        {"truncate", [](VOText& n) { setBoolean(n, u"truncate", true); }, truncate, 1},
        {"truncate integer", [](VOText& n) { setInteger(n, u"truncate", 1); }, truncate, 0},
    };
    for (const AccessorCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new node for each row keeps a parameter set by one row from hiding the fallback that
        // the next row expects.
        VOText node(u"t");
        // Rows with a null setter hold an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.set) {
            c.set(node);
        }
        EXPECT_EQ(c.read(node), c.expected);
    }
}

TEST(VOTextAccessors, TextAndFontPathAreStringsOnly) {
    VOText node(u"t");
    EXPECT_EQ(node.getText(), u"");
    EXPECT_EQ(node.getFontPath(), u"");
    setString(node, u"text", u"Hello \u05D0");
    setString(node, u"font-path", u"/fonts/x.ttf");
    EXPECT_EQ(node.getText(), u"Hello \u05D0");
    EXPECT_EQ(node.getFontPath(), u"/fonts/x.ttf");
    // Storing another type under the same name must hide the earlier string. A reference is not
    // followed for font-path either; both accessors go back to the empty string.
    setInteger(node, u"text", 5);
    setReference(node, u"font-path", u"other");
    EXPECT_EQ(node.getText(), u"");
    EXPECT_EQ(node.getFontPath(), u"");
}

TEST(VOTextNode, IsAStillWithItsGuid) {
    VOText node(u"t");
    // The literal pins the value itself. Comparing with kImplGuid alone would still pass if the
    // constant were changed.
    EXPECT_STREQ(node.getImplGuid(), "{182D306F-C8A4-43C5-89A4-BFB3742FC712}");
    EXPECT_STREQ(node.getImplGuid(), VOText::kImplGuid);
    EXPECT_EQ(node.getDuration(), 0.0);
}

// What one attempt yields: the file (relative to the fonts folder when `inFonts`), the pixel
// size and the face index. An empty file ends the attempts.
struct Attempt {
    std::string file;
    int32_t size = 0;
    int32_t index = 0;
    bool inFonts = true;
};

// `size` and `index` are what the node is given, while `attempts` lists what it must answer for
// attempt 0, 1, 2 and so on.
struct AttemptCase {
    const char* label;
    std::vector<std::string> installed;  // fallback files put into the fonts folder
    bool withPath;                       // "font-path" names a file that does not exist
    int32_t size;
    int32_t index;
    std::vector<Attempt> attempts;  // the last one is the empty end
};

class VOTextAttempts : public TextTest {};

#if !defined(_WIN32)  // the fonts folder chosen through XDG_DATA_HOME and HOME
// A font path, when set, takes attempt 0 with the node's own size and index, even though the file
// is missing. Next comes the first fallback at the requested size, then the second at no less than
// 23, then the empty end. If the first fallback is missing, the second stands in for it and so
// appears twice, at 10 and at 23. The index belongs to the given path only; fallbacks use face 0.
// The size follows the attempt number even when the path is empty, which is why "only the first
// fallback" ends with 23.
TEST_F(VOTextAttempts, FollowTheAttemptRules) {
    const std::string given = "given/missing.ttf";
    const AttemptCase cases[] = {
        {"both fallbacks",
         {"ARIAL.TTF", "MSGOTHIC.TTC"},
         false,
         32,
         5,
         {{"ARIAL.TTF", 32, 0}, {"MSGOTHIC.TTC", 32, 0}, {"", 32, 0}}},
        {"both fallbacks, small size",
         {"ARIAL.TTF", "MSGOTHIC.TTC"},
         false,
         10,
         5,
         {{"ARIAL.TTF", 10, 0}, {"MSGOTHIC.TTC", 23, 0}, {"", 10, 0}}},
        {"only the second fallback",
         {"MSGOTHIC.TTC"},
         false,
         10,
         0,
         {{"MSGOTHIC.TTC", 10, 0}, {"MSGOTHIC.TTC", 23, 0}, {"", 10, 0}}},
        {"only the first fallback",
         {"ARIAL.TTF"},
         false,
         10,
         0,
         {{"ARIAL.TTF", 10, 0}, {"", 23, 0}}},
        {"no fallbacks", {}, false, 10, 0, {{"", 10, 0}}},
        {"other letter cases",
         {"arial.ttf", "MsGothic.Ttc"},
         false,
         40,
         0,
         {{"arial.ttf", 40, 0}, {"MsGothic.Ttc", 40, 0}, {"", 40, 0}}},
        {"path and both fallbacks",
         {"ARIAL.TTF", "MSGOTHIC.TTC"},
         true,
         10,
         300,
         {{given, 10, 44, false}, {"ARIAL.TTF", 10, 0}, {"MSGOTHIC.TTC", 23, 0}, {"", 10, 0}}},
        {"path and the second fallback",
         {"MSGOTHIC.TTC"},
         true,
         10,
         7,
         {{given, 10, 7, false}, {"MSGOTHIC.TTC", 10, 0}, {"MSGOTHIC.TTC", 23, 0}, {"", 10, 0}}},
        {"path and no fallbacks", {}, true, 10, 7, {{given, 10, 7, false}, {"", 10, 0}}},
        {"path, large size",
         {"ARIAL.TTF", "MSGOTHIC.TTC"},
         true,
         40,
         1,
         {{given, 40, 1, false}, {"ARIAL.TTF", 40, 0}, {"MSGOTHIC.TTC", 40, 0}, {"", 40, 0}}},
    };
    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The folder is emptied between rows, because an ARIAL.TTF left by an earlier row would
        // take the first fallback's place in "only the second fallback".
        std::filesystem::remove_all(fontsDir());
        std::filesystem::create_directory(fontsDir());
        for (const std::string& name : c.installed) {
            // The same font can serve under each name, since only paths, sizes and indexes are
            // compared here and no font is opened by the test.
            installFallback(kSans, name);
        }
        VOText node(u"t");
        const std::u16string givenPath = widen((root() / given).string());
        if (c.withPath) {
            setString(node, u"font-path", givenPath);
        }
        setInteger(node, u"font-size", c.size);
        setInteger(node, u"font-index", c.index);
        for (size_t a = 0; a < c.attempts.size(); ++a) {
            SCOPED_TRACE("attempt " + std::to_string(a));
            const Attempt& expected = c.attempts[a];
            std::u16string path;
            if (!expected.file.empty()) {
                path = expected.inFonts ? fontsFolder() + u"/" + widen(expected.file) : givenPath;
            }
            const auto attempt = static_cast<int32_t>(a);
            EXPECT_EQ(node.getFontPathForAttempt(attempt), path);
            EXPECT_EQ(node.getFontSizeForAttempt(attempt), expected.size);
            EXPECT_EQ(node.getFontIndexForAttempt(attempt), expected.index);
        }
    }
}
#endif

struct RaiseCase {
    int32_t size;
    int32_t raised;
};

// The size is compared with 23 as an unsigned number. 0 to 22 are raised to 23, but -1 counts as
// 4294967295 and INT32_MIN as 2147483648, so negative sizes stay as they are. A signed maximum
// would turn them into 23.
TEST_F(VOTextAttempts, RaisedSizeUsesAnUnsignedComparison) {
    const RaiseCase cases[] = {{0, 23},
                               {1, 23},
                               {10, 23},
                               {22, 23},
                               {23, 23},
                               {40, 40},
                               {-1, -1},
                               {-22, -22},
                               {INT32_MIN, INT32_MIN},
                               {INT32_MAX, INT32_MAX}};
    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.size);
        VOText node(u"t");
        setInteger(node, u"font-size", c.size);
        // Without a font path only attempt 1 is the raised one; the attempts on either side keep
        // the requested size. No fallback is installed by this test, so the size does not depend
        // on a file being found.
        EXPECT_EQ(node.getFontSizeForAttempt(0), c.size);
        EXPECT_EQ(node.getFontSizeForAttempt(1), c.raised);
        EXPECT_EQ(node.getFontSizeForAttempt(2), c.size);
        // A font path takes attempt 0 and moves the fallbacks one place on, so the raised size
        // moves from attempt 1 to attempt 2.
        setString(node, u"font-path", u"/nowhere.ttf");
        EXPECT_EQ(node.getFontSizeForAttempt(0), c.size);
        EXPECT_EQ(node.getFontSizeForAttempt(1), c.size);
        EXPECT_EQ(node.getFontSizeForAttempt(2), c.raised);
        EXPECT_EQ(node.getFontSizeForAttempt(3), c.size);
    }
}

TEST_F(VOTextAttempts, OutOfRangeAttemptsAreEmpty) {
    // Both fallbacks are present so that an empty path can only come from the attempt number, not
    // from a missing file.
    installFallback(kSans, "ARIAL.TTF");
    installFallback(kSans, "MSGOTHIC.TTC");
    VOText node(u"t");
    setInteger(node, u"font-index", 3);
    // The two extremes are where moving the attempt number by one, to make room for the font path,
    // would overflow an int32_t.
    for (const int32_t attempt : {-1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(node.getFontPathForAttempt(attempt), u"");
        setString(node, u"font-path", u"/nowhere.ttf");
        EXPECT_EQ(node.getFontPathForAttempt(attempt), u"");
        // The node's index is 3, yet an attempt outside the range reports 0, while the size is
        // still the fallback 32.
        EXPECT_EQ(node.getFontIndexForAttempt(attempt), 0);
        EXPECT_EQ(node.getFontSizeForAttempt(attempt), 32);
        // The node is shared by all three rounds, so the path has to go again for the next round's
        // first check to run without one.
        unset(node, u"font-path");
    }
}

#if !defined(_WIN32)  // the fonts folder chosen through XDG_DATA_HOME and HOME
TEST_F(VOTextAttempts, FontsFolderIsLookedUpOnEveryCall) {
    VOText node(u"t");
    EXPECT_EQ(node.getFontPathForAttempt(0), u"");
    // The name is found whatever its letter case, and the path returned keeps the spelling used on
    // disk.
    installFallback(kSans, "Arial.ttf");
    EXPECT_EQ(node.getFontPathForAttempt(0), fontsFolder() + u"/Arial.ttf");

    const std::filesystem::path other = root() / "other";
    std::filesystem::create_directories(other / "fonts");
    std::filesystem::copy_file(kDejaVu / kSans, other / "fonts" / "msgothic.ttc");
    // The same node must notice the new folder. It holds only the second fallback, which therefore
    // answers attempt 0; a path remembered from the earlier call would still name Arial.ttf.
    setVariable("XDG_DATA_HOME", other.string());
    EXPECT_EQ(node.getFontPathForAttempt(0), widen((other / "fonts" / "msgothic.ttc").string()));
}

TEST_F(VOTextAttempts, UndeterminedFontsFolderLeavesTheBareNames) {
    // An empty folder joined with "/" and a file name points into the root folder, so a font lying
    // there would be found and the empty paths expected below would not hold.
    if (std::filesystem::exists("/ARIAL.TTF") || std::filesystem::exists("/arial.ttf") ||
        std::filesystem::exists("/MSGOTHIC.TTC") || std::filesystem::exists("/msgothic.ttc")) {
        GTEST_SKIP() << "this machine has a fallback font in its root folder";
    }
    // Both variables have to go, because HOME alone is enough to determine the folder when
    // XDG_DATA_HOME is not set.
    unsetVariable("XDG_DATA_HOME");
    unsetVariable("HOME");
    VOText node(u"t");
    EXPECT_EQ(node.getFontPathForAttempt(0), u"");
    EXPECT_EQ(node.getFontPathForAttempt(1), u"");
}
#endif

#if defined(_WIN32)
// Windows: the fallback is looked for in the system's fonts folder, joined with "\"; Wine's
// prefix holds a copy of DejaVu Sans as ARIAL.TTF there.
TEST_F(VOTextAttempts, FallbackIsInTheSystemFontsFolder) {
    const std::u16string folder = platform::fontsFolder();
    ASSERT_FALSE(folder.empty());
    VOText node(u"t");
    EXPECT_EQ(node.getFontPathForAttempt(0), folder + u"\\ARIAL.TTF");
}
#endif

class VOTextPictureCache : public TextTest {};

TEST_F(VOTextPictureCache, OnePictureUntilCleanup) {
    const std::u16string font = copyFont(kSans, "Sans.ttf");
    TestGraph graph;
    VOText& node = addTextNode(graph, u"Hi", font);
    Picture* first = node.getPicture(0.0, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(node.needsCleanup());
    // The width is noted before the text changes, as the measure of whether the picture was built
    // again.
    const uint32_t width = static_cast<VOTextPicture*>(first)->bufferWidth();

    // Later requests hand out the same picture, whatever the timestamp or the parameters say.
    node.setNeedsCleanup(false);
    setString(node, u"text", u"Hello there");
    EXPECT_EQ(node.getPicture(5.0, nullptr), first);
    EXPECT_EQ(node.getPicture(-1.0, first), first);
    // The flag was cleared by hand above and stays clear, which shows that building a picture
    // raises it and handing out the existing one does not.
    EXPECT_FALSE(node.needsCleanup());
    EXPECT_EQ(static_cast<VOTextPicture*>(first)->bufferWidth(), width);

    // Giving it back changes nothing.
    node.releasePicture(first);
    EXPECT_EQ(node.getPicture(0.0, nullptr), first);

    // After this, `first` must not be used again. The new picture may get the same address, so the
    // test compares widths instead of pointers.
    node.cleanup();
    EXPECT_FALSE(node.needsCleanup());
    auto* second = static_cast<VOTextPicture*>(node.getPicture(0.0, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(node.needsCleanup());
    EXPECT_GT(second->bufferWidth(), width);  // built from the new text

    // The second call finds no picture left and must be harmless.
    node.cleanup();
    node.cleanup();
    EXPECT_FALSE(node.needsCleanup());
}

// The shared library counts its users; these tests need every other text node gone.
class VOTextFontLibrary : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a node left alive elsewhere is
    // reported here and not as a wrong count later on.
    void SetUp() override {
        ASSERT_EQ(VOText::fontLibraryUsers(), 0u);
        ASSERT_EQ(VOText::sharedFontLibrary(), nullptr);
    }
};

TEST_F(VOTextFontLibrary, FirstNodeCreatesItAndLastReleasesIt) {
    auto first = std::make_unique<VOText>(u"a");
    const FT_Library library = VOText::sharedFontLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(VOText::fontLibraryUsers(), 1u);

    auto second = std::make_unique<VOText>(u"b");
    EXPECT_EQ(VOText::sharedFontLibrary(), library);
    EXPECT_EQ(VOText::fontLibraryUsers(), 2u);

    // The node that created the library goes first. The library must outlive it, since it belongs
    // to the count and not to its creator.
    first.reset();
    EXPECT_EQ(VOText::sharedFontLibrary(), library);
    EXPECT_EQ(VOText::fontLibraryUsers(), 1u);

    second.reset();
    EXPECT_EQ(VOText::sharedFontLibrary(), nullptr);
    EXPECT_EQ(VOText::fontLibraryUsers(), 0u);

    // A node made after the count has reached zero gets a library again. The handle is not
    // compared with the old one, as the address may be reused.
    VOText third(u"c");
    EXPECT_NE(VOText::sharedFontLibrary(), nullptr);
    EXPECT_EQ(VOText::fontLibraryUsers(), 1u);
}

TEST_F(VOTextFontLibrary, NodesComeAndGoOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kNodesPerThread = 50;
    // The outer vector has its full size before any thread starts and each thread touches only its
    // own inner vector, so the nodes need no lock and the shared library is what the threads
    // contend for.
    std::vector<std::vector<std::unique_ptr<VOText>>> nodes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&nodes, t] {
            for (int i = 0; i < kNodesPerThread; ++i) {
                nodes[t].push_back(std::make_unique<VOText>(u"n"));
                // Some come and go again at once.
                if (i % 3 == 0) {
                    // This runs for i = 0, 3, ... 48, so 17 times per thread. These nodes are gone
                    // by the end of their round and add nothing to the final count.
                    VOText passing(u"p");
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Reading after the joins gives a settled number: 8 threads with 50 kept nodes each make 400
    // users.
    EXPECT_EQ(VOText::fontLibraryUsers(), uint32_t{kThreads * kNodesPerThread});
    const FT_Library library = VOText::sharedFontLibrary();
    ASSERT_NE(library, nullptr);

    // The threads are already joined, which they must be before destruction, or std::terminate
    // would be called.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        // The nodes are now destroyed on several threads at once, so whichever thread drops the
        // last one has to release the library, exactly once.
        threads.emplace_back([&nodes, t] {
            while (!nodes[t].empty()) {
                nodes[t].pop_back();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(VOText::fontLibraryUsers(), 0u);
    EXPECT_EQ(VOText::sharedFontLibrary(), nullptr);
}

}  // namespace
}  // namespace movfx::test

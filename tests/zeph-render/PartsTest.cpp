// --part K/N with frame files: every frame of the whole falls in exactly one part, in order,
// written under the whole's frame number with the whole's bytes; and the command lines of
// --part and --join that cannot be used.
#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "RenderSupport.h"
#include "tools/zeph-render/farm/PartTag.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;

// A colour whose red changes every frame, so that a frame rendered at the wrong time shows.
// The repeater gives it the duration the case asks for.
std::string fadingFor(const std::string& duration) {
    return R"({"nodes": {"c": {"type": "VOColor", "width": 4, "height": 2,
        "red": {"keyframes": [[0, 0], [2, 255]]}, "green": 9},
        "out": {"type": "VORepeaterFilter", "input": "c", "duration": )" +
           duration + R"(}}, "output": "out"})";
}

struct GridCase {
    const char* name;
    const char* fps;
    const char* duration;  // of the node: the range is 0 to it
    uint32_t parts;
    size_t frames;  // of the whole, worked out by hand
};

void PrintTo(const GridCase& c, std::ostream* out) {
    *out << c.name;
}

const GridCase kGrids[] = {
    // 1.01 s at 29.97: frames at k / 29.97 up to 30 / 29.97 = 1.001 s.
    {"NtscRateInThree", "29.97", "1.01", 3, 31},
    // 1.03 s at 25 is 25.75 frame times: frames 0 ... 25, the end between two frames.
    {"DurationNotAMultipleOfTheFrameTime", "25", "1.03", 4, 26},
    // 1 s at 30: the end falls on frame 30, which is rendered.
    {"EndOnAFrameInSeven", "30", "1", 7, 31},
    // 3 frames in 5 parts: parts 1 and 3 hold none.
    {"MorePartsThanFrames", "25", "0.08", 5, 3},
    {"OnePartIsTheWhole", "29.97", "0.5", 1, 15},
};

class PartGridTest : public ScratchTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(PartGridTest, EveryFrameFallsInExactlyOnePartUnderItsNumberInTheWhole) {
    const GridCase& c = GetParam();
    const std::string g = graph(fadingFor(c.duration));
    Result r = run({g, "--fps", c.fps, "-q", "-o", (dir_ / "whole" / "f-%03d.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> whole = filesIn(dir_ / "whole");
    ASSERT_EQ(whole.size(), c.frames);

    std::map<std::string, uint32_t> partOf;  // frame file -> the part that wrote it
    size_t smallest = c.frames, largest = 0;
    std::string previousLast;
    for (uint32_t k = 1; k <= c.parts; ++k) {
        const fs::path folder = dir_ / ("part-" + std::to_string(k));
        r = run({g, "--fps", c.fps, "--part", std::to_string(k) + "/" + std::to_string(c.parts),
                 "-q", "-o", (folder / "f-%03d.png").string()});
        ASSERT_EQ(r.status, 0) << "part " << k << ": " << r.err;
        const std::vector<std::string> files = filesIn(folder);
        smallest = std::min(smallest, files.size());
        largest = std::max(largest, files.size());
        if (files.empty()) {
            EXPECT_THAT(r.err,
                        HasSubstr("part " + std::to_string(k) + " of " + std::to_string(c.parts) +
                                  " has no frames: the render has " + std::to_string(c.frames) +
                                  "; nothing written"));
            continue;
        }
        // The parts follow one another: this one starts after the last one's end.
        EXPECT_LT(previousLast, files.front()) << "part " << k;
        previousLast = files.back();
        for (const std::string& file : files) {
            const auto [at, inserted] = partOf.emplace(file, k);
            EXPECT_TRUE(inserted) << file << " is in parts " << at->second << " and " << k;
            EXPECT_EQ(readFile(folder / file), readFile(dir_ / "whole" / file))
                << file << " of part " << k;
        }
    }
    std::vector<std::string> joined;
    for (const auto& [file, part] : partOf) {
        joined.push_back(file);
    }
    EXPECT_EQ(joined, whole);
    // Cut by frame numbers: the parts differ by one frame at most.
    EXPECT_LE(largest - smallest, 1u);
}

INSTANTIATE_TEST_SUITE_P(Parts, PartGridTest, ::testing::ValuesIn(kGrids),
                         [](const auto& test) { return std::string(test.param.name); });

struct PartRefusal {
    const char* name;
    std::vector<std::string> args;  // {g} becomes the graph, {dir} the scratch folder
    const char* message;
};

void PrintTo(const PartRefusal& c, std::ostream* out) {
    *out << c.name;
}

const PartRefusal kPartRefusals[] = {
    {"PartZero", {"{g}", "--part", "0/4"}, "--part needs K/N, part K of N parts with 1 <= K <= N"},
    {"PartPastTheLast", {"{g}", "--part", "5/4"}, "not \"5/4\""},
    {"PartWithoutN", {"{g}", "--part", "2"}, "not \"2\""},
    {"PartOfOneFrame",
     {"{g}", "--part", "1/2", "--at", "1"},
     "--part splits the frames of a range"},
    {"PartWithInfo", {"{g}", "--part", "1/2", "--info"}, "--part renders frames"},
    {"GifPart",
     {"{g}", "--part", "1/2", "-o", "{dir}/p.GIF"},
     "a GIF file cannot carry a part's tag"},
    {"JoinWithoutParts", {"--join", "-o", "{dir}/film.mp4"}, "--join needs the video parts"},
    {"JoinWithoutFilm", {"--join", "{dir}/a.mp4"}, "--join writes the film to a video file"},
    {"JoinIntoFrames",
     {"--join", "{dir}/a.mp4", "-o", "{dir}/f-%03d.png"},
     "--join writes the film to a video file"},
    {"JoinToStandardOutput",
     {"--join", "{dir}/a.mp4", "-o", "-"},
     "--join writes the film to a video file"},
    {"JoinWithARenderOption",
     {"--join", "{dir}/a.mp4", "-o", "{dir}/film.mp4", "--crf", "20"},
     "--crf is an option of the render, give it to each --part"},
    {"JoinOfAGraph",
     {"{g}", "--join", "{dir}/a.mp4", "-o", "{dir}/film.mp4", "--part", "1/2"},
     "--part is an option of the render"},
};

class PartRefusalTest : public ScratchTest, public ::testing::WithParamInterface<PartRefusal> {};

TEST_P(PartRefusalTest, IsRefusedBeforeAnythingIsWritten) {
    const PartRefusal& c = GetParam();
    const std::string g = graph(fadingFor("1"));
    std::vector<std::string> args;
    for (std::string arg : c.args) {
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"{g}", g}, {"{dir}", dir_.string()}}) {
            if (const size_t at = arg.find(from); at != std::string::npos) {
                arg.replace(at, from.size(), to);
            }
        }
        args.push_back(arg);
    }
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>({"g.json"}));
}

INSTANTIATE_TEST_SUITE_P(Parts, PartRefusalTest, ::testing::ValuesIn(kPartRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

// A part's tag comes from a file the join did not write: every number in it is bounded and the
// numbers must agree, or the tag is not read at all.
struct TagCase {
    const char* name;
    const char* change;  // a word of the tag replaced (the key's first word) or added
    bool read;
};

void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.name;
}

const TagCase kTagCases[] = {
    {"AsWritten", "", true},
    {"RateZero", "rate=0/1", false},
    {"RateBelowZero", "rate=-25/1", false},
    {"RateOverZero", "rate=25/0", false},
    {"RatePastInt", "rate=2147483648/1", false},
    {"RateNoNumber", "rate=fast", false},
    {"WholePast64Bits", "whole=99999999999999999999", false},
    {"WholeTooLarge", "whole=9999999999999999999", false},
    {"WholeSmallerThanTheFrames", "whole=20", false},
    {"FramesPastTheWhole", "frames=30-61", false},
    {"FramesBackwards", "frames=45-30", false},
    {"MorePicturesThanFrames", "pictures=16", false},
    {"PartPastItsCount", "part=5/4", false},
    {"FromNotANumber", "from=nan", false},
    {"FromInfinite", "from=inf", false},
    {"FromWithText", "from=1s", false},
    {"FewerPicturesThanFrames", "pictures=14", true},
    {"UnknownKey", "colour=blue", true},
};

class PartTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(PartTagTest, IsReadOnlyWithinBounds) {
    const TagCase& c = GetParam();
    zephrender::PartTag tag;
    tag.part = {3, 4};
    tag.frames = {30, 15};
    tag.wholeFrames = 60;
    tag.pictures = 15;
    tag.rate = "2997/100";
    tag.digest = "sha256:ab";
    tag.encoder = "-/-/-/-";
    tag.from = 0.5;
    std::string text = zephrender::formatPartTag(tag);
    const std::string change = c.change;
    if (!change.empty()) {
        const std::string key = change.substr(0, change.find('=') + 1);
        const size_t at = text.find(" " + key);
        if (at == std::string::npos) {
            text += " " + change;
        } else {
            text.replace(at + 1, text.find(' ', at + 1) - at - 1, change);
        }
    }
    const std::optional<zephrender::PartTag> read = zephrender::parsePartTag(text);
    ASSERT_EQ(read.has_value(), c.read) << text;
    if (read) {
        EXPECT_EQ(read->rateNum, 2997);
        EXPECT_EQ(read->rateDen, 100);
        EXPECT_EQ(read->frames.first, 30u);
        EXPECT_EQ(read->frames.count, 15u);
        EXPECT_EQ(read->from, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, PartTagTest, ::testing::ValuesIn(kTagCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace render_test

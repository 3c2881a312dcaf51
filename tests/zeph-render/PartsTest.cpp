// --part K/N with frame files: every frame of the whole falls in exactly one part, in order,
// written under the whole's frame number with the whole's bytes; and the command lines of
// --part and --join that cannot be used.
#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "RenderSupport.h"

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

}  // namespace
}  // namespace render_test

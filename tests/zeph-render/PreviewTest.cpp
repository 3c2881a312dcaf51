// zeph-render GRAPH --preview, asked over HTTP as the page asks it, through the tests' own
// client (HttpClient.h): frames with the bytes of --at, the --pixel answer, the nodes and the
// load's messages with their places, reloads when the graph or a file it names changes, and the
// refusals of a request that names another Host, carries no token or asks for anything but the
// page's answers.
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include <gmock/gmock.h>

#include "tests/zeph-render/HttpClient.h"
#include "tests/zeph-render/RenderSupport.h"
#include "tests/zeph-render/ToolProcess.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// A running preview: zeph-render started with `args` and --preview, its address read from what
// it printed. Stopped as Ctrl+C stops it (ToolProcess.h).
class Preview {
public:
    Preview(const fs::path& scratch, std::vector<std::string> args)
        : scratch_(scratch),
          process_(withPreview(std::move(args)), scratch / "preview.err", scratch / "preview.out") {
        const std::regex address(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end && !process_.exited()) {
            std::smatch match;
            const std::string out = readFile(scratch / "preview.out");
            if (std::regex_search(out, match, address)) {
                port = std::stoi(match[1]);
                token = match[2];
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool running() const { return port != 0; }
    // The exit status; a preview that has not ended 30 seconds later is killed.
    int stop() { return process_.stop(); }
    // Stops it as Ctrl+C does, and checks that it ended well. On Windows it is only stopped: a
    // test cannot send a console event to a process that has no console (under Wine), so
    // preview_browser stops the Windows build's preview by Ctrl+C instead (Wine's SIGINT).
    void expectStoppedWell() {
        const int status = stop();
#if defined(_WIN32)
        (void)status;
#else
        EXPECT_EQ(status, 0) << err();
        EXPECT_THAT(err(), HasSubstr("zeph-render: preview stopped\n"));
#endif
    }
    std::string err() const {
        return readFile(scratch_ / "preview.err");
    }

    // GET `path` with `query` and the token, the Host as a browser sends it.
    HttpResult get(const std::string& path, HttpParams query = {},
                   const HttpHeaders& headers = {}) const {
        query.emplace_back("token", token);
        HttpClient client("127.0.0.1", port);
        client.set_read_timeout(60);
        return client.Get(path, query, headers);
    }
    Json state() const {
        const HttpResult answer = get("/state");
        EXPECT_TRUE(answer && answer->status == 200);
        return answer ? Json::parse(answer->body) : Json();
    }
    // Waits until the state's loads pass `loads` (a file change was seen); the state then.
    Json stateAfter(uint64_t loads) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Json now = state();
        while (now["loads"].get<uint64_t>() <= loads && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = state();
        }
        return now;
    }

    int port = 0;
    std::string token;

private:
    static std::vector<std::string> withPreview(std::vector<std::string> args) {
        args.push_back("--preview");
        return args;
    }
    fs::path scratch_;
    ToolProcess process_;
};

// Renames into place as editors save, so that the preview never reads half a file; the folder's
// clock may be coarse, so the file is given a time of its own as well.
void saveFile(const fs::path& path, const std::string& text) {
    writeFile(path.string() + ".new", text);
    fs::rename(path.string() + ".new", path);
}

// 301 × 203 pixels of TPattern, its red moving with "base" from 0 to 100 over 2 s, under TClock
// (one pixel whose colour is the time).
const char kMoving[] = R"({"nodes": {
    "a": {"type": "TPattern", "width": 301, "height": 203, "gain": 1.3, "label": "xy",
          "base": {"keyframes": [[0, 0], [2, 100]]}},
    "c": {"type": "TClock", "length": 2},
    "f": {"type": "TFilter", "input": "a"},
    "top": {"type": "TStack", "input": ["f", "c"]}}, "output": "top"})";

class PreviewTest : public ScratchTest {};

// A 48 kHz stereo 16-bit WAV of a quiet tone with full-scale clicks at `clicks` seconds.
void writeTone(const fs::path& path, double seconds, const std::vector<double>& clicks) {
    const auto count = static_cast<uint32_t>(seconds * 48000);
    std::string samples;
    for (uint32_t n = 0; n < count; ++n) {
        constexpr double kTurn = 6.283185307179586;  // MinGW's <cmath> has no M_PI
        auto value = static_cast<int16_t>(4000 * std::sin(kTurn * 440 * n / 48000.0));
        for (const double click : clicks) {
            value = n == static_cast<uint32_t>(std::lround(click * 48000)) ? 32767 : value;
        }
        for (int channel = 0; channel < 2; ++channel) {
            samples += static_cast<char>(value & 0xFF);
            samples += static_cast<char>((value >> 8) & 0xFF);
        }
    }
    auto little = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return out;
    };
    writeFile(path, "RIFF" + little(36 + count * 4, 4) + "WAVEfmt " + little(16, 4) + little(1, 2) +
                        little(2, 2) + little(48000, 4) + little(192000, 4) + little(4, 2) +
                        little(16, 2) + "data" + little(count * 4, 4) + samples);
}

// The left channel of a 16-bit stereo WAV as the preview writes it (a 44-byte header).
std::vector<int16_t> leftOfWav(const std::string& wav) {
    std::vector<int16_t> left;
    for (size_t at = 44; at + 4 <= wav.size(); at += 4) {
        left.push_back(static_cast<int16_t>(static_cast<uint8_t>(wav[at]) |
                                            (static_cast<uint8_t>(wav[at + 1]) << 8)));
    }
    return left;
}

TEST_F(PreviewTest, FramesHaveTheBytesOfAt) {
    const std::string g = graph(kMoving);
    Preview preview(dir_, {"--plugin", kTestPlugin, g, "-j", "3"});
    ASSERT_TRUE(preview.running()) << preview.err();
    struct Case {
        std::string node;
        std::string t;
    };
    // Each asked twice: the second answer comes from the recent frames.
    for (const Case& c :
         {Case{"top", "0"}, Case{"top", "0.52"}, Case{"top", "2"}, Case{"a", "1.25"},
          Case{"f", "0.04"}, Case{"top", "0"}, Case{"top", "0.52"}, Case{"a", "1.25"}}) {
        SCOPED_TRACE(c.node + " at " + c.t);
        const HttpResult frame = preview.get("/frame", {{"node", c.node}, {"t", c.t}});
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->status, 200) << frame->body;
        EXPECT_EQ(frame->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(frame->get_header_value("X-Picture-Width"), "301");
        // The render, on one row thread: the bytes do not depend on the threads.
        const Result at = runTest({g, "--node", c.node, "--at", c.t, "-j", "1", "-o",
                                   (dir_ / "at.png").string(), "-y", "-q"});
        ASSERT_EQ(at.status, 0) << at.err;
        EXPECT_TRUE(frame->body == readFile(dir_ / "at.png"));
    }
    preview.expectStoppedWell();
}

// A playing page names the frame it will want next: it is made meanwhile and then answered from
// the recent frames, with the bytes of --at, as a frame asked again is. ("Thread" in the name:
// the sanitizers' run takes it among the threaded tests.)
TEST_F(PreviewTest, TheFrameNamedNextIsMadeAheadOnThreadsOfItsOwn) {
    const std::string g = graph(kMoving);
    Preview preview(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_TRUE(preview.running()) << preview.err();
    struct Case {
        std::string frame, step, next;
        std::string kept;  // X-Kept
    };
    // The clock's 2 s at 25 frames a second: frame 7 is t = 0.28 s.
    for (const Case& c :
         {Case{"0", "1", "7", "0"}, Case{"7", "1", "", "1"}, Case{"3", "2", "", "0"},
          Case{"0", "1", "", "1"}, Case{"9", "2", "12", "0"}, Case{"12", "2", "", "1"},
          Case{"12", "1", "", "0"}}) {
        SCOPED_TRACE("frame " + c.frame + " step " + c.step + " next " + c.next);
        HttpParams query = {{"node", "c"}, {"frame", c.frame}, {"step", c.step}};
        if (!c.next.empty()) {
            query.emplace_back("next", c.next);
        }
        const HttpResult frame = preview.get("/frame", query);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->status, 200) << frame->body;
        EXPECT_EQ(frame->get_header_value("X-Kept"), c.kept);
        if (c.step == "1") {
            const Result at = runTest({g, "--node", "c", "--at", frame->get_header_value("X-Time"),
                                       "-o", (dir_ / "at.png").string(), "-y", "-q"});
            ASSERT_EQ(at.status, 0) << at.err;
            EXPECT_TRUE(frame->body == readFile(dir_ / "at.png"));
        }
    }
    preview.expectStoppedWell();
}

TEST_F(PreviewTest, QuickFramesTakeEveryStepthPixel) {
    const std::string g = graph(kMoving);
    Preview preview(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_TRUE(preview.running()) << preview.err();
    const HttpResult full = preview.get("/frame", {{"node", "a"}, {"t", "1"}});
    const HttpResult quick = preview.get("/frame", {{"node", "a"}, {"t", "1"}, {"step", "4"}});
    ASSERT_TRUE(full && quick);
    ASSERT_EQ(quick->status, 200) << quick->body;
    writeFile(dir_ / "full.png", full->body);
    writeFile(dir_ / "quick.png", quick->body);
    const std::optional<Image> big = decodePng(dir_ / "full.png");
    const std::optional<Image> small = decodePng(dir_ / "quick.png");
    ASSERT_TRUE(big && small);
    // 301 × 203 in steps of 4: 76 × 51, the last column and row from x = 300 and y = 200.
    EXPECT_EQ(small->width, 76u);
    EXPECT_EQ(small->height, 51u);
    EXPECT_EQ(quick->get_header_value("X-Picture-Width"), "301");
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {75, 50}, {10, 33}}) {
        const size_t quickAt = (size_t{y} * small->width + x) * 4;
        const size_t fullAt = (size_t{y} * 4 * big->width + x * 4) * 4;
        EXPECT_EQ(small->rgba.substr(quickAt, 4), big->rgba.substr(fullAt, 4)) << x << "," << y;
    }
}

TEST_F(PreviewTest, PixelsAreThePixelAnswer) {
    const std::string g = graph(kMoving);
    const std::string color = graph(
        R"({"nodes": {"c": {"type": "VOColor", "width": 4, "height": 3, "red": 9, "green": 8,
            "blue": 7, "alpha": 200}}, "output": "c"})",
        "color.json");
    Preview test(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_TRUE(test.running()) << test.err();
    struct Case {
        const Preview* preview;
        std::vector<std::string> plugin;
        std::string graph, node, t, x, y;
    };
    fs::create_directories(dir_ / "movfx");
    Preview movfx(dir_ / "movfx", {color});
    ASSERT_TRUE(movfx.running()) << movfx.err();
    const std::vector<Case> cases = {
        {&test, {"--plugin", kTestPlugin}, g, "top", "0", "0", "0"},
        {&test, {"--plugin", kTestPlugin}, g, "top", "1.5", "0", "0"},
        {&test, {"--plugin", kTestPlugin}, g, "a", "0.5", "300", "202"},
        // Outside the picture: the picture's own answer, as --pixel gives it.
        {&movfx, {}, color, "c", "0", "4", "1"},
        {&movfx, {}, color, "c", "0", "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + " at " + c.t + ": " + c.x + "," + c.y);
        const HttpResult answer =
            c.preview->get("/pixel", {{"node", c.node}, {"t", c.t}, {"x", c.x}, {"y", c.y}});
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const Json pixel = Json::parse(answer->body);
        std::vector<std::string> args = c.plugin;
        args.insert(args.end(),
                    {c.graph, "--node", c.node, "--at", c.t, "--pixel", c.x + "," + c.y});
        const Result cli = run(args);
        ASSERT_EQ(cli.status, 0) << cli.err;
        const auto rgba = pixel["rgba"];
        EXPECT_EQ(std::to_string(rgba[0].get<int>()) + " " + std::to_string(rgba[1].get<int>()) +
                      " " + std::to_string(rgba[2].get<int>()) + " " +
                      std::to_string(rgba[3].get<int>()) + "\n",
                  cli.out);
    }
}

TEST_F(PreviewTest, StateHasTheNodesAndTheLoadsMessagesWithTheirPlaces) {
    const std::string g = graph(kMoving);
    Preview preview(dir_, {"--plugin", kTestPlugin, g, "--fps", "10", "--at", "0.5"});
    ASSERT_TRUE(preview.running()) << preview.err();
    Json state = preview.state();
    EXPECT_EQ(state["output"], "top");
    EXPECT_EQ(state["fps"], 10.0);
    EXPECT_EQ(state["at"], 0.5);
    EXPECT_EQ(state["lastLoadGood"], true);
    ASSERT_EQ(state["nodes"].size(), 4u);
    EXPECT_EQ(state["nodes"][1]["name"], "c");
    EXPECT_EQ(state["nodes"][1]["type"], "TClock");
    EXPECT_EQ(state["nodes"][1]["duration"], 2.0);
    EXPECT_EQ(state["messages"].size(), 0u);

    // An unknown parameter on line 3, a syntax error on line 2: each with its place.
    struct Case {
        std::string text;
        std::string place;  // file:line:column
        std::string says;
    };
    const std::vector<Case> cases = {
        {"{\"nodes\": {\n  \"a\": {\"type\": \"TPattern\", \"width\": 2, \"height\": 2,\n"
         "        \"wide\": 3}},\n \"output\": \"a\"}",
         ":3:9", "node \"a\", parameter \"wide\": TPattern has no parameter \"wide\""},
        {"{\"nodes\": {\n  \"a\": {\"type\": \"TPattern\",, }}}", ":2:28", "not valid JSON"},
        {"{\"nodes\": {\"a\": {\"type\": \"TPattern\", \"width\": 2, \"height\": 2}},\n"
         "  \"output\": \"b\"}",
         ":2:3", "\"output\" names \"b\", which is not a node of the graph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint64_t loads = state["loads"];
        saveFile(g, c.text);
        state = preview.stateAfter(loads);
        EXPECT_EQ(state["lastLoadGood"], false);
        ASSERT_GE(state["messages"].size(), 1u);
        const Json& message = state["messages"][0];
        EXPECT_EQ(message["severity"], "error");
        EXPECT_EQ(":" + std::to_string(message["line"].get<int>()) + ":" +
                      std::to_string(message["column"].get<int>()),
                  c.place);
        EXPECT_THAT(message["message"].get<std::string>(), HasSubstr(c.says));
        EXPECT_EQ(message["file"], g);
        // The same line as the terminal shows.
        EXPECT_THAT(preview.err(), HasSubstr(message["text"].get<std::string>()));
        // The last good graph's nodes and pictures stay.
        EXPECT_EQ(state["goodLoad"], 1);
        EXPECT_EQ(state["nodes"].size(), 4u);
    }
}

// The page numbers a node's frames by the grid of the state and asks for them by number: the
// render's own grid (a video file's, covering the duration) at the graph's rate.
TEST_F(PreviewTest, FramesAreNumberedOnTheRendersGridAtTheGraphsRate) {
    const std::string film =
        R"({"canvas": {"fps": 30}, "nodes": {"film": {"type": "TClock", "length": 33},
            "still": {"type": "TPattern", "width": 3, "height": 2}}, "output": "film"})";
    // With no font named, a title with an entrance lasts forever (the default module).
    const std::string forever =
        R"({"nodes": {"t": {"type": "VOTitle", "text": "Hi", "font": "DejaVu Sans",
            "font-size": 12, "width": 32, "height": 16, "enter": "fade"}}, "output": "t"})";
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::string node;
        size_t frames;
        double fps, from, to;
        bool forever;
    };
    const std::vector<Case> cases = {
        {film, {"--plugin", kTestPlugin}, "film", 990, 30, 0, 33, false},
        {film, {"--plugin", kTestPlugin, "--fps", "25"}, "film", 825, 25, 0, 33, false},
        // --to counts both ends, as in the render.
        {film, {"--plugin", kTestPlugin, "--from", "1", "--to", "2"}, "film", 31, 30, 1, 2, false},
        {film, {"--plugin", kTestPlugin}, "still", 1, 30, 0, 0, false},
        {forever, {}, "t", 251, 25, 0, 10, true},
        {forever, {"--to", "3", "--fps", "10"}, "t", 31, 10, 0, 3, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.node + " " + ::testing::PrintToString(c.args));
        // Each preview in a folder of its own, where it prints its address.
        const fs::path folder = dir_ / ("case " + std::to_string(i));
        fs::create_directories(folder);
        std::vector<std::string> args = c.args;
        args.push_back(graph(c.text));
        Preview preview(folder, args);
        ASSERT_TRUE(preview.running()) << preview.err();
        const Json state = preview.state();
        EXPECT_EQ(state["fps"], c.fps);
        const Json* node = nullptr;
        for (const Json& n : state["nodes"]) {
            node = n["name"] == c.node ? &n : node;
        }
        ASSERT_NE(node, nullptr);
        EXPECT_EQ((*node)["frames"], c.frames);
        EXPECT_EQ((*node)["from"], c.from);
        EXPECT_EQ((*node)["to"], c.to);
        EXPECT_EQ((*node)["forever"], c.forever);
        // The last frame's time is the render's: from + k / fps, at most the end.
        const size_t last = c.frames - 1;
        const HttpResult frame =
            preview.get("/frame", {{"node", c.node}, {"frame", std::to_string(last)}});
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->status, 200) << frame->body;
        EXPECT_EQ(std::stod(frame->get_header_value("X-Time")),
                  std::min(c.from + static_cast<double>(last) / c.fps, c.to));
        const HttpResult past =
            preview.get("/frame", {{"node", c.node}, {"frame", std::to_string(c.frames)}});
        ASSERT_TRUE(past);
        EXPECT_EQ(past->status, 404);
        preview.expectStoppedWell();
    }
}

// A graph made from a timeline tells its scenes' spans and the frames of the film each shows on,
// for the page's timeline bar; the overlap of a dissolve is in both scenes.
TEST_F(PreviewTest, StateHasATimelinesScenesOnTheFilmsFrames) {
    const std::string timeline = R"({"canvas": {"width": 8, "height": 8, "fps": 10}, "timeline": [
        {"duration": 2, "layers": [{"type": "VOColor", "color": "#FF0000"}]},
        {"transition": "dissolve", "duration": 1},
        {"duration": 3, "layers": [{"type": "VOColor", "color": "#00FF00"}]},
        {"duration": 2, "layers": [{"type": "VOColor", "color": "#0000FF"}]}]})";
    struct Case {
        std::vector<std::string> args;
        std::vector<Json> frames;  // of each scene: [first, last] or null
    };
    // Scenes at 0-2, 1-4 and 4-6 s; the film is 6 s at 10 frames a second (0 to 59), or from 3 s
    // to 5 s both ends in (0 to 20).
    const std::vector<Case> cases = {
        {{}, {Json{0, 19}, Json{10, 39}, Json{40, 59}}},
        {{"--from", "3", "--to", "5"}, {Json(nullptr), Json{0, 9}, Json{10, 20}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const fs::path folder = dir_ / ("case " + std::to_string(i));
        fs::create_directories(folder);
        std::vector<std::string> args = c.args;
        args.push_back(graph(timeline));
        Preview preview(folder, args);
        ASSERT_TRUE(preview.running()) << preview.err();
        const Json state = preview.state();
        ASSERT_EQ(state["lastLoadGood"], true) << state.dump();
        EXPECT_EQ(state["scenesNode"], state["output"]);
        ASSERT_EQ(state["scenes"].size(), 3u);
        const std::vector<std::pair<double, double>> spans = {{0, 2}, {1, 4}, {4, 6}};
        for (size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(state["scenes"][s]["start"], spans[s].first);
            EXPECT_EQ(state["scenes"][s]["end"], spans[s].second);
            EXPECT_EQ(state["scenes"][s]["frames"], c.frames[s]) << "scene " << s + 1;
        }
        preview.expectStoppedWell();
    }
    // A graph written as nodes has none.
    Preview plain(dir_, {"--plugin", kTestPlugin, graph(kMoving)});
    ASSERT_TRUE(plain.running()) << plain.err();
    EXPECT_EQ(plain.state()["scenes"], Json::array());
    EXPECT_EQ(plain.state()["scenesNode"], "");
}

// The page plays the graph's mixed sound in pieces from the frame it starts at: each sample where
// the render's mixer puts it, the fade at the film's end and "normalize"'s gain those of the
// whole film, whichever frame a piece starts at.
TEST_F(PreviewTest, SoundPiecesAreTheFilmsMixFromTheirFrame) {
    writeTone(dir_ / "clicks.wav", 2, {0.5, 1.5});
    writeTone(dir_ / "long.wav", 12, {});
    // A 3 s film at 25 frames a second; the clicks at 1 s and 2 s of it.
    const std::string clicks = graph(R"({"nodes": {"c": {"type": "TClock", "length": 3}},
        "output": "c", "audio": [{"path": "clicks.wav", "start": 0.5}]})");
    Preview preview(dir_, {"--plugin", kTestPlugin, clicks});
    ASSERT_TRUE(preview.running()) << preview.err();
    EXPECT_EQ(preview.state()["sound"], true);
    struct Case {
        std::string frame;
        size_t samples;
        std::vector<size_t> clicksAt;
    };
    for (const Case& c : {Case{"0", 144000, {48000, 96000}}, Case{"10", 124800, {28800, 76800}},
                          Case{"74", 1920, {}}}) {
        SCOPED_TRACE("from frame " + c.frame);
        const HttpResult piece = preview.get("/sound", {{"node", "c"}, {"frame", c.frame}});
        ASSERT_TRUE(piece);
        ASSERT_EQ(piece->status, 200) << piece->body;
        EXPECT_EQ(piece->get_header_value("Content-Type"), "audio/wav");
        const std::vector<int16_t> left = leftOfWav(piece->body);
        EXPECT_EQ(left.size(), c.samples);
        std::vector<size_t> loud;
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] > 30000) {
                loud.push_back(i);
            }
        }
        EXPECT_EQ(loud, c.clicksAt);
    }
    const HttpResult past = preview.get("/sound", {{"node", "c"}, {"frame", "0"}, {"piece", "1"}});
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 404);
    EXPECT_THAT(Json::parse(past->body)["error"].get<std::string>(),
                HasSubstr("the sound ends at 3 s"));
    preview.expectStoppedWell();

    // A 10 s film of a longer track, faded out at the film's end and brought to a loudness:
    // pieces of 4 s at most, each the same stretch of the film's mix whichever frame it is from.
    const fs::path folder = dir_ / "long";
    fs::create_directories(folder);
    const std::string faded = graph(R"({"nodes": {"c": {"type": "TClock", "length": 10}},
        "output": "c", "audio": {"normalize": -30, "tracks": [{"path": "long.wav",
        "fade-out": 3}]}})");
    Preview longer(folder, {"--plugin", kTestPlugin, faded});
    ASSERT_TRUE(longer.running()) << longer.err();
    std::vector<std::vector<int16_t>> pieces;  // from 4 s, 6 s and 6.48 s
    for (const auto& [frame, piece] :
         {std::pair<std::string, std::string>{"0", "1"}, {"50", "1"}, {"162", "0"}}) {
        const HttpResult answer =
            longer.get("/sound", {{"node", "c"}, {"frame", frame}, {"piece", piece}});
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        pieces.push_back(leftOfWav(answer->body));
    }
    const std::vector<int16_t>&a = pieces[0], &b = pieces[1], &c = pieces[2];
    EXPECT_EQ(a.size(), 192000u);  // 4 s to 8 s
    EXPECT_EQ(b.size(), 192000u);  // 6 s to the end at 10 s
    ASSERT_EQ(c.size(), 168960u);  // 6.48 s to the end
    // From 6.5 s on: the same samples in each, within a level of rounding.
    int most = 0;
    for (size_t i = 0; i < 168000; ++i) {
        most = std::max(most, std::abs(b[24000 + i] - c[960 + i]));
        if (i < 72000) {
            most = std::max(most, std::abs(a[120000 + i] - c[960 + i]));
        }
    }
    EXPECT_LE(most, 1);
    // Brought down to -30 LUFS from the tone's -19 or so (its peaks at 4000 of 32767), and faded
    // out: the last samples are near silence.
    int tail = 0, before = 0;
    for (size_t i = 0; i < 480; ++i) {
        tail = std::max(tail, std::abs(static_cast<int>(b[b.size() - 1 - i])));
        before = std::max(before, std::abs(static_cast<int>(a[i])));
    }
    EXPECT_LT(tail, 40);
    EXPECT_GT(before, 800);
    EXPECT_LT(before, 1600) << "not brought to the loudness";
    longer.expectStoppedWell();
}

TEST_F(PreviewTest, ReloadsWhenTheGraphOrAFileItNamesChanges) {
    writeFile(dir_ / "pictures" / "one.txt", "OK one");
    const auto text = [](int red) {
        return R"({"nodes": {"p": {"type": "TPattern", "width": 3, "height": 2, "base": )" +
               std::to_string(red) + R"(}, "file": {"type": "TFile", "path": "pictures/one.txt"},
                  "top": {"type": "TStack", "input": ["file", "p"]}}, "output": "top"})";
    };
    const std::string g = graph(text(40));
    Preview preview(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_TRUE(preview.running()) << preview.err();
    Json state = preview.state();
    EXPECT_EQ(state["followed"],
              Json::array({g, fs::path(g).parent_path().string() + "/pictures/one.txt"}));
    const auto red = [&] {
        const HttpResult answer =
            preview.get("/pixel", {{"node", "top"}, {"t", "0"}, {"x", "0"}, {"y", "0"}});
        return answer && answer->status == 200 ? Json::parse(answer->body)["rgba"][0].get<int>()
                                               : -1;
    };
    EXPECT_EQ(red(), 40);
    const auto frameBytes = [&] {
        const HttpResult answer = preview.get("/frame", {{"node", "top"}, {"t", "0"}});
        return answer && answer->status == 200 ? answer->body : std::string();
    };
    const std::string before = frameBytes();
    EXPECT_EQ(frameBytes(), before);

    // The graph edited: the next answers come from the new graph, a frame asked before too.
    saveFile(g, text(90));
    state = preview.stateAfter(state["loads"]);
    EXPECT_EQ(state["lastLoadGood"], true);
    EXPECT_EQ(state["goodLoad"], 2);
    EXPECT_EQ(red(), 90);
    const std::string after = frameBytes();
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, before);

    // A file the graph names: changed, loaded again; made unreadable for the check, an error
    // naming it, and the last good graph's pictures stay.
    saveFile(dir_ / "pictures" / "one.txt", "OK the second");
    state = preview.stateAfter(state["loads"]);
    EXPECT_EQ(state["goodLoad"], 3);
    saveFile(dir_ / "pictures" / "one.txt", "not ok");
    state = preview.stateAfter(state["loads"]);
    EXPECT_EQ(state["lastLoadGood"], false);
    EXPECT_EQ(state["goodLoad"], 3);
    ASSERT_GE(state["messages"].size(), 1u);
    EXPECT_THAT(state["messages"][0]["message"].get<std::string>(),
                HasSubstr("node \"file\", parameter \"path\""));
    EXPECT_EQ(red(), 90);
    const HttpResult frame = preview.get("/frame", {{"node", "top"}, {"t", "0"}});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 200);
    EXPECT_EQ(frame->get_header_value("X-Load"), "3");

    // Mended: good again.
    saveFile(dir_ / "pictures" / "one.txt", "OK");
    state = preview.stateAfter(state["loads"]);
    EXPECT_EQ(state["lastLoadGood"], true);
    EXPECT_EQ(state["goodLoad"], 5);
    preview.expectStoppedWell();
}

TEST_F(PreviewTest, RefusesOtherHostsMissingTokensAndEverythingButItsAnswers) {
    const std::string g = graph(kMoving);
    Preview preview(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_TRUE(preview.running()) << preview.err();
    const std::string port = std::to_string(preview.port);
    const std::string other = std::to_string(preview.port == 65535 ? 1 : preview.port + 1);
    struct Case {
        std::string what;
        std::string path;
        std::string host;   // empty: the served address
        std::string token;  // "=": the right one
        int status;
    };
    std::string wrong = preview.token;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::vector<Case> cases = {
        {"the page", "/", "", "=", 200},
        // A name that resolves to this machine: what a rebinding site sends.
        {"another host", "/state", "rebind.example:" + port, "=", 403},
        {"localhost", "/state", "localhost:" + port, "=", 403},
        {"another port", "/state", "127.0.0.1:" + other, "=", 403},
        {"no token", "/state", "", "", 403},
        {"a wrong token", "/frame?node=top&t=0", "", wrong, 403},
        {"a token's start", "/state", "", preview.token.substr(0, 16), 403},
        // Files: none is served, neither the graph nor any other.
        {"the graph file", "/" + fs::path(g).filename().string(), "", "=", 404},
        {"a path out", "/../../../../etc/passwd", "", "=", 404},
        {"a path out, encoded", "/%2e%2e/%2e%2e/etc/passwd", "", "=", 404},
        {"the folder", "/frame/", "", "=", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient client("127.0.0.1", preview.port);
        HttpHeaders headers;
        if (!c.host.empty()) {
            headers.emplace_back("Host", c.host);
        }
        const std::string token = c.token == "=" ? preview.token : c.token;
        const std::string path =
            c.path + (c.path.find('?') == std::string::npos ? "?" : "&") + "token=" + token;
        const HttpResult answer = client.Get(path, headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        if (c.status == 403) {
            EXPECT_EQ(answer->body.find("\"nodes\""), std::string::npos);
        }
    }
    // Bounded sizes: a long address and a body are refused.
    HttpClient client("127.0.0.1", preview.port);
    const HttpResult longAddress =
        client.Get("/state?token=" + preview.token + "&x=" + std::string(20000, 'a'));
    ASSERT_TRUE(longAddress);
    EXPECT_EQ(longAddress->status, 414);
    const HttpResult body =
        client.Post("/state?token=" + preview.token, std::string(100000, 'a'), "text/plain");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->status, 413);
}

TEST_F(PreviewTest, RequestsThatCannotBeAnsweredSayWhy) {
    const std::string g = graph(
        R"({"nodes": {"p": {"type": "TPattern", "width": 3, "height": 2},
            "c": {"type": "TClock", "length": 1, "blank-after": 0.5},
            "top": {"type": "TStack", "input": ["p"]}}, "output": "top"})");
    Preview preview(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_TRUE(preview.running()) << preview.err();
    struct Case {
        std::string path;
        HttpParams query;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"/frame", {{"t", "0"}}, 400, "node=NAME"},
        {"/frame", {{"node", "top"}}, 400, "t=T"},
        {"/frame", {{"node", "top"}, {"t", "soon"}}, 400, "t=T"},
        {"/frame", {{"node", "top"}, {"t", "inf"}}, 400, "t=T"},
        {"/frame", {{"node", "top"}, {"t", "0"}, {"step", "0"}}, 400, "step needs"},
        {"/frame", {{"node", "nope"}, {"t", "0"}}, 404, "the graph has no node \"nope\""},
        {"/frame", {{"node", "c"}, {"t", "0.75"}}, 422, "gives no picture at t = 0.75 s"},
        {"/pixel", {{"node", "top"}, {"t", "0"}, {"x", "-1"}, {"y", "0"}}, 400, "x needs"},
        {"/pixel", {{"node", "c"}, {"t", "0.75"}, {"x", "0"}, {"y", "0"}}, 422, "no picture"},
        // Frames by number: the node's grid is 25 frames a second over its 1 s, 0 to 24.
        {"/frame", {{"node", "c"}, {"frame", "25"}}, 404, "has frames 0 to 24"},
        {"/frame", {{"node", "c"}, {"frame", "-1"}}, 400, "frame=K"},
        {"/frame", {{"node", "c"}, {"frame", "1"}, {"t", "0"}}, 400, "frame=K"},
        {"/frame", {{"node", "nope"}, {"frame", "0"}}, 404, "the graph has no node \"nope\""},
        {"/pixel", {{"node", "c"}, {"frame", "25"}, {"x", "0"}, {"y", "0"}}, 404, "0 to 24"},
        {"/sound", {{"node", "c"}, {"frame", "0"}}, 404, "the graph has no sound"},
        {"/sound", {{"node", "c"}}, 400, "frame=K"},
        {"/frame", {{"node", "c"}, {"frame", "0"}, {"next", "x"}}, 400, "next=K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.says);
        const HttpResult answer = preview.get(c.path, c.query);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_THAT(Json::parse(answer->body)["error"].get<std::string>(), HasSubstr(c.says));
    }
    // A node the file's output does not reach is loaded with the checks made from it, and shown.
    const HttpResult clock = preview.get("/frame", {{"node", "c"}, {"t", "0.25"}});
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->status, 200);
}

TEST_F(PreviewTest, CommandLinesThatCannotServe) {
    const std::string g = graph(kMoving);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{g, "--preview", "-o", "x.png"},
         2,
         "--preview shows the graph in a browser and writes no file; leave out -o"},
        {{g, "--preview", "--pixel", "1,1"}, 2, "leave out --pixel"},
        {{g, "--port", "8080"}, 2, "--port sets the preview's port; add --preview"},
        {{g, "--listen", "127.0.0.1"}, 2, "add --preview"},
        {{g, "--preview", "--port", "0"}, 2, "--port needs a port number from 1 to 65535"},
        {{g, "--preview", "--listen", "localhost"}, 2, "--listen needs an IP address"},
        {{g, "--preview", "--listen", "192.0.2.1"}, 1, "cannot listen on 192.0.2.1:"},
        {{(dir_ / "missing.json").string(), "--preview"}, 2, "cannot read the graph file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Result result = runTest(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.says));
    }
    // A port in use is refused, not shared.
    Preview first(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_TRUE(first.running()) << first.err();
    const Result second = runTest({g, "--preview", "--port", std::to_string(first.port)});
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(first.port)));
}

TEST_F(PreviewTest, ListeningBeyondThisMachineWarns) {
    const std::string g = graph(kMoving);
    fs::create_directories(dir_ / "any");
    // On every address of the machine: the address printed is the loopback one, for a browser
    // here, and any IP address of the machine is taken as Host, never a name.
    Preview any(dir_ / "any", {"--plugin", kTestPlugin, g, "--listen", "0.0.0.0"});
    ASSERT_TRUE(any.running()) << any.err();
    EXPECT_THAT(any.err(), HasSubstr("warning: the preview listens on 0.0.0.0:"));
    EXPECT_EQ(any.get("/state")->status, 200);
    const std::string port = std::to_string(any.port);
    EXPECT_EQ(any.get("/state", {}, {{"Host", "127.0.0.2:" + port}})->status, 200);
    EXPECT_EQ(any.get("/state", {}, {{"Host", "rebind.example:" + port}})->status, 403);
    Preview loopback(dir_, {"--plugin", kTestPlugin, g, "--listen", "127.0.0.1"});
    ASSERT_TRUE(loopback.running()) << loopback.err();
    EXPECT_THAT(loopback.err(), Not(HasSubstr("warning")));
}

}  // namespace
}  // namespace render_test

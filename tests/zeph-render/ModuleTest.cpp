// zeph-render with the real movfx.so (movfx.dll): --list and --describe show what the module's
// entry points report, VOColor's pixels are its channels' low 8 bits (defaults from the
// description), and the built-in demo renders once the module registers every node type it uses
// (until then the tool must name the missing types).
#include <gmock/gmock.h>

#include <map>
#include <set>

#if !defined(_WIN32)
#include <unistd.h>  // chown
#endif

#include "tests/support/Boundary.h"
#include "tests/support/LoadedModule.h"
#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct ParamExpectation {
    std::string name;
    int32_t type;
    int32_t elementType;
    std::vector<std::string> enumValues;
    std::optional<std::string> defaultText;
};

std::string narrow(const ZephChar* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// The module's types, read in this process through its exports as any host reads them.
const std::map<std::string, std::vector<ParamExpectation>>& registeredTypes() {
    static const auto* types = [] {
        auto* result = new std::map<std::string, std::vector<ParamExpectation>>;
        // Loaded for the rest of the program (held by a static, so not a leak).
        static const auto* module = new movfx::test::LoadedModule(kModule);
        if (!module->loaded()) {
            return result;
        }
        movfx::test::Exports exports;
        exports.initialize = module->function<int (*)()>("YPI_Initialize");
        exports.getEntryPoints =
            module->function<int (*)(ZephEntryPointRequest*)>("YPI_GetEntryPoints");
        exports.shutdown = module->function<int (*)()>("YPI_Shutdown");
        exports.initialize();
        for (const std::string& guid : exports.implementations(kZephVideoObjectInterface)) {
            ZephTypeEntryPoints table{};
            if (exports.table(guid, table) != 0) {
                continue;
            }
            std::vector<ParamExpectation> params;
            _ZEPHParameterDescription* list = nullptr;
            unsigned int count = 0;
            if (table.getParameterDescriptionList(&list, &count, u"en") == 0) {
                for (unsigned int i = 0; i < count; ++i) {
                    ParamExpectation p{
                        narrow(list[i].name), list[i].type, list[i].elementType, {}, std::nullopt};
                    for (uint32_t k = 0; k < list[i].enumCount; ++k) {
                        p.enumValues.push_back(narrow(list[i].enumValues[k]));
                    }
                    if (list[i].defaultText != nullptr) {
                        p.defaultText = narrow(list[i].defaultText);
                    }
                    params.push_back(p);
                }
                table.releaseParameterDescriptionList(list, count);
            }
            const std::u16string name = movfx::test::takeName(table);
            (*result)[narrow(name.c_str())] = params;
        }
        exports.shutdown();
        return result;
    }();
    return *types;
}

TEST(ModuleTypes, TheModuleRegistersTypes) {
    EXPECT_FALSE(registeredTypes().empty()) << "cannot read the types of " << kModule;
}

// The tool finds the module of its build tree by itself, and lists every registered type.
TEST_F(ModulesRoomTest, ListShowsEveryRegisteredType) {
    const Result r = run({"--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(std::to_string(registeredTypes().size()) + " node types in "));
    EXPECT_THAT(r.out, HasSubstr(fs::path(kModule).filename().string() + ":\n"));
    for (const auto& [name, params] : registeredTypes()) {
        EXPECT_THAT(r.out, HasSubstr("\n  " + name + " ")) << name;
    }
    const size_t colour = r.out.find("\n  VOColor ");
    ASSERT_NE(colour, std::string::npos);
    const std::string line = r.out.substr(colour + 1, r.out.find('\n', colour + 1) - colour - 1);
    EXPECT_THAT(line, ::testing::EndsWith(" Color Picture (source): A node to generate a picture "
                                          "of a single solid color."));
}

// The module finds its own description document whatever its file is called: a host may load a
// renamed copy.
TEST_F(ModulesRoomTest, ARenamedModuleKeepsItsTypes) {
    ASSERT_FALSE(registeredTypes().empty());
    const std::string ending = fs::path(kModule).extension().string();
    for (const std::string& name : {"movfx-v2" + ending, std::string("fx.plugin")}) {
        SCOPED_TRACE(name);
        fs::copy_file(kModule, dir_ / name);
        const Result r = run({"--plugin", (dir_ / name).string(), "--list"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(std::to_string(registeredTypes().size()) + " node types in "));
        EXPECT_THAT(r.out, HasSubstr(" Color Picture (source): A node to generate a picture "));
    }
}

#if !defined(_WIN32)
// The tool finds its modules relative to itself, never by a path of the machine that built it:
// a copied build tree loads its own modules, a lone copy of the tool none (and names no build
// folder). A module is loaded only when no one but its owner (this user or root) may change it:
// not from a folder or a file that others may write, as ssh treats its keys.
TEST_F(ModulesRoomTest, ModulesAreFoundBesideTheToolAndOnlyWhereOthersCannotWrite) {
    auto runCopy = [&](const fs::path& tool, const std::vector<std::string>& args) {
        Result result;
        result.status =
            movfx::test::runProcess(tool.string(), args, {}, {}, dir_ / ".out", dir_ / ".err");
        result.out = readFile(dir_ / ".out");
        result.err = readFile(dir_ / ".err");
        return result;
    };
    const fs::path buildTool = fs::path(kTool);
    const fs::path buildModules = fs::path(kModule).parent_path();
    // The build tree copied: the tool and the mark beside it, the modules where the build puts
    // them relative to the tool.
    const fs::path tree = dir_ / "tree";
    const fs::path tool = tree / "tool" / buildTool.filename();
    const fs::path modules =
        tool.parent_path() / fs::relative(buildModules, buildTool.parent_path());
    fs::create_directories(tool.parent_path());
    fs::create_directories(modules);
    fs::copy_file(buildTool, tool);
    fs::copy_file(buildTool.parent_path() / "zeph-render.build-tree",
                  tool.parent_path() / "zeph-render.build-tree");
    fs::copy_file(kModule, modules / fs::path(kModule).filename());
    Result r = runCopy(tool, {"--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(
        r.out,
        HasSubstr(" node types in " +
                  (fs::weakly_canonical(modules) / fs::path(kModule).filename()).string() + ":\n"));
    EXPECT_THAT(r.out, Not(HasSubstr(buildModules.string())));

    // The tool alone, without the mark: nothing of the build is looked for.
    const fs::path lone = dir_ / "lone" / buildTool.filename();
    fs::create_directories(lone.parent_path());
    fs::copy_file(buildTool, lone);
    r = runCopy(lone, {"--list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("cannot find the plug-in module"));
    EXPECT_THAT(r.err, Not(HasSubstr(buildModules.string())));

    // Others may write the modules' folder, or a module: nothing is loaded. A folder others may
    // write with the sticky bit (as /tmp) keeps what is in it theirs alone, and is allowed.
    struct Case {
        fs::path path;
        fs::perms perms;
        const char* message;  // empty: loaded
    };
    const fs::path module = modules / fs::path(kModule).filename();
    const Case cases[] = {
        {modules, fs::perms(0777), "the folder"},
        {module, fs::perms(0757), "the file"},
        {modules, fs::perms(0775), "may be written by its group"},
        {modules, fs::perms(01777), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " " + std::to_string(static_cast<int>(c.perms)));
        // A group not the user's own: "users" (gid 100), where this user may give files to it.
        if (std::string(c.message) == "may be written by its group" &&
            ::chown(c.path.c_str(), static_cast<uid_t>(-1), 100) != 0) {
            continue;
        }
        fs::permissions(c.path, c.perms);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--list"},
              std::vector<std::string>{"--plugin", module.string(), "--list"}}) {
            r = runCopy(tool, args);
            if (*c.message == '\0') {
                EXPECT_EQ(r.status, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_THAT(r.err, HasSubstr("refusing to load the plug-in module"));
            EXPECT_THAT(r.err, HasSubstr(c.message));
            EXPECT_THAT(r.err, HasSubstr("must be writable by you or root alone"));
        }
        fs::permissions(c.path, c.path == module ? fs::perms(0755) : fs::perms(0755));
    }
}
#endif

std::string typeText(const ParamExpectation& p) {
    static const std::map<int32_t, std::string> kWords = {{ZEPH_TYPE_BOOLEAN, "boolean"},
                                                          {ZEPH_TYPE_INTEGER, "integer"},
                                                          {ZEPH_TYPE_DECIMAL, "decimal"},
                                                          {ZEPH_TYPE_STRING, "string"},
                                                          {ZEPH_TYPE_REFERENCE, "reference"}};
    if (p.type == ZEPH_TYPE_LIST) {
        return "list of " + kWords.at(p.elementType);
    }
    if (p.type == ZEPH_TYPE_ENUM) {
        std::string text = "enum:";
        for (size_t i = 0; i < p.enumValues.size(); ++i) {
            text += (i == 0 ? " " : ", ") + p.enumValues[i];
        }
        return text;
    }
    return kWords.at(p.type);
}

// Each parameter line shows the name, the type (with the enumeration's values) and the default
// as the description writes it.
TEST_F(ModulesRoomTest, DescribeShowsEveryParameterOfEveryType) {
    for (const auto& [name, params] : registeredTypes()) {
        const Result r = run({"--describe", name});
        ASSERT_EQ(r.status, 0) << name << r.err;
        EXPECT_THAT(r.out, HasSubstr(name + ": ")) << name;
        for (const ParamExpectation& p : params) {
            const std::string line = r.out.substr(r.out.find("\n  " + p.name + " ") + 1);
            const std::string first = line.substr(0, line.find('\n'));
            // A named string: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary.
            const std::string type = typeText(p);
            EXPECT_THAT(first, HasSubstr(" " + type + " ")) << name << " " << p.name;
            EXPECT_THAT(first,
                        HasSubstr(p.defaultText ? "default " + *p.defaultText : "no default"))
                << name << " " << p.name;
        }
    }
}

TEST_F(ModulesRoomTest, DescribeVOColor) {
    const Result r = run({"--describe", "VOColor"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("VOColor: Color Picture (source)\nA node to generate a picture of "
                                 "a single solid color.\n"));
    EXPECT_THAT(r.out, HasSubstr("  alpha   integer  default 0xFF (= 255)\n"
                                 "      Transparency: The Alpha value of the color.\n"));
    EXPECT_THAT(r.out, HasSubstr(R"("my-node": { "type": "VOColor", "width": 1, "height": 1, )"
                                 R"("red": 0, "green": 0, "blue": 0, "alpha": 255 })"));
}

// VOColor answers its colour everywhere; omitted channels take the description's defaults
// (alpha "0xFF"), a channel keeps the low 8 bits of its integer, and a typed value of another
// type shows the node's fallback.
TEST_F(ModulesRoomTest, ColourPixels) {
    struct Case {
        std::string params;
        std::string at;
        std::string expected;
    };
    const Case cases[] = {
        {"", "0,0", "0 0 0 255\n"},
        {"", "5,9", "0 0 0 255\n"},
        {R"(, "red": 10, "green": 20, "blue": 30, "alpha": 40)", "0,0", "10 20 30 40\n"},
        {R"(, "red": 300, "blue": -1)", "0,0", "44 0 255 255\n"},
        {R"(, "alpha": {"decimal": 1.0}, "green": {"integer": 7})", "0,0", "0 7 0 255\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(
            {graph(R"({"nodes": {"c": {"type": "VOColor")" + c.params + R"(}}, "output": "c"})"),
             "--pixel", c.at});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << c.params;
    }
    const Result info = run(
        {graph(R"({"nodes": {"c": {"type": "VOColor", "width": 7, "height": 5}}, "output": "c"})"),
         "--info"});
    EXPECT_EQ(info.out, "7 5 0\n");
}

TEST_F(ModulesRoomTest, ColourPngMatchesRawRgba) {
    const std::string g = graph(
        R"({"nodes": {"c": {"type": "VOColor", "width": 7, "height": 5, "red": 1, "green": 2,
            "blue": 3, "alpha": 100}}, "output": "c"})");
    const Result raw = run({g, "-o", "-"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    std::string expected;
    for (int i = 0; i < 35; ++i) {
        expected += std::string("\x01\x02\x03\x64", 4);
    }
    EXPECT_EQ(raw.out, expected);
    const Result png = run({g, "-o", (dir_ / "c-%d.png").string()});
    ASSERT_EQ(png.status, 0) << png.err;
    const std::optional<Image> image = decodePng(dir_ / "c-0.png");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 7u);
    EXPECT_EQ(image->height, 5u);
    EXPECT_TRUE(image->rgba == raw.out);
}

// The example of the user's guide: white text on blue, one frame.
TEST_F(ModulesRoomTest, GuideExampleRenders) {
    const std::string hello = std::string(MOVFX_SOURCE_DIR) + "/examples/hello.json";
    const Result pixel = run({hello, "--pixel", "0,0"});
    ASSERT_EQ(pixel.status, 0) << pixel.err;
    EXPECT_EQ(pixel.out, "0 0 255 255\n");
    const Result r = run({hello, "-o", (dir_ / "hello-%d.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"hello-0.png"});
    const std::optional<Image> image = decodePng(dir_ / "hello-0.png");
    ASSERT_TRUE(image.has_value());
    size_t white = 0;
    for (size_t i = 0; i + 4 <= image->rgba.size(); i += 4) {
        white += static_cast<uint8_t>(image->rgba[i]) > 200 ? 1 : 0;
    }
    EXPECT_GT(white, 50u);
}

const char* const kDemoTypes[] = {
    "VOBmpFile",      "VOParallelCombination",  "VOSeriesCombination", "VOCropFilter",
    "VOFrameCapture", "VOMarkInOutFilter",      "VORepeaterFilter",    "VOResizeFilter",
    "VOSubtitle",     "VOAlphaBlendTransition", "VOSlideTransition",   "VOColor",
    "VOText"};

// The demo's types the module does not register.
std::vector<std::string> missingDemoTypes() {
    std::vector<std::string> missing;
    for (const char* type : kDemoTypes) {
        if (registeredTypes().count(type) == 0) {
            missing.push_back(type);
        }
    }
    return missing;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += " " + name;
    }
    return text;
}

// The demo uses every node type of the module, which must register them all.
TEST_F(ModulesRoomTest, DemoRenders) {
    const std::vector<std::string> missing = missingDemoTypes();
    ASSERT_TRUE(missing.empty()) << "the module does not register the demo's types"
                                 << joined(missing);
    const fs::path out = dir_ / "demo";
    const Result r = run({"--fps", "2", "-o", (out / "d-%02d.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("warning"))) << r.err;
    const std::vector<std::string> files = filesIn(out);
    EXPECT_EQ(files.size(), 17u);  // 8 seconds at 2 frames a second, both ends
    for (const std::string& file : files) {
        const std::optional<Image> frame = decodePng(out / file);
        ASSERT_TRUE(frame.has_value()) << file;
        EXPECT_EQ(frame->width, 320u) << file;
        EXPECT_EQ(frame->height, 180u) << file;
    }

    // The title shows: many near-white pixels over the dark blue background of frame 0.
    const std::optional<Image> title = decodePng(out / "d-00.png");
    ASSERT_TRUE(title.has_value());
    size_t ink = 0;
    for (size_t i = 0; i + 4 <= title->rgba.size(); i += 4) {
        const auto* p = reinterpret_cast<const uint8_t*>(title->rgba.data() + i);
        ink += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
    }
    EXPECT_GT(ink, 300u);
    // The photo scene (t = 3 s) differs from the title scene.
    EXPECT_FALSE(readFile(out / "d-00.png") == readFile(out / "d-06.png"));
}

// The same bytes with one thread and with eight, across the slide, the photo and the fade.
TEST_F(ModulesRoomTest, DemoSameBytesWhateverTheNumberOfThreads) {
    const std::vector<std::string> missing = missingDemoTypes();
    ASSERT_TRUE(missing.empty()) << "the module does not register the demo's types"
                                 << joined(missing);
    const Result one = run({"--from", "1.5", "--to", "4.5", "--fps", "5", "-o", "-", "-j", "1"});
    const Result eight = run({"--from", "1.5", "--to", "4.5", "--fps", "5", "-o", "-", "-j", "8"});
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(eight.status, 0) << eight.err;
    EXPECT_EQ(one.out.size(), size_t{16} * 320 * 180 * 4);
    EXPECT_TRUE(one.out == eight.out);
}

}  // namespace
}  // namespace render_test

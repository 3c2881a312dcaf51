// zeph-render with both modules: found by itself beside movfx.so, or given with --plugin more
// than once; --list and --describe name the module of each type; two modules that register the
// same type are refused.
#include <gmock/gmock.h>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kMediaModule = MOVFX_MEDIA_MODULE_PATH;

// A module of the build tree as the tool names it: found relative to the tool's own place, which
// Windows gives as a drive's path with backslashes.
std::string asTheToolFinds(const fs::path& module) {
#if defined(_WIN32)
    return fs::absolute(module).make_preferred().string();
#else
    return module.string();
#endif
}

const std::string kModuleFound = asTheToolFinds(render_test::kModule);
// The media module as the tool finds it beside movfx: movfx's folder joined with the file name.
const std::string kMediaModuleFound = asTheToolFinds(fs::path(render_test::kModule).parent_path() /
                                                     fs::path(kMediaModule).filename());

TEST_F(MediaTest, TheToolLoadsEveryModuleOfItsModuleFolder) {
    const Result r = run({"--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("node types in " + kModuleFound + ":\n"));
    EXPECT_THAT(r.out, HasSubstr(" node types in " + kMediaModuleFound + ":\n  VOImageFile "));
    const Result described = run({"--describe", "VOImageFile"});
    EXPECT_THAT(described.out, HasSubstr("GUID {2F6DA141-1844-4cc7-B79F-A158615AAA35}, in " +
                                         kMediaModuleFound + "\n"));
    EXPECT_THAT(run({"--describe", "VOColor"}).out, HasSubstr(", in " + kModuleFound + "\n"));
}

#if defined(_WIN32)
// Windows: the tool copied into a folder with zephm.dll and both modules loads the modules beside
// itself, as a user's unpacked folder has them.
TEST_F(MediaTest, TheToolLoadsBothModulesBesideItself) {
    const fs::path app = dir_ / "app";
    fs::create_directories(app);
    const fs::path tool = app / fs::path(render_test::kTool).filename();
    fs::copy_file(render_test::kTool, tool);
    fs::copy_file(fs::path(render_test::kTool).parent_path() / "zephm.dll", app / "zephm.dll");
    fs::copy_file(render_test::kModule, app / "movfx.dll");
    fs::copy_file(kMediaModule, app / "movfx-media.dll");
    const int status =
        movfx::test::runProcess(tool.string(), {"--list"}, {}, {}, dir_ / "out", dir_ / "err");
    const std::string out = render_test::readFile(dir_ / "out");
    ASSERT_EQ(status, 0) << render_test::readFile(dir_ / "err");
    EXPECT_THAT(out, HasSubstr(" node types in " + (app / "movfx.dll").string() + ":\n"));
    EXPECT_THAT(out, HasSubstr(" node types in " + (app / "movfx-media.dll").string() +
                               ":\n  VOImageFile "));
}
#endif

TEST_F(MediaTest, PluginMayBeGivenMoreThanOnce) {
    const Result one = run({"--plugin", kMediaModule, "--list"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_THAT(one.out, Not(HasSubstr("\n  VOColor ")));  // movfx's, not VOColorAdjust
    EXPECT_THAT(one.out, HasSubstr("VOVideoFile"));
    // The same module twice counts once.
    const Result both = run({"--plugin", kMediaModule, "--plugin", render_test::kModule, "--plugin",
                             kMediaModule, "--list"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_THAT(both.out, HasSubstr(" node types in " + kMediaModule + ":\n"));
    EXPECT_THAT(both.out, HasSubstr("VOColor"));
    EXPECT_EQ(both.out.find("VOImageFile"), both.out.rfind("VOImageFile"));
}

TEST_F(MediaTest, TwoModulesRegisteringTheSameTypeAreRefused) {
    const fs::path copy = dir_ / ("movfx-media-copy" + fs::path(kMediaModule).extension().string());
    fs::copy_file(kMediaModule, copy);
    const Result r = run({"--plugin", kMediaModule, "--plugin", copy.string(), "--list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("\"" + render_test::shownQuoted(copy) +
                                 "\" registers the node type \"VOImageFile\", which \"" +
                                 kMediaModule + "\" registers already"));
}

}  // namespace
}  // namespace media_test

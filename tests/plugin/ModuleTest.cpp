// Loads the built movfx.so as a host does and walks its boundary.
#if !defined(_WIN32)
#include <dlfcn.h>
#endif
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/PictureRows.h"
#include "host/zeph.h"
#include "tests/support/Boundary.h"
#include "tests/support/TestNodes.h"
#if !defined(_WIN32)
#include "tests/support/ElfExports.h"
#else
#include "tests/support/LoadedModule.h"
#include "tests/support/PeExports.h"

// dlopen and its kin over LoadLibraryW, so that the fixture reads the same on both systems.
namespace {
// The shim ignores the mode argument, so both flags are zero and exist only to let the fixture's
// RTLD_NOW | RTLD_LOCAL compile here.
constexpr int RTLD_NOW = 0;
constexpr int RTLD_LOCAL = 0;
// Widens the path one char at a time, which gives the right name for ASCII paths. The temporary
// wide string lives until the full expression ends, so its pointer holds for the whole
// LoadLibraryW call.
void* dlopen(const char* path, int) {
    const std::string narrow(path);
    return LoadLibraryW(std::wstring(narrow.begin(), narrow.end()).c_str());
}
void* dlsym(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
// FreeLibrary returns nonzero on success while dlclose returns 0, so the result is turned round.
int dlclose(void* module) {
    return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : 1;
}
// Reads the thread's last error, so it has to be called directly after the failing load, before
// another system call replaces the code.
std::string dlerror() {
    return "LoadLibraryW failed with error " + std::to_string(GetLastError());
}
}  // namespace
#endif

namespace {

// Gives each test a freshly loaded and initialised module. The functions are looked up by name and
// called through pointers, so a test reaches the module only through what it exports.
class ModuleTest : public ::testing::Test {
protected:
    // The order is load, resolve, check, initialise. A failed ASSERT leaves SetUp at once and
    // gtest then skips the test body, so no test runs with a missing function or a failed
    // initialisation.
    void SetUp() override {
        handle_ = dlopen(MOVFX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        exports.initialize = reinterpret_cast<int (*)()>(dlsym(handle_, "YPI_Initialize"));
        exports.getEntryPoints =
            reinterpret_cast<int (*)(ZephEntryPointRequest*)>(dlsym(handle_, "YPI_GetEntryPoints"));
        exports.shutdown = reinterpret_cast<int (*)()>(dlsym(handle_, "YPI_Shutdown"));
        ASSERT_NE(exports.initialize, nullptr);
        ASSERT_NE(exports.getEntryPoints, nullptr);
        ASSERT_NE(exports.shutdown, nullptr);
        ASSERT_EQ(exports.initialize(), 0);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and the handle is null if the load did not
        // succeed. Shutdown comes before dlclose because its code lies in the module and may be
        // unmapped by the close.
        if (handle_ != nullptr) {
            exports.shutdown();
            dlclose(handle_);
        }
    }
    void* handle_ = nullptr;
    movfx::test::Exports exports;
};

// The module's own dynamic symbol table, read from the file (ELF32 on a 32-bit build).
TEST(ModuleExports, ExactlyTheThreeEntryPoints) {
#if defined(_WIN32)
    // Here the names are taken from a loaded module, while the other branch passes only the path.
    // Both compare whole sets, so one export too many fails just as a missing one does.
    const movfx::test::LoadedModule module(MOVFX_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_EQ(movfx::test::exportedNames(module.handle()),
              (std::set<std::string>{"YPI_Initialize", "YPI_GetEntryPoints", "YPI_Shutdown"}));
#else
    EXPECT_EQ(movfx::test::elfExportedSymbols(MOVFX_MODULE_PATH),
              (std::set<std::string>{"YPI_Initialize", "YPI_GetEntryPoints", "YPI_Shutdown"}));
#endif
}

#if !defined(_WIN32)
TEST(ModuleExports, AFileThatIsNoSharedObjectExportsNothing) {
    // An existing file of another format and a path that does not exist both give an empty set,
    // not an error of their own.
    EXPECT_TRUE(
        movfx::test::elfExportedSymbols(MOVFX_SOURCE_DIR "/plugin/description.xml").empty());
    EXPECT_TRUE(movfx::test::elfExportedSymbols(MOVFX_SOURCE_DIR "/no/such/file").empty());
}
#endif

TEST_F(ModuleTest, EveryRegisteredTableDescribesCreatesAndDestroys) {
    const std::vector<std::string> guids =
        exports.implementations("{149FC711-6D54-4f30-9069-AAD3E10285B9}");
    ASSERT_FALSE(guids.empty());
    // Collects the create pointers seen so far. An insert that finds its value already present
    // returns false in second, which shows up two types wired to the same function.
    std::set<void*> creates;
    for (const std::string& guid : guids) {
        SCOPED_TRACE(guid);
        ZephTypeEntryPoints table{};
        ASSERT_EQ(exports.table(guid, table), 0);
        // The slots have different function types, so they are cast to void* to fit one list.
        for (void* slot :
             {reinterpret_cast<void*>(table.getName), reinterpret_cast<void*>(table.releaseName),
              reinterpret_cast<void*>(table.getNickname),
              reinterpret_cast<void*>(table.getDescription),
              reinterpret_cast<void*>(table.getClassificationList),
              reinterpret_cast<void*>(table.getParameterDescriptionList),
              reinterpret_cast<void*>(table.create), reinterpret_cast<void*>(table.destroy)}) {
            EXPECT_NE(slot, nullptr);
        }
        EXPECT_TRUE(creates.insert(reinterpret_cast<void*>(table.create)).second)
            << "each type has its own create";

        const std::u16string name = movfx::test::takeName(table);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.substr(0, 2), u"VO");

        // Two nodes are made under one name to show that a name is no key: both calls succeed and
        // give separate objects.
        VideoObject* first = nullptr;
        VideoObject* second = nullptr;
        ASSERT_EQ(table.create(&first, u"same"), 0);
        ASSERT_EQ(table.create(&second, u"same"), 0);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->getName(), u"same");
        // Ties the table to its type: the object made must report the same guid the table was
        // requested with, or the registration has paired a guid with another type's functions.
        EXPECT_STREQ(first->getImplGuid(), guid.c_str());
        EXPECT_EQ(table.destroy(first), 0);
        EXPECT_EQ(table.destroy(second), 0);
        // Destroying null counts as success, so a host need not test the pointer first.
        EXPECT_EQ(table.destroy(nullptr), 0);
    }
}

// Both pointers given to create are checked, the place for the result and the name. Either being
// null gives 1, and a refused name leaves the caller's pointer null.
TEST_F(ModuleTest, CreateRefusesANullPlace) {
    ZephTypeEntryPoints table{};
    ASSERT_EQ(exports.table("{BD03CE06-0DCE-4016-8BFC-9028670C57E3}", table), 0);
    EXPECT_EQ(table.create(nullptr, u"n"), 1);
    VideoObject* node = nullptr;
    EXPECT_EQ(table.create(&node, nullptr), 1);
    EXPECT_EQ(node, nullptr);
}

TEST_F(ModuleTest, AColourNodeThroughItsTableGivesItsPixels) {
    ZephTypeEntryPoints table{};
    ASSERT_EQ(exports.table("{BD03CE06-0DCE-4016-8BFC-9028670C57E3}", table), 0);
    EXPECT_EQ(movfx::test::takeName(table), u"VOColor");
    VideoObject* node = nullptr;
    ASSERT_EQ(table.create(&node, u"sky"), 0);
    movfx::test::setInteger(*node, u"width", 3);
    movfx::test::setInteger(*node, u"height", 2);
    movfx::test::setInteger(*node, u"red", 10);
    // Beyond a byte's range on purpose: the value wraps, 300 - 256 = 44, and 44 is the blue
    // expected below. Green and alpha are left unset and come out as 0 and 255.
    movfx::test::setInteger(*node, u"blue", 300);
    // A duration of 0 does not stop the node from giving a picture at 1.5 below.
    EXPECT_EQ(node->getDuration(), 0.0);
    Picture* picture = node->getPicture(1.5, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 3u);
    EXPECT_EQ(picture->getHeight(), 2u);
    EXPECT_EQ(movfx::test::pixelOf(*picture, 0, 0), (movfx::test::Rgba{10, 0, 44, 255}));
    // A host finds the picture's rows across the module's boundary, as zeph-render does.
    const movfx::RowReader rows(picture);
    EXPECT_TRUE(rows.hasRows());
    EXPECT_TRUE(rows.fills());
    // Room for three pixels of four bytes each. Red is at offset 0, blue at 2 and alpha at 3, so
    // the second pixel's blue is row[6].
    uint8_t row[3 * 4] = {};
    rows.read(0, 1, 3, row);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row[i * 4], 10);
        EXPECT_EQ(row[i * 4 + 2], 44);
        EXPECT_EQ(row[i * 4 + 3], 255);
    }
    // The node still reports work to clean up while the picture is out. The picture is released
    // first, then the node is cleaned up, and only then destroyed through the table that created
    // it.
    EXPECT_TRUE(node->needsCleanup());
    node->releasePicture(picture);
    node->cleanup();
    EXPECT_FALSE(node->needsCleanup());
    table.destroy(node);
}

TEST_F(ModuleTest, DescribedButUnregisteredTypesAreRefused) {
    for (const char* guid :
         {"{0989C246-7866-4698-865E-CC298B36E29D}", "{79AA9779-839B-47f2-B42A-D7D5A2C63EAB}",
          "{4556930D-A0FD-4198-8A6B-9B2A9EC15F4E}"}) {
        ZephTypeEntryPoints table{};
        // The registry refuses the guid while the host's description lookup below finds a name for
        // it. Being described is therefore not enough to be creatable.
        EXPECT_EQ(exports.table(guid, table), 1) << guid;
        ZephChar* name = nullptr;
        ASSERT_EQ(ObjectDescription::getName(guid, &name), 0) << "described by the document";
        ObjectDescription::releaseName(name);
    }
}

TEST_F(ModuleTest, TheGettersAskTheHostWithTheirOwnGuid) {
    ZephTypeEntryPoints table{};
    ASSERT_EQ(exports.table("{BD03CE06-0DCE-4016-8BFC-9028670C57E3}", table), 0);
    // One pointer serves both getters, so each string is compared by content and released through
    // its own release function before the next call overwrites the pointer.
    ZephChar* text = nullptr;
    ASSERT_EQ(table.getNickname(&text, u"en"), 0);
    EXPECT_EQ(std::u16string(text), u"Color Picture");
    EXPECT_EQ(table.releaseNickname(text), 0);
    ASSERT_EQ(table.getDescription(&text, u"en"), 0);
    EXPECT_EQ(std::u16string(text), u"A node to generate a picture of a single solid color.");
    EXPECT_EQ(table.releaseDescription(text), 0);
    // The getter sets both the array and its length, and the release call takes the same pair
    // back.
    ZephChar** list = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(table.getClassificationList(&list, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(list[0]), u"{3443E903-D477-4cb3-AF55-49536E4E2AF3}");
    EXPECT_EQ(table.releaseClassificationList(list, count), 0);
    // The host's answer is passed on unchanged, a failure included.
    EXPECT_EQ(table.getName(nullptr), 1u);
}

}  // namespace

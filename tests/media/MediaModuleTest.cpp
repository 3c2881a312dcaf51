// The built movfx-media.so loaded as a host loads it, beside movfx.so: exactly the three exports,
// a registry of its own, its types described and made through their tables, and its path
// checks registered with the host and withdrawn at shutdown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "advice/AdviceRequest.h"
#include "host/zeph.h"
#include "media/Registration.h"
#include "tests/support/Boundary.h"
#include "tests/support/LoadedModule.h"
#if defined(_WIN32)
#include "tests/support/PeExports.h"
#else
#include "tests/support/ElfExports.h"
#endif

namespace {

constexpr char kVideoObjectInterface[] = "{149FC711-6D54-4f30-9069-AAD3E10285B9}";

struct Module {
    // Never unloaded (held by a static, so not a leak), as zeph-render never unloads a module:
    // unloading the media module unloads FFmpeg's libraries with it, and what they allocate when
    // they start becomes unreachable (LeakSanitizer reports it).
    explicit Module(const char* path) : loaded(*new movfx::test::LoadedModule(path)) {
        // The list itself is never destroyed either: static destructors run before
        // LeakSanitizer looks, and a destroyed list would leave the modules unreachable.
        static auto* const kept = new std::vector<const movfx::test::LoadedModule*>;
        kept->push_back(&loaded);
        exports.initialize = loaded.function<int (*)()>("YPI_Initialize");
        exports.getEntryPoints =
            loaded.function<int (*)(ZephEntryPointRequest*)>("YPI_GetEntryPoints");
        exports.shutdown = loaded.function<int (*)()>("YPI_Shutdown");
    }
    std::string pluginGuid() const {
        ZephPluginIdentity identity{};
        identity.size = kPluginIdentitySize;
        return exports.pluginInfo().getPluginInfo(&identity) == 0 ? std::string(identity.guid)
                                                                  : std::string();
    }

    const movfx::test::LoadedModule& loaded;
    movfx::test::Exports exports;
};

// The document is written as movfx's is: ASCII, CR LF, no encoding declared, type words,
// classifications and languages as entities.
TEST(MediaModule, TheDescriptionDocumentKeepsTheSeedsStyle) {
    std::ifstream in(MOVFX_SOURCE_DIR "/media/description.xml", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        ASSERT_LT(c, 0x80) << "byte " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
        }
    }
    EXPECT_EQ(bytes.find("encoding"), std::string::npos);
    const std::string body = bytes.substr(bytes.find("]>"));
    for (const char* literal : {"type=\"string\"", "lang=\"en\"", "name=\"{"}) {
        EXPECT_EQ(body.find(literal), std::string::npos) << literal;
    }
}

TEST(MediaModule, ExportsExactlyTheThreeEntryPoints) {
#if defined(_WIN32)
    const Module media(MOVFX_MEDIA_MODULE_PATH);
    ASSERT_TRUE(media.loaded.loaded()) << media.loaded.error();
    EXPECT_EQ(movfx::test::exportedNames(media.loaded.handle()),
              (std::set<std::string>{"YPI_Initialize", "YPI_GetEntryPoints", "YPI_Shutdown"}));
#else
    EXPECT_EQ(movfx::test::elfExportedSymbols(MOVFX_MEDIA_MODULE_PATH),
              (std::set<std::string>{"YPI_Initialize", "YPI_GetEntryPoints", "YPI_Shutdown"}));
#endif
}

TEST(MediaModule, LoadsBesideMovfxWithARegistryOfItsOwn) {
    Module movfx(MOVFX_MODULE_PATH);
    Module media(MOVFX_MEDIA_MODULE_PATH);
    ASSERT_TRUE(movfx.loaded.loaded()) << movfx.loaded.error();
    ASSERT_TRUE(media.loaded.loaded()) << media.loaded.error();
    ASSERT_EQ(movfx.exports.initialize(), 0);
    const size_t movfxTypes = movfx.exports.implementations(kVideoObjectInterface).size();
    ASSERT_EQ(media.exports.initialize(), 0);

    EXPECT_EQ(movfx.exports.implementations(kVideoObjectInterface).size(), movfxTypes);
    // The module's types are its registration table's, in its order.
    const std::vector<std::string> guids = media.exports.implementations(kVideoObjectInterface);
    std::vector<std::string> registered;
    for (const movfx::RegistrationRow& row : movfx::media::kRegistrationTable) {
        registered.emplace_back(row.implementationGuid);
    }
    ASSERT_EQ(guids, registered);
    EXPECT_NE(media.pluginGuid(), movfx.pluginGuid());
    EXPECT_FALSE(media.pluginGuid().empty());

    std::set<std::u16string> names;
    for (const std::string& guid : guids) {
        SCOPED_TRACE(guid);
        ZephTypeEntryPoints table{};
        ASSERT_EQ(media.exports.table(guid, table), 0);
        // movfx does not know the media module's types.
        ZephTypeEntryPoints other{};
        EXPECT_NE(movfx.exports.table(guid, other), 0);
        const std::u16string name = movfx::test::takeName(table);
        names.insert(name);
        VideoObject* node = nullptr;
        ASSERT_EQ(table.create(&node, u"file"), 0);
        EXPECT_STREQ(node->getImplGuid(), guid.c_str());
        // Only the file sources and the LUT check a "path"; the others read no file.
        const bool fileSource = name == u"VOImageFile" || name == u"VOVideoFile";
        // Without a file a file source shows nothing (no picture, or one of 0 × 0), the title a
        // picture of its default size; without inputs the layer and the dissolve answer as they
        // may. Duration 0, and no exception.
        if (Picture* picture = node->getPicture(0, nullptr)) {
            if (fileSource || name == u"VOTitle") {
                EXPECT_EQ(picture->getWidth() * picture->getHeight(),
                          fileSource ? 0u : 1280u * 720u);
            }
            node->releasePicture(picture);
        }
        EXPECT_EQ(node->getDuration(), 0.0);
        EXPECT_EQ(table.destroy(node), 0);
        EXPECT_EQ(
            ObjectDescription::findValidationCheck(guid.c_str(), ZephString(u"path")) != nullptr,
            fileSource || name == u"VOLut");
    }
    EXPECT_EQ(names.size(), guids.size()) << "each type has a name of its own";

    EXPECT_EQ(media.exports.shutdown(), 0);
    for (const std::string& guid : guids) {
        EXPECT_EQ(ObjectDescription::findValidationCheck(guid.c_str(), ZephString(u"path")),
                  nullptr);
    }
    EXPECT_EQ(movfx.exports.shutdown(), 0);
}

// Each built module hands out its own advisor through its exports, which answers for its own
// types only: the module's shared library holds its advice, and a host links none of it.
TEST(MediaModule, EachModuleAdvisesOnItsOwnTypes) {
    Module movfx(MOVFX_MODULE_PATH);
    Module media(MOVFX_MEDIA_MODULE_PATH);
    ASSERT_TRUE(movfx.loaded.loaded()) << movfx.loaded.error();
    ASSERT_TRUE(media.loaded.loaded()) << media.loaded.error();
    // Each module's names are read before the next is initialised: the host library keeps the
    // description document of the module initialised last.
    std::map<std::u16string, std::string> guidOf;
    for (const Module* module : {&movfx, &media}) {
        ASSERT_EQ(module->exports.initialize(), 0);
        for (const std::string& guid : module->exports.implementations(kVideoObjectInterface)) {
            ZephTypeEntryPoints table{};
            ASSERT_EQ(module->exports.table(guid, table), 0);
            guidOf[movfx::test::takeName(table)] = guid;
        }
    }
    const movfx::advice::Advisor* movfxAdvisor =
        movfx::advice::askAdvisor(movfx.exports.getEntryPoints);
    const movfx::advice::Advisor* mediaAdvisor =
        movfx::advice::askAdvisor(media.exports.getEntryPoints);
    ASSERT_NE(movfxAdvisor, nullptr);
    ASSERT_NE(mediaAdvisor, nullptr);
    EXPECT_NE(movfxAdvisor, mediaAdvisor);
    using movfx::advice::Role;
    EXPECT_TRUE(movfxAdvisor->hasRole(guidOf.at(u"VOColor"), Role::kSolidColour));
    EXPECT_FALSE(mediaAdvisor->hasRole(guidOf.at(u"VOColor"), Role::kSolidColour));
    EXPECT_TRUE(mediaAdvisor->hasRole(guidOf.at(u"VOTitle"), Role::kFontByFamily));
    EXPECT_FALSE(movfxAdvisor->hasRole(guidOf.at(u"VOTitle"), Role::kFontByFamily));
    EXPECT_EQ(media.exports.shutdown(), 0);
    EXPECT_EQ(movfx.exports.shutdown(), 0);
}

}  // namespace

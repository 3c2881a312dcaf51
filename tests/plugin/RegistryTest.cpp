/*
 * Checks the plugin's registry as linked into the test program, without loading a module. Most
 * tests call YPI_Initialize, which fills the registry from kRegistrationTable, and then ask
 * through YPI_GetEntryPoints for either the plugin info operations or a type's function table.
 * Those operations fill records whose size field the caller must set beforehand. The registry and
 * the host's validation checks are shared by the whole process, so the fixture shuts the plugin
 * down around each test, and a test that adds a check of its own must remove it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/ZephPluginRecords.h"
#include "host/zeph.h"
#include "plugin/Identifiers.h"
#include "plugin/Registration.h"
#include "plugin/Registry.h"
#include "sources/VOBmpFile.h"
#include "tests/support/Boundary.h"

namespace {

using movfx::test::copyGuid;
using movfx::test::request;

// Types are registered under kVideo. kInfo leads to the operations that list them and is served
// even before initialisation.
const char* const kVideo = kZephVideoObjectInterface;
const char* const kInfo = kZephPluginInfoInterface;

// Shuts down before each test as well as after it, so that a test starts from an empty registry
// whatever ran earlier in the process. This relies on shutdown being harmless when nothing was
// initialised.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { YPI_Shutdown(); }
    void TearDown() override { YPI_Shutdown(); }
    movfx::test::Exports exports = movfx::test::linkedExports();
};

// The operations can be fetched from an empty registry, but they answer differently: the identity
// is refused with 1, while counting interfaces succeeds with zero.
TEST_F(RegistryTest, BeforeInitialisationOnlyThePluginInfoInterfaceIsServed) {
    ZephPluginInfoOperations ops = exports.pluginInfo();
    ASSERT_NE(ops.getPluginInfo, nullptr);
    ZephPluginIdentity identity{};
    identity.size = 48;
    EXPECT_EQ(ops.getPluginInfo(&identity), 1);
    // The first value is the record's size, the second a preset. The 99 must be replaced by 0,
    // which proves that the call wrote its answer.
    ZephInterfaceCount count{8, 99};
    EXPECT_EQ(ops.getInterfaceCount(&count), 0);
    EXPECT_EQ(count.count, 0u);
    ZephTypeEntryPoints table{};
    EXPECT_EQ(exports.table(kVideo, table), 1);
    EXPECT_EQ(exports.table(movfx::kRegistrationTable[0].implementationGuid, table), 1);
}

TEST_F(RegistryTest, InitialisationRegistersIdentityAndTheTableInOrder) {
    EXPECT_EQ(YPI_Initialize(), 0);
    ZephPluginInfoOperations ops = exports.pluginInfo();
    ZephPluginIdentity identity{};
    identity.size = 48;
    ASSERT_EQ(ops.getPluginInfo(&identity), 0);
    EXPECT_STREQ(identity.guid, "{E5E75B7D_2724_402b_B95F_4D1B59FEF5FF}");
    EXPECT_EQ(identity.version, 1);

    ZephInterfaceCount count{8, 0};
    ASSERT_EQ(ops.getInterfaceCount(&count), 0);
    EXPECT_EQ(count.count, 1u);
    // Compared as a vector, so the order has to match the table as well as the contents.
    std::vector<std::string> expected;
    for (size_t i = 0; i < movfx::kRegistrationTableSize; ++i) {
        expected.emplace_back(movfx::kRegistrationTable[i].implementationGuid);
    }
    EXPECT_EQ(exports.implementations(kVideo), expected);
}

TEST_F(RegistryTest, TheThirteenTypesInRegistrationOrder) {
    YPI_Initialize();
    // The guids are spelled out here, not read from kRegistrationTable, so reordering or dropping
    // a row fails this test even though a comparison with the table would still pass. The order
    // matters to callers: a request by interface guid yields the first type.
    const std::vector<std::string> inOrder = {
        "{3BA4F637-0071-4ba9-BFB0-85892B23C45A}", "{611204EB-FC55-46fd-9DD7-1761E84055D2}",
        "{9149CF83-862F-496d-A760-70422542287E}", "{083ACE3B-8BC3-48AD-8F4F-CFC3915D7ADD}",
        "{E91FB764-3AE1-4B4C-A95F-8B4ACD7A5EF4}", "{3D958A52-FB2F-47D0-8762-31715F408851}",
        "{5CEE2A1E-B971-4471-827A-D5DE085E7F2A}", "{69BE8CED-4910-4E43-8833-9C75172DDC8B}",
        "{BDFCB006-706A-40C2-9B5F-B11E38D082AB}", "{2E072D63-10D4-498c-B74C-A9D5FD46E903}",
        "{DC40575D-454C-4FFB-B576-302D908A18FD}", "{BD03CE06-0DCE-4016-8BFC-9028670C57E3}",
        "{182D306F-C8A4-43C5-89A4-BFB3742FC712}"};
    EXPECT_EQ(exports.implementations(kVideo), inOrder);
}

// VOBmpFile's "path" is the one parameter with a check; initialisation registers every check the
// table's rows carry.
TEST_F(RegistryTest, InitialisationRegistersTheBmpPathCheck) {
    std::vector<std::pair<std::string, std::u16string>> carried;
    for (size_t i = 0; i < movfx::kRegistrationTableSize; ++i) {
        const movfx::RegistrationRow& row = movfx::kRegistrationTable[i];
        // A row may have no checks at all, which is a null pointer, and a list ends at the entry
        // whose parameterName is null.
        for (auto* c = row.validationChecks; c != nullptr && c->parameterName != nullptr; ++c) {
            carried.emplace_back(row.implementationGuid, c->parameterName);
        }
    }
    EXPECT_EQ(carried, (std::vector<std::pair<std::string, std::u16string>>{
                           {"{3BA4F637-0071-4ba9-BFB0-85892B23C45A}", u"path"}}));

    // Clears what the host library holds, so that the check found after YPI_Initialize can only
    // have come from that call.
    ObjectDescription::reset();
    ASSERT_EQ(
        ObjectDescription::findValidationCheck("{3BA4F637-0071-4ba9-BFB0-85892B23C45A}", u"path"),
        nullptr);
    YPI_Initialize();
    const ZephValidationCheck check =
        ObjectDescription::findValidationCheck("{3BA4F637-0071-4ba9-BFB0-85892B23C45A}", u"path");
    ASSERT_EQ(check, &bmpPathCheck);
    const std::u16string missing = u"/nonexistent/movfx/none.bmp";
    // The parameter only points at the text, so missing has to stay alive until the check has run.
    _ZEPHParameter path{u"path", ZEPH_TYPE_STRING, {.text = missing.c_str()}, 0, 0};
    EXPECT_FALSE(check(path));
    // Parameter names are matched with their case: "Path" does not find the check for "path".
    EXPECT_EQ(
        ObjectDescription::findValidationCheck("{3BA4F637-0071-4ba9-BFB0-85892B23C45A}", u"Path"),
        nullptr);
}

TEST_F(RegistryTest, ListsRespectCapacityAndNullBuffers) {
    YPI_Initialize();
    ZephPluginInfoOperations ops = exports.pluginInfo();
    // Four slots of 39 bytes: a guid with its braces takes 38 characters, and the terminating null
    // makes 39. The 'x' filling shows which bytes a call has written.
    char buffer[39 * 4];
    std::memset(buffer, 'x', sizeof buffer);
    // Room for none writes none, room for four writes the one interface there is, and a null
    // buffer writes none whatever its capacity. All three calls return 0, so the caller must look
    // at written.
    struct Case {
        uint32_t capacity;
        char* buffer;
        uint32_t written;
    } cases[] = {{0, buffer, 0}, {4, buffer, 1}, {4, nullptr, 0}};
    for (const Case& c : cases) {
        // The size is the fixed number the operation expects, not a sizeof. The 77 is a preset
        // that each call must overwrite, even when it writes no entry.
        ZephInterfaceList list{16, c.capacity, 77, c.buffer};
        EXPECT_EQ(ops.getInterfaceList(&list), 0);
        EXPECT_EQ(list.written, c.written);
    }
    // The text is left from the second case, since the third had no buffer to write to. Index 39
    // is the first byte of the second slot.
    EXPECT_STREQ(buffer, kVideo);
    EXPECT_EQ(buffer[39], 'x');  // nothing past the one entry

    ZephImplementationList implementations{};
    implementations.size = 56;
    copyGuid(implementations.guid, kVideo);
    // Thirteen types are registered but there is room for one. The list is cut short without an
    // error, and the entry written is the first in registration order.
    implementations.capacity = 1;
    implementations.buffer = buffer;
    EXPECT_EQ(ops.getImplementationList(&implementations), 0);
    EXPECT_EQ(implementations.written, 1u);
    EXPECT_STREQ(buffer, movfx::kRegistrationTable[0].implementationGuid);
}

// A guid nobody registered is an empty interface, not an error: both calls return 0 and replace
// the preset 5 with 0.
TEST_F(RegistryTest, UnknownInterfacesCountNothing) {
    YPI_Initialize();
    ZephPluginInfoOperations ops = exports.pluginInfo();
    ZephImplementationCount count{};
    count.size = 48;
    count.count = 5;
    copyGuid(count.guid, "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(ops.getImplementationCount(&count), 0);
    EXPECT_EQ(count.count, 0u);
    ZephImplementationList list{};
    list.size = 56;
    list.written = 5;
    copyGuid(list.guid, count.guid);
    EXPECT_EQ(ops.getImplementationList(&list), 0);
    EXPECT_EQ(list.written, 0u);
}

TEST_F(RegistryTest, EveryRecordChecksItsExactSize) {
    YPI_Initialize();
    ZephPluginInfoOperations ops = exports.pluginInfo();
    // Each record with a size one off its own, and a null record: 1, the record untouched.
    struct Case {
        // The five operations share one signature, so they can be driven from a table, each beside
        // the exact size its record must state.
        ZephRecordOperation operation;
        uint32_t size;
    } cases[] = {{ops.getPluginInfo, 48},
                 {ops.getInterfaceCount, 8},
                 {ops.getInterfaceList, 16},
                 {ops.getImplementationCount, 48},
                 {ops.getImplementationList, 56}};
    for (const Case& c : cases) {
        // At 64 bytes the buffer is larger than the largest record, 56, so a stray write would
        // land inside it and be seen. The alignment suits records that hold pointers.
        alignas(8) unsigned char record[64] = {};
        // For a size of 48 this tries 47, 49, 24 and 0. A larger size is refused like a smaller
        // one, so a record cannot be extended at its end without changing the check.
        for (uint32_t wrong : {c.size - 1, c.size + 1, 24u, 0u}) {
            if (wrong == c.size) {
                continue;
            }
            std::memcpy(record, &wrong, 4);
            EXPECT_EQ(c.operation(record), 1) << "size " << wrong;
            // Starts after the four size bytes, which the test wrote itself. The rest must still
            // be zero, so the size has to be checked before anything is written.
            for (size_t i = 4; i < sizeof record; ++i) {
                ASSERT_EQ(record[i], 0) << "record written with size " << wrong;
            }
        }
        EXPECT_EQ(c.operation(nullptr), 1);
    }
}

// Four requests that must fail: one stating an extent of 48, one with no record, a null request,
// and one whose record gives its own size as 48 where 24 was set before. The operation pointers
// stay null throughout, so a refused request fills nothing in.
TEST_F(RegistryTest, EntryPointRequestsAreCheckedBeforeAnythingElse) {
    YPI_Initialize();
    ZephPluginInfoOperations ops{};
    ops.size = 24;
    ZephEntryPointRequest realExtent = request(kInfo, &ops, 48);
    EXPECT_EQ(YPI_GetEntryPoints(&realExtent), 1);
    EXPECT_EQ(ops.getPluginInfo, nullptr);
    ZephEntryPointRequest noRecord = request(kInfo, nullptr);
    EXPECT_EQ(YPI_GetEntryPoints(&noRecord), 1);
    EXPECT_EQ(YPI_GetEntryPoints(nullptr), 1);
    ops.size = 48;
    ZephEntryPointRequest wrongRecord = request(kInfo, &ops);
    EXPECT_EQ(YPI_GetEntryPoints(&wrongRecord), 1);
    EXPECT_EQ(ops.getPluginInfo, nullptr);
}

TEST_F(RegistryTest, GuidsMatchByteForByte) {
    YPI_Initialize();
    ZephTypeEntryPoints table{};
    std::string guid = movfx::kRegistrationTable[0].implementationGuid;
    ASSERT_EQ(exports.table(guid, table), 0);
    // Changes the case of the first hex letter only. For the first registered guid,
    // "{3BA4F637-...", that turns B into b. It is still the same guid by value but no longer the
    // same text, so the lookup refuses it.
    for (char& c : guid) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
            break;
        }
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
            break;
        }
    }
    EXPECT_EQ(exports.table(guid, table), 1);
    // This text lacks its closing brace and is refused as well.
    EXPECT_EQ(exports.table("{9A1B266B-8395-4305-8E6C-3867F959F112", table), 1);
}

// Asking with the interface guid in place of a type's gives a usable table, that of the first row.
// Equal function pointers show that both requests reached the same type.
TEST_F(RegistryTest, TheInterfaceGuidYieldsTheFirstRegisteredTable) {
    YPI_Initialize();
    ZephTypeEntryPoints byInterface{};
    ZephTypeEntryPoints first{};
    ASSERT_EQ(exports.table(kVideo, byInterface), 0);
    ASSERT_EQ(exports.table(movfx::kRegistrationTable[0].implementationGuid, first), 0);
    EXPECT_EQ(byInterface.create, first.create);
    EXPECT_EQ(byInterface.getName, first.getName);
}

TEST_F(RegistryTest, TablesWithAWrongSizeAreLeftUntouched) {
    YPI_Initialize();
    // With a wrong size the request fails even though its guid is known, and the function pointers
    // stay null.
    for (uint32_t size : {48u, 56u, 0u}) {
        ZephTypeEntryPoints table{};
        table.size = size;
        ZephEntryPointRequest r = request(kVideo, &table);
        EXPECT_EQ(YPI_GetEntryPoints(&r), 1);
        EXPECT_EQ(table.getName, nullptr);
        EXPECT_EQ(table.destroy, nullptr);
    }
}

// Initialising twice is not idempotent. The interface is listed once, but its thirteen
// implementations are appended again, giving 26, so a host should pair each initialisation with a
// shutdown.
TEST_F(RegistryTest, SecondInitialisationAppendsTheImplementationsAgain) {
    YPI_Initialize();
    YPI_Initialize();
    ZephPluginInfoOperations ops = exports.pluginInfo();
    ZephInterfaceCount count{8, 0};
    ops.getInterfaceCount(&count);
    EXPECT_EQ(count.count, 1u);
    EXPECT_EQ(exports.implementations(kVideo).size(), 2 * movfx::kRegistrationTableSize);
}

TEST_F(RegistryTest, ShutdownForgetsEverythingUntilTheNextInitialisation) {
    YPI_Initialize();
    EXPECT_EQ(YPI_Shutdown(), 0);
    // A second shutdown in a row succeeds too, which the fixture depends on.
    EXPECT_EQ(YPI_Shutdown(), 0);
    ZephPluginIdentity identity{};
    identity.size = 48;
    // The refused call leaves the size in the record intact, so the same record serves again after
    // the next initialisation.
    EXPECT_EQ(exports.pluginInfo().getPluginInfo(&identity), 1);
    YPI_Initialize();
    EXPECT_EQ(exports.pluginInfo().getPluginInfo(&identity), 0);
}

// The host library outlives the module: after shut-down no check of the module stays behind to
// be called into unloaded code, and a check another module put in its place is left alone.
TEST_F(RegistryTest, ShutdownWithdrawsTheModulesChecksOnly) {
    const char* const kBmp = "{3BA4F637-0071-4ba9-BFB0-85892B23C45A}";
    YPI_Initialize();
    ASSERT_EQ(ObjectDescription::findValidationCheck(kBmp, u"path"), &bmpPathCheck);
    YPI_Shutdown();
    EXPECT_EQ(ObjectDescription::findValidationCheck(kBmp, u"path"), nullptr);

    YPI_Initialize();
    // A lambda without captures converts to the plain function pointer the host stores. Its
    // address differs from bmpPathCheck, and that is how shutdown can tell that the entry is no
    // longer the module's.
    const ZephValidationCheck other = [](const _ZEPHParameter&) { return true; };
    ObjectDescription::addValidationCheck(kBmp, u"path", other);
    YPI_Shutdown();
    EXPECT_EQ(ObjectDescription::findValidationCheck(kBmp, u"path"), other);
    // Shutdown has left this check in place, so the test takes it out itself, or it would stay in
    // the host library for later tests.
    ObjectDescription::removeValidationCheck(kBmp, u"path", other);
}

// Works on the registry directly, without initialising, so it holds just what is added here.
// Adding I1 with A twice lists the interface once but the implementation twice, whereas a second
// filler for A replaces the first, hence 8 and not 7.
TEST_F(RegistryTest, RegistryOperations) {
    using namespace PluginObject;
    auto filler = [](void*) { return 7; };
    auto otherFiller = [](void*) { return 8; };
    EXPECT_EQ(addImplementation("I1", "A"), 0);
    EXPECT_EQ(addImplementation("I2", "B"), 0);
    EXPECT_EQ(addImplementation("I1", "A"), 0);
    EXPECT_EQ(instance().interfaces, (std::vector<std::string>{"I1", "I2"}));
    EXPECT_EQ(instance().implementations["I1"], (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(addEntryPointFiller("A", filler), 0);
    EXPECT_EQ(addEntryPointFiller("A", otherFiller), 0);
    EXPECT_EQ(instance().fillers["A"](nullptr), 8);
    EXPECT_EQ(setPluginInfo("G", 3), 0);
    EXPECT_EQ(instance().version, 3);
}

// The interface is known and has an implementation, but no function was added to fill that
// implementation's table. The request then fails with 1 and does not report success with an empty
// table.
TEST_F(RegistryTest, AnInterfaceWithoutFillersYieldsOne) {
    PluginObject::addImplementation("{00000000-0000-0000-0000-00000000000A}", "no filler");
    ZephTypeEntryPoints table{};
    EXPECT_EQ(exports.table("{00000000-0000-0000-0000-00000000000A}", table), 1);
}

}  // namespace

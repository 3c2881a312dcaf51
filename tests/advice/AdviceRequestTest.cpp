// How a host gets a module's advisor through the module's YPI_GetEntryPoints (movfx's, linked in
// through movfx_core), what it refuses, and the guard that keeps an advisor's exceptions inside
// the module.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "advice/AdviceRequest.h"
#include "advice/GuardedAdvisor.h"
#include "plugin/MovfxAdvisor.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"

namespace movfx::advice {
namespace {

// Builds a request whose size and guid are what the module looks for, so a test can spoil one
// thing at a time. The request keeps only the pointer, so the record must outlive the call; a null
// `record` is passed on as it is.
ZephEntryPointRequest requestFor(AdvisorRecord* record) {
    ZephEntryPointRequest request{};
    request.size = kEntryPointRequestSize;
    std::memcpy(request.guid, kAdvisorInterface, kGuidTextBytes);
    request.record = record;
    return request;
}

// A record that matches this build in size, version and C++ ABI. The advisor starts null, so a
// test can tell afterwards whether the module wrote one.
AdvisorRecord currentRecord() {
    return AdvisorRecord{sizeof(AdvisorRecord), kAdvisorInterfaceVersion, kAdvisorCxxAbi, nullptr};
}

TEST(AdviceRequest, TheModuleHandsOutItsOwnAdvisor) {
    const Advisor* advisor = askAdvisor(&YPI_GetEntryPoints);
    ASSERT_NE(advisor, nullptr);
    EXPECT_TRUE(advisor->hasRole(VOColor::kImplGuid, Role::kSolidColour));
    // 256 is the first face index that does not fit a byte: its low 8 bits are 0, so the node
    // would read face 0 instead.
    GivenValue face;
    face.type = ZEPH_TYPE_INTEGER;
    face.integer = 256;
    face.given = true;
    EXPECT_EQ(advisor->valueError(VOText::kImplGuid, "font-index", face),
              movfxAdvisor().valueError(VOText::kImplGuid, "font-index", face));
    // Without this check, the comparison above would also hold if both advisors returned an empty
    // string.
    EXPECT_FALSE(advisor->valueError(VOText::kImplGuid, "font-index", face).empty());
    // Asked again, the same advisor.
    EXPECT_EQ(askAdvisor(&YPI_GetEntryPoints), advisor);
}

// A host built against another version of the interface, another layout of the record or another
// C++ ABI gets no advisor, and the module writes nothing into its record.
TEST(AdviceRequest, ARecordOfAnotherBuildIsRefused) {
    struct Case {
        const char* what;
        void (*change)(AdvisorRecord&);
    };
    // Each case changes a single field of an otherwise current record, so a refusal can only come
    // from that field. Flipping the lowest bit gives a different ABI value whatever the current
    // one is.
    const Case cases[] = {
        {"version", [](AdvisorRecord& r) { ++r.version; }},
        {"size", [](AdvisorRecord& r) { r.size += 4; }},
        {"C++ ABI", [](AdvisorRecord& r) { r.cxxAbi ^= 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case keeps one case's change from causing the next case's
        // refusal.
        AdvisorRecord record = currentRecord();
        c.change(record);
        ZephEntryPointRequest request = requestFor(&record);
        EXPECT_EQ(YPI_GetEntryPoints(&request), 1);
        EXPECT_EQ(record.advisor, nullptr);
    }
}

TEST(AdviceRequest, AMalformedRequestIsRefused) {
    AdvisorRecord record = currentRecord();
    ZephEntryPointRequest noRecord = requestFor(nullptr);
    EXPECT_EQ(YPI_GetEntryPoints(&noRecord), 1);
    // The record is current here, so the request's size is the only reason left to refuse it.
    ZephEntryPointRequest badSize = requestFor(&record);
    badSize.size = 48;
    EXPECT_EQ(YPI_GetEntryPoints(&badSize), 1);
    EXPECT_EQ(record.advisor, nullptr);
    EXPECT_FALSE(isAdvisorRequest(nullptr));
}

// Returns the success code but leaves the record's advisor null, so askAdvisor cannot rely on the
// return value alone.
int answersWithoutAdvisor(ZephEntryPointRequest*) {
    return 0;
}
int knowsNoAdvisor(ZephEntryPointRequest*) {
    return 1;
}

TEST(AdviceRequest, AModuleThatGivesNoAdvisorGivesNone) {
    EXPECT_EQ(askAdvisor(&knowsNoAdvisor), nullptr);
    EXPECT_EQ(askAdvisor(&answersWithoutAdvisor), nullptr);
    EXPECT_EQ(askAdvisor(nullptr), nullptr);
}

// Every question throws, as one would when memory runs out building its answer.
class ThrowingAdvisor final : public Advisor {
public:
    std::optional<MemoryShare> memoryShare(const std::string&, const NodeValues&,
                                           const HostPlaces&) const override {
        throw std::bad_alloc();
    }
    std::optional<PictureSize> pictureSize(const std::string&, const NodeValues&,
                                           const HostPlaces&) const override {
        throw std::bad_alloc();
    }
    std::optional<FileRefusal> fileRefusal(const std::string&,
                                           const std::u16string&) const override {
        throw std::bad_alloc();
    }
    uint64_t checkAheadBytes(const std::string&) const override { throw std::bad_alloc(); }
    std::vector<Warning> nodeWarnings(const std::string&, const NodeValues&,
                                      const HostPlaces&) const override {
        throw std::bad_alloc();
    }
    std::vector<Warning> fontWarnings(const std::string&, const NodeValues&,
                                      const HostPlaces&) const override {
        throw std::bad_alloc();
    }
    std::vector<Warning> valueWarnings(const std::string&, std::string_view, const GivenValue&,
                                       const HostPlaces&) const override {
        throw std::bad_alloc();
    }
    std::string valueError(const std::string&, std::string_view, const GivenValue&) const override {
        throw std::bad_alloc();
    }
    ValueUse valueUse(const std::string&, std::string_view) const override {
        throw std::bad_alloc();
    }
    // Throws another exception type than the other methods, so a guard that caught only
    // std::bad_alloc would let this one out.
    bool hasRole(const std::string&, Role) const override { throw std::runtime_error("role"); }
};

// Each answer expected here is the empty one of its type: no value, 0, an empty list or string,
// kAsRead or false. An empty valueError is also what an acceptable value gets, so a caller cannot
// tell a failed check from a passed one.
TEST(GuardedAdvisor, AnExceptionBecomesNoAnswer) {
    const ThrowingAdvisor throwing;
    const GuardedAdvisor guarded(throwing);
    const std::string guid = VOText::kImplGuid;
    const NodeValues values;
    const HostPlaces places;
    const GivenValue value;
    EXPECT_FALSE(guarded.memoryShare(guid, values, places));
    EXPECT_FALSE(guarded.pictureSize(guid, values, places));
    EXPECT_FALSE(guarded.fileRefusal(guid, u"a.bmp"));
    EXPECT_EQ(guarded.checkAheadBytes(guid), 0u);
    EXPECT_TRUE(guarded.nodeWarnings(guid, values, places).empty());
    EXPECT_TRUE(guarded.fontWarnings(guid, values, places).empty());
    EXPECT_TRUE(guarded.valueWarnings(guid, "text", value, places).empty());
    EXPECT_TRUE(guarded.valueError(guid, "font-index", value).empty());
    EXPECT_EQ(guarded.valueUse(guid, "font-index"), ValueUse::kAsRead);
    EXPECT_FALSE(guarded.hasRole(guid, Role::kTextOfSeveralLines));
}

// The host's own expandPath may throw inside the module's answer too.
TEST(GuardedAdvisor, AHostCallbackThatThrowsStaysInsideTheAnswer) {
    NodeValues values;
    GivenValue path;
    path.type = ZEPH_TYPE_STRING;
    path.text = u"picture.bmp";
    path.given = true;
    values.set("path", path);
    HostPlaces places;
    // The return type is spelled out because a body that only throws would deduce void, which does
    // not give the path the callback has to return.
    places.expandPath = [](const std::u16string&) -> std::u16string { throw std::bad_alloc(); };
    // The unguarded call comes first to prove that the advisor really reaches the callback and
    // lets its exception through. Otherwise the guarded call's missing answer could have another
    // cause, such as a file that does not exist.
    EXPECT_THROW(movfxAdvisor().memoryShare(VOBmpFile::kImplGuid, values, places), std::bad_alloc);
    const GuardedAdvisor guarded(movfxAdvisor());
    EXPECT_FALSE(guarded.memoryShare(VOBmpFile::kImplGuid, values, places));
}

}  // namespace
}  // namespace movfx::advice

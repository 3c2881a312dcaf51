/*
 * Hands a module's advisor to a host through a request and a record that the host owns. askAdvisor
 * fills in both and passes them to the module's entry point; answerAdvisorRequest checks them
 * there and writes the pointer. Both sides compare against compiled-in constants, so a mismatch
 * ends as a null advisor.
 */
#include "advice/AdviceRequest.h"

#include <cstring>

namespace movfx::advice {

bool isAdvisorRequest(const ZephEntryPointRequest* request) {
    // The size is compared before the GUID is read, and the compared bytes include the closing
    // NUL.
    return request != nullptr && request->size == kEntryPointRequestSize &&
           std::memcmp(request->guid, kAdvisorInterface, kGuidTextBytes) == 0;
}

int answerAdvisorRequest(ZephEntryPointRequest* request, const Advisor& advisor) {
    if (!isAdvisorRequest(request) || request->record == nullptr) {
        return 1;
    }
    auto* record = static_cast<AdvisorRecord*>(request->record);
    if (record->size != sizeof(AdvisorRecord) || record->version != kAdvisorInterfaceVersion ||
        record->cxxAbi != kAdvisorCxxAbi) {
        return 1;
    }
    record->advisor = &advisor;
    return 0;
}

const Advisor* askAdvisor(int (*getEntryPoints)(ZephEntryPointRequest*)) {
    if (getEntryPoints == nullptr) {
        return nullptr;
    }
    // Zeroed, so the advisor is null until the module writes it.
    AdvisorRecord record{};
    record.size = sizeof record;
    record.version = kAdvisorInterfaceVersion;
    record.cxxAbi = kAdvisorCxxAbi;
    ZephEntryPointRequest request{};
    request.size = kEntryPointRequestSize;
    std::memcpy(request.guid, kAdvisorInterface, kGuidTextBytes);
    request.record = &record;
    // A module may answer 0 without writing the record: that gives no advisor either.
    return getEntryPoints(&request) == 0 ? record.advisor : nullptr;
}

}  // namespace movfx::advice

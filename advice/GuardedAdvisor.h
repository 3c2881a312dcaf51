// A module's advisor as the module hands it to a host (AdviceRequest.h): every question is passed
// on, and an exception out of the answer (std::bad_alloc while a warning is built, or thrown by
// the host's own expandPath) becomes no answer, since nothing may throw across the module's
// boundary.
#pragma once

#include "advice/HostAdvice.h"

namespace movfx::advice {

class GuardedAdvisor final : public Advisor {
public:
    explicit GuardedAdvisor(const Advisor& advisor) : advisor_(advisor) {}

    std::optional<MemoryShare> memoryShare(const std::string& implGuid, const NodeValues& values,
                                           const HostPlaces& places) const override;
    std::optional<PictureSize> pictureSize(const std::string& implGuid, const NodeValues& values,
                                           const HostPlaces& places) const override;
    std::optional<FileRefusal> fileRefusal(const std::string& implGuid,
                                           const std::u16string& path) const override;
    uint64_t checkAheadBytes(const std::string& implGuid) const override;
    std::vector<Warning> nodeWarnings(const std::string& implGuid, const NodeValues& values,
                                      const HostPlaces& places) const override;
    std::vector<Warning> fontWarnings(const std::string& implGuid, const NodeValues& values,
                                      const HostPlaces& places) const override;
    std::vector<Warning> valueWarnings(const std::string& implGuid, std::string_view param,
                                       const GivenValue& value,
                                       const HostPlaces& places) const override;
    std::string valueError(const std::string& implGuid, std::string_view param,
                           const GivenValue& value) const override;
    ValueUse valueUse(const std::string& implGuid, std::string_view param) const override;
    bool hasRole(const std::string& implGuid, Role role) const override;

private:
    const Advisor& advisor_;
};

}  // namespace movfx::advice

/*
 * Passes each question on to the wrapped advisor inside guarded, which turns an exception into the
 * empty answer of that question's type. The host cannot tell such an answer from a real empty one,
 * so a failure reads as nothing to report. The wrapper holds only a reference, so the wrapped
 * advisor must outlive it.
 */
#include "advice/GuardedAdvisor.h"

namespace movfx::advice {
namespace {

// The answer, or the empty one of its type (no share, no warnings, kAsRead, false) when it
// throws.
template <class Answer>
auto guarded(Answer answer) noexcept -> decltype(answer()) {
    // The function is noexcept, so an exception that got past this block would end the process
    // through std::terminate.
    try {
        return answer();
    } catch (...) {
        // The braces value-initialise whatever type the lambda returns: nullopt, 0, an empty
        // vector or string, false. For valueUse that is the enumerator of value 0, which therefore
        // has to stay kAsRead.
        return {};
    }
}

}  // namespace

std::optional<MemoryShare> GuardedAdvisor::memoryShare(const std::string& implGuid,
                                                       const NodeValues& values,
                                                       const HostPlaces& places) const {
    // The lambda can capture by reference because guarded calls it before returning.
    return guarded([&] { return advisor_.memoryShare(implGuid, values, places); });
}

std::optional<PictureSize> GuardedAdvisor::pictureSize(const std::string& implGuid,
                                                       const NodeValues& values,
                                                       const HostPlaces& places) const {
    return guarded([&] { return advisor_.pictureSize(implGuid, values, places); });
}

std::optional<FileRefusal> GuardedAdvisor::fileRefusal(const std::string& implGuid,
                                                       const std::u16string& path) const {
    return guarded([&] { return advisor_.fileRefusal(implGuid, path); });
}

uint64_t GuardedAdvisor::checkAheadBytes(const std::string& implGuid) const {
    // After an exception, 0 tells the host to run no check of this type ahead.
    return guarded([&] { return advisor_.checkAheadBytes(implGuid); });
}

std::vector<Warning> GuardedAdvisor::nodeWarnings(const std::string& implGuid,
                                                  const NodeValues& values,
                                                  const HostPlaces& places) const {
    return guarded([&] { return advisor_.nodeWarnings(implGuid, values, places); });
}

std::vector<Warning> GuardedAdvisor::fontWarnings(const std::string& implGuid,
                                                  const NodeValues& values,
                                                  const HostPlaces& places) const {
    return guarded([&] { return advisor_.fontWarnings(implGuid, values, places); });
}

std::vector<Warning> GuardedAdvisor::valueWarnings(const std::string& implGuid,
                                                   std::string_view param, const GivenValue& value,
                                                   const HostPlaces& places) const {
    return guarded([&] { return advisor_.valueWarnings(implGuid, param, value, places); });
}

std::string GuardedAdvisor::valueError(const std::string& implGuid, std::string_view param,
                                       const GivenValue& value) const {
    // An exception gives the empty string, which means that the node takes the value, so the host
    // does not refuse it.
    return guarded([&] { return advisor_.valueError(implGuid, param, value); });
}

ValueUse GuardedAdvisor::valueUse(const std::string& implGuid, std::string_view param) const {
    return guarded([&]() -> ValueUse { return advisor_.valueUse(implGuid, param); });
}

bool GuardedAdvisor::hasRole(const std::string& implGuid, Role role) const {
    return guarded([&] { return advisor_.hasRole(implGuid, role); });
}

}  // namespace movfx::advice

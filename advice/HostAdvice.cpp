/*
 * Keeps a node's values in the order they are set and answers lookups by name, and gives Advisor
 * the empty answers a module inherits for questions it does not override. The typed and flag
 * queries all go through find, so they agree on which entry counts when a name was set twice.
 */
#include "HostAdvice.h"

namespace movfx::advice {

// Appending may move the stored entries, so a pointer got from find or ofType must not be kept
// across a call to this.
void NodeValues::set(std::string name, GivenValue value) {
    values_.emplace_back(std::move(name), std::move(value));
}

const GivenValue* NodeValues::find(std::string_view name) const {
    // Searched from the back, so the entry set last wins; earlier ones of the same name stay
    // stored but are not reached.
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
        if (it->first == name) {
            return &it->second;
        }
    }
    return nullptr;
}

const GivenValue* NodeValues::ofType(std::string_view name, int32_t type) const {
    // Only the entry that counts is tested: a name set as a string and then as an integer gives
    // null for the string type.
    const GivenValue* value = find(name);
    return value != nullptr && value->type == type ? value : nullptr;
}

bool NodeValues::given(std::string_view name) const {
    const GivenValue* value = find(name);
    // A name that was never set gives false, the same as a default value.
    return value != nullptr && value->given;
}

bool NodeValues::moves(std::string_view name) const {
    const GivenValue* value = find(name);
    return value != nullptr && value->moves;
}

std::optional<MemoryShare> Advisor::memoryShare(const std::string&, const NodeValues&,
                                                const HostPlaces&) const {
    return std::nullopt;
}

std::optional<PictureSize> Advisor::pictureSize(const std::string&, const NodeValues&,
                                                const HostPlaces&) const {
    return std::nullopt;
}

std::optional<FileRefusal> Advisor::fileRefusal(const std::string&, const std::u16string&) const {
    return std::nullopt;
}

uint64_t Advisor::checkAheadBytes(const std::string&) const {
    return 0;
}

std::vector<Warning> Advisor::nodeWarnings(const std::string&, const NodeValues&,
                                           const HostPlaces&) const {
    return {};
}

std::vector<Warning> Advisor::fontWarnings(const std::string&, const NodeValues&,
                                           const HostPlaces&) const {
    return {};
}

std::vector<Warning> Advisor::valueWarnings(const std::string&, std::string_view, const GivenValue&,
                                            const HostPlaces&) const {
    return {};
}

std::string Advisor::valueError(const std::string&, std::string_view, const GivenValue&) const {
    return {};
}

ValueUse Advisor::valueUse(const std::string&, std::string_view) const {
    return ValueUse::kAsRead;
}

bool Advisor::hasRole(const std::string&, Role) const {
    return false;
}

}  // namespace movfx::advice

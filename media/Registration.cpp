/*
 * Exposes the compile-time row table as constants, initialized before any dynamic initializer
 * could read them.
 */
#include "Registration.h"

#include <iterator>

#include "media/RegisteredTypes.h"

namespace movfx::media {

constinit const std::span<const RegistrationRow> kRegistrationTable = RegisteredTypes::kTable;
constinit const size_t kRegistrationTableSize = std::size(RegisteredTypes::kTable);

}  // namespace movfx::media

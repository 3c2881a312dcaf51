/*
 * Defines the table's symbols, constant-initialised so that static constructors elsewhere can
 * already read them.
 */
#include "Registration.h"

#include <iterator>

#include "plugin/RegisteredTypes.h"

namespace movfx {

constinit const std::span<const RegistrationRow> kRegistrationTable = RegisteredTypes::kTable;
constinit const size_t kRegistrationTableSize = std::size(RegisteredTypes::kTable);

}  // namespace movfx

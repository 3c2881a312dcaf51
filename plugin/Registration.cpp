#include "Registration.h"

#include "plugin/TypeEntryPoints.h"
#include "sources/VOColor.h"

namespace movfx {
namespace {

template <class Node>
constexpr RegistrationRow row() {
    return {Node::kImplGuid, &TypeEntryPoints<Node>::fill};
}

}  // namespace

// Adding a node type is one row here, at its place in the documented order.
const RegistrationRow kRegistrationTable[] = {
    row<VOColor>(),
};

const size_t kRegistrationTableSize = sizeof kRegistrationTable / sizeof kRegistrationTable[0];

}  // namespace movfx

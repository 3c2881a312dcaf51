#include "Registration.h"

#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSeriesCombination.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VOCropFilter.h"
#include "filters/VOFrameCapture.h"
#include "filters/VOMarkInOutFilter.h"
#include "filters/VORepeaterFilter.h"
#include "filters/VOResizeFilter.h"
#include "filters/VOSubtitle.h"
#include "plugin/TypeEntryPoints.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"

namespace movfx {
namespace {

template <class Node>
constexpr RegistrationRow row() {
    return {Node::kImplGuid, &TypeEntryPoints<Node>::fill};
}

}  // namespace

// Adding a node type is one row here, at its place in the documented order.
const RegistrationRow kRegistrationTable[] = {
    row<VOBmpFile>(),
    row<VOParallelCombination>(),
    row<VOSeriesCombination>(),
    row<VOCropFilter>(),
    row<VOFrameCapture>(),
    row<VOMarkInOutFilter>(),
    row<VORepeaterFilter>(),
    row<VOResizeFilter>(),
    row<VOSubtitle>(),
    row<VOAlphaBlendTransition>(),
    row<VOSlideTransition>(),
    row<VOColor>(),
    row<VOText>(),
};

const size_t kRegistrationTableSize = sizeof kRegistrationTable / sizeof kRegistrationTable[0];

}  // namespace movfx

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
constexpr RegistrationRow row(const ValidationCheckRow* validationChecks = nullptr) {
    return {Node::kImplGuid, &TypeEntryPoints<Node>::fill, validationChecks};
}

// The BMP file source's "path" must name a file the BMP reader reads.
constexpr ValidationCheckRow kBmpFileChecks[] = {{VOBmpFile::kPath.name, &bmpPathCheck},
                                                 {nullptr, nullptr}};

}  // namespace

// Adding a node type is one row here. The order is the one the host's loader learns the types in:
// VOBmpFile first, then the combinations, the filters, the transitions, VOColor and VOText.
const RegistrationRow kRegistrationTable[] = {
    row<VOBmpFile>(kBmpFileChecks),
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

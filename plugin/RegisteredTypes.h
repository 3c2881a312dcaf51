// movfx's node types, one row each (plugin/Registration.h). Adding a node type is one row here.
#pragma once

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
#include "plugin/Registration.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"

namespace movfx {

// The BMP file source's "path" must name a file the BMP reader reads.
inline constexpr ValidationCheckRow kBmpFileChecks[] = {{VOBmpFile::kPath.name, &bmpPathCheck},
                                                        {nullptr, nullptr}};

// The order is the one the host's loader learns the types in: VOBmpFile first, then the
// combinations, the filters, the transitions, VOColor and VOText.
// clang-format off
using RegisteredTypes = RowList<
    // A file the reader refuses still gives its blank pixel.
    Row<VOBmpFile, kBmpFileChecks, roles(advice::Role::kPictureUnlessOutOfMemory)>,
    Row<VOParallelCombination, kNoChecks, roles(advice::Role::kStack)>,
    Row<VOSeriesCombination>,
    Row<VOCropFilter>,
    Row<VOFrameCapture>,
    Row<VOMarkInOutFilter>,
    Row<VORepeaterFilter>,
    Row<VOResizeFilter>,
    Row<VOSubtitle>,
    Row<VOAlphaBlendTransition>,
    Row<VOSlideTransition>,
    Row<VOColor, kNoChecks, roles(advice::Role::kSolidColour)>,
    Row<VOText>>;
// clang-format on

}  // namespace movfx

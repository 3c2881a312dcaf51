// The media module's node types, one row each (plugin/Registration.h). Adding a node type is one
// row here.
#pragma once

#include "media/VODissolve.h"
#include "media/VOImageFile.h"
#include "media/VOLayer.h"
#include "media/VOTitle.h"
#include "media/VOVideoFile.h"
#include "plugin/Registration.h"
// The effects.
#include "media/VOBlur.h"
#include "media/VOChromaKey.h"
#include "media/VOColorAdjust.h"
#include "media/VOGradient.h"
#include "media/VOIris.h"
#include "media/VOLut.h"
#include "media/VOPush.h"
#include "media/VOWipe.h"

namespace movfx::media {

// Each file source's "path" must name a file it reads.
inline constexpr ValidationCheckRow kImageFileChecks[] = {{VOFile::kPath.name, &imagePathCheck},
                                                          {nullptr, nullptr}};
inline constexpr ValidationCheckRow kVideoFileChecks[] = {{VOFile::kPath.name, &videoPathCheck},
                                                          {nullptr, nullptr}};
// The LUT's "path" must name a .cube file it reads.
inline constexpr ValidationCheckRow kLutChecks[] = {{VOLut::kPath.name, &lutPathCheck},
                                                    {nullptr, nullptr}};

// clang-format off
using RegisteredTypes = RowList<
    Row<VOImageFile, kImageFileChecks>,
    Row<VOVideoFile, kVideoFileChecks>,
    // The title draws its text line by line and takes a family in its "font".
    Row<VOTitle, kNoChecks, roles(advice::Role::kTextOfSeveralLines, advice::Role::kFontByFamily)>,
    Row<VODissolve>,
    Row<VOLayer>,
    // The effects.
    Row<VOWipe>,
    Row<VOPush>,
    Row<VOIris>,
    Row<VOBlur>,
    Row<VOGradient>,
    Row<VOColorAdjust>,
    Row<VOLut, kLutChecks>,
    Row<VOChromaKey>>;
// clang-format on

}  // namespace movfx::media

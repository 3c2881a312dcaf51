#include "Registration.h"

#include "media/VODissolve.h"
#include "media/VOImageFile.h"
#include "media/VOLayer.h"
#include "media/VOTitle.h"
#include "media/VOVideoFile.h"
// The effects.
#include "media/VOBlur.h"
#include "media/VOChromaKey.h"
#include "media/VOColorAdjust.h"
#include "media/VOGradient.h"
#include "media/VOIris.h"
#include "media/VOLut.h"
#include "media/VOPush.h"
#include "media/VOWipe.h"
#include "plugin/TypeEntryPoints.h"

namespace movfx::media {
namespace {

template <class Node>
constexpr RegistrationRow row(const ValidationCheckRow* validationChecks) {
    return {Node::kImplGuid, &TypeEntryPoints<Node>::fill, validationChecks};
}

// Each file source's "path" must name a file it reads.
constexpr ValidationCheckRow kImageFileChecks[] = {{u"path", &imagePathCheck}, {nullptr, nullptr}};
constexpr ValidationCheckRow kVideoFileChecks[] = {{u"path", &videoPathCheck}, {nullptr, nullptr}};
// The LUT's "path" must name a .cube file it reads.
constexpr ValidationCheckRow kLutChecks[] = {{u"path", &lutPathCheck}, {nullptr, nullptr}};

}  // namespace

// Adding a node type is one row here.
const RegistrationRow kRegistrationTable[] = {
    row<VOImageFile>(kImageFileChecks),
    row<VOVideoFile>(kVideoFileChecks),
    row<VOTitle>(nullptr),
    row<VODissolve>(nullptr),
    row<VOLayer>(nullptr),
    // The effects.
    row<VOWipe>(nullptr),
    row<VOPush>(nullptr),
    row<VOIris>(nullptr),
    row<VOBlur>(nullptr),
    row<VOGradient>(nullptr),
    row<VOColorAdjust>(nullptr),
    row<VOLut>(kLutChecks),
    row<VOChromaKey>(nullptr),
};

const size_t kRegistrationTableSize = sizeof kRegistrationTable / sizeof kRegistrationTable[0];

}  // namespace movfx::media

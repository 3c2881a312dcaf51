#include "Registration.h"

#include "media/VODissolve.h"
#include "media/VOImageFile.h"
#include "media/VOLayer.h"
#include "media/VOTitle.h"
#include "media/VOVideoFile.h"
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

}  // namespace

// Adding a node type is one row here.
const RegistrationRow kRegistrationTable[] = {
    row<VOImageFile>(kImageFileChecks),
    row<VOVideoFile>(kVideoFileChecks),
    row<VOTitle>(nullptr),
    row<VODissolve>(nullptr),
    row<VOLayer>(nullptr),
};

const size_t kRegistrationTableSize = sizeof kRegistrationTable / sizeof kRegistrationTable[0];

}  // namespace movfx::media

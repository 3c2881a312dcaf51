// VOLut: its input's colours looked up in a 3D LUT read from the .cube file "path" names
// (media/CubeFile.h), between the table's entries trilinearly; alpha is kept. The file is read
// again when it changes. A file that cannot be read leaves the input as it is: a host refuses
// it at load, with the line that shows why (the node's check, lutPathCheck).
//   "graded": {"type": "VOLut", "input": "clip", "path": "luts/teal-orange.cube"}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/ParameterTable.h"
#include "host/zeph.h"
#include "media/CubeFile.h"
#include "media/PointFilterPicture.h"
#include "platform/Files.h"

namespace movfx::media {

// Each input level's place in the table, per channel: the entry below it (already times the
// channel's stride) and the share of the one above.
class LutChange {
public:
    // Without a LUT the change leaves every pixel as it is.
    explicit LutChange(std::shared_ptr<const CubeLut> lut);
    void apply(uint8_t* rgba, uint32_t count) const;

private:
    void applyOne(uint8_t* p) const;

    std::shared_ptr<const CubeLut> lut_;
    uint32_t below_[3][256] = {};
    float above_[3][256] = {};
    uint32_t stride_[3] = {1, 1, 1};
};

}  // namespace movfx::media

class VOLut : public movfx::FilterNode<VOLut, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{6E1D9B43-A8C5-4F27-B04E-93F2C7A15D68}";

    using GuardedNode::GuardedNode;

    static constexpr movfx::Parameter kPath = movfx::string(
        u"path", "a .cube file of a 3D LUT, sizes 2 to 256, expanded by the graph manager",
        "The LUT the colours are looked up in.");
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kPath};

    // "path" through the graph manager's expandPath, as a file source's; as stored without a
    // manager.
    ZephString getPath() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    // The LUT of the file "path" names now: the one held while the file is the same version.
    std::shared_ptr<const movfx::media::CubeLut> currentLut();

    ZephString heldPath_;
    platform::FileIdentity heldIdentity_;
    std::shared_ptr<const movfx::media::CubeLut> held_;
};

// The check of VOLut's "path": true when the record is named "path", holds a string and names a
// .cube file the node reads. The path is read as it stands.
bool lutPathCheck(const _ZEPHParameter& parameter);

/*
 * Maps each picture's RGB through a 3D table, blending the eight entries around a colour. The work
 * is split so that the per-pixel part stays small: building a LutChange turns each of the 256
 * levels per channel into an offset and a fraction, and apply then only looks these up and blends.
 * For each picture the node borrows its input's, asks currentLut for the table and hands both to a
 * filter picture. The shared pointer keeps a table alive for pictures already made when a newer
 * file replaces it.
 */
#include "VOLut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace movfx::media {

LutChange::LutChange(std::shared_ptr<const CubeLut> lut) : lut_(std::move(lut)) {
    if (!lut_) {
        return;
    }
    // Needs a size of at least 2: with 1 there is no entry above, and n - 2 wraps round.
    const uint32_t n = lut_->size;
    stride_[0] = 1;
    stride_[1] = n;
    stride_[2] = n * n;
    for (int c = 0; c < 3; ++c) {
        const double low = lut_->domainMin[c];
        const double span = lut_->domainMax[c] - low;
        for (int level = 0; level < 256; ++level) {
            // With n = 33 and a domain of 0 to 1, level 128 lands at 16.06: entry 16, share 0.06.
            // Level 255 lands at 32, held as entry 31 with share 1.0.
            const double at = std::clamp((level / 255.0 - low) / span, 0.0, 1.0) * (n - 1);
            // The entry below, at most the last but one, so that the one above exists.
            const uint32_t below = std::min(static_cast<uint32_t>(at), n - 2);
            below_[c][level] = below * stride_[c];
            above_[c][level] = static_cast<float>(at - below);
        }
    }
}

inline void LutChange::applyOne(uint8_t* p) const {
    const uint16_t* table = lut_->table.data();
    // All three levels are looked up before the loop below, which overwrites them in p.
    const size_t base = size_t{below_[0][p[0]]} + below_[1][p[1]] + below_[2][p[2]];
    const float fr = above_[0][p[0]];
    const float fg = above_[1][p[1]];
    const float fb = above_[2][p[2]];
    const size_t sr = stride_[0] * 3, sg = size_t{stride_[1]} * 3, sb = size_t{stride_[2]} * 3;
    const uint16_t* e = table + base * 3;
    for (int c = 0; c < 3; ++c) {
        // The digits are steps up in red, green and blue; the blends below remove them in that
        // order.
        const float c000 = e[c], c100 = e[sr + c], c010 = e[sg + c], c110 = e[sg + sr + c];
        const float c001 = e[sb + c], c101 = e[sb + sr + c], c011 = e[sb + sg + c],
                    c111 = e[sb + sg + sr + c];
        const float c00 = c000 + (c100 - c000) * fr;
        const float c10 = c010 + (c110 - c010) * fr;
        const float c01 = c001 + (c101 - c001) * fr;
        const float c11 = c011 + (c111 - c011) * fr;
        const float c0 = c00 + (c10 - c00) * fg;
        const float c1 = c01 + (c11 - c01) * fg;
        const float value = c0 + (c1 - c0) * fb;
        // 0…65535 to 0…255, rounded.
        p[c] = static_cast<uint8_t>(value * (255.0f / 65535.0f) + 0.5f);
    }
}

void LutChange::apply(uint8_t* rgba, uint32_t count) const {
    if (!lut_) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = rgba + size_t{i} * 4;
        // Fully transparent pixels keep their stored colour.
        if (p[3] != 0) {
            applyOne(p);
        }
    }
}

}  // namespace movfx::media

ZephString VOLut::getPath() const {
    const ZephString stored = movfx::readString<kPath>(*this);
    return getParent() != nullptr ? getParent()->expandPath(stored) : stored;
}

std::shared_ptr<const movfx::media::CubeLut> VOLut::currentLut() {
    const ZephString path = getPath();
    std::FILE* file = platform::openFile(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    platform::FileIdentity identity;
    const bool identified = platform::identifyFile(file, identity);
    // A failed read leaves held_ null, so the next call reads again, as it does when the file has
    // no identity.
    if (!(identified && held_ && path == heldPath_ && identity == heldIdentity_)) {
        movfx::media::CubeRead read;
        try {
            read = movfx::media::readCube(file);
        } catch (...) {
            std::fclose(file);
            throw;
        }
        // Reached only when readCube has not thrown, so a throw leaves the held table, path and
        // identity matching.
        held_ = read.lut;
        heldPath_ = path;
        heldIdentity_ = identified ? identity : platform::FileIdentity{};
    }
    std::fclose(file);
    return held_;
}

Picture* VOLut::makePicture(double timestamp, Picture*) {
    using Looked = movfx::media::PointFilterPicture<movfx::media::LutChange>;
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    return keep(std::make_unique<Looked>(std::move(loan), movfx::media::LutChange(currentLut())));
}

bool lutPathCheck(const _ZEPHParameter& parameter) {
    // The type is tested before value.text is read as a string.
    if (parameter.name == nullptr || movfx::parameterName<VOLut::kPath>() != parameter.name ||
        parameter.type != ZEPH_TYPE_STRING || parameter.value.text == nullptr) {
        return false;
    }
    try {
        return movfx::media::readCubeFile(ZephString(parameter.value.text)).lut != nullptr;
    } catch (...) {
        return false;
    }
}

// 3D LUTs from .cube files, as grading tools write them: "LUT_3D_SIZE N" then N³ rows of three
// numbers, red changing fastest; "TITLE", "DOMAIN_MIN", "DOMAIN_MAX" (and the
// "LUT_3D_INPUT_RANGE" some tools write for both), comments from "#" and blank lines. A file
// that is anything else, or whose table is not a cube of its stated size, is refused with the
// line that shows it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace movfx::media {

struct CubeLut {
    // The sizes the node takes: the .cube format's own bounds.
    static constexpr uint32_t kSmallestSize = 2;
    static constexpr uint32_t kLargestSize = 256;

    uint32_t size = 0;
    float domainMin[3] = {0.0f, 0.0f, 0.0f};
    float domainMax[3] = {1.0f, 1.0f, 1.0f};
    // size³ entries of red, green, blue, each clamped to 0…1 and held as 0…65535.
    std::vector<uint16_t> table;
};

struct CubeRead {
    std::shared_ptr<const CubeLut> lut;  // null when refused
    std::string problem;                 // "line 7: …" when refused
};

// Reads an opened .cube file from its start. Throws std::bad_alloc without memory for the table.
CubeRead readCube(std::FILE* file);

// The same for a file by wide path; a file that cannot be opened is refused as such.
CubeRead readCubeFile(const std::u16string& path);

}  // namespace movfx::media

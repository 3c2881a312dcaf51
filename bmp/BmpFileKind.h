// Why the BMP reader refuses a file, told from its headers in a user's words, so that a host can
// say more than "not a file the reader takes". It follows the reader's own checks of the headers;
// the pixels are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace movfx {

// The bytes of the file's head needed: the file header and the 40 bytes every information
// header has.
constexpr size_t kBmpKindBytes = 54;

// The reason a file whose first bytes are `head` (`length` of them, the whole file when it is
// shorter) is refused, such as "a 32-bit file with bit fields"; empty when its headers are of a
// kind the reader takes.
std::string bmpRefusalReason(const uint8_t* head, size_t length);

}  // namespace movfx

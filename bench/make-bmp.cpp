// make-bmp: writes one of the benchmarks' input pictures (bench/BmpPictures.h) as a BMP file.
//
//   make-bmp OUT.bmp WIDTH HEIGHT [photo|cards] [24|32]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BmpPictures.h"

// Checks the arguments, has makeBmp build the whole file in memory, then writes it in one call.
// The output is opened after the picture exists, so refused arguments leave an existing file
// untouched. Bad arguments exit with 2, a failed write with 1.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make-bmp OUT.bmp WIDTH HEIGHT [photo|cards] [24|32]\n");
        return 2;
    }
    const long width = std::strtol(argv[2], nullptr, 10);
    const long height = std::strtol(argv[3], nullptr, 10);
    const std::string kind = argc > 4 ? argv[4] : "photo";
    const int bits = argc > 5 ? std::atoi(argv[5]) : 24;
    // Text with no leading number parses as 0 and fails the lower bound here.
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || (bits != 24 && bits != 32) ||
        (kind != "photo" && kind != "cards")) {
        std::fprintf(stderr, "make-bmp: sizes 1 to 16384, kind photo or cards, 24 or 32 bits\n");
        return 2;
    }
    const auto bytes = movfx::bench::makeBmp(
        static_cast<uint32_t>(width), static_cast<uint32_t>(height),
        kind == "photo" ? movfx::bench::BmpKind::kPhoto : movfx::bench::BmpKind::kCards, bits);
    std::FILE* file = std::fopen(argv[1], "wb");
    // The close is checked too, because buffered bytes may reach the disk only then.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "make-bmp: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

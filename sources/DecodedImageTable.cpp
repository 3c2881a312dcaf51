#include "DecodedImageTable.h"

#include <cstdio>

#include "framework/SharedDecodes.h"

namespace movfx {

std::shared_ptr<const DecodedBmp> DecodedImageTable::acquire(const std::u16string& path) {
    const auto read = [&path](std::FILE* file, DecodedBmp& into) {
        // A file that does not open is opened again by the reader, which then prints its own line.
        into.read =
            file != nullptr ? into.image.ReadFromOpenFile(file) : into.image.ReadFromFile(path);
        return !into.image.RanOutOfMemory();
    };
    // The lines are printed again for each taker: the reader prints a file's lines each time a
    // node reads it, and a host reading standard output per node sees the same lines whether or
    // not another node shows the same file.
    const auto printLines = [](const DecodedBmp& shared) {
        const std::string& lines = shared.image.TellLines();
        if (!lines.empty()) {
            std::fwrite(lines.data(), 1, lines.size(), stdout);
            std::fflush(stdout);
        }
    };
    return SharedDecodes<DecodedBmp>::table().acquire(path, read, printLines);
}

size_t DecodedImageTable::imagesHeld() {
    return SharedDecodes<DecodedBmp>::table().held();
}

}  // namespace movfx

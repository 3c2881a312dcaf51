#include "FontFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

#include "Files.h"
#include "FontsFolder.h"
#include "Utf8.h"

namespace platform {

std::u16string fallbackFontPath(const std::u16string& folder, int64_t rule) {
    static const std::u16string kArial(u"ARIAL.TTF");
    static const std::u16string kGothic(u"MSGOTHIC.TTC");
    if (rule == 0) {
        const std::u16string arial = findFileInFolder(folder, kArial);
        return !arial.empty() ? arial : findFileInFolder(folder, kGothic);
    }
    if (rule == 1) {
        return findFileInFolder(folder, kGothic);
    }
    return std::u16string();
}

bool canOpenFontFile(const std::u16string& path) {
    // The type is tested before the file is opened: opening a named pipe would wait for a writer.
    return isRegularFile(toUtf8(path)) && fileExists(path);
}

namespace {

// FreeType reads the font through the stream of a file opened by openFile, so that only a
// regular file is ever opened (a named pipe swapped in would keep a second open waiting).
unsigned long readFontStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                             unsigned long count) {
    auto* file = static_cast<std::FILE*>(stream->descriptor.pointer);
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        return count == 0 ? 1 : 0;  // a seek (count 0) reports failure by a non-zero answer
    }
    return count == 0 ? 0 : static_cast<unsigned long>(std::fread(buffer, 1, count, file));
}

void closeFontStream(FT_Stream) {}

}  // namespace

namespace {

// Opens face `faceIndex` of the file as canUseFontFile says: the number of faces in the file, or
// -1 when that face does not open.
long openFaceCountingFaces(const std::u16string& path, long faceIndex) {
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        return -1;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
    }
    FT_Library library = nullptr;
    long faces = -1;
    if (size > 0 && FT_Init_FreeType(&library) == 0) {
        FT_StreamRec stream{};
        stream.size = static_cast<unsigned long>(size);
        stream.descriptor.pointer = file;
        stream.read = readFontStream;
        stream.close = closeFontStream;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &stream;
        FT_Face face = nullptr;
        if (FT_Open_Face(library, &args, faceIndex, &face) == 0) {
            faces = face->num_faces;
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    std::fclose(file);
    return faces;
}

}  // namespace

bool canUseFontFile(const std::u16string& path, long faceIndex) {
    return openFaceCountingFaces(path, faceIndex) >= 0;
}

long countFontFaces(const std::u16string& path) {
    return std::max(openFaceCountingFaces(path, 0), 0L);
}

}  // namespace platform

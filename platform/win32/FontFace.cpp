#include "platform/FontFace.h"

#include <windows.h>

#include <new>

#include "platform/win32/WidePath.h"

// FreeType's own Windows opener takes a narrow name in the ANSI code page, which cannot name
// every file. The file is opened here by its wide name and mapped read-only, as that opener does,
// and FreeType reads the mapping through a memory stream.

namespace platform {
namespace {

void closeMappedStream(FT_Stream stream) {
    UnmapViewOfFile(stream->descriptor.pointer);
    delete stream;
}

// The whole file mapped read-only, or null. The handles can be closed at once: the view keeps
// the mapping alive until it is unmapped.
const unsigned char* mapFile(const std::wstring& name, unsigned long& size) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    LARGE_INTEGER fileSize{};
    const void* view = nullptr;
    // An empty file cannot be mapped; FreeType's sizes are unsigned long, 32 bits here.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &fileSize) &&
        fileSize.QuadPart > 0 && fileSize.QuadPart <= 0xFFFFFFFF) {
        if (const HANDLE mapping =
                CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
            view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping);
        }
    }
    CloseHandle(file);
    size = static_cast<unsigned long>(fileSize.QuadPart);
    return static_cast<const unsigned char*>(view);
}

}  // namespace

FT_Error openFontFace(FT_Library library, const std::u16string& path, FT_Long index,
                      FT_Face* face) {
    std::wstring name;
    if (library == nullptr || !toWidePath(path, name)) {
        return FT_Err_Cannot_Open_Resource;
    }
    unsigned long size = 0;
    const unsigned char* view = mapFile(name, size);
    if (view == nullptr) {
        return FT_Err_Cannot_Open_Resource;
    }
    FT_Stream stream = new (std::nothrow) FT_StreamRec{};
    if (stream == nullptr) {
        UnmapViewOfFile(view);
        return FT_Err_Out_Of_Memory;
    }
    stream->base = const_cast<unsigned char*>(view);
    stream->size = size;
    stream->descriptor.pointer = const_cast<unsigned char*>(view);
    stream->close = &closeMappedStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    // From here FreeType owns the stream: it calls close when the face is done, or at once when
    // the face cannot be opened.
    return FT_Open_Face(library, &args, index, face);
}

}  // namespace platform

#include "platform/FontFace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "platform/Utf8.h"

namespace platform {
namespace {

// FreeType reads the face through the descriptor opened below, never by the name again: a file
// swapped for a named pipe between the check and a second open could block that open.
unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                     unsigned long count) {
    if (count == 0) {
        return offset <= stream->size ? 0 : 1;  // a seek: 0 for success
    }
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<unsigned long>(got);
    }
    return done;
}

// Called by FreeType when the face is done, and when opening it fails.
void closeStream(FT_Stream stream) {
    ::close(static_cast<int>(stream->descriptor.value));
    delete stream;
}

}  // namespace

FT_Error openFontFace(FT_Library library, const std::u16string& path, FT_Long index,
                      FT_Face* face) {
    // A broken surrogate pair cuts the UTF-8 path short, so such a path normally fails.
    const std::string name = toUtf8(path);
    if (name.empty() || name.find('\0') != std::string::npos) {
        return FT_Err_Cannot_Open_Resource;
    }
    // O_NONBLOCK: a named pipe without a writer would block the open for ever. Only a regular
    // file is kept, and its reads never block.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return FT_Err_Cannot_Open_Resource;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<unsigned long long>(status.st_size) > ULONG_MAX) {
        ::close(fd);
        return FT_Err_Cannot_Open_Resource;
    }
    FT_Stream stream = new (std::nothrow) FT_StreamRec{};
    if (stream == nullptr) {
        ::close(fd);
        return FT_Err_Out_Of_Memory;
    }
    stream->size = static_cast<unsigned long>(status.st_size);
    stream->descriptor.value = fd;
    stream->read = readAt;
    stream->close = closeStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    // FreeType owns the stream from here: it calls closeStream on failure as on FT_Done_Face.
    return FT_Open_Face(library, &args, index, face);
}

}  // namespace platform

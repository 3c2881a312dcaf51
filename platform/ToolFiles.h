// zeph-render's files, named by UTF-8 names whatever the system's own encoding: outputs created
// and moved into place without replacing what is there, whole files read within a bound. One
// implementation in posix/ToolFiles.cpp, one in win32/ToolFiles.cpp, in the library
// movfx_tool_files, which the plug-in modules do not link (they open files through Files.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

// How reading a whole file ended (readWholeFile).
enum class WholeFileRead {
    kRead,
    kNotOpened,  // the system's reason is given
    kFolder,
    kNotRegular,  // a pipe, a device, a socket: reading it could wait for ever
    kTooLarge,    // larger than the bound, when opened or while it was read
    kReadFailed,
};

// Reads the regular file `name` whole into `text`, without waiting on a named pipe; `reason` is
// set for kNotOpened, in the words the Linux build gives on both systems where they name the
// same case ("No such file or directory", "Permission denied"). A file larger than `limit`
// bytes is refused, also when it grows while it is read: never more than one byte past the
// bound is read.
WholeFileRead readWholeFile(const std::string& name, size_t limit, std::string& text,
                            std::string& reason);

// What a name is on the disk, symbolic links followed.
enum class FileKind {
    kNone,     // nothing of that name, a link to nothing, or a name that cannot be looked up
    kRegular,  // a file
    kFolder,
    kStream,  // a FIFO or a character device: it takes bytes as a stream and is never replaced
    kOther,   // a block device, a socket...
};
FileKind fileKind(const std::string& name);

// Opens the regular file `name` for reading, in binary, without waiting on a named pipe: the
// type is checked on what was opened, so a name swapped for a FIFO meanwhile is refused too.
// null when it cannot be opened (`kind` kNone, errno set) or is not a regular file (`kind`
// says what it is).
std::FILE* openRegularFile(const std::string& name, FileKind& kind);

// Creates the file `name` for writing, new: never a file that exists, nor through a symbolic
// link (O_CREAT | O_EXCL | O_NOFOLLOW on POSIX, CREATE_NEW on Windows). null with errno set
// (EEXIST when the name is taken).
std::FILE* createNewFile(const std::string& name);

// Opens an existing FIFO or character device for writing, as it is (nothing created or
// truncated). A FIFO without a reader is waited for until one comes or `stopWaiting` answers
// true; then null with errno EINTR.
std::FILE* openStream(const std::string& name, bool (*stopWaiting)());

// Renames `from` to `to` in one step (rename on POSIX, MoveFileExW on Windows), so that `to` is
// never half written. A file of that name is replaced only when `replace` is set; otherwise
// `exists` is set and nothing moves. false with the system's message in `reason`.
bool replaceFile(const std::string& from, const std::string& to, bool replace, bool& exists,
                 std::string& reason);
// The device a file name stands for where the system reserves it, or empty: on Windows "CON",
// "NUL.png", "com1.tar.gz" and the like name a device in every folder, whatever their extension;
// nothing elsewhere.
std::string deviceName(const std::string& name);
// Removes a file if it is there; errors are ignored (it is a leftover being tidied up).
void removeFile(const std::string& name);

// UTF-8 names as paths and back: a narrow path is in the ANSI code page on Windows.
inline std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string fromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform

// zeph-render's seam to the operating system: one implementation in posix/System.cpp, one in
// win32/System.cpp. Every text here is UTF-8, whatever the system's own encoding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zephrender::sys {

// The command line's arguments after the program's name.
std::vector<std::string> arguments(int argc, char** argv);

// The folder of the running program, or empty.
std::filesystem::path programFolder();

// Opens a file by its UTF-8 name, as fopen does; null with errno set when it cannot.
std::FILE* openFile(const std::string& name, const char* mode);

// Standard output and error carry bytes as they are written: raw frames and PNG files must
// not gain a carriage return before each line feed, and every text line ends as on Linux.
void useBinaryStreams();

// Writes UTF-8 text to standard error. A Windows console shows the bytes it is given in its own
// code page, which garbles every character past ASCII, so there the text goes to the console as
// wide characters (WriteConsoleW); to a file or a pipe the bytes go as they are.
void writeError(const std::string& text);

// Whether standard error is a terminal (the progress bar is drawn only there).
bool errorIsTerminal();

// A stream on the original standard output, after which file descriptor 1 is a duplicate of
// standard error; null (and nothing changed) when that cannot be done.
std::FILE* divertOutput();

// What a name is on the disk, symbolic links followed.
enum class FileKind {
    kNone,     // nothing of that name, a link to nothing, or a name that cannot be looked up
    kRegular,  // a file
    kFolder,
    kStream,  // a FIFO or a character device: it takes bytes as a stream and is never replaced
    kOther,   // a block device, a socket...
};
FileKind fileKind(const std::string& name);

// Creates the file `name` for writing, new: never a file that exists, nor through a symbolic
// link (O_CREAT | O_EXCL | O_NOFOLLOW on POSIX, CREATE_NEW on Windows). null with errno set
// (EEXIST when the name is taken).
std::FILE* createNewFile(const std::string& name);

// Opens an existing FIFO or character device for writing, as it is (nothing created or
// truncated). A FIFO without a reader is waited for until one comes or interrupted() is set;
// then null with errno EINTR.
std::FILE* openStream(const std::string& name);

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

// A write to a pipe or FIFO whose reader has gone fails with EPIPE instead of ending the
// process by SIGPIPE: the tool then says it could not write, with its own exit status.
void ignoreBrokenPipes();

// From here on, SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and closing the console on Windows) only
// set a flag that interrupted() reads: the render stops after the frame in hand and tidies up.
// A second Ctrl+C or SIGTERM, when the render has not stopped (a write that a FIFO's reader
// never takes), ends the process as the signal does by default; temporary files may be left.
void catchInterrupts();
bool interrupted();

// The machine's physical memory in bytes; 0 when the system does not tell.
uint64_t physicalMemory();
// The most memory the process may map, in bytes; 0 when there is no limit.
uint64_t processMemoryLimit();
// The memory the process has mapped now (code, libraries, heap, stacks), in bytes; 0 when the
// system does not tell.
uint64_t mappedMemory();

// A loaded module; an empty path names the program itself.
void* loadModule(const std::string& path, std::string& reason);
void* moduleFunction(void* module, const char* name);

// UTF-8 texts as paths and back: a narrow path is in the ANSI code page on Windows.
inline std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string fromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace zephrender::sys

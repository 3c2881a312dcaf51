// zeph-render's seam to the operating system for what is not a file (the files are ToolFiles.h,
// the threads Threads.h): the command line, the standard streams, signals, memory and modules.
// One implementation in posix/ToolSystem.cpp, one in win32/ToolSystem.cpp, in the library
// movfx_tool_files with the tool's files; the plug-in modules do not link it. Every text here is
// UTF-8, whatever the system's own encoding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The command line's arguments after the program's name.
std::vector<std::string> arguments(int argc, char** argv);

// The folder of the running program, or empty.
std::filesystem::path programFolder();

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

// A write to a pipe or FIFO whose reader has gone fails with EPIPE instead of ending the
// process by SIGPIPE: the tool then says it could not write, with its own exit status.
void ignoreBrokenPipes();

// From here on, SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and closing the console on Windows) only
// set a flag that interrupted() reads: the render stops after the frame in hand and tidies up.
// A second Ctrl+C or SIGTERM, when the render has not stopped (a write that a FIFO's reader
// never takes), ends the process as the signal does by default; temporary files may be left.
void catchInterrupts();
bool interrupted();

// A file's modification time (in the system's own ticks: nanoseconds on POSIX, 100 ns on
// Windows) and size; false when it cannot be read (absent). On Windows the C runtime's stat, and
// so std::filesystem::last_write_time, gives whole seconds only, and two saves within a second
// of the same size would look alike: GetFileAttributesExW gives the file system's own time.
bool fileStamp(const std::string& path, int64_t& modified, uint64_t& size);

// The machine's physical memory in bytes; 0 when the system does not tell.
uint64_t physicalMemory();
// The most memory the process may map, in bytes; 0 when there is no limit.
uint64_t processMemoryLimit();
// The memory the process has mapped now (code, libraries, heap, stacks), in bytes; 0 when the
// system does not tell.
uint64_t mappedMemory();

// Why the module file `path` may not be loaded, or empty. Loading runs the module's code as this
// user, so, as ssh does with its keys, the file and every folder above it (of the path as given
// and of the file it leads to) must be owned by this user or root and writable by them alone: a
// folder writable by others is allowed only with the sticky bit (as /tmp), and one writable by
// its group only when the group is this user's own. Nothing is checked on Windows, whose folders
// are guarded by access lists. The reason names files and folders through `quote`, the tool's
// own quoting of a name in a message.
std::string unsafeModuleReason(const std::string& path, std::string (*quote)(std::string_view));

// A loaded module; an empty path names the program itself.
void* loadModule(const std::string& path, std::string& reason);
void* moduleFunction(void* module, const char* name);

}  // namespace platform

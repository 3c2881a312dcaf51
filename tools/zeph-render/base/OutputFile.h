// One output file written whole. A file is written under a temporary name of its own in its
// folder, created new (never through a link or over a file that is there), and renamed into
// place when complete, so that a render that fails, is stopped or runs beside another never
// leaves a truncated or mixed file. A FIFO or a character device (/dev/null, a terminal) takes
// the bytes as a stream and is never replaced; a folder or a block device is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zephrender {

// Why `name` cannot take an output file, or empty when it can: a folder, a block device, a
// socket. Checked for every output name before anything is rendered.
std::string outputRefusal(const std::string& name);

// Whether `name` (its links followed) is a FIFO or a character device, written as a stream.
bool isStreamTarget(const std::string& name);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // what was not committed is closed, and a temporary file removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `name` for writing. A symbolic link is followed: the file it leads to is the one
    // replaced, and the link stays. Without `overwrite` a file that appears under the name while
    // this one is written is kept, and commit() fails. false with a message in `error`.
    bool open(const std::string& name, bool overwrite, std::string& error);
    std::FILE* file() const { return file_; }
    bool isStream() const { return stream_; }

    // Closes the file and renames a temporary one into place; false with `error` set (the
    // temporary file is then removed).
    bool commit(std::string& error);

private:
    std::string name_;       // as given, for the messages
    std::string target_;     // the name with its links followed: the file that is replaced
    std::string temporary_;  // the file being written, until it is renamed
    std::FILE* file_ = nullptr;
    bool stream_ = false;
    bool overwrite_ = false;
};

// Writes `size` bytes as the whole file `name`, through an OutputFile.
bool writeWholeFile(const std::string& name, const uint8_t* bytes, size_t size, bool overwrite,
                    std::string& error);

// Writes `size` bytes and flushes; false with `error` set (the system's message) otherwise.
bool writeBytes(std::FILE* file, const uint8_t* bytes, size_t size, std::string& error);

}  // namespace zephrender

// The console of zeph-render: its messages on standard error, the progress bar, and the stream
// that carries results on standard output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zephrender {

// "zeph-render: error: MESSAGE" on standard error. Messages hold outside text (file names,
// patterns, the loader's dlerror), so every line is passed through terminalSafe here.
void printError(const std::string& message);
// Whole lines on standard error, terminal-safe.
void printLines(const std::vector<std::string>& lines);

// Flushes and closes a stream that carries results (standard output or its duplicate); false,
// with the reason in `error`, when anything written to it could not be written: a result that
// never arrived must not end in success.
bool closeResults(std::FILE* file, std::string& error);

// Where results go. When standard output carries results (raw frames, --pixel, --info, the
// type lists), the plug-in's own standard-output lines (the BMP reader's warnings) are moved to
// standard error: file descriptor 1 then points at standard error for the whole run, and the
// results are written to a duplicate of the original standard output.
class ResultStream {
public:
    explicit ResultStream(bool divert);
    ~ResultStream();
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;
    std::FILE* file() const { return file_; }
    // closeResults on the stream; after it the stream is closed.
    bool close(std::string& error);

private:
    std::FILE* file_ = nullptr;
};

// A bar on standard error, drawn only when standard error is a terminal.
class Progress {
public:
    explicit Progress(size_t total);
    void step(size_t done);
    void finish();
    bool shown() const { return shown_; }

private:
    size_t total_;
    bool shown_;
};

}  // namespace zephrender

// The console of zeph-render: its messages on standard error, the progress bar, and the stream
// that carries results on standard output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zephrender {

// printf to standard error, through platform::writeError: a Windows console gets wide text.
// (MinGW's C++ headers use its own printf, which knows %zu: the GNU format, not the msvcrt one.)
#if defined(_WIN32)
void printToError(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void printToError(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// "zeph-render: error: MESSAGE" on standard error. Messages hold outside text (file names,
// patterns, the loader's dlerror), so every line is passed through terminalSafe here.
void printError(const std::string& message);
// Whole lines on standard error, terminal-safe.
void printLines(const std::vector<std::string>& lines);

// When fewer of `asked` threads started than asked (`error`: the system's error number), the
// warning that says so: "only 3 of 8 row threads could be started (Resource temporarily
// unavailable); rendering with 3". `what`: "row threads"; `doing`: "rendering".
void warnFewerThreads(unsigned asked, unsigned started, int error, const char* what,
                      const char* doing);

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

// The progress of a render on standard error, only when standard error is a terminal and -q
// was not given: one line redrawn, "frame 57 of 201  43.2 frames/s  elapsed 0:01.3  left
// 0:03.3", and at the end "zeph-render: wrote 201 frames in 2.3 s (87.4 frames/s)".
class Progress {
public:
    Progress(size_t total, bool quiet);
    void step(size_t done);
    // Ends the redrawn line and writes the closing line, `what` after it (the files written).
    void finish(size_t written, const std::string& what);
    // Ends the redrawn line, so that a message after it starts on a line of its own.
    void interrupt();
    bool shown() const { return shown_; }

private:
    double elapsed() const;
    size_t total_;
    bool shown_;
    bool drawn_ = false;
    double started_;
    double lastDrawn_ = -1;
};

// "1.3" seconds as "0:01.3", an hour and more as "1:02:03".
std::string clockTime(double seconds);

}  // namespace zephrender

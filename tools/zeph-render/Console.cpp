/*
 * Sends messages and progress to standard error and keeps results on a stream of their own.
 * ResultStream picks that stream on construction and holds it until close passes it to
 * closeResults, which turns a failed write into an error text. Its destructor reports nothing, so
 * a caller that needs to know of a failure calls close first.
 */
#include "Console.h"

#include "System.h"

#include <cerrno>
#include <cstring>

#include "Text.h"

namespace zephrender {

void printError(const std::string& message) {
    std::fprintf(stderr, "zeph-render: error: %s\n", terminalSafe(message).c_str());
}

void printLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fprintf(stderr, "%s\n", terminalSafe(line).c_str());
    }
}

bool closeResults(std::FILE* file, std::string& error) {
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    // Saved now because fclose may overwrite errno.
    int problem = errno;
    const bool closed = std::fclose(file) == 0;
    if (problem == 0) {
        problem = errno;
    }
    if (flushed && closed) {
        return true;
    }
    error = problem != 0 ? std::strerror(problem) : "a write failed";
    return false;
}

ResultStream::ResultStream(bool divert) {
    if (!divert) {
        file_ = stdout;
        return;
    }
    // Flushed before standard output is diverted, or text still in the buffer would follow it to
    // standard error.
    std::fflush(stdout);
    file_ = sys::divertOutput();
    if (file_ == nullptr) {
        file_ = stdout;  // nothing diverted: results and plug-in lines share standard output
    }
}

ResultStream::~ResultStream() {
    std::fflush(stdout);
    if (file_ != nullptr && file_ != stdout) {
        std::fclose(file_);
    }
}

bool ResultStream::close(std::string& error) {
    std::FILE* file = file_;
    // Cleared first so that the destructor does not close the stream again.
    file_ = nullptr;
    return file == nullptr || closeResults(file, error);
}

Progress::Progress(size_t total) : total_(total), shown_(total > 1 && sys::errorIsTerminal()) {}

void Progress::step(size_t done) {
    if (!shown_) {
        return;
    }
    constexpr size_t kWidth = 30;
    // done must not exceed total_, or kWidth - filled wraps. Step 5 of 8 gives 150 / 8 = 18 marks
    // and 12 dashes.
    const size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
    std::string bar(filled, '#');
    bar.append(kWidth - filled, '-');
    std::fprintf(stderr, "\rzeph-render [%s] %zu/%zu frames", bar.c_str(), done, total_);
    std::fflush(stderr);
}

void Progress::finish() {
    if (shown_) {
        std::fprintf(stderr, "\n");
    }
}

}  // namespace zephrender

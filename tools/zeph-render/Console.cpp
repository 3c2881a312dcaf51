#include "Console.h"

#include "System.h"

namespace zephrender {

void printError(const std::string& message) {
    std::fprintf(stderr, "zeph-render: error: %s\n", message.c_str());
}

void printLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

ResultStream::ResultStream(bool divert) {
    if (!divert) {
        file_ = stdout;
        return;
    }
    std::fflush(stdout);
    file_ = sys::divertOutput();
    if (file_ == nullptr) {
        file_ = stdout;  // nothing diverted: results and plug-in lines share standard output
    }
}

ResultStream::~ResultStream() {
    std::fflush(stdout);
    if (file_ != stdout) {
        std::fclose(file_);
    }
}

Progress::Progress(size_t total) : total_(total), shown_(total > 1 && sys::errorIsTerminal()) {}

void Progress::step(size_t done) {
    if (!shown_) {
        return;
    }
    constexpr size_t kWidth = 30;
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

/*
 * Formats the tool's messages for standard error, times and draws the progress line, and manages
 * the stream that carries results. The messages composed here end in printToError, which formats
 * the whole text before handing it to the platform layer. Progress measures from its construction;
 * step redraws one line in place, and interrupt or finish ends it. ResultStream picks its stream
 * when constructed, and close reports whether the results got through.
 */
#include "tools/zeph-render/base/Console.h"

#include "platform/ToolSystem.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>

#include "tools/zeph-render/base/Text.h"

namespace zephrender {

void printToError(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // Measuring the length uses up `arguments`, so the second pass needs its own copy. An empty
    // result or a formatting failure writes nothing.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        // One byte more than the length, for the terminator vsnprintf writes; pop_back then drops
        // it.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
        platform::writeError(text);
    }
    va_end(again);
}

void printError(const std::string& message) {
    // The message goes in as an argument, never as the format, so a percent sign in a file name
    // stays plain text.
    printToError("zeph-render: error: %s\n", terminalSafe(message).c_str());
}

void printLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        printToError("%s\n", terminalSafe(line).c_str());
    }
}

void warnFewerThreads(unsigned asked, unsigned started, int error, const char* what,
                      const char* doing) {
    if (started >= asked) {
        return;
    }
    const std::string reason = std::string(" (") + std::strerror(error) + ")";
    if (started == 0) {
        printToError("zeph-render: warning: no %s could be started%s; %s on the main thread\n",
                     what, reason.c_str(), doing);
    } else {
        printToError("zeph-render: warning: only %u of %u %s could be started%s; %s with %u\n",
                     started, asked, what, reason.c_str(), doing, started);
    }
}

bool closeResults(std::FILE* file, std::string& error) {
    // Cleared so that an older, unrelated error number is not given as the reason. ferror also
    // catches a write that failed earlier, whose number may be gone by now: hence the plain "a
    // write failed".
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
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
    // Text still buffered must leave before descriptor 1 is moved, or it would come out on
    // standard error.
    std::fflush(stdout);
    file_ = platform::divertOutput();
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
    // Forgotten before closing, so the destructor does not close it again and a second close
    // returns true.
    file_ = nullptr;
    return file == nullptr || closeResults(file, error);
}

namespace {
double now() {
    // A steady clock, so setting the system's time does not disturb the rates.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

std::string clockTime(double seconds) {
    // Written as a negation so that NaN becomes 0 too.
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    char text[32];
    // Rounded to tenths before splitting, so the carry reaches the minutes: 59.96 gives 600 tenths
    // and "1:00.0", not "0:60.0".
    const auto tenths = static_cast<long long>(seconds * 10 + 0.5);
    const long long whole = tenths / 10;
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", whole / 60, whole % 60, tenths % 10);
    }
    return text;
}

Progress::Progress(size_t total, bool quiet)
    : total_(total), shown_(!quiet && platform::errorIsTerminal()), started_(now()) {}

double Progress::elapsed() const {
    return now() - started_;
}

void Progress::step(size_t done) {
    if (!shown_ || total_ <= 1) {
        return;
    }
    // Redrawn ten times a second at most, and at the last frame.
    const double t = elapsed();
    // lastDrawn_ starts at -1, so the first step is drawn at once.
    if (done < total_ && t - lastDrawn_ < 0.1) {
        return;
    }
    lastDrawn_ = t;
    // 50 of 200 frames after 2 s make 25 frames/s, and the 150 left show as "0:06.0". `done` must
    // not pass total_, as the subtraction is unsigned.
    const double rate = t > 0 ? static_cast<double>(done) / t : 0;
    const std::string left =
        rate > 0 ? clockTime(static_cast<double>(total_ - done) / rate) : std::string("?");
    // The spaces at the end cover a longer line drawn before.
    printToError("\rframe %zu of %zu  %.1f frames/s  elapsed %s  left %s    ", done, total_, rate,
                 clockTime(t).c_str(), left.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::interrupt() {
    if (drawn_) {
        printToError("\n");
        drawn_ = false;
    }
}

void Progress::finish(size_t written, const std::string& what) {
    if (!shown_) {
        return;
    }
    interrupt();
    const double t = elapsed();
    printToError("zeph-render: wrote %zu frame%s in %.1f s (%.1f frames/s)%s\n", written,
                 written == 1 ? "" : "s", t, t > 0 ? static_cast<double>(written) / t : 0.0,
                 what.c_str());
}

}  // namespace zephrender

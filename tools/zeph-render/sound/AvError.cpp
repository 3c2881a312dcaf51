/*
 * Turns the libraries' error codes into text, joined with the reason they logged, and supplies the
 * seek and open callbacks for their I/O. The log callback keeps the latest error line in one
 * string under a mutex, and taking the line empties it. No line is kept until ownLibraryLog has
 * run.
 */
#include "tools/zeph-render/sound/AvError.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace zephrender {
namespace {

// The last error line the libraries logged, from any thread; lines of lesser levels are dropped.
std::mutex libraryLogMutex;
std::string lastLibraryError;

void keepLibraryError(void*, int level, const char* format, va_list args) {
    // Levels grow as severity falls, so fatal and panic lines are kept too.
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string text = line;
    // Trimmed so that the line reads on into " (TEXT)": "Bad value.\n" becomes "Bad value".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    std::lock_guard lock(libraryLogMutex);
    lastLibraryError = text;
}

std::string takeLibraryError() {
    std::lock_guard lock(libraryLogMutex);
    return std::exchange(lastLibraryError, std::string());
}

}  // namespace

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string avErrorWithLog(int code) {
    const std::string text = avError(code);
    const std::string logged = takeLibraryError();
    return logged.empty() ? text : logged + " (" + text + ")";
}

void forgetLibraryLog() {
    takeLibraryError();
}

void ownLibraryLog() {
    static std::once_flag owned;
    std::call_once(owned, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(&keepLibraryError);
    });
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    // A size query must not move the file, so the position is saved and put back; if that fails,
    // so does the query.
    if ((whence & AVSEEK_SIZE) != 0) {
        const off_t here = ::ftello(file);
        if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) {
            return AVERROR(errno);
        }
        const off_t size = ::ftello(file);
        return ::fseeko(file, here, SEEK_SET) == 0 ? size : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag of FFmpeg's own that fseeko does not know, so it is masked out.
    if (::fseeko(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) {
        return AVERROR(errno);
    }
    return ::ftello(file);
}

int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace zephrender

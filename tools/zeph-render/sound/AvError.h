// FFmpeg's libraries as the tool uses them (builds with FFmpeg only): the text of their errors,
// their log, which never reaches standard error, and the callbacks of the I/O contexts the tool
// gives them over files it opened itself (MuxerOutput.h, DemuxerInput.h).
#pragma once

#include <cstdint>
#include <string>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;

namespace zephrender {

// The text the libraries give for one of their error codes.
std::string avError(int code);

// The same after the error line the libraries logged since the last call (their reason for
// refusing a setting), when they logged one: "LINE (TEXT)".
std::string avErrorWithLog(int code);

// Forgets the line kept so far, so that the next avErrorWithLog tells only what follows.
void forgetLibraryLog();

// Takes the libraries' log for the process, once, before they are first used: their lines
// never reach standard error, and the last error line is kept for avErrorWithLog.
void ownLibraryLog();

// An AVIOContext's seek over a std::FILE* (its opaque), AVSEEK_SIZE included.
int64_t seekFile(void* opaque, int64_t offset, int whence);

// The io_open of a format context that may open no other file by name (a playlist's entries,
// a muxer's segments): every such open is refused.
int refuseOpen(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
               AVDictionary** options);

}  // namespace zephrender

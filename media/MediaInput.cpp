/*
 * Opens one media file for FFmpeg's demuxers through a C FILE handle, and puts in words why a file
 * cannot be used. Opening notes the file's identity, names its kind from its first bytes, turns
 * away lists that point to other files, and only then hands the file to libavformat through the
 * read and seek callbacks. The handle, the I/O context and the format context belong to one
 * MediaInput, so an early return on failure releases what was made so far through its destructor.
 * The kind found at the start is reused in the later error messages.
 */
#include "MediaInput.h"

#include <sys/types.h>

#include <cstring>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/Utf8.h"

namespace movfx::media {
namespace {

constexpr int kIoBufferBytes = 1 << 16;
// Enough for the signatures tested below: the furthest, such as WEBP at offset 8, ends at byte 12.
constexpr size_t kKindBytes = 16;

// A short read is passed on as it is. A read of no bytes becomes AVERROR_EOF, since FFmpeg does
// not take 0 as the end of the data.
int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* file = static_cast<std::FILE*>(opaque);
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), file);
    return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    // FFmpeg asks for the size through this same callback. The position is put back afterwards,
    // because the demuxer goes on reading from where it was.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::ftello(file);
        if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) {
            return -1;
        }
        const off_t end = ::ftello(file);
        ::fseeko(file, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is a flag added to the origin; without it, whence is the plain SEEK_ value
    // fseeko takes.
    whence &= ~AVSEEK_FORCE;
    if (::fseeko(file, static_cast<off_t>(offset), whence) != 0) {
        return -1;
    }
    return ::ftello(file);
}

// Demuxers that name other files or addresses (playlists, concat lists, image patterns, the
// external data references of MOV) open them through the context's io_open, or, for the inner
// contexts of concat lists, through the protocols the whitelist names: both refuse, so that a
// node reads the one file its "path" names and nothing a file points to.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

bool startsWith(const unsigned char* head, size_t length, const char* magic, size_t at = 0) {
    const size_t n = std::strlen(magic);
    // The length is tested first, so a head too short for the signature does not match and memcmp
    // stays within the bytes read.
    return length >= at + n && std::memcmp(head + at, magic, n) == 0;
}

}  // namespace

// Tests the signatures in turn and returns a phrase that fits after "it is". MediaInput::open
// compares the two list phrases word for word, so a change to either must be made there too.
std::string describeFileKind(const unsigned char* head, size_t length) {
    if (length == 0) {
        return "an empty file";
    }
    if (startsWith(head, length, "\x89PNG\r\n\x1a\n")) {
        return "a PNG file";
    }
    if (startsWith(head, length, "\xff\xd8\xff")) {
        return "a JPEG file";
    }
    if (startsWith(head, length, "GIF8")) {
        return "a GIF file";
    }
    if (startsWith(head, length, "RIFF") && startsWith(head, length, "WEBP", 8)) {
        return "a WebP file";
    }
    if (startsWith(head, length, "RIFF") && startsWith(head, length, "AVI ", 8)) {
        return "an AVI file";
    }
    if (startsWith(head, length, "RIFF") && startsWith(head, length, "WAVE", 8)) {
        return "a WAV sound file";
    }
    if (startsWith(head, length, "II*") || startsWith(head, length, "MM\0*")) {
        return "a TIFF file";
    }
    if (startsWith(head, length, "BM")) {
        return "a BMP file";
    }
    if (startsWith(head, length, "ftyp", 4)) {
        return "an MP4 or MOV file";
    }
    if (startsWith(head, length, "\x1a\x45\xdf\xa3")) {
        return "a Matroska or WebM file";
    }
    // An MP3 without an ID3 tag starts at a frame, whose first 11 bits are set: 0xff, then a byte
    // such as 0xfb, where 0xfb & 0xe0 is 0xe0.
    if (startsWith(head, length, "ID3") ||
        (length >= 2 && head[0] == 0xff && (head[1] & 0xe0) == 0xe0)) {
        return "an MP3 sound file";
    }
    if (startsWith(head, length, "OggS")) {
        return "an Ogg file";
    }
    if (startsWith(head, length, "fLaC")) {
        return "a FLAC sound file";
    }
    if (startsWith(head, length, "#EXTM3U")) {
        return "a playlist (M3U)";
    }
    if (startsWith(head, length, "ffconcat")) {
        return "an FFmpeg concat list";
    }
    // Bytes from 0x80 up count as text, so UTF-8 passes; a NUL or another control character
    // besides newline, return and tab does not.
    bool text = true;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = head[i];
        text = text && (c >= 0x20 || c == '\n' || c == '\r' || c == '\t');
    }
    return text ? "a text file" : "a file of a kind not known here";
}

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string words(text);
    // The message goes in brackets inside a sentence, so "Invalid data" becomes "invalid data";
    // only an ASCII capital is changed.
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') {
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    }
    return words;
}

void silenceFfmpegLog() {
    // The static's initialiser runs once, even when several threads arrive together. The level it
    // sets holds for the whole process.
    static const bool silenced = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)silenced;
}

// A failed open is passed on as a null handle, which the other overload reports.
std::unique_ptr<MediaInput> MediaInput::open(const std::u16string& path, std::string& problem,
                                             Streams streams) {
    return open(platform::openFile(path, "rb"), path, problem, streams);
}

// Takes ownership of the file whether or not it succeeds. The problem is written only when null is
// returned.
std::unique_ptr<MediaInput> MediaInput::open(std::FILE* file, const std::u16string& path,
                                             std::string& problem, Streams streams) {
    silenceFfmpegLog();
    std::unique_ptr<MediaInput> input(new (std::nothrow) MediaInput);
    if (input == nullptr) {
        // No MediaInput exists yet to close the handle, so it is closed here.
        if (file != nullptr) {
            std::fclose(file);
        }
        problem = "out of memory";
        return nullptr;
    }
    input->file_ = file;
    if (input->file_ == nullptr) {
        problem = "it cannot be opened";
        return nullptr;
    }
    input->identified_ = platform::identifyFile(input->file_, input->identity_);
    unsigned char head[kKindBytes] = {};
    const size_t got = std::fread(head, 1, sizeof head, input->file_);
    // The demuxer must start at byte 0, not after the bytes read for the kind.
    std::rewind(input->file_);
    input->kind_ = describeFileKind(head, got);
    const std::string& kind = input->kind_;

    if (kind == "a playlist (M3U)" || kind == "an FFmpeg concat list") {
        problem = "it is " + kind + ", which names other files; a node reads only the file its " +
                  "path names";
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        problem = "out of memory";
        return nullptr;
    }
    input->io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, input->file_, &readPacket, nullptr,
                                    &seekFile);
    if (input->io_ == nullptr) {
        // Without an I/O context the destructor cannot reach the buffer, so it is freed here.
        av_free(buffer);
        problem = "out of memory";
        return nullptr;
    }
    input->format_ = avformat_alloc_context();
    if (input->format_ == nullptr) {
        problem = "out of memory";
        return nullptr;
    }
    input->format_->pb = input->io_;
    // Tells libavformat that the I/O context is the caller's, so closing the input leaves it for
    // the destructor.
    input->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    input->format_->io_open = &refuseNestedOpen;
    // The name is only a hint for the demuxers that look at the ending.
    const std::string name = platform::toUtf8(path);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    int status = avformat_open_input(&input->format_, name.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, which must be freed
    // on success and failure alike.
    av_dict_free(&options);
    if (status < 0) {
        // avformat_open_input frees the context when it fails.
        input->format_ = nullptr;
        problem = "it is " + kind + ", which FFmpeg's libraries cannot open (" +
                  ffmpegError(status) + ")";
        return nullptr;
    }
    // Finding the stream details reads packets and may decode some; a caller content with what the
    // header gives is spared that.
    if (streams == Streams::headersOnly) {
        return input;
    }
    status = avformat_find_stream_info(input->format_, nullptr);
    if (status < 0) {
        problem = "it is " + kind + ", whose streams FFmpeg's libraries cannot read (" +
                  ffmpegError(status) + ")";
        return nullptr;
    }
    return input;
}

// Releases in the reverse order of use: the format context reads through the I/O context, which
// reads from the file. Each may be null after an open that stopped early.
MediaInput::~MediaInput() {
    if (format_ != nullptr) {
        avformat_close_input(&format_);
    }
    if (io_ != nullptr) {
        // Freed through the context rather than the pointer first allocated, because FFmpeg may
        // have replaced the buffer meanwhile; avio_context_free does not free it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

}  // namespace movfx::media

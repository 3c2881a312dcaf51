// Fuzzes zeph-render's sound reader (tools/zeph-render/sound/AudioFile.h) with files: opened
// as an audio track is, its first seconds read in the mix's rate, then a seek and more.
//
// The promises, besides surviving every input within the fuzzer's time and memory: a file that
// cannot be used has a reason; a read never gives more than it was asked for, and every sample
// it gives is a finite number (samples that are not numbers are silence), whatever the file's
// rate, channels and timestamps.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zeph-render/sound/AudioFile.h"

namespace {

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

// The input as a file of its own: the reader takes files, as the tool does.
std::string writeInput(const uint8_t* data, size_t size) {
    char name[] = "/tmp/audio-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    check(fd >= 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        check(n > 0);
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    return name;
}

// Reads up to `seconds` of the mix in pieces of a video frame's length (1920 samples).
void readFor(zephrender::AudioFile& audio, double seconds) {
    constexpr size_t kPiece = 1920;
    std::vector<float> left(kPiece), right(kPiece);
    const auto pieces = static_cast<size_t>(seconds * zephrender::kMixRate / kPiece);
    for (size_t k = 0; k < pieces; ++k) {
        const size_t got = audio.read(left.data(), right.data(), kPiece);
        check(got <= kPiece);
        for (size_t i = 0; i < got; ++i) {
            check(std::isfinite(left[i]) && std::isfinite(right[i]));
        }
        if (got < kPiece) {
            return;  // the end of the sound
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = writeInput(data, size);
    {
        zephrender::AudioFileInfo info;
        std::string error;
        if (!zephrender::probeAudioFile(name, info, error)) {
            check(!error.empty());
        } else {
            zephrender::AudioFile audio;
            check(audio.open(name, error));
            readFor(audio, 2.0);
            audio.seek(0.5);
            readFor(audio, 1.0);
        }
    }
    ::unlink(name.c_str());
    return 0;
}

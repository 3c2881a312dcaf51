// The sound stream of a video file: the mix (AudioMixer) encoded as AAC in .mp4, .mov and .mkv
// files and as Opus in .webm files, its packets handed to the container beside the video's, which
// interleaves them by time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace zephrender {

class AudioMixer;
class MuxerOutput;

// The codec a video file of that name carries its sound in ("aac", "opus"), or null for one
// that carries none (a GIF).
const char* soundCodecFor(const std::string& videoName);

class AudioEncoder {
public:
    explicit AudioEncoder(std::shared_ptr<AudioMixer> mixer);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // Adds the sound stream to the file, before its header is written; false with `error`.
    bool open(MuxerOutput& file, const std::string& videoName, std::string& error);
    // Encodes the mix up to `seconds` of the video, whole encoder frames only, and writes the
    // packets; called as the video's frames are encoded, so both streams advance together.
    bool writeUntil(double seconds, std::string& error);
    // Encodes what is left up to the last time given (a shorter last frame) and the encoder's
    // delayed packets: the sound ends with the video's last frame.
    bool finish(std::string& error);

private:
    bool encode(const AVFrame* frame, std::string& error);
    bool fillAndEncode(int count, std::string& error);

    std::shared_ptr<AudioMixer> mixer_;
    MuxerOutput* file_ = nullptr;  // not owned
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    // The samples handed to the encoder, from the video's start: below 0 while a lead-in of
    // silence goes first.
    int64_t written_ = 0;
    int64_t target_ = 0;    // samples the video's frames so far last
    int64_t ptsShift_ = 0;  // added to the frames' times
    std::vector<float> left_, right_;
};

}  // namespace zephrender

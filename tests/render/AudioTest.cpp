// The sound of video files: the graph's "audio" tracks, made here as sine and click files,
// mixed by zeph-render and read back with FFmpeg's libraries.
#include <gmock/gmock.h>

#include "RenderSupport.h"
#include "SoundFiles.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;

std::string colourGraph(const std::string& audio) {
    return R"({"nodes": {"out": {"type": "VOColor", "width": 64, "height": 48, "red": 90}},
               "output": "out", "audio": )" +
           audio + "}";
}

TEST_F(ScratchTest, Probe) {
    SoundSpec spec;
    spec.seconds = 3;
    spec.clicks = {1.0};
    ASSERT_TRUE(writeSound(dir_ / "music.wav", spec));
    for (const char* file : {"f.mp4", "f.mkv", "f.mov", "f.webm"}) {
        const Result r =
            run({graph(colourGraph(
                     R"([{"path": "music.wav", "start": 0.25, "fade-in": 0.5, "fade-out": 0.5}])")),
                 "--to", "2", "-o", (dir_ / file).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::optional<Sound> sound = decodeSound(dir_ / file);
        ASSERT_TRUE(sound);
        std::printf(
            "%s codec %s rate %d ch %d dur %f decoded %zu size %zu peak %zu rms mid %f fadein %f "
            "fadeout %f end %f\n",
            file, sound->codec.c_str(), sound->rate, sound->channels, sound->streamDuration,
            sound->decoded, sound->left.size(), sound->peak(1.0, 1.5), sound->rms(1.5, 1.7),
            sound->rms(0.49, 0.51), sound->rms(1.78, 1.80), sound->rms(2.02, 2.04));
    }
}

}  // namespace
}  // namespace render_test

/*
 * Picks the picture format from the options, then builds a ParallelSink that encodes on several
 * workers or writes raw frames on one. The memory estimate and the sink take their worker and
 * in-flight counts from the same two helpers, so they agree.
 */
#include "tools/zeph-render/outputs/ImageFrameSink.h"

#include <algorithm>
#include <utility>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/FrameWriter.h"
#include "tools/zeph-render/outputs/JpegWriter.h"

namespace zephrender {
namespace {

// The most bytes of frames the PNG encoders hold at once: at 1080p (8 MiB a frame) every
// encoder has its frame and one waits; at 2160p (32 MiB) seven frames.
constexpr size_t kMostBytesInFlight = size_t{256} << 20;

// Zero or one thread still gives one worker; 16 or more give 8.
unsigned encodingWorkers(unsigned threads) {
    return std::clamp(threads / 2, 1u, 8u);
}

// One frame more than the workers, cut by the byte budget but never below two: 16 threads with 8
// MiB frames give min(9, 32) = 9; 200 MiB frames give 1, raised to 2 despite the budget.
size_t encodedFramesInFlight(unsigned threads, size_t frameBytes) {
    return std::max<size_t>(2,
                            std::min<size_t>(encodingWorkers(threads) + 1,
                                             kMostBytesInFlight / std::max<size_t>(frameBytes, 1)));
}

}  // namespace

ImageFormat imageFormatOf(const Options& options) {
    if (options.outputFormat() == Options::Format::kRgba) {
        return ImageFormat::kRaw;
    }
    // -o NAME.jpg makes JPEG files, with the PNG files' workers.
    return !options.format && isJpegName(options.output) ? ImageFormat::kJpeg : ImageFormat::kPng;
}

size_t imageFramesHeld(ImageFormat format, unsigned threads, size_t frameBytes) {
    if (format == ImageFormat::kRaw) {
        // One frame being rendered plus the two the raw sink is built with below; change both
        // together.
        return 3;
    }
    // With 8 threads and 8 MiB frames: 1 + 5 + 4 = 10.
    return 1 + encodedFramesInFlight(threads, frameBytes) + encodingWorkers(threads);
}

std::unique_ptr<FrameSink> makeImageFrameSink(ImageFormat format, unsigned threads,
                                              size_t frameBytes, ParallelSink::Write write) {
    if (format == ImageFormat::kRaw) {
        auto sink = std::make_unique<ParallelSink>(1, 2, nullptr, std::move(write));
        warnFewerThreads(1, sink->started(), sink->startError(), "writing threads", "writing");
        return sink;
    }
    const unsigned workers = encodingWorkers(threads);
    const size_t inFlight = encodedFramesInFlight(threads, frameBytes);
    const bool jpeg = format == ImageFormat::kJpeg;
    // Captured by value, since the sink calls this after the function has returned.
    auto encode = [jpeg](Frame& frame, std::vector<uint8_t>& bytes, std::string& error) {
        return jpeg ? encodeJpeg(frame.width, frame.height, frame.rgba, bytes, error)
                    : encodePng(frame.width, frame.height, frame.rgba, bytes, error);
    };
    auto sink = std::make_unique<ParallelSink>(workers, inFlight, encode, std::move(write));
    warnFewerThreads(workers, sink->started(), sink->startError(), "PNG encoding threads",
                     "encoding");
    return sink;
}

}  // namespace zephrender

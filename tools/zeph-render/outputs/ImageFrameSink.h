// The sink of frames written one picture at a time: PNG or JPEG files encoded by worker threads,
// or raw RGBA written as it is. Frame files and a stream of frames both take it; where the bytes
// go is their Write.
#pragma once

#include <cstddef>
#include <memory>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/FrameSink.h"

namespace zephrender {

enum class ImageFormat { kPng, kJpeg, kRaw };

// --format, else by -o: raw RGBA for "-o -", JPEG for a .jpg or .jpeg name, PNG otherwise.
ImageFormat imageFormatOf(const Options& options);

// The frames alive at once with frames of `frameBytes` and `threads` row threads: the frame the
// rows write and those the sink holds (PNG and JPEG: the frames in flight and as many encoded
// files, each at most about a frame; raw: two).
size_t imageFramesHeld(ImageFormat format, unsigned threads, size_t frameBytes);

// PNG and JPEG frames are encoded by up to 8 workers (half the row threads: the rows and the
// encoding share the cores), each its own frame, with one frame more waiting so that the
// rendering of the next does not wait for a worker to be free. A raw frame needs no encoding:
// one worker writes it while the next is rendered. Warns when fewer workers could be started.
std::unique_ptr<FrameSink> makeImageFrameSink(ImageFormat format, unsigned threads,
                                              size_t frameBytes, ParallelSink::Write write);

}  // namespace zephrender

// The outputs room's door: the targets a render's frames go to (frame files, a stream, a video
// file), chosen from -o, with the PNG and JPEG encoders.
#pragma once

#include "tools/zeph-render/outputs/FrameSink.h"
#include "tools/zeph-render/outputs/FrameWriter.h"
#include "tools/zeph-render/outputs/OutputTarget.h"
#include "tools/zeph-render/outputs/VideoSink.h"

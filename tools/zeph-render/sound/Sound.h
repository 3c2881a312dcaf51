// The sound room's door: sound files read, the graph's tracks mixed, measured and encoded, the
// sound of a render (RenderSound.h), and the one writer of video files that the video sink, the
// sound encoder and the join share (MuxerOutput.h). FFmpeg's own types only where the build has
// them.
#pragma once

#include "tools/zeph-render/sound/AudioEncoder.h"
#include "tools/zeph-render/sound/AudioFile.h"
#include "tools/zeph-render/sound/AudioMixer.h"
#include "tools/zeph-render/sound/LoudnessMeter.h"
#include "tools/zeph-render/sound/RenderSound.h"
#if defined(ZEPH_RENDER_VIDEO)
#include "tools/zeph-render/sound/AvError.h"
#include "tools/zeph-render/sound/DemuxerInput.h"
#include "tools/zeph-render/sound/MuxerOutput.h"
#endif

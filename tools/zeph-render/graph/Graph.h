// The graph room's door: a graph file read, loaded and checked against the modules' types, with
// its keyframes, audio tracks, canvas, memory budget and the advice about its nodes.
#pragma once

#include "tools/zeph-render/graph/AudioTracks.h"
#include "tools/zeph-render/graph/Canvas.h"
#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/GraphFile.h"
#include "tools/zeph-render/graph/GraphLoader.h"
#include "tools/zeph-render/graph/Keyframes.h"
#include "tools/zeph-render/graph/MemoryBudget.h"
#include "tools/zeph-render/graph/MessagePlaces.h"
#include "tools/zeph-render/graph/NodeAdvice.h"

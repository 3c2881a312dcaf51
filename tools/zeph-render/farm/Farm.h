// The farm room's door: a render in parts (--part K/N) with the tag each video part carries, and
// the join of the parts into one film (--join).
#pragma once

#include "tools/zeph-render/farm/JoinParts.h"
#include "tools/zeph-render/farm/PartTag.h"
#include "tools/zeph-render/farm/RenderParts.h"

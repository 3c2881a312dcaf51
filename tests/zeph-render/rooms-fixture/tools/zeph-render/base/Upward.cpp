// A base file that reaches up into the render: scripts/check-rooms must refuse it.
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/render/Render.h"

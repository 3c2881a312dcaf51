// A render file that includes a header of the graph room other than its door: refused too.
#include "tools/zeph-render/graph/GraphLoader.h"
#include "tools/zeph-render/render/Render.h"

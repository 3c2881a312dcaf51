// The modules room's door: the plug-in modules loaded through their exports and the catalogue of
// their node types.
#pragma once

#include "tools/zeph-render/modules/ModuleSet.h"
#include "tools/zeph-render/modules/PluginModule.h"
#include "tools/zeph-render/modules/TypeCatalog.h"

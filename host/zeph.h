// The host framework library: every class and record a plug-in or host needs.
#pragma once

#include "ObjectDescription.h"
#include "Picture.h"
#include "VideoObject.h"
#include "ZEPHMgr.h"
#include "ZephObject.h"
#include "ZephTypes.h"

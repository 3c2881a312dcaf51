// The base of zeph-render, the door of the room every other room stands on: the option values
// of the command line, the console and the messages' words, the exit statuses, the text helpers
// and JSON reader, the files the tool writes, the worker thread and the operating system's side
// (platform/ToolSystem.h, re-exported here).
#pragma once

#include "platform/ToolSystem.h"
#include "tools/zeph-render/base/Console.h"
#include "tools/zeph-render/base/ExitStatus.h"
#include "tools/zeph-render/base/JsonReader.h"
#include "tools/zeph-render/base/Locations.h"
#include "tools/zeph-render/base/Messages.h"
#include "tools/zeph-render/base/Options.h"
#include "tools/zeph-render/base/OutputChecks.h"
#include "tools/zeph-render/base/OutputFile.h"
#include "tools/zeph-render/base/OutputKind.h"
#include "tools/zeph-render/base/OutputName.h"
#include "tools/zeph-render/base/PartGrid.h"
#include "tools/zeph-render/base/Text.h"
#include "tools/zeph-render/base/WorkerThread.h"

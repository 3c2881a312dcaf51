// What the three exports of each of our modules do (movfx's plugin/Exports.cpp, movfx-media's
// media/Exports.cpp), over that module's own registration table and registry.
#pragma once

#include <cstddef>

#include "host/ZephPluginRecords.h"
#include "plugin/Registration.h"

namespace movfx {

// Every module of ours holds its description document as its own resource of this type and
// identifier: in its file on Windows (the module's .rc), compiled in on Linux.
inline constexpr char16_t kDescriptionResourceType[] = u"XML";
inline constexpr int kDescriptionResourceId = 101;

// Hands the module's description document to the host library: its exact bytes, or no data and
// size 0 when the resource cannot be found. Found from an address of the module's own code, so a
// renamed copy of the module still finds its own (platform/Resources.h).
void loadDescriptionDocument();

// Registers the table's validation checks, then its implementations with their entry-point
// fillers. The host can check a parameter before it hands it to a node, so the checks come once
// the description document, which describes the parameters, is loaded, and before the
// implementations. May throw std::bad_alloc: what was registered stays.
void registerTypes(const RegistrationRow* rows, size_t count);

// YPI_GetEntryPoints: the plugin-info operations, or the entry points of an implementation, or
// of the first implementation of an interface; 1 for anything else or a malformed request.
int answerEntryPoints(ZephEntryPointRequest* request);

// YPI_Shutdown: withdraws the table's checks and destroys the registry. The host library
// outlives the module: a check left registered would point into code that is unloaded next.
// Only this module's own checks are withdrawn.
void shutDownModule(const RegistrationRow* rows, size_t count);

}  // namespace movfx

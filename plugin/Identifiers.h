// The plug-in's fixed identifiers. The interface GUIDs a host asks for are the host's own, in
// host/ZephPluginRecords.h.
#pragma once

namespace movfx {

inline constexpr char kPluginGuid[] = "{E5E75B7D_2724_402b_B95F_4D1B59FEF5FF}";
inline constexpr int kPluginVersion = 1;
// Its description document is resource "XML" 101 of the module (plugin/ModuleExports.h).

}  // namespace movfx

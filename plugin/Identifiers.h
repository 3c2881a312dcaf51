// The plug-in's fixed identifiers. The interface GUIDs a host asks for are the host's own, in
// host/ZephPluginRecords.h.
#pragma once

namespace movfx {

inline constexpr char kPluginGuid[] = "{E5E75B7D_2724_402b_B95F_4D1B59FEF5FF}";
inline constexpr int kPluginVersion = 1;

// The description document: a resource of the module itself, type "XML", identifier 101.
inline constexpr char16_t kDescriptionResourceType[] = u"XML";
inline constexpr int kDescriptionResourceId = 101;

}  // namespace movfx

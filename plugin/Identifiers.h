// The plug-in's fixed identifiers.
#pragma once

namespace movfx {

inline constexpr char kPluginGuid[] = "{E5E75B7D_2724_402b_B95F_4D1B59FEF5FF}";
inline constexpr int kPluginVersion = 1;
inline constexpr char kPluginInfoInterface[] = "{9A1B266B-8395-4305-8E6C-3867F959F112}";
inline constexpr char kVideoObjectInterface[] = "{149FC711-6D54-4f30-9069-AAD3E10285B9}";

// The description document: a module resource of type "XML", identifier 101.
inline constexpr char16_t kDescriptionModule[] = u"movfx";
inline constexpr char16_t kDescriptionResourceType[] = u"XML";
inline constexpr int kDescriptionResourceId = 101;

}  // namespace movfx

// The media module's fixed identifiers. It is a module of its own beside movfx: its own plugin
// GUID, its own description document, the same host interfaces.
#pragma once

namespace movfx::media {

inline constexpr char kPluginGuid[] = "{611C5EB9_F8C6_40cb_BF04_2C882F482CDA}";
inline constexpr int kPluginVersion = 1;
// Its description document is resource "XML" 101 of the module, as movfx's is
// (plugin/ModuleExports.h).

}  // namespace movfx::media

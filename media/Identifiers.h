// The media module's fixed identifiers. It is a module of its own beside movfx: its own plugin
// GUID, its own description document, the same host interfaces.
#pragma once

namespace movfx::media {

inline constexpr char kPluginGuid[] = "{611C5EB9_F8C6_40cb_BF04_2C882F482CDA}";
inline constexpr int kPluginVersion = 1;

// The description document: resource "XML" 101 of the module's own file on Windows (found by
// an address of its own, whatever the file is named); compiled in on Linux
// (DescriptionResource.h).
inline constexpr char16_t kDescriptionResourceType[] = u"XML";
inline constexpr int kDescriptionResourceId = 101;

}  // namespace movfx::media

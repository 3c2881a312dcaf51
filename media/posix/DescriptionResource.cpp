/*
 * Hands out the description document that is linked into the module as a byte array; the caller
 * gets a pointer to static storage and must not free it.
 */
#include "media/DescriptionResource.h"

#include <cstddef>

// Generated at build time from media/description.xml.
extern "C" const unsigned char movfx_media_description_xml[];
extern "C" const size_t movfx_media_description_xml_size;

namespace movfx::media {

const char* descriptionDocument(uint32_t& size) {
    size = static_cast<uint32_t>(movfx_media_description_xml_size);
    return reinterpret_cast<const char*>(movfx_media_description_xml);
}

}  // namespace movfx::media

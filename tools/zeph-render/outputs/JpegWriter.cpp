/*
 * Turns one RGBA frame into JPEG bytes in memory; writing them to disk is left to the caller.
 * Without ZEPH_RENDER_JPEG, the same two functions only report that the format is missing.
 * Otherwise encodeJpeg checks the size and owns the output buffer, while compress drives libjpeg
 * and turns its fatal errors into a false return by way of setjmp.
 */
#include "tools/zeph-render/outputs/JpegWriter.h"

#if defined(ZEPH_RENDER_JPEG)
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#endif

namespace zephrender {

#if !defined(ZEPH_RENDER_JPEG)

bool jpegAvailable() {
    return false;
}

bool encodeJpeg(uint32_t, uint32_t, const std::vector<uint8_t>&, std::vector<uint8_t>&,
                std::string& error) {
    error = "this build of zeph-render writes no JPEG files (it was built without libjpeg)";
    return false;
}

#else

namespace {

constexpr int kQuality = 90;

// libjpeg's default error handler ends the process; this one jumps back with the message.
struct ErrorManager {
    jpeg_error_mgr base;
    // Holds the stack position of the running compress call, so it is valid only until that
    // function returns.
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void jumpBack(j_common_ptr info) {
    // The cast works because base is the first member, so libjpeg's err pointer is also the
    // address of the whole ErrorManager.
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->back, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// Plain C data only between setjmp and longjmp: nothing with a destructor is skipped.
bool compress(uint32_t width, uint32_t height, const uint8_t* rgba, unsigned char** out,
              unsigned long* size, ErrorManager& errors) {
    // Zeroed so that jpeg_destroy_compress does nothing if jpeg_create_compress fails before it
    // has allocated anything.
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpBack;
    errors.base.emit_message = ignoreMessage;
    // Must come before the first libjpeg call that can fail, since jumpBack needs a filled buffer
    // to land in.
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // Reads in_color_space, so that is set first; it also resets the quality tables, so
    // jpeg_set_quality follows.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The size_t keeps the offset from wrapping in 32 bits: row 30000 of a 40000-pixel-wide
        // frame starts at byte 4,800,000,000.
        JSAMPROW row = const_cast<uint8_t*>(rgba) + size_t{info.next_scanline} * width * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool jpegAvailable() {
    return true;
}

bool encodeJpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                std::vector<uint8_t>& jpeg, std::string& error) {
    // JPEG's sides are 16 bits.
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {
        error = "a JPEG file holds at most 65535 x 65535 pixels, not " + std::to_string(width) +
                " x " + std::to_string(height);
        return false;
    }
    // Null and 0 make jpeg_mem_dest allocate the buffer with malloc, hence std::free below.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ErrorManager errors{};
    const bool ok = compress(width, height, rgba.data(), &out, &size, errors);
    if (ok) {
        jpeg.assign(out, out + size);
    } else {
        error = std::string("cannot encode the JPEG file: ") + errors.message;
    }
    std::free(out);
    return ok;
}

#endif

}  // namespace zephrender

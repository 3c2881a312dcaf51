/*
 * Answers a host's questions about a file by choosing the reader from the implementation GUID: the
 * image functions for one type, the video decoder for the other. fileMemory works from the picture
 * size alone, while fileRefusal also decodes a picture, so a file given a memory figure can still
 * be refused. A GUID that matches neither type gives nullopt from both.
 */
#include "FileReport.h"

#include <memory>

#include "media/ImageDecoder.h"
#include "media/SharedImages.h"
#include "media/VOImageFile.h"
#include "media/VOVideoFile.h"
#include "media/VideoDecoder.h"

namespace movfx::media {

std::optional<FileMemory> fileMemory(const std::string& implGuid, const std::u16string& path) {
    FileMemory memory;
    std::string problem;
    if (implGuid == VOImageFile::kImplGuid) {
        if (probeImage(path, memory.width, memory.height, problem)) {
            // Widening the first factor keeps the whole product in 64 bits: 40000 x 30000 x 4 is
            // 4,800,000,000, which would wrap in 32.
            memory.bytes = uint64_t{memory.width} * memory.height * 4;
        }
        return memory;
    }
    if (implGuid == VOVideoFile::kImplGuid) {
        if (const std::unique_ptr<VideoDecoder> video = VideoDecoder::open(path, problem)) {
            memory.width = video->width();
            memory.height = video->height();
            memory.bytes = uint64_t{memory.width} * memory.height * 4 * VideoDecoder::kHeldFrames;
        }
        return memory;
    }
    return std::nullopt;
}

std::optional<std::string> fileRefusal(const std::string& implGuid, const std::u16string& path) {
    if (implGuid == VOImageFile::kImplGuid) {
        const std::shared_ptr<const DecodedImage> decoded = SharedImages::acquire(path);
        if (!decoded) {
            return "out of memory while decoding it";
        }
        return decoded->read ? std::nullopt : std::optional<std::string>(decoded->problem);
    }
    if (implGuid == VOVideoFile::kImplGuid) {
        std::string problem;
        const std::unique_ptr<VideoDecoder> video = VideoDecoder::open(path, problem);
        if (!video) {
            return problem;
        }
        // Opening alone does not prove that the stream decodes, so the first frame is asked for
        // too.
        if (video->frameAt(0) == nullptr) {
            return std::string("it holds a video stream whose first frame cannot be decoded");
        }
    }
    return std::nullopt;
}

}  // namespace movfx::media

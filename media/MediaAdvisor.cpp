#include "MediaAdvisor.h"

#include <algorithm>
#include <memory>
#include <span>

#include "advice/FontWarnings.h"
#include "advice/RowWarnings.h"
#include "media/FontLookup.h"
#include "media/FramesAhead.h"
#include "media/ImageDecoder.h"
#include "media/SharedImages.h"
#include "media/VODissolve.h"
#include "media/VOImageFile.h"
#include "media/VOLayer.h"
#include "media/VOTitle.h"
#include "media/VOVideoFile.h"
#include "media/VideoDecoder.h"
#include "platform/Utf8.h"
// The effects.
#include "media/CubeFile.h"
#include "media/VOBlur.h"
#include "media/VOChromaKey.h"
#include "media/VOColorAdjust.h"
#include "media/VOGradient.h"
#include "media/VOIris.h"
#include "media/VOLut.h"
#include "media/VOPush.h"
#include "media/VOWipe.h"

namespace movfx::media {
namespace {

using advice::FileRefusal;
using advice::GivenValue;
using advice::HostPlaces;
using advice::MemoryShare;
using advice::NodeValues;
using advice::PictureSize;
using advice::Warning;

constexpr uint64_t kRgbaBytes = 4;
// The layer's copy of its input: red, green and blue times alpha, and alpha, 16 bits each.
constexpr uint64_t kLayerCopyBytes = 4 * sizeof(uint16_t);

// The rows of each type that has them, which say what the node makes of its values; every
// registered type but the file sources has its rows here (tests/advice/MediaAdviceTest.cpp holds
// the list to the registration table).
struct TypeRows {
    const char* implGuid;
    std::span<const Parameter* const> rows;
};

template <class Node>
constexpr TypeRows rowsOf() {
    return {Node::kImplGuid, Node::kParameters};
}

constexpr TypeRows kTypeRows[] = {
    rowsOf<VOTitle>(),
    rowsOf<VODissolve>(),
    rowsOf<VOLayer>(),
    rowsOf<VOVideoFile>(),
    // The effects.
    rowsOf<VOWipe>(),
    rowsOf<VOPush>(),
    rowsOf<VOIris>(),
    rowsOf<VOBlur>(),
    rowsOf<VOGradient>(),
    rowsOf<VOColorAdjust>(),
    rowsOf<VOLut>(),
    rowsOf<VOChromaKey>(),
};

bool isFileSource(const std::string& implGuid) {
    return implGuid == VOImageFile::kImplGuid || implGuid == VOVideoFile::kImplGuid;
}

// The picture a file source shows of the file and the bytes it holds for it, read from the file's
// headers (a still's decoder run up to where it asks for its frame); a file it cannot read takes
// none.
struct FileMemory {
    uint64_t bytes = 0;
    uint64_t whileDecoding = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

FileMemory fileMemory(const std::string& implGuid, const std::u16string& path) {
    FileMemory memory;
    std::string problem;
    if (implGuid == VOImageFile::kImplGuid) {
        ImageProbe probe;
        if (probeImage(path, probe, problem)) {
            memory.width = probe.width;
            memory.height = probe.height;
            memory.bytes = uint64_t{memory.width} * memory.height * kRgbaBytes;
            memory.whileDecoding = probe.decodingBytes;
        }
    } else if (const std::unique_ptr<VideoDecoder> video = VideoDecoder::open(path, problem)) {
        memory.width = video->width();
        memory.height = video->height();
        memory.bytes =
            uint64_t{memory.width} * memory.height * kRgbaBytes * FramesAhead::kHeldFrames;
    }
    return memory;
}

// The title holds its picture (with typed parts while it types), and while it draws it a plane
// of the text's ink and one of the outline's; a picture past its bound is not drawn.
std::optional<MemoryShare> titleMemory(const NodeValues& values) {
    const auto number = [&values](std::string_view name, const Parameter& row) {
        const GivenValue* value = values.ofType(name, ZEPH_TYPE_INTEGER);
        return value != nullptr ? value->integer : static_cast<int32_t>(row.fallback);
    };
    const int32_t width = number("width", VOTitle::kWidth);
    const int32_t height = number("height", VOTitle::kHeight);
    if (width < 1 || height < 1) {
        return MemoryShare{};
    }
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    MemoryShare share{
        pixels * kRgbaBytes,
        {},
        0,
        0,
        "its picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels"};
    if (share.bytes > VOTitlePicture::kMaxPictureBytes) {
        share.bound = VOTitlePicture::kMaxPictureBytes;
        return share;
    }
    share.whileMaking = pixels * (number("outline-width", VOTitle::kOutlineWidth) > 0 ? 2 : 1);
    // Typing draws the letters typed so far into a picture of their own, and the frame still
    // being read may hold the one before: three pictures at most.
    const auto typing = [&values](std::string_view name) {
        const GivenValue* motion = values.ofType(name, ZEPH_TYPE_ENUM);
        return motion != nullptr &&
               (motion->moves || motion->integer == movfx::media::kTypeLetters ||
                motion->integer == movfx::media::kTypeWords);
    };
    if (typing("enter") || typing("exit")) {
        share.bytes *= 3;
        share.held += " and the last two of its typed parts";
    }
    return share;
}

const std::u16string* pathOf(const NodeValues& values) {
    const GivenValue* path = values.ofType("path", ZEPH_TYPE_STRING);
    return path != nullptr ? &path->text : nullptr;
}

std::u16string expanded(const HostPlaces& places, const std::u16string& path) {
    return places.expandPath ? places.expandPath(path) : path;
}

// The layer's canvas, when it shows one: both sides within 1..kLargestSide.
std::optional<PictureSize> layerCanvas(const NodeValues& values) {
    const auto side = [&values](std::string_view name, const Parameter& row) {
        const GivenValue* value = values.ofType(name, ZEPH_TYPE_INTEGER);
        return value != nullptr ? value->integer : static_cast<int32_t>(row.fallback);
    };
    const int32_t width = side("width", VOLayer::kWidth);
    const int32_t height = side("height", VOLayer::kHeight);
    const auto shown = [](int32_t value) {
        return value >= 1 && static_cast<uint32_t>(value) <= VOLayerPicture::kLargestSide;
    };
    if (!shown(width) || !shown(height)) {
        return std::nullopt;
    }
    return PictureSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

// The layer copies its whole input once, turned, at the input's own size (a picture larger than
// kLargestSide on a side is not copied). Where the host cannot tell the input's size it is
// counted at the canvas's: the size a graph most often gives its layers' inputs. The tables of
// taps, a few words per canvas row and column, are left out.
std::optional<MemoryShare> layerCopyMemory(const NodeValues& values, const HostPlaces& places) {
    const std::optional<PictureSize> canvas = layerCanvas(values);
    if (!canvas) {
        return MemoryShare{0, {}, 0, 0, "its copy of its input"};
    }
    const std::optional<PictureSize> input =
        places.inputSize ? places.inputSize("input") : std::nullopt;
    if (!input) {
        return MemoryShare{uint64_t{canvas->width} * canvas->height * kLayerCopyBytes,
                           {},
                           0,
                           0,
                           "its copy of its input, counted at its canvas size"};
    }
    if (input->width > VOLayerPicture::kLargestSide ||
        input->height > VOLayerPicture::kLargestSide) {
        return MemoryShare{0, {}, 0, 0, "its copy of its input"};
    }
    return MemoryShare{uint64_t{input->width} * input->height * kLayerCopyBytes,
                       {},
                       0,
                       0,
                       "its copy of its " + std::to_string(input->width) + " x " +
                           std::to_string(input->height) + " input"};
}

// With the blurred fill, the layer keeps the fill too: its copy stretched back to the canvas, 4
// bytes a canvas pixel, where it is blurred at a fraction of the canvas's size (a radius of 8 or
// more; the blur's tables there are left out), else VOBlur's tables at the canvas's size, 16.
std::optional<MemoryShare> layerMemory(const NodeValues& values, const HostPlaces& places) {
    std::optional<MemoryShare> share = layerCopyMemory(values, places);
    const GivenValue* fill = values.ofType("fill", ZEPH_TYPE_ENUM);
    const std::optional<PictureSize> canvas = layerCanvas(values);
    if (share && canvas && fill != nullptr && fill->integer == LayerPlacement::kBlurFill) {
        const GivenValue* radius = values.ofType("fill-radius", ZEPH_TYPE_DECIMAL);
        const double blur = radius != nullptr ? radius->decimal : VOLayer::kFillRadius.fallback;
        share->bytes += uint64_t{canvas->width} * canvas->height * (blur >= 8.0 ? 4 : 16);
        share->held += " and its blurred fill";
    }
    return share;
}

// The stops a gradient reads its colours from: a text it would not read is refused, not shown as
// its fallback (the colours of the other types are their rows' own, advice/RowWarnings.h).
std::string effectTextError(const std::string& implGuid, std::string_view param,
                            const GivenValue& value) {
    if (value.type != ZEPH_TYPE_STRING) {
        return {};
    }
    if (implGuid == VOGradient::kImplGuid && param == "stops") {
        std::vector<GradientStop> stops;
        std::string problem;
        return parseGradientStops(value.text, stops, problem) ? std::string() : problem;
    }
    return {};
}

// The blur's tables, 16 bytes an input pixel and its padding, for three pictures: the one being
// read, the next one the host asks for meanwhile, and the spare the node keeps. Unknown without
// the input's size.
std::optional<MemoryShare> blurMemory(const HostPlaces& places) {
    const std::optional<PictureSize> input =
        places.inputSize ? places.inputSize("input") : std::nullopt;
    if (!input) {
        return std::nullopt;
    }
    constexpr uint64_t kTablesBytes = 4 * sizeof(uint16_t) * 2;
    return MemoryShare{uint64_t{input->width} * input->height * kTablesBytes * 3,
                       {},
                       0,
                       0,
                       "its tables of three blurred pictures"};
}

// The effects' sizes: a gradient's own, a filter's its input's, a transition's the larger of its
// two sides'.
std::optional<PictureSize> effectSize(const std::string& implGuid, const NodeValues& values,
                                      const HostPlaces& places) {
    if (implGuid == VOGradient::kImplGuid) {
        const auto side = [&values](std::string_view name, const Parameter& row) {
            const GivenValue* value = values.ofType(name, ZEPH_TYPE_INTEGER);
            const int32_t given =
                value != nullptr ? value->integer : static_cast<int32_t>(row.fallback);
            return given >= row.least && given <= row.most ? static_cast<uint32_t>(given) : 0u;
        };
        const uint32_t width = side("width", VOGradient::kWidth);
        const uint32_t height = side("height", VOGradient::kHeight);
        if (width == 0 || height == 0) {
            return PictureSize{0, 0};
        }
        return PictureSize{width, height};
    }
    if (!places.inputSize) {
        return std::nullopt;
    }
    if (implGuid == VOBlur::kImplGuid || implGuid == VOColorAdjust::kImplGuid ||
        implGuid == VOLut::kImplGuid || implGuid == VOChromaKey::kImplGuid) {
        return places.inputSize("input");
    }
    if (implGuid == VOWipe::kImplGuid || implGuid == VOPush::kImplGuid ||
        implGuid == VOIris::kImplGuid) {
        const std::optional<PictureSize> initial = places.inputSize("initial");
        const std::optional<PictureSize> final = places.inputSize("final");
        if (!initial || !final) {
            return std::nullopt;
        }
        return PictureSize{std::max(initial->width, final->width),
                           std::max(initial->height, final->height)};
    }
    return std::nullopt;
}

class MediaAdvisor final : public advice::Advisor {
public:
    std::optional<MemoryShare> memoryShare(const std::string& implGuid, const NodeValues& values,
                                           const HostPlaces& places) const override {
        if (implGuid == VOLayer::kImplGuid) {
            return layerMemory(values, places);
        }
        if (implGuid == VOBlur::kImplGuid) {
            return blurMemory(places);
        }
        if (implGuid == VOTitle::kImplGuid) {
            return titleMemory(values);
        }
        const std::u16string* path = pathOf(values);
        if (!isFileSource(implGuid) || path == nullptr) {
            return std::nullopt;
        }
        const std::u16string file = expanded(places, *path);
        const FileMemory memory = fileMemory(implGuid, file);
        if (memory.bytes == 0) {
            return MemoryShare{};
        }
        MemoryShare share{memory.bytes, file, memory.width, memory.height, {}};
        share.whileMaking = memory.whileDecoding;
        return share;
    }

    std::optional<PictureSize> pictureSize(const std::string& implGuid, const NodeValues& values,
                                           const HostPlaces& places) const override {
        if (implGuid == VOLayer::kImplGuid) {
            return layerCanvas(values);
        }
        if (const std::optional<PictureSize> size = effectSize(implGuid, values, places)) {
            return size;
        }
        const std::u16string* path = pathOf(values);
        if (!isFileSource(implGuid) || path == nullptr) {
            return std::nullopt;
        }
        const FileMemory memory = fileMemory(implGuid, expanded(places, *path));
        if (memory.bytes == 0) {
            return std::nullopt;
        }
        return PictureSize{memory.width, memory.height};
    }

    // The image check decodes through SharedImages, which several threads may call at once.
    uint64_t checkAheadBytes(const std::string& implGuid) const override {
        return implGuid == VOImageFile::kImplGuid ? SharedImages::kKeptBytes : 0;
    }

    std::optional<FileRefusal> fileRefusal(const std::string& implGuid,
                                           const std::u16string& path) const override {
        FileRefusal refusal;
        if (implGuid == VOImageFile::kImplGuid) {
            const std::shared_ptr<const DecodedImage> decoded = SharedImages::acquireForCheck(path);
            if (!decoded) {
                refusal.reason = "out of memory while decoding it";
            } else if (decoded->tooLarge) {
                refusal.tooLarge = true;
                refusal.width = decoded->claimedWidth;
                refusal.height = decoded->claimedHeight;
                refusal.bytes = uint64_t{refusal.width} * refusal.height * kRgbaBytes;
                refusal.limit = kMaxPictureBytes;
            } else if (!decoded->read) {
                refusal.reason = decoded->problem;
            }
            return refusal;
        }
        if (implGuid == VOLut::kImplGuid) {
            try {
                refusal.reason = readCubeFile(path).problem;
            } catch (...) {
                refusal.reason = "out of memory while reading it";
            }
            return refusal;
        }
        if (implGuid == VOVideoFile::kImplGuid) {
            std::string problem;
            const std::unique_ptr<VideoDecoder> video = VideoDecoder::open(path, problem);
            if (!video) {
                refusal.reason = problem;
            } else if (video->frameAt(0) == nullptr) {
                refusal.reason = "it holds a video stream whose first frame cannot be decoded";
            }
            return refusal;
        }
        return std::nullopt;
    }

    // The title opens its "font-path" at the low byte of "font-index", else looks its "font" up
    // (on Windows among the system's fonts), else takes the first fallback rule alone, and past
    // it the system's sans-serif.
    std::vector<Warning> fontWarnings(const std::string& implGuid, const NodeValues& values,
                                      const HostPlaces& places) const override {
        if (implGuid != VOTitle::kImplGuid) {
            return {};
        }
        advice::FontChoice choice;
        choice.fallbackRules = 1;
        // Past the fonts folder's ARIAL.TTF, the system's sans-serif (FontLookup.h).
        const FontMatch sansSerif = defaultSansSerif();
        choice.lastResort = sansSerif.path;
        choice.lastResortFace = sansSerif.index;
        const GivenValue* index = values.ofType("font-index", ZEPH_TYPE_INTEGER);
        choice.faceIndex = static_cast<uint8_t>(
            index != nullptr ? index->integer : static_cast<int32_t>(VOTitle::kFontIndex.fallback));
        const GivenValue* family = values.ofType("font", ZEPH_TYPE_STRING);
        choice.looksUpFamily = family != nullptr && !family->text.empty();
#if defined(_WIN32)
        // A family not found draws in the fallback font here, which is judged as without one
        // (fontconfig would give its default font instead).
        choice.looksUpFamily =
            choice.looksUpFamily && findFont(platform::toUtf8(family->text)).familyFound;
#endif
        return advice::fontWarnings(values, places, choice);
    }

    // What the rows say of the value; then a title's "font" that names no family the lookup
    // knows (FontLookup.h): it draws in the nearest font, fontconfig's or the fallback, which the
    // warning names.
    std::vector<Warning> valueWarnings(const std::string& implGuid, std::string_view param,
                                       const GivenValue& value,
                                       const HostPlaces& places) const override {
        std::vector<Warning> warnings =
            advice::rowWarnings(parameterRowsOf(implGuid), param, value, places);
        if (implGuid != VOTitle::kImplGuid || param != "font" || value.type != ZEPH_TYPE_STRING ||
            value.moves || value.text.empty()) {
            return warnings;
        }
        const std::string written = platform::toUtf8(value.text);
        const FontMatch match = findFont(written);
        if (!match.familyFound) {
#if defined(_WIN32)
            const char* known = "{} is no font family of this system's fonts";
            const char* listed = " (the fonts folder lists the families)";
#else
            const char* known = "{} is no font family fontconfig knows";
            const char* listed = " (fc-list : family lists the families)";
#endif
            warnings.push_back(
                {"font",
                 known + std::string("; the title draws in ") +
                     (match.path.empty() ? std::string("its fallback font") : match.path) + listed,
                 {written}});
        }
        return warnings;
    }

    std::string valueError(const std::string& implGuid, std::string_view param,
                           const GivenValue& value) const override {
        std::string error = advice::rowError(parameterRowsOf(implGuid), param, value);
        if (error.empty()) {
            error = effectTextError(implGuid, param, value);
        }
        return error;
    }

    ValueUse valueUse(const std::string& implGuid, std::string_view param) const override {
        return advice::rowUse(parameterRowsOf(implGuid), param);
    }

    // The title draws its text line by line and takes a family in its "font".
    bool hasRole(const std::string& implGuid, advice::Role role) const override {
        return implGuid == VOTitle::kImplGuid &&
               (role == advice::Role::kTextOfSeveralLines || role == advice::Role::kFontByFamily);
    }
};

}  // namespace

std::span<const Parameter* const> parameterRowsOf(const std::string& implGuid) {
    for (const TypeRows& type : kTypeRows) {
        if (implGuid == type.implGuid) {
            return type.rows;
        }
    }
    return {};
}

const advice::Advisor& mediaAdvisor() {
    static const MediaAdvisor advisor;
    return advisor;
}

}  // namespace movfx::media

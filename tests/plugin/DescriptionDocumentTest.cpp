// The description document: its bytes as stored and embedded, and what the host reads from it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/zeph.h"
#include "platform/Resources.h"

namespace {

std::string sourceBytes() {
    std::ifstream file(MOVFX_SOURCE_DIR "/plugin/description.xml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

std::string embeddedBytes() {
    platform::ModuleHandle module = platform::getOwnModule();
    platform::ResourceHandle resource = platform::findResource(module, 101, u"XML");
    if (resource == nullptr) {
        return {};
    }
    return std::string(static_cast<const char*>(platform::lockResource(resource)),
                       platform::sizeofResource(module, resource));
}

TEST(DescriptionBytes, EmbeddedExactlyAsStored) {
    const std::string stored = sourceBytes();
    ASSERT_GT(stored.size(), 1000u);
    EXPECT_EQ(embeddedBytes(), stored);
    EXPECT_EQ(platform::findResource(platform::getOwnModule(), 102, u"XML"), nullptr);
    EXPECT_EQ(platform::findResource(platform::getOwnModule(), 101, u"HTML"), nullptr);
    // Resource type names compare without regard to case, as on Windows.
    EXPECT_NE(platform::findResource(platform::getOwnModule(), 101, u"xml"), nullptr);
}

TEST(DescriptionBytes, AsciiCrLfNoByteOrderMarkNoEncoding) {
    const std::string bytes = sourceBytes();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        ASSERT_LT(c, 0x80) << "byte " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
        }
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at " << i;
        }
    }
    EXPECT_EQ(bytes.find("encoding"), std::string::npos);
}

TEST(DescriptionBytes, TypeWordsClassificationsAndLanguagesAreWrittenAsEntities) {
    const std::string bytes = sourceBytes();
    const size_t body = bytes.find("]>");
    ASSERT_NE(body, std::string::npos);
    const std::string text = bytes.substr(body);
    for (const char* literal :
         {"type=\"integer\"", "type=\"decimal\"", "type=\"boolean\"", "type=\"string\"",
          "type=\"reference\"", "type=\"list\"", "type=\"enum\"", "lang=\"en\"", "name=\"{"}) {
        EXPECT_EQ(text.find(literal), std::string::npos) << literal;
    }
    EXPECT_NE(text.find("type=\"&int;\""), std::string::npos);
    EXPECT_NE(text.find("lang=\"&en;\""), std::string::npos);
}

// What the host must read from the document: one row per parameter, in document order.
struct ParameterRow {
    const char16_t* object;
    const char16_t* name;
    int32_t type;
    int32_t elementType;
    const char16_t* defaultText;  // null: no default
    int32_t defaultType;
    std::vector<std::u16string> enumValues;
    const char16_t* localName;
};

constexpr int32_t B = ZEPH_TYPE_BOOLEAN, I = ZEPH_TYPE_INTEGER, D = ZEPH_TYPE_DECIMAL,
                  S = ZEPH_TYPE_STRING, R = ZEPH_TYPE_REFERENCE, E = ZEPH_TYPE_ENUM,
                  L = ZEPH_TYPE_LIST, N = ZEPH_TYPE_NONE;

const ParameterRow kParameters[] = {
    {u"VOBmpFile", u"path", S, N, nullptr, N, {}, u"BMP File Path"},
    {u"VOJpegFile", u"path", S, N, nullptr, N, {}, u"JPEG File Path"},
    {u"VOPngFile", u"path", S, N, nullptr, N, {}, u"PNG File Path"},
    {u"VOQuarvoFile", u"path", S, N, nullptr, N, {}, u"Quarvo File Path"},
    {u"VOParallelCombination", u"input", L, R, nullptr, N, {}, u"List of Inputs"},
    {u"VOSeriesCombination", u"input", L, R, nullptr, N, {}, u"List of Inputs"},
    {u"VOCropFilter", u"input", R, N, nullptr, N, {}, u"Input Video Object"},
    {u"VOCropFilter", u"top", I, N, u"0", I, {}, u"Crop Top Size"},
    {u"VOCropFilter", u"bottom", I, N, u"0", I, {}, u"Crop Bottom Size"},
    {u"VOCropFilter", u"left", I, N, u"0", I, {}, u"Crop Left Size"},
    {u"VOCropFilter", u"right", I, N, u"0", I, {}, u"Crop Right Size"},
    {u"VOFrameCapture", u"input", R, N, nullptr, N, {}, u"Input Video Object"},
    {u"VOFrameCapture", u"timestamp", D, N, u"0", I, {}, u"Timestamp of Frame"},
    {u"VOMarkInOutFilter", u"input", R, N, nullptr, N, {}, u"Input Video Object"},
    {u"VOMarkInOutFilter", u"markIn", D, N, u"0", I, {}, u"Mark In"},
    {u"VOMarkInOutFilter", u"markOut", D, N, u"0", I, {}, u"Mark Out"},
    {u"VORepeaterFilter", u"input", R, N, nullptr, N, {}, u"Input Video Object"},
    {u"VORepeaterFilter", u"duration", D, N, nullptr, N, {}, u"Duration"},
    {u"VOResizeFilter", u"input", R, N, nullptr, N, {}, u"Input Video Object"},
    {u"VOResizeFilter", u"width", I, N, nullptr, N, {}, u"Width"},
    {u"VOResizeFilter", u"height", I, N, nullptr, N, {}, u"Height"},
    {u"VOResizeFilter",
     u"aspect-ratio-choice",
     E,
     N,
     u"change",
     E,
     {u"change", u"keep", u"center"},
     u"Maintain Input Aspect Ratio"},
    {u"VOSubtitle", u"input", R, N, nullptr, N, {}, u"Input Video Object"},
    {u"VOAlphaBlendTransition", u"initial", R, N, nullptr, N, {}, u"From"},
    {u"VOAlphaBlendTransition", u"final", R, N, nullptr, N, {}, u"To"},
    {u"VOAlphaBlendTransition", u"duration", D, N, nullptr, N, {}, u"Duration"},
    {u"VOSlideTransition", u"initial", R, N, nullptr, N, {}, u"From"},
    {u"VOSlideTransition", u"final", R, N, nullptr, N, {}, u"To"},
    {u"VOSlideTransition", u"move-initial", B, N, u"true", B, {}, u"Slide From"},
    {u"VOSlideTransition", u"move-final", B, N, u"true", B, {}, u"Slide To"},
    {u"VOSlideTransition",
     u"direction",
     E,
     N,
     u"south",
     E,
     {u"north", u"east", u"south", u"west"},
     u"Slide Direction"},
    {u"VOSlideTransition", u"duration", D, N, nullptr, N, {}, u"Duration"},
    {u"VOColor", u"width", I, N, u"1", I, {}, u"Width"},
    {u"VOColor", u"height", I, N, u"1", I, {}, u"Height"},
    {u"VOColor", u"red", I, N, u"0", I, {}, u"Red"},
    {u"VOColor", u"green", I, N, u"0", I, {}, u"Green"},
    {u"VOColor", u"blue", I, N, u"0", I, {}, u"Blue"},
    {u"VOColor", u"alpha", I, N, u"0xFF", I, {}, u"Transparency"},
    {u"VOText", u"text", S, N, nullptr, N, {}, u"Text"},
    {u"VOText", u"font-size", I, N, u"32", I, {}, u"Font Size"},
    {u"VOText", u"font-path", S, N, nullptr, N, {}, u"Font Path"},
    {u"VOText", u"font-index", I, N, u"0", I, {}, u"Font File Index"},
    {u"VOText", u"red", I, N, u"0", I, {}, u"Red"},
    {u"VOText", u"green", I, N, u"0", I, {}, u"Green"},
    {u"VOText", u"blue", I, N, u"0", I, {}, u"Blue"},
    {u"VOText", u"width", I, N, u"1", I, {}, u"Width"},
    {u"VOText", u"height", I, N, u"1", I, {}, u"Height"},
    {u"VOText", u"align", E, N, u"center", E, {u"left", u"center", u"right"}, u"Text Alignment"},
    {u"VOText", u"truncate", B, N, u"false", B, {}, u"Truncate"},
};

struct ObjectRow {
    const char* guid;
    const char16_t* name;
    const char16_t* classification;
    const char16_t* localName;
    const char16_t* description;
};

const char16_t kFileSource[] = u"{1CBDAFF1-B4F8-49bd-9F9C-1A8C0351905C}";
const char16_t kNoSource[] = u"{3443E903-D477-4cb3-AF55-49536E4E2AF3}";
const char16_t kCombination[] = u"{F706CC16-5E9D-49b6-B985-88F9386387F2}";
const char16_t kTransition[] = u"{5333DF5A-9DA1-4c55-A7C2-C2D446AFD6D8}";
const char16_t kFilter[] = u"{7891DFAB-CA34-46a3-916A-15F1392A02CE}";

const ObjectRow kObjects[] = {
    {"{3BA4F637-0071-4ba9-BFB0-85892B23C45A}", u"VOBmpFile", kFileSource, u"BMP File Source",
     u"A node for a video node that takes a BMP file and outputs the appropriate picture."},
    {"{0989C246-7866-4698-865E-CC298B36E29D}", u"VOJpegFile", kFileSource, u"JPEG File Source",
     u"A node for a video node that takes a JPEG file and outputs the appropriate picture."},
    {"{79AA9779-839B-47f2-B42A-D7D5A2C63EAB}", u"VOPngFile", kFileSource, u"PNG File Source",
     u"A node for a video node that takes a PNG file and outputs the appropriate picture."},
    {"{4556930D-A0FD-4198-8A6B-9B2A9EC15F4E}", u"VOQuarvoFile", kFileSource, u"Quarvo File Source",
     u"A node for a video node that takes a Quarvo file and outputs the appropriate pictures."},
    {"{611204EB-FC55-46fd-9DD7-1761E84055D2}", u"VOParallelCombination", kCombination,
     u"Video Parallel Combiner",
     u"A node for a video graph that takes N other video nodes and combines them."},
    {"{9149CF83-862F-496d-A760-70422542287E}", u"VOSeriesCombination", kCombination,
     u"Video Series Combiner",
     u"A node for a video graph that takes N other video nodes and outputs their pictures one "
     u"after another."},
    {"{083ACE3B-8BC3-48AD-8F4F-CFC3915D7ADD}", u"VOCropFilter", kFilter, u"Resize Canvas",
     u"A filter that will resize the image canvas size, either cropping or enlargine."},
    {"{E91FB764-3AE1-4B4C-A95F-8B4ACD7A5EF4}", u"VOFrameCapture", kFilter,
     u"Video Object Frame Capture",
     u"A filter that will take a video object and output a single specific frame."},
    {"{3D958A52-FB2F-47D0-8762-31715F408851}", u"VOMarkInOutFilter", kFilter, u"Mark In/Out",
     u"A filter that will take a video object and remove a certain number of frames from the "
     u"beginning and end."},
    {"{5CEE2A1E-B971-4471-827A-D5DE085E7F2A}", u"VORepeaterFilter", kFilter,
     u"Video Object Repeater",
     u"A filter that will take a video object and output it for some number of frames, "
     u"repeating the input as needed."},
    {"{69BE8CED-4910-4E43-8833-9C75172DDC8B}", u"VOResizeFilter", kFilter, u"Video Resizer",
     u"A filter that will take a video object and resize it."},
    {"{BDFCB006-706A-40C2-9B5F-B11E38D082AB}", u"VOSubtitle", kFilter, u"Subtitle Conversion",
     u"A filter that will take a video object and converts it to 4 colors."},
    {"{2E072D63-10D4-498c-B74C-A9D5FD46E903}", u"VOAlphaBlendTransition", kTransition,
     u"Alpha Blend Transition",
     u"A node that transitions from one video object to another by fading out the first video "
     u"object while fading in the second"},
    {"{DC40575D-454C-4FFB-B576-302D908A18FD}", u"VOSlideTransition", kTransition,
     u"Slide Transition",
     u"A node that transitions from one video object to another by sliding one or both of the "
     u"source images"},
    {"{BD03CE06-0DCE-4016-8BFC-9028670C57E3}", u"VOColor", kNoSource, u"Color Picture",
     u"A node to generate a picture of a single solid color."},
    {"{182D306F-C8A4-43C5-89A4-BFB3742FC712}", u"VOText", kNoSource, u"Text",
     u"A node generate text."},
};

class HostReading : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = sourceBytes();
        ASSERT_EQ(
            ObjectDescription::loadDescriptionXml(bytes.data(), static_cast<int>(bytes.size())),
            0u);
    }
    void TearDown() override { ObjectDescription::reset(); }

    static std::u16string text(unsigned int (*get)(const char*, ZephChar**, const ZephChar*),
                               const char* guid) {
        ZephChar* out = nullptr;
        if (get(guid, &out, u"en") != 0) {
            return u"<failed>";
        }
        std::u16string copy(out);
        ObjectDescription::releaseName(out);
        return copy;
    }
};

TEST_F(HostReading, EveryObject) {
    for (const ObjectRow& row : kObjects) {
        SCOPED_TRACE(row.guid);
        ZephChar* name = nullptr;
        ASSERT_EQ(ObjectDescription::getName(row.guid, &name), 0u);
        EXPECT_EQ(std::u16string(name), row.name);
        ObjectDescription::releaseName(name);
        EXPECT_EQ(text(&ObjectDescription::getNickname, row.guid), row.localName);
        EXPECT_EQ(text(&ObjectDescription::getDescription, row.guid), row.description);
        ZephChar** list = nullptr;
        unsigned int count = 0;
        ASSERT_EQ(ObjectDescription::getClassificationList(row.guid, &list, &count), 0u);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(std::u16string(list[0]), row.classification);
        ObjectDescription::releaseClassificationList(list, count);
    }
}

TEST_F(HostReading, EveryParameterInDocumentOrder) {
    size_t next = 0;
    for (const ObjectRow& object : kObjects) {
        _ZEPHParameterDescription* list = nullptr;
        unsigned int count = 0;
        ASSERT_EQ(ObjectDescription::getParameterDescriptionList(object.guid, &list, &count, u"en"),
                  0u);
        for (unsigned int i = 0; i < count; ++i, ++next) {
            ASSERT_LT(next, std::size(kParameters));
            const ParameterRow& row = kParameters[next];
            const _ZEPHParameterDescription& d = list[i];
            SCOPED_TRACE(std::string(object.guid) + " parameter " + std::to_string(i));
            EXPECT_EQ(std::u16string(object.name), row.object);
            EXPECT_EQ(std::u16string(d.name), row.name);
            EXPECT_EQ(d.type, row.type);
            EXPECT_EQ(d.elementType, row.elementType);
            EXPECT_TRUE(d.required);
            if (row.defaultText == nullptr) {
                EXPECT_EQ(d.defaultText, nullptr);
            } else {
                ASSERT_NE(d.defaultText, nullptr);
                EXPECT_EQ(std::u16string(d.defaultText), row.defaultText);
                EXPECT_EQ(d.defaultType, row.defaultType);
            }
            ASSERT_EQ(d.enumCount, row.enumValues.size());
            for (uint32_t e = 0; e < d.enumCount; ++e) {
                EXPECT_EQ(std::u16string(d.enumValues[e]), row.enumValues[e]);
            }
            EXPECT_EQ(std::u16string(d.localName), row.localName);
        }
        ObjectDescription::releaseParameterDescriptionList(list, count);
    }
    EXPECT_EQ(next, std::size(kParameters));
}

TEST_F(HostReading, ParameterDescriptionsAreTheDescriptionTexts) {
    _ZEPHParameterDescription* list = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(ObjectDescription::getParameterDescriptionList(
                  "{DC40575D-454C-4FFB-B576-302D908A18FD}", &list, &count, u"en"),
              0u);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(std::u16string(list[2].description),
              u"Whether or not the \"from\" video object should slide.");
    ObjectDescription::releaseParameterDescriptionList(list, count);
    ASSERT_EQ(ObjectDescription::getParameterDescriptionList(
                  "{5CEE2A1E-B971-4471-827A-D5DE085E7F2A}", &list, &count, u"en"),
              0u);
    EXPECT_EQ(std::u16string(list[1].description),
              u"The amount of time this object should continue to output.");
    ObjectDescription::releaseParameterDescriptionList(list, count);
}

}  // namespace

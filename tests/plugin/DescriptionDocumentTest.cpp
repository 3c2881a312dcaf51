// The description document: its bytes as stored and embedded, and what the host reads from it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "framework/ParameterTable.h"
#include "host/zeph.h"
#include "platform/Resources.h"
#include "plugin/Registration.h"

namespace {

using movfx::Parameter;
using movfx::ParameterType;

// Reads in binary mode so that CR LF pairs arrive untouched on Windows too. A file that cannot be
// opened gives an empty string, not an error, so the byte tests check the size before trusting the
// content.
std::string sourceBytes() {
    std::ifstream file(MOVFX_SOURCE_DIR "/plugin/description.xml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// An absent resource gives an empty string, which the comparison with the stored file then reports
// as a difference.
std::string embeddedBytes() {
    platform::ModuleHandle module = platform::getOwnModule();
    platform::ResourceHandle resource = platform::findResource(module, 101, u"XML");
    if (resource == nullptr) {
        return {};
    }
    // Resource data is a block of bytes without a promised terminator, so its length must come
    // from sizeofResource.
    return std::string(static_cast<const char*>(platform::lockResource(resource)),
                       platform::sizeofResource(module, resource));
}

TEST(DescriptionBytes, EmbeddedExactlyAsStored) {
    const std::string stored = sourceBytes();
    // Both helpers return an empty string on failure, and two empty strings would compare equal;
    // the lower bound on the size rules that out.
    ASSERT_GT(stored.size(), 1000u);
    EXPECT_EQ(embeddedBytes(), stored);
    // A lookup must match both the number and the type: neither a neighbouring number with the
    // right type nor the right number with another type may find the document.
    EXPECT_EQ(platform::findResource(platform::getOwnModule(), 102, u"XML"), nullptr);
    EXPECT_EQ(platform::findResource(platform::getOwnModule(), 101, u"HTML"), nullptr);
    // Resource type names compare without regard to case, as on Windows.
    EXPECT_NE(platform::findResource(platform::getOwnModule(), 101, u"xml"), nullptr);
}

TEST(DescriptionBytes, AsciiCrLfNoByteOrderMarkNoEncoding) {
    const std::string bytes = sourceBytes();
    ASSERT_FALSE(bytes.empty());
    // With a start position of 0, rfind can match only at offset 0. A byte order mark before the
    // declaration would therefore give npos, and an encoding attribute or a bare LF inside it
    // would break the match as well.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Where plain char is signed, bytes from 0x80 up are negative and would pass the
        // comparison below, hence the cast.
        const auto c = static_cast<unsigned char>(bytes[i]);
        ASSERT_LT(c, 0x80) << "byte " << i;
        // The two checks together demand strict pairs: in CR CR LF the first CR fails because no
        // LF follows it. The index tests come first so that neither end of the text is overrun.
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
        }
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at " << i;
        }
    }
    // The search covers the whole document, so the word may not appear even in a comment or a
    // description text.
    EXPECT_EQ(bytes.find("encoding"), std::string::npos);
}

TEST(DescriptionBytes, TypeWordsClassificationsAndLanguagesAreWrittenAsEntities) {
    const std::string bytes = sourceBytes();
    // The document type declaration ends at "]>". The entity declarations before it have to spell
    // out the literal words, so only the text from there on is searched.
    const size_t body = bytes.find("]>");
    ASSERT_NE(body, std::string::npos);
    const std::string text = bytes.substr(body);
    // A parser expands entities, so the host's reading cannot tell an entity from its expansion.
    // Only a search of the raw bytes can: type="&int;" passes here and type="integer" fails.
    for (const char* literal :
         {"type=\"integer\"", "type=\"decimal\"", "type=\"boolean\"", "type=\"string\"",
          "type=\"reference\"", "type=\"list\"", "type=\"enum\"", "lang=\"en\"", "name=\"{"}) {
        EXPECT_EQ(text.find(literal), std::string::npos) << literal;
    }
    // These two must be present, so that the searches above cannot succeed merely because the
    // attributes are gone or written in another way.
    EXPECT_NE(text.find("type=\"&int;\""), std::string::npos);
    EXPECT_NE(text.find("lang=\"&en;\""), std::string::npos);
}

// What the host must read of each parameter: what the node type's parameter table states (its
// name, type, default and enumeration values; tests/plugin/ParameterTableTest.cpp holds the tables
// to the document's text) and its local name, which only the document states.
int32_t zephTypeOf(ParameterType type) {
    // There is no default label, which lets compilers that check enum switches point out a newly
    // added type. The return after the switch serves values outside the enumeration.
    switch (type) {
        case ParameterType::kBoolean:
            return ZEPH_TYPE_BOOLEAN;
        case ParameterType::kInteger:
            return ZEPH_TYPE_INTEGER;
        case ParameterType::kDecimal:
            return ZEPH_TYPE_DECIMAL;
        case ParameterType::kString:
            return ZEPH_TYPE_STRING;
        case ParameterType::kReference:
            return ZEPH_TYPE_REFERENCE;
        case ParameterType::kEnum:
            return ZEPH_TYPE_ENUM;
        // A reference list is just a list to the host; that its elements are references is a
        // separate field, checked as elementType below.
        case ParameterType::kReferenceList:
            return ZEPH_TYPE_LIST;
    }
    return ZEPH_TYPE_NONE;
}

// Each char becomes one UTF-16 unit without decoding, which is right for ASCII only. The text must
// not be null, so callers test a default's text before widening it.
std::u16string widen(const char* text) {
    return std::u16string(text, text + std::strlen(text));
}

// The file types the document describes without registering a node: their one parameter, a
// path without a default, has no registration row to come from.
constexpr Parameter kUnregisteredPath = movfx::string(u"path", "", "");
// An array of pointers with static storage: it has the same shape as a registration row's
// parameters, and a span over it stays valid after parametersOf returns.
constexpr const Parameter* kUnregisteredFileParameters[] = {&kUnregisteredPath};

// An object's parameter rows: its registration row's, else an unregistered file type's.
std::span<const Parameter* const> parametersOf(const char* guid) {
    // Any GUID without a row gets the single path parameter. If the row of the slide transition
    // went missing, for example, its six local names would meet one parameter and the size check
    // in the test would fail.
    const movfx::RegistrationRow* row = movfx::findRow(movfx::kRegistrationTable, guid);
    return row != nullptr ? row->parameters
                          : std::span<const Parameter* const>(kUnregisteredFileParameters);
}

// What is expected of one object beyond its parameter rows, written out by hand. The strings are
// UTF-16 because that is what the host hands back.
struct ObjectRow {
    const char* guid;
    const char16_t* name;
    const char16_t* classification;
    const char16_t* localName;
    const char16_t* description;
    std::vector<std::u16string> parameterLocalNames;  // in the parameter rows' order
};

// The host's classifications are compared with these as plain text, so the mixed case of the
// hexadecimal digits matters.
const char16_t kFileSource[] = u"{1CBDAFF1-B4F8-49bd-9F9C-1A8C0351905C}";
const char16_t kNoSource[] = u"{3443E903-D477-4cb3-AF55-49536E4E2AF3}";
const char16_t kCombination[] = u"{F706CC16-5E9D-49b6-B985-88F9386387F2}";
const char16_t kTransition[] = u"{5333DF5A-9DA1-4c55-A7C2-C2D446AFD6D8}";
const char16_t kFilter[] = u"{7891DFAB-CA34-46a3-916A-15F1392A02CE}";

// The texts are compared letter for letter, so wording, spelling and punctuation may change only
// together with description.xml. The tests look objects up by the GUIDs listed here; one added to
// the document alone goes unnoticed until it has a row.
const ObjectRow kObjects[] = {
    {"{3BA4F637-0071-4ba9-BFB0-85892B23C45A}",
     u"VOBmpFile",
     kFileSource,
     u"BMP File Source",
     u"A node for a video node that takes a BMP file and outputs the appropriate picture.",
     {u"BMP File Path"}},
    {"{0989C246-7866-4698-865E-CC298B36E29D}",
     u"VOJpegFile",
     kFileSource,
     u"JPEG File Source",
     u"A node for a video node that takes a JPEG file and outputs the appropriate picture.",
     {u"JPEG File Path"}},
    {"{79AA9779-839B-47f2-B42A-D7D5A2C63EAB}",
     u"VOPngFile",
     kFileSource,
     u"PNG File Source",
     u"A node for a video node that takes a PNG file and outputs the appropriate picture.",
     {u"PNG File Path"}},
    {"{4556930D-A0FD-4198-8A6B-9B2A9EC15F4E}",
     u"VOQuarvoFile",
     kFileSource,
     u"Quarvo File Source",
     u"A node for a video node that takes a Quarvo file and outputs the appropriate pictures.",
     {u"Quarvo File Path"}},
    {"{611204EB-FC55-46fd-9DD7-1761E84055D2}",
     u"VOParallelCombination",
     kCombination,
     u"Video Parallel Combiner",
     u"A node for a video graph that takes N other video nodes and combines them.",
     {u"List of Inputs"}},
    {"{9149CF83-862F-496d-A760-70422542287E}",
     u"VOSeriesCombination",
     kCombination,
     u"Video Series Combiner",
     u"A node for a video graph that takes N other video nodes and outputs their pictures one "
     u"after another.",
     {u"List of Inputs"}},
    {"{083ACE3B-8BC3-48AD-8F4F-CFC3915D7ADD}",
     u"VOCropFilter",
     kFilter,
     u"Resize Canvas",
     u"A filter that will resize the image canvas size, either cropping or enlargine.",
     {u"Input Video Object", u"Crop Top Size", u"Crop Bottom Size", u"Crop Left Size",
      u"Crop Right Size"}},
    {"{E91FB764-3AE1-4B4C-A95F-8B4ACD7A5EF4}",
     u"VOFrameCapture",
     kFilter,
     u"Video Object Frame Capture",
     u"A filter that will take a video object and output a single specific frame.",
     {u"Input Video Object", u"Timestamp of Frame"}},
    {"{3D958A52-FB2F-47D0-8762-31715F408851}",
     u"VOMarkInOutFilter",
     kFilter,
     u"Mark In/Out",
     u"A filter that will take a video object and remove a certain number of frames from the "
     u"beginning and end.",
     {u"Input Video Object", u"Mark In", u"Mark Out"}},
    {"{5CEE2A1E-B971-4471-827A-D5DE085E7F2A}",
     u"VORepeaterFilter",
     kFilter,
     u"Video Object Repeater",
     u"A filter that will take a video object and output it for some number of frames, "
     u"repeating the input as needed.",
     {u"Input Video Object", u"Duration"}},
    {"{69BE8CED-4910-4E43-8833-9C75172DDC8B}",
     u"VOResizeFilter",
     kFilter,
     u"Video Resizer",
     u"A filter that will take a video object and resize it.",
     {u"Input Video Object", u"Width", u"Height", u"Maintain Input Aspect Ratio"}},
    {"{BDFCB006-706A-40C2-9B5F-B11E38D082AB}",
     u"VOSubtitle",
     kFilter,
     u"Subtitle Conversion",
     u"A filter that will take a video object and converts it to 4 colors.",
     {u"Input Video Object"}},
    {"{2E072D63-10D4-498c-B74C-A9D5FD46E903}",
     u"VOAlphaBlendTransition",
     kTransition,
     u"Alpha Blend Transition",
     u"A node that transitions from one video object to another by fading out the first video "
     u"object while fading in the second",
     {u"From", u"To", u"Duration"}},
    {"{DC40575D-454C-4FFB-B576-302D908A18FD}",
     u"VOSlideTransition",
     kTransition,
     u"Slide Transition",
     u"A node that transitions from one video object to another by sliding one or both of the "
     u"source images",
     {u"From", u"To", u"Slide From", u"Slide To", u"Slide Direction", u"Duration"}},
    {"{BD03CE06-0DCE-4016-8BFC-9028670C57E3}",
     u"VOColor",
     kNoSource,
     u"Color Picture",
     u"A node to generate a picture of a single solid color.",
     {u"Width", u"Height", u"Red", u"Green", u"Blue", u"Transparency"}},
    {"{182D306F-C8A4-43C5-89A4-BFB3742FC712}",
     u"VOText",
     kNoSource,
     u"Text",
     u"A node generate text.",
     {u"Text", u"Font Size", u"Font Path", u"Font File Index", u"Red", u"Green", u"Blue", u"Width",
      u"Height", u"Text Alignment", u"Truncate"}},
};

// The loaded document is state held by ObjectDescription itself, not by the fixture. Each test
// therefore loads it afresh and resets it afterwards; googletest calls TearDown even when an
// assertion in SetUp fails, in which case the test body is skipped.
class HostReading : public ::testing::Test {
protected:
    void SetUp() override {
        // This is the stored file, not the embedded resource; the EmbeddedExactlyAsStored test is
        // what ties the two together.
        const std::string bytes = sourceBytes();
        ASSERT_EQ(
            ObjectDescription::loadDescriptionXml(bytes.data(), static_cast<int>(bytes.size())),
            0u);
    }
    void TearDown() override { ObjectDescription::reset(); }

    // Serves the getters that take a language, which share one signature; getName takes none and
    // is called directly. On failure it returns a marker that equals none of the expected texts,
    // so the comparison fails without a null pointer being read.
    static std::u16string text(unsigned int (*get)(const char*, ZephChar**, const ZephChar*),
                               const char* guid) {
        ZephChar* out = nullptr;
        if (get(guid, &out, u"en") != 0) {
            return u"<failed>";
        }
        // The string has to be copied before releaseName, after which the pointer may no longer be
        // used.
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
        // Guards list[0] below as well as stating that an object has exactly one classification.
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(std::u16string(list[0]), row.classification);
        ObjectDescription::releaseClassificationList(list, count);
    }
}

TEST_F(HostReading, EveryParameterInDocumentOrder) {
    for (const ObjectRow& object : kObjects) {
        SCOPED_TRACE(object.guid);
        const std::span<const Parameter* const> parameters = parametersOf(object.guid);
        // The index i runs over the local names, the parameter rows and the host's list alike, so
        // the three sizes must agree before the loop. For VOCropFilter each of them is 5.
        ASSERT_EQ(object.parameterLocalNames.size(), parameters.size());
        _ZEPHParameterDescription* list = nullptr;
        unsigned int count = 0;
        ASSERT_EQ(ObjectDescription::getParameterDescriptionList(object.guid, &list, &count, u"en"),
                  0u);
        ASSERT_EQ(count, parameters.size());
        for (unsigned int i = 0; i < count; ++i) {
            const Parameter& row = *parameters[i];
            const _ZEPHParameterDescription& d = list[i];
            SCOPED_TRACE("parameter " + std::to_string(i));
            EXPECT_EQ(std::u16string(d.name), row.name);
            EXPECT_EQ(d.type, zephTypeOf(row.type));
            // Only a list has an element type; for other parameters the host must report none
            // rather than repeat the parameter's own type.
            EXPECT_EQ(d.elementType, row.type == ParameterType::kReferenceList ? ZEPH_TYPE_REFERENCE
                                                                               : ZEPH_TYPE_NONE);
            EXPECT_TRUE(d.required);  // every parameter of the module is marked required
            // A null text in the row means that there is no default, which the host must report as
            // a null pointer. An empty string would be a default, and a different answer.
            if (row.documentDefault.text == nullptr) {
                EXPECT_EQ(d.defaultText, nullptr);
            } else {
                ASSERT_NE(d.defaultText, nullptr);
                EXPECT_EQ(std::u16string(d.defaultText), widen(row.documentDefault.text));
                // The expected type is the one the row states for the default itself, not the
                // parameter's type.
                EXPECT_EQ(d.defaultType, zephTypeOf(row.documentDefault.type));
            }
            const std::span<const char* const> values = row.valueNames();
            // Asserted before the loop because values is indexed up to the host's count. A
            // parameter without enumeration values must report 0, and the loop then does nothing.
            ASSERT_EQ(d.enumCount, values.size());
            for (uint32_t e = 0; e < d.enumCount; ++e) {
                EXPECT_EQ(std::u16string(d.enumValues[e]), widen(values[e]));
            }
            // The rows do not hold local names, so these come from kObjects, by position: swapping
            // two entries there fails at both indexes.
            EXPECT_EQ(std::u16string(d.localName), object.parameterLocalNames[i]);
        }
        ObjectDescription::releaseParameterDescriptionList(list, count);
    }
}

// A sample of the description texts, which neither the parameter rows nor kObjects state.
// Positions count from 0 in document order: index 2 of the slide transition is "Slide From", index
// 1 of the repeater is "Duration".
TEST_F(HostReading, ParameterDescriptionsAreTheDescriptionTexts) {
    _ZEPHParameterDescription* list = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(ObjectDescription::getParameterDescriptionList(
                  "{DC40575D-454C-4FFB-B576-302D908A18FD}", &list, &count, u"en"),
              0u);
    ASSERT_EQ(count, 6u);
    // The expected text holds plain quotation marks, since the host must deliver the text with any
    // XML escapes resolved.
    EXPECT_EQ(std::u16string(list[2].description),
              u"Whether or not the \"from\" video object should slide.");
    // The list goes back with its own count before both variables are reused; the next call
    // overwrites them, and the first list could then no longer be released.
    ObjectDescription::releaseParameterDescriptionList(list, count);
    ASSERT_EQ(ObjectDescription::getParameterDescriptionList(
                  "{5CEE2A1E-B971-4471-827A-D5DE085E7F2A}", &list, &count, u"en"),
              0u);
    EXPECT_EQ(std::u16string(list[1].description),
              u"The amount of time this object should continue to output.");
    ObjectDescription::releaseParameterDescriptionList(list, count);
}

}  // namespace

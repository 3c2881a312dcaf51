/*
 * Loads small XML descriptions into ObjectDescription and checks what it answers about an object,
 * looked up by its GUID: names, texts by language, classifications, parameters and validation
 * checks. Calls return 0 for success and 1 for failure, and results come through output pointers.
 * Texts and lists handed out have to be given back through the matching release call. The loaded
 * description is shared state without an instance, so the fixture loads it before each test and
 * resets it afterwards, while the loading tests do both themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "host/zeph.h"

namespace {

// Has to match the impl-guid written in kDocument, since the lookups go through it.
const char kGuid[] = "{00000000-0000-0000-0000-000000000001}";

// One object with three parameters, each for a different case: a hexadecimal default, a list
// without a default, and an enum whose values are deliberately out of alphabetical order. Types,
// languages and the classification are written as entities, so the expected values below also
// depend on their expansion.
const std::string kDocument =
    "<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE zeph-description [\r\n"
    "  <!ENTITY int \"integer\">\r\n"
    "  <!ENTITY list \"list\">\r\n"
    "  <!ENTITY reference \"reference\">\r\n"
    "  <!ENTITY enum \"enum\">\r\n"
    "  <!ENTITY filter \"{7891DFAB-CA34-46a3-916A-15F1392A02CE}\">\r\n"
    "  <!ENTITY en \"en\">\r\n"
    "  <!ENTITY fr \"fr\">\r\n"
    "]>\r\n"
    "<zeph-description version=\"1.0\" xmlns=\"urn:test\">\r\n"
    "  <object type=\"video\" name=\"VOThing\" "
    "impl-guid=\"{00000000-0000-0000-0000-000000000001}\">\r\n"
    "    <local-name lang=\"&en;\">Thing</local-name>\r\n"
    "    <local-name lang=\"&fr;\">Chose</local-name>\r\n"
    "    <local-description lang=\"&en;\">A thing.</local-description>\r\n"
    "    <classification name=\"&filter;\"/>\r\n"
    "    <parameter name=\"size\" required=\"true\">\r\n"
    "      <value type=\"&int;\"/>\r\n"
    "      <local-name lang=\"&en;\">Size</local-name>\r\n"
    "      <local-description lang=\"&en;\">How big.</local-description>\r\n"
    "      <default><value type=\"&int;\">0xFF</value></default>\r\n"
    "    </parameter>\r\n"
    "    <parameter name=\"input\" required=\"true\">\r\n"
    "      <value type=\"&list;\"><value type=\"&reference;\"/></value>\r\n"
    "      <local-name lang=\"&en;\">Inputs</local-name>\r\n"
    "      <local-description lang=\"&en;\">What goes in.</local-description>\r\n"
    "    </parameter>\r\n"
    "    <parameter name=\"mode\" required=\"false\">\r\n"
    "      <value type=\"&enum;\"><enum-value name=\"b\"/><enum-value name=\"a\"/></value>\r\n"
    "      <local-name lang=\"&en;\">Mode</local-name>\r\n"
    "      <local-description lang=\"&en;\">Which.</local-description>\r\n"
    "      <default><value type=\"&enum;\">a</value></default>\r\n"
    "    </parameter>\r\n"
    "  </object>\r\n"
    "</zeph-description>\r\n";

class ObjectDescriptionTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test's body, so no test runs against a
    // description that did not load.
    void SetUp() override {
        ASSERT_EQ(ObjectDescription::loadDescriptionXml(kDocument.data(),
                                                        static_cast<int>(kDocument.size())),
                  0u);
    }
    // Runs even after a failed test, so the next one does not start with this description.
    void TearDown() override { ObjectDescription::reset(); }
};

// Copies the text before releasing it, because the pointer must not be read after the release. The
// text must not be null, so callers first assert that the call that produced it succeeded.
std::u16string take(ZephChar* text) {
    std::u16string copy(text);
    EXPECT_EQ(ObjectDescription::releaseName(text), 0u);
    return copy;
}

TEST_F(ObjectDescriptionTest, NamesAndTextsInTheRequestedLanguage) {
    ZephChar* text = nullptr;
    // The name is the object's name attribute and takes no language, unlike the nickname and the
    // description below.
    ASSERT_EQ(ObjectDescription::getName(kGuid, &text), 0u);
    EXPECT_EQ(take(text), u"VOThing");
    ASSERT_EQ(ObjectDescription::getNickname(kGuid, &text, u"fr"), 0u);
    EXPECT_EQ(take(text), u"Chose");
    ASSERT_EQ(ObjectDescription::getNickname(kGuid, &text, u"ja"), 0u);
    EXPECT_EQ(take(text), u"Thing");  // a language the document lacks gives its first text
    ASSERT_EQ(ObjectDescription::getDescription(kGuid, &text, u"en"), 0u);
    EXPECT_EQ(take(text), u"A thing.");
}

// The outputs start out null and zero, so that a failing call that wrote to them could be noticed
// at the end.
TEST_F(ObjectDescriptionTest, UnknownGuidOrMissingOutputGivesOne) {
    ZephChar* text = nullptr;
    EXPECT_EQ(ObjectDescription::getName("{00000000-0000-0000-0000-000000000002}", &text), 1u);
    // One character after the closing brace is enough to miss: the whole string has to match, not
    // just its beginning.
    EXPECT_EQ(ObjectDescription::getName("{00000000-0000-0000-0000-000000000001}X", &text), 1u);
    EXPECT_EQ(ObjectDescription::getName(nullptr, &text), 1u);
    EXPECT_EQ(ObjectDescription::getName(kGuid, nullptr), 1u);
    unsigned int count = 0;
    EXPECT_EQ(ObjectDescription::getClassificationList(kGuid, nullptr, &count), 1u);
    // None of the failed calls that were given this pointer has stored anything in it.
    EXPECT_EQ(text, nullptr);
}

// A release has to recognise what was handed out. The second release of the same pointer and the
// release of an array on the stack, which must never reach the heap's free, are both refused with
// 1.
TEST_F(ObjectDescriptionTest, ReleasingWhatWasNotHandedOutGivesOne) {
    ZephChar* text = nullptr;
    ASSERT_EQ(ObjectDescription::getName(kGuid, &text), 0u);
    EXPECT_EQ(ObjectDescription::releaseName(text), 0u);
    EXPECT_EQ(ObjectDescription::releaseName(text), 1u);  // no double free
    ZephChar stranger[] = u"x";
    EXPECT_EQ(ObjectDescription::releaseNickname(stranger), 1u);
}

// The document has only the entity reference in the classification's name; the caller gets the
// GUID it stands for.
TEST_F(ObjectDescriptionTest, ClassificationsWithEntitiesExpanded) {
    ZephChar** list = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(ObjectDescription::getClassificationList(kGuid, &list, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(list[0]), u"{7891DFAB-CA34-46a3-916A-15F1392A02CE}");
    // The count goes back together with the list, so a caller has to keep both until the release.
    EXPECT_EQ(ObjectDescription::releaseClassificationList(list, count), 0u);
}

TEST_F(ObjectDescriptionTest, ParameterDescriptionsCarryEverything) {
    _ZEPHParameterDescription* list = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(ObjectDescription::getParameterDescriptionList(kGuid, &list, &count, u"en"), 0u);
    // Fatal on purpose: the lines below index three entries. They come in the order of the
    // document: size, input, mode.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::u16string(list[0].name), u"size");
    EXPECT_EQ(list[0].type, ZEPH_TYPE_INTEGER);
    EXPECT_TRUE(list[0].required);
    // The default stays the text of the document; it is not turned into 255, and its type is given
    // separately.
    EXPECT_EQ(std::u16string(list[0].defaultText), u"0xFF");
    EXPECT_EQ(list[0].defaultType, ZEPH_TYPE_INTEGER);
    EXPECT_EQ(std::u16string(list[0].localName), u"Size");
    EXPECT_EQ(std::u16string(list[0].description), u"How big.");

    // The outer value element gives the type and the one nested in it the type of the elements.
    EXPECT_EQ(list[1].type, ZEPH_TYPE_LIST);
    EXPECT_EQ(list[1].elementType, ZEPH_TYPE_REFERENCE);
    // A parameter without a default element has a null text, which a caller must test for before
    // reading it.
    EXPECT_EQ(list[1].defaultText, nullptr);

    EXPECT_EQ(list[2].type, ZEPH_TYPE_ENUM);
    EXPECT_FALSE(list[2].required);
    ASSERT_EQ(list[2].enumCount, 2u);
    // Values keep the order of the document, b before a. Sorting them would change the index that
    // belongs to each name.
    EXPECT_EQ(std::u16string(list[2].enumValues[0]), u"b");
    EXPECT_EQ(std::u16string(list[2].enumValues[1]), u"a");
    EXPECT_EQ(std::u16string(list[2].defaultText), u"a");
    EXPECT_EQ(ObjectDescription::releaseParameterDescriptionList(list, count), 0u);
}

// Looks at the type first, so the integer is read only from a parameter that holds one. The tests
// themselves just compare the function's address and do not call it.
bool acceptsPositive(const _ZEPHParameter& p) {
    return p.type == ZEPH_TYPE_INTEGER && p.value.integer > 0;
}

TEST_F(ObjectDescriptionTest, KeepsValidationChecksForTheHost) {
    // A described parameter has no check until one is registered; the lookup then gives null
    // rather than a default check.
    EXPECT_EQ(ObjectDescription::findValidationCheck(kGuid, u"size"), nullptr);
    EXPECT_EQ(ObjectDescription::addValidationCheck(kGuid, u"size", &acceptsPositive), 0u);
    ZephValidationCheck check = ObjectDescription::findValidationCheck(kGuid, u"size");
    ASSERT_EQ(check, &acceptsPositive);
    // Parameter names are compared with their case, so Size does not find the check of size.
    EXPECT_EQ(ObjectDescription::findValidationCheck(kGuid, u"Size"), nullptr);
    // A null check is refused, which keeps a null answer from the lookup unambiguous: nothing is
    // registered.
    EXPECT_EQ(ObjectDescription::addValidationCheck(kGuid, u"size", nullptr), 1u);
}

// A second function with another address, needed to show that a removal compares the check itself
// and not only the GUID and the name.
bool acceptsAll(const _ZEPHParameter&) {
    return true;
}

// A plug-in that is unloaded withdraws its checks, so that no host calls into unmapped code.
TEST_F(ObjectDescriptionTest, WithdrawsAValidationCheckOnlyWhereItIsRegistered) {
    ASSERT_EQ(ObjectDescription::addValidationCheck(kGuid, u"size", &acceptsPositive), 0u);
    // The document describes no parameter called path, yet registering succeeds: the name is not
    // compared with the loaded description.
    ASSERT_EQ(ObjectDescription::addValidationCheck(kGuid, u"path", &acceptsAll), 0u);
    // Not found: another parameter, another type, another check, no check, no GUID.
    EXPECT_EQ(ObjectDescription::removeValidationCheck(kGuid, u"Size", &acceptsPositive), 1u);
    EXPECT_EQ(ObjectDescription::removeValidationCheck("{00000000-0000-0000-0000-000000000000}",
                                                       u"size", &acceptsPositive),
              1u);
    EXPECT_EQ(ObjectDescription::removeValidationCheck(kGuid, u"size", &acceptsAll), 1u);
    EXPECT_EQ(ObjectDescription::removeValidationCheck(kGuid, u"size", nullptr), 1u);
    EXPECT_EQ(ObjectDescription::removeValidationCheck(nullptr, u"size", &acceptsPositive), 1u);
    // The failed removals above have left the registered check in place.
    EXPECT_EQ(ObjectDescription::findValidationCheck(kGuid, u"size"), &acceptsPositive);

    // Removing takes out this one entry and leaves path alone. Doing it again gives 1, as the
    // entry is already gone.
    EXPECT_EQ(ObjectDescription::removeValidationCheck(kGuid, u"size", &acceptsPositive), 0u);
    EXPECT_EQ(ObjectDescription::findValidationCheck(kGuid, u"size"), nullptr);
    EXPECT_EQ(ObjectDescription::findValidationCheck(kGuid, u"path"), &acceptsAll);
    EXPECT_EQ(ObjectDescription::removeValidationCheck(kGuid, u"size", &acceptsPositive), 1u);
    EXPECT_EQ(ObjectDescription::removeValidationCheck(kGuid, u"path", &acceptsAll), 0u);
    EXPECT_EQ(ObjectDescription::findValidationCheck(kGuid, u"path"), nullptr);
}

// A first load succeeds so that there is something to forget. After the broken document the old
// GUID is unknown too, so a caller that fails to reload cannot go on using the earlier
// description.
TEST(ObjectDescriptionLoading, UnreadableDocumentsGiveOneAndForgetTheOldOne) {
    ASSERT_EQ(
        ObjectDescription::loadDescriptionXml(kDocument.data(), static_cast<int>(kDocument.size())),
        0u);
    const std::string broken = "<zeph-description><object";
    EXPECT_EQ(ObjectDescription::loadDescriptionXml(broken.data(), static_cast<int>(broken.size())),
              1u);
    ZephChar* text = nullptr;
    EXPECT_EQ(ObjectDescription::getName(kGuid, &text), 1u);
    EXPECT_EQ(ObjectDescription::loadDescriptionXml(nullptr, 0), 1u);
    // The pointer is valid here, so it is the negative length alone that has to be refused.
    EXPECT_EQ(ObjectDescription::loadDescriptionXml(kDocument.data(), -5), 1u);
    ObjectDescription::reset();
}

// The file really exists and holds a recognisable word, so a reader that followed the reference
// would have something to show. The document points to it twice, as its DTD and as an entity.
TEST(ObjectDescriptionLoading, NeverLoadsAnExternalEntityOrDtd) {
    const std::string secretPath = ::testing::TempDir() + "movfx-secret.txt";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the document is loaded.
    std::ofstream(secretPath) << "SECRET";
    const std::string document =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE zeph-description SYSTEM \"file://" +
        secretPath +
        "\" [\n"
        "  <!ENTITY leak SYSTEM \"file://" +
        secretPath +
        "\">\n"
        "]>\n"
        "<zeph-description><object type=\"video\" name=\"&leak;\" "
        "impl-guid=\"{00000000-0000-0000-0000-000000000001}\">"
        "<local-name>&leak;</local-name></object></zeph-description>\n";
    // The result is left open: refusing the document and loading it without the file's content are
    // both accepted, and the nickname is examined only if there is one.
    ObjectDescription::loadDescriptionXml(document.data(), static_cast<int>(document.size()));
    ZephChar* text = nullptr;
    if (ObjectDescription::getNickname(kGuid, &text, nullptr) == 0) {
        EXPECT_EQ(std::u16string(text).find(u"SECRET"), std::u16string::npos);
        ObjectDescription::releaseNickname(text);
    }
    ObjectDescription::reset();
    std::remove(secretPath.c_str());
}

// Each entity repeats the one before it ten times, so a11 stands for 10 to the 11th power copies
// of a0, although the document itself stays short. Expanding it in full would exhaust memory or
// time.
TEST(ObjectDescriptionLoading, EntityExpansionIsBounded) {
    std::string document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE zeph-description [\n"
        "<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">\n";
    for (int i = 1; i < 12; ++i) {
        std::string e = "&a" + std::to_string(i - 1) + ";";
        document += "<!ENTITY a" + std::to_string(i) + " \"" + e + e + e + e + e + e + e + e + e +
                    e + "\">\n";
    }
    // The reference in local-name is what sets off the expansion; the declarations alone would
    // cost little.
    document +=
        "]>\n<zeph-description><object type=\"video\" name=\"x\" "
        "impl-guid=\"{00000000-0000-0000-0000-000000000001}\">"
        "<local-name>&a11;</local-name></object></zeph-description>\n";
    // Either the parser refuses the document or the reader stops at its bound; it must return.
    const unsigned int result =
        ObjectDescription::loadDescriptionXml(document.data(), static_cast<int>(document.size()));
    // Whichever of the two stops it, the caller sees the same answer as for an unreadable
    // document.
    EXPECT_EQ(result, 1u);
    ObjectDescription::reset();
}

}  // namespace

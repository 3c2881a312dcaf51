// The media module's parameter tables against its description document as stored, as
// tests/plugin/ParameterTableTest.cpp holds movfx's.
#include <gtest/gtest.h>

#include <string>

#include "media/Registration.h"
#include "tests/support/DocumentParameters.h"

namespace {

using namespace movfx::test;

// Every registered type, so that none escapes the comparison.
TEST(MediaParameterTables, StateWhatTheDescriptionDocumentSays) {
    const std::string document = fileText(MOVFX_SOURCE_DIR "/media/description.xml");
    ASSERT_GT(document.size(), 1000u);
    expectTablesMatchDocument(document, tablesOf(movfx::media::kRegistrationTable));
}

}  // namespace

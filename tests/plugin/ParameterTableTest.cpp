// The node types' parameter tables against the description document as stored: for every
// registered type, the document's parameters in order, each with the type, required flag,
// default and enumeration values its registration row's parameters state, compared as the
// document's own text. The
// document is held to the tables rather than made from them: it is the stored original, whose
// bytes (CR LF, entities, the types it describes without registering) stay as they are.
#include <gtest/gtest.h>

#include <string>

#include "plugin/Registration.h"
#include "tests/support/DocumentParameters.h"

namespace {

using namespace movfx::test;

// Every registered type, so that none escapes the comparison.
TEST(ParameterTables, StateWhatTheDescriptionDocumentSays) {
    const std::string document = fileText(MOVFX_SOURCE_DIR "/plugin/description.xml");
    ASSERT_GT(document.size(), 1000u);
    expectTablesMatchDocument(document, tablesOf(movfx::kRegistrationTable));
}

}  // namespace

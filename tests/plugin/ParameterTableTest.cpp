// The node types' parameter tables against the description document as stored: for every
// registered type, the document's parameters in order, each with the type, required flag,
// default and enumeration values its row states, compared as the document's own text. The
// document is held to the tables rather than made from them: it is the stored original, whose
// bytes (CR LF, entities, the types it describes without registering) stay as they are.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSeriesCombination.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VOCropFilter.h"
#include "filters/VOFrameCapture.h"
#include "filters/VOMarkInOutFilter.h"
#include "filters/VORepeaterFilter.h"
#include "filters/VOResizeFilter.h"
#include "filters/VOSubtitle.h"
#include "framework/ParameterTable.h"
#include "plugin/Registration.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"
#include "tests/support/DocumentParameters.h"

namespace {

using namespace movfx::test;

const NodeTable kTables[] = {
    tableOf<VOBmpFile>("VOBmpFile"),
    tableOf<VOParallelCombination>("VOParallelCombination"),
    tableOf<VOSeriesCombination>("VOSeriesCombination"),
    tableOf<VOCropFilter>("VOCropFilter"),
    tableOf<VOFrameCapture>("VOFrameCapture"),
    tableOf<VOMarkInOutFilter>("VOMarkInOutFilter"),
    tableOf<VORepeaterFilter>("VORepeaterFilter"),
    tableOf<VOResizeFilter>("VOResizeFilter"),
    tableOf<VOSubtitle>("VOSubtitle"),
    tableOf<VOAlphaBlendTransition>("VOAlphaBlendTransition"),
    tableOf<VOSlideTransition>("VOSlideTransition"),
    tableOf<VOColor>("VOColor"),
    tableOf<VOText>("VOText"),
};

TEST(ParameterTables, StateWhatTheDescriptionDocumentSays) {
    const std::string document = fileText(MOVFX_SOURCE_DIR "/plugin/description.xml");
    ASSERT_GT(document.size(), 1000u);
    expectTablesMatchDocument(document, kTables);
}

// Every registered type has its table here, so none escapes the comparison above.
TEST(ParameterTables, CoverEveryRegisteredType) {
    std::set<std::string> registered, tabled;
    for (size_t i = 0; i < movfx::kRegistrationTableSize; ++i) {
        registered.insert(movfx::kRegistrationTable[i].implementationGuid);
    }
    for (const NodeTable& table : kTables) {
        tabled.insert(table.implGuid);
    }
    EXPECT_EQ(tabled, registered);
}

}  // namespace

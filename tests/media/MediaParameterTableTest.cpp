// The media module's parameter tables against its description document as stored, as
// tests/plugin/ParameterTableTest.cpp holds movfx's.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "media/Registration.h"
#include "media/VODissolve.h"
#include "media/VOImageFile.h"
#include "media/VOLayer.h"
#include "media/VOTitle.h"
#include "media/VOVideoFile.h"
// The effects.
#include "media/VOBlur.h"
#include "media/VOChromaKey.h"
#include "media/VOColorAdjust.h"
#include "media/VOGradient.h"
#include "media/VOIris.h"
#include "media/VOLut.h"
#include "media/VOPush.h"
#include "media/VOWipe.h"
#include "tests/support/DocumentParameters.h"

namespace {

using namespace movfx::test;

const NodeTable kTables[] = {
    tableOf<VODissolve>("VODissolve"),
    tableOf<VOLayer>("VOLayer"),
    tableOf<VOTitle>("VOTitle"),
    tableOf<VOVideoFile>("VOVideoFile"),
    // The effects.
    tableOf<VOWipe>("VOWipe"),
    tableOf<VOPush>("VOPush"),
    tableOf<VOIris>("VOIris"),
    tableOf<VOBlur>("VOBlur"),
    tableOf<VOGradient>("VOGradient"),
    tableOf<VOColorAdjust>("VOColorAdjust"),
    tableOf<VOLut>("VOLut"),
    tableOf<VOChromaKey>("VOChromaKey"),
};

TEST(MediaParameterTables, StateWhatTheDescriptionDocumentSays) {
    const std::string document = fileText(MOVFX_SOURCE_DIR "/media/description.xml");
    ASSERT_GT(document.size(), 1000u);
    expectTablesMatchDocument(document, kTables);
}

// Every registered type but the image file source, whose one "path" is read by hand, has its
// table here, so that none escapes the comparison above.
TEST(MediaParameterTables, CoverEveryRegisteredTypeButTheImageFileSource) {
    std::set<std::string> registered, tabled;
    for (size_t i = 0; i < movfx::media::kRegistrationTableSize; ++i) {
        registered.insert(movfx::media::kRegistrationTable[i].implementationGuid);
    }
    registered.erase(VOImageFile::kImplGuid);
    for (const NodeTable& table : kTables) {
        tabled.insert(table.implGuid);
    }
    EXPECT_EQ(tabled, registered);
}

}  // namespace

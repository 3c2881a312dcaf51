// The host calls a node's and a picture's operations by their place in the table of virtual
// operations, so every virtual keeps its slot: the host's own operations first, then each base's
// accessors, then each node's accessors in their order. A virtual added before an existing one
// moves that one and breaks the host.
//
// The slot is read from a pointer to a virtual member, which under the Itanium C++ ABI (GCC and
// Clang, MinGW-w64 included) holds one plus the byte offset of its entry in the table. Slots 0
// and 1 are the two destructors.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/RegisteredTypes.h"

namespace {

// The slot of a virtual member function; -1 for a member that is not virtual.
template <class Member>
long slotOf(Member member) {
    // An Itanium member pointer is two words: the function's address or the odd table offset, then
    // the correction applied to the object pointer. Only the first is used below, so the result
    // counts within the table that the correction selects; for a member of a base that is not the
    // first one, that would be the base's own table.
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    // The copy below takes as many bytes as this struct has. An ABI whose member pointers have
    // another size stops the build here instead of yielding meaningless slots.
    static_assert(sizeof(Member) == sizeof(Representation), "an Itanium member pointer");
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    // A non-virtual member holds its function's plain address, which is even, while table offsets
    // are multiples of the pointer size and become odd by the added one. The low bit therefore
    // tells the two apart.
    if ((r.pointer & 1) == 0) {
        return -1;
    }
    // With 8-byte pointers, the entry at byte 24 is held as 25, and (25 - 1) / 8 gives slot 3.
    return static_cast<long>((r.pointer - 1) / sizeof(void*));
}

// One row of a table: the slot is already measured when the row is built, so rows of unrelated
// classes and signatures fit in one list.
struct Slot {
    const char* what;
    // A member that has lost its virtual arrives here as -1 and fails, since the expected slots
    // start at 2.
    long slot;
    long expected;
};

// A mismatch does not stop the loop, so one run reports every moved slot. An inserted virtual
// shows as a run of rows each one too high, and the first of them marks where it went in.
void expectSlots(const std::vector<Slot>& slots) {
    for (const Slot& s : slots) {
        EXPECT_EQ(s.slot, s.expected) << s.what;
    }
}

// The operations every node answers, seen through the node's own class.
template <class Node>
std::vector<Slot> commonSlots() {
    using SetList = void (Node::*)(const std::vector<const _ZEPHParameter*>&);
    using SetRecords = void (Node::*)(const std::vector<_ZEPHParameter>&);
    // The two setParameters share a name, so each needs a cast to say which overload is meant. The
    // list ends at 12, which is why the accessors in the tests below start at 13.
    return {
        {"isValid", slotOf(&Node::isValid), 2},
        {"cleanup", slotOf(&Node::cleanup), 3},
        {"needsCleanup", slotOf(&Node::needsCleanup), 4},
        {"setNeedsCleanup", slotOf(&Node::setNeedsCleanup), 5},
        {"setParameter", slotOf(&Node::setParameter), 6},
        {"setParameters (pointers)", slotOf(static_cast<SetList>(&Node::setParameters)), 7},
        {"setParameters (records)", slotOf(static_cast<SetRecords>(&Node::setParameters)), 8},
        {"getParameter", slotOf(&Node::getParameter), 9},
        {"getPicture", slotOf(&Node::getPicture), 10},
        {"releasePicture", slotOf(&Node::releasePicture), 11},
        {"getDuration", slotOf(&Node::getDuration), 12},
    };
}

// The alias fixes getResolution's signature: without a const member taking two uint32_t
// references, the cast does not compile.
template <class PictureT>
void expectPictureSlots() {
    using Resolution = void (PictureT::*)(uint32_t&, uint32_t&) const;
    // Only slots 2 to 5 are held here; virtuals a picture class adds after getPixel are not looked
    // at.
    expectSlots({
        {"getResolution", slotOf(static_cast<Resolution>(&PictureT::getResolution)), 2},
        {"getWidth", slotOf(&PictureT::getWidth), 3},
        {"getHeight", slotOf(&PictureT::getHeight), 4},
        {"getPixel", slotOf(&PictureT::getPixel), 5},
    });
}

// The fixture is empty and serves only to carry the node type into the typed test.
template <class T>
class NodeSlots : public ::testing::Test {};
using AllNodes = movfx::RegisteredTypes::Nodes<::testing::Types>;
// The types come from the plug-in's own registration list, so a newly registered node gets the
// common check without an edit here. Its own accessors still need rows in the tests below.
TYPED_TEST_SUITE(NodeSlots, AllNodes);

TYPED_TEST(NodeSlots, TheHostsOperationsComeFirst) {
    expectSlots(commonSlots<TypeParam>());
}

// These plain tests share the typed suite's name but not its fixture. Numbering restarts at 13 for
// each class, because each has its own table.
TEST(NodeSlots, SourcesAppendTheirAccessors) {
    // A new accessor belongs after a class's last row: for VOColor that is slot 19, behind
    // getHeight at 18. Placed before getWidth, it would push getWidth to 18 and getHeight to 19,
    // and both rows would fail.
    expectSlots({
        {"VOColor::getRed", slotOf(&VOColor::getRed), 13},
        {"VOColor::getGreen", slotOf(&VOColor::getGreen), 14},
        {"VOColor::getBlue", slotOf(&VOColor::getBlue), 15},
        {"VOColor::getAlpha", slotOf(&VOColor::getAlpha), 16},
        {"VOColor::getWidth", slotOf(&VOColor::getWidth), 17},
        {"VOColor::getHeight", slotOf(&VOColor::getHeight), 18},
        {"VOBmpFile::getPath", slotOf(&VOBmpFile::getPath), 13},
        {"VOText::getText", slotOf(&VOText::getText), 13},
        {"VOText::getFontSize", slotOf(&VOText::getFontSize), 14},
        {"VOText::getFontPath", slotOf(&VOText::getFontPath), 15},
        {"VOText::getFontIndex", slotOf(&VOText::getFontIndex), 16},
        {"VOText::getFontSizeForAttempt", slotOf(&VOText::getFontSizeForAttempt), 17},
        {"VOText::getFontPathForAttempt", slotOf(&VOText::getFontPathForAttempt), 18},
        {"VOText::getFontIndexForAttempt", slotOf(&VOText::getFontIndexForAttempt), 19},
        {"VOText::getRed", slotOf(&VOText::getRed), 20},
        {"VOText::getGreen", slotOf(&VOText::getGreen), 21},
        {"VOText::getBlue", slotOf(&VOText::getBlue), 22},
        {"VOText::getWidth", slotOf(&VOText::getWidth), 23},
        {"VOText::getHeight", slotOf(&VOText::getHeight), 24},
        {"VOText::getAlign", slotOf(&VOText::getAlign), 25},
        {"VOText::getTruncate", slotOf(&VOText::getTruncate), 26},
    });
}

TEST(NodeSlots, FiltersAppendTheirAccessorsAfterTheInput) {
    // getInput takes 13 in each of these filters, so their further virtuals count from 14.
    // VOSubtitle's mapPixel holds a slot like the accessors do, and anything added to that class
    // must follow it.
    expectSlots({
        {"VOCropFilter::getInput", slotOf(&VOCropFilter::getInput), 13},
        {"VOCropFilter::getTop", slotOf(&VOCropFilter::getTop), 14},
        {"VOCropFilter::getBottom", slotOf(&VOCropFilter::getBottom), 15},
        {"VOCropFilter::getLeft", slotOf(&VOCropFilter::getLeft), 16},
        {"VOCropFilter::getRight", slotOf(&VOCropFilter::getRight), 17},
        {"VOResizeFilter::getInput", slotOf(&VOResizeFilter::getInput), 13},
        {"VOResizeFilter::getWidth", slotOf(&VOResizeFilter::getWidth), 14},
        {"VOResizeFilter::getHeight", slotOf(&VOResizeFilter::getHeight), 15},
        {"VOResizeFilter::getAspectRatioChoice", slotOf(&VOResizeFilter::getAspectRatioChoice), 16},
        {"VOFrameCapture::getInput", slotOf(&VOFrameCapture::getInput), 13},
        {"VOFrameCapture::getTimestamp", slotOf(&VOFrameCapture::getTimestamp), 14},
        {"VOMarkInOutFilter::getInput", slotOf(&VOMarkInOutFilter::getInput), 13},
        {"VOMarkInOutFilter::getMarkIn", slotOf(&VOMarkInOutFilter::getMarkIn), 14},
        {"VOMarkInOutFilter::getMarkOut", slotOf(&VOMarkInOutFilter::getMarkOut), 15},
        {"VORepeaterFilter::getInput", slotOf(&VORepeaterFilter::getInput), 13},
        {"VOSubtitle::getInput", slotOf(&VOSubtitle::getInput), 13},
        {"VOSubtitle::getColor0", slotOf(&VOSubtitle::getColor0), 14},
        {"VOSubtitle::getColor1", slotOf(&VOSubtitle::getColor1), 15},
        {"VOSubtitle::getColor2", slotOf(&VOSubtitle::getColor2), 16},
        {"VOSubtitle::getColor3", slotOf(&VOSubtitle::getColor3), 17},
        {"VOSubtitle::mapPixel", slotOf(&VOSubtitle::mapPixel), 18},
    });
}

TEST(NodeSlots, CombinationsAndTransitionsAppendTheirAccessors) {
    // Both combinations have the same two rows, and both transitions start with the same pair at
    // 13 and 14; the slide's own three follow from 15.
    expectSlots({
        {"VOSeriesCombination::getInput", slotOf(&VOSeriesCombination::getInput), 13},
        {"VOSeriesCombination::getInputCount", slotOf(&VOSeriesCombination::getInputCount), 14},
        {"VOParallelCombination::getInput", slotOf(&VOParallelCombination::getInput), 13},
        {"VOParallelCombination::getInputCount", slotOf(&VOParallelCombination::getInputCount), 14},
        {"VOAlphaBlendTransition::getInitial", slotOf(&VOAlphaBlendTransition::getInitial), 13},
        {"VOAlphaBlendTransition::getFinal", slotOf(&VOAlphaBlendTransition::getFinal), 14},
        {"VOSlideTransition::getInitial", slotOf(&VOSlideTransition::getInitial), 13},
        {"VOSlideTransition::getFinal", slotOf(&VOSlideTransition::getFinal), 14},
        {"VOSlideTransition::getDirection", slotOf(&VOSlideTransition::getDirection), 15},
        {"VOSlideTransition::getMoveInitial", slotOf(&VOSlideTransition::getMoveInitial), 16},
        {"VOSlideTransition::getMoveFinal", slotOf(&VOSlideTransition::getMoveFinal), 17},
    });
}

// Unlike the nodes, the pictures are listed by hand, so a new picture class is checked only once
// it has a line here.
TEST(PictureSlots, EveryPictureKeepsTheHostsOrder) {
    expectPictureSlots<VOColorPicture>();
    expectPictureSlots<VOBmpFilePicture>();
    expectPictureSlots<VOTextPicture>();
    expectPictureSlots<VOCropFilterPicture>();
    expectPictureSlots<VOResizeFilterPicture>();
    expectPictureSlots<VOSubtitlePicture>();
    expectPictureSlots<VOParallelCombinationPicture>();
    expectPictureSlots<VOAlphaBlendPicture>();
    expectPictureSlots<VOSlidePicture>();
}

}  // namespace

/*
 * Checks how a manager registers nodes by name and how it completes relative paths from its base.
 * Registration links both ways: the manager finds the node by name, and the node points to the
 * manager as its parent. The tests own the nodes, so either side may be destroyed first, and the
 * survivor must not keep a pointer to the other.
 */
#include <gtest/gtest.h>

#include <memory>

#include "host/zeph.h"
#include "tests/support/TestNodes.h"

namespace {

using movfx::test::SpyNode;

TEST(ZEPHMgr, HoldsNodesByNameAndBecomesTheirParent) {
    ZEPHMgr manager;
    SpyNode a(u"a");
    SpyNode otherA(u"a");
    EXPECT_TRUE(manager.addVideoObject(&a));
    EXPECT_EQ(a.getParent(), &manager);
    EXPECT_FALSE(manager.addVideoObject(&otherA));  // the name is taken
    EXPECT_EQ(otherA.getParent(), nullptr);
    // The refused node must not have displaced the first one.
    EXPECT_EQ(manager.getVideoObject(u"a"), &a);
    EXPECT_EQ(manager.getVideoObject(u"b"), nullptr);
    manager.removeVideoObject(&a);
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(manager.getVideoObject(u"a"), nullptr);
}

TEST(ZEPHMgr, ANodeDestroyedFirstLeavesTheManager) {
    ZEPHMgr manager;
    auto node = std::make_unique<SpyNode>(u"gone");
    manager.addVideoObject(node.get());
    // Destroying the node must also drop its entry, or the lookup below would answer a dangling
    // pointer.
    node.reset();
    EXPECT_EQ(manager.getVideoObject(u"gone"), nullptr);
}

TEST(ZEPHMgr, AManagerDestroyedFirstLeavesItsNodesWithoutParent) {
    SpyNode node(u"n");
    {
        ZEPHMgr manager;
        manager.addVideoObject(&node);
    }
    EXPECT_EQ(node.getParent(), nullptr);
}

TEST(ZEPHMgr, ExpandPath) {
    // A "/" is added only where the base does not already end in a separator; an empty path stays
    // empty instead of becoming the base. On Windows a colon marks a drive only after a letter, so
    // "1:a.bmp" is relative.
    struct Case {
        std::u16string base, path, expanded;
    } cases[] = {
        {u"/graphs", u"media/a.bmp", u"/graphs/media/a.bmp"},
        {u"/graphs/", u"a.bmp", u"/graphs/a.bmp"},
        {u"/graphs", u"/abs/a.bmp", u"/abs/a.bmp"},
        {u"/graphs", u"", u""},
        {u"", u"a.bmp", u"a.bmp"},
#if defined(_WIN32)
        // What is absolute on Windows stays as written: drive letters, rooted paths, UNC names
        // and the long-path prefix, with either separator.
        {u"Z:\\graphs", u"C:\\photos\\a.bmp", u"C:\\photos\\a.bmp"},
        {u"Z:\\graphs", u"c:/photos/a.bmp", u"c:/photos/a.bmp"},
        {u"Z:\\graphs", u"D:a.bmp", u"D:a.bmp"},
        {u"Z:\\graphs", u"\\photos\\a.bmp", u"\\photos\\a.bmp"},
        {u"Z:\\graphs", u"\\\\?\\C:\\photos\\a.bmp", u"\\\\?\\C:\\photos\\a.bmp"},
        {u"Z:\\graphs", u"\\\\server\\share\\a.bmp", u"\\\\server\\share\\a.bmp"},
        {u"Z:\\graphs\\", u"media\\a.bmp", u"Z:\\graphs\\media\\a.bmp"},
        {u"Z:\\graphs", u"media\\a.bmp", u"Z:\\graphs/media\\a.bmp"},
        {u"Z:\\graphs", u"1:a.bmp", u"Z:\\graphs/1:a.bmp"},
#else
        // A Windows-looking path is a relative name on Linux, as the file system reads it.
        {u"/graphs", u"C:\\photos\\a.bmp", u"/graphs/C:\\photos\\a.bmp"},
        {u"/graphs", u"C:/photos/a.bmp", u"/graphs/C:/photos/a.bmp"},
        {u"/graphs", u"\\photos\\a.bmp", u"/graphs/\\photos\\a.bmp"},
        {u"/graphs", u"\\\\server\\a.bmp", u"/graphs/\\\\server\\a.bmp"},
        {u"/graphs\\", u"a.bmp", u"/graphs\\/a.bmp"},
#endif
    };
    for (const Case& c : cases) {
        ZEPHMgr manager(c.base);
        // The failure message narrows each unit to a char, which loses nothing because the paths
        // here are ASCII.
        EXPECT_EQ(manager.expandPath(c.path), c.expanded)
            << std::string(c.path.begin(), c.path.end());
    }
}

}  // namespace

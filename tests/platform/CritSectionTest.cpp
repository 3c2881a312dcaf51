/*
 * Probes a re-entrant lock and its scope guard from short-lived second threads, each joined at
 * once, so the result is read without a race.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/CritSection.h"

namespace {

TEST(CritSection, TheOwnerMayEnterAgainOthersMayNot) {
    lumo::CritSection section;
    section.lock();
    EXPECT_TRUE(section.tryLock());
    // Starts true, so the check below passes only if the thread stored a refusal.
    bool otherEntered = true;
    std::thread([&] { otherEntered = section.tryLock(); }).join();
    EXPECT_FALSE(otherEntered);
    // One unlock for each entry, lock and tryLock; the other thread gets in only after both.
    section.unlock();
    section.unlock();
    std::thread([&] {
        otherEntered = section.tryLock();
        if (otherEntered) {
            section.unlock();
        }
    }).join();
    EXPECT_TRUE(otherEntered);
}

TEST(CritLock, LocksForItsScopeAndAcceptsNone) {
    lumo::CritSection section;
    bool otherEntered = true;
    {
        lumo::CritLock lock(&section);
        std::thread([&] { otherEntered = section.tryLock(); }).join();
        EXPECT_FALSE(otherEntered);
    }
    std::thread([&] {
        otherEntered = section.tryLock();
        if (otherEntered) {
            section.unlock();
        }
    }).join();
    EXPECT_TRUE(otherEntered);
    // Passes if construction and destruction both get through with null.
    lumo::CritLock none(nullptr);
}

}  // namespace

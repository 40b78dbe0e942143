/*
 * Checks that a scoped element lock keeps other threads out, asking from a second thread because
 * the holder itself can take the lock again. One test follows the lock through its scope, a nested
 * hold and an early unlock; the other parks a holder thread so that the try form meets a taken
 * lock.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"

namespace
{
// Whether another thread could take the element's lock now.
bool FreeForOtherThreads(const CEngineElement& element)
{
    // A plain bool is enough: join orders the other thread's write before the read.
    bool taken = false;
    std::thread other([&] {
        const CElementLock held(element, std::try_to_lock);
        taken = held.OwnsLock();
    });
    other.join();
    return taken;
}
}  // namespace

TEST(CElementLockTwoThreads, HoldsTheLockForItsScopeOrUntilUnlock)
{
    CIDToPointerConverter table;
    CEngineElement element(TUniqueID::FromParts(0x100, 1), &table);
    {
        CElementLock held(element);
        EXPECT_TRUE(held.OwnsLock());
        EXPECT_TRUE(element.IsLockedByThisThread());
        EXPECT_FALSE(FreeForOtherThreads(element));
        {
            // Re-entrant on the holding thread, as the element's lock is.
            const CElementLock again(element, std::try_to_lock);
            EXPECT_TRUE(again.OwnsLock());
        }
        EXPECT_TRUE(element.IsLockedByThisThread());
        held.Unlock();
        EXPECT_FALSE(held.OwnsLock());
        EXPECT_FALSE(element.IsLockedByThisThread());
        EXPECT_TRUE(FreeForOtherThreads(element));
    }
    EXPECT_TRUE(FreeForOtherThreads(element));
}

TEST(CElementLockTwoThreads, TryFormFailsWhileAnotherThreadHoldsIt)
{
    CIDToPointerConverter table;
    CEngineElement element(TUniqueID::FromParts(0x101, 1), &table);
    std::mutex step;
    // Locked before the holder starts, so the holder keeps the element until the gate opens below.
    std::unique_lock<std::mutex> gate(step);
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        const CElementLock held(element);
        holding = true;
        const std::lock_guard<std::mutex> wait(step);  // until the main thread has tried
    });
    // Without this wait the try could run before the holder has the lock.
    while (!holding)
        std::this_thread::yield();
    const CElementLock tried(element, std::try_to_lock);
    EXPECT_FALSE(tried.OwnsLock());
    EXPECT_FALSE(static_cast<bool>(tried));
    gate.unlock();
    holder.join();
    EXPECT_TRUE(FreeForOtherThreads(element));
    // A null element is accepted and gives a lock that owns nothing.
    const CElementLock nothing(static_cast<const CEngineElement*>(nullptr), std::try_to_lock);
    EXPECT_FALSE(nothing.OwnsLock());
}

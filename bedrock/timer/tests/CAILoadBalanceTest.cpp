/*
 * Checks how the AI load balancer moves its think, translate and recalculate quotas between a
 * configured base and the load it measures. One group of tests raises or lowers the quotas
 * directly. The other feeds in finished decide and translate passes and checks the returned sleep
 * time together with the quota change that follows. The arithmetic is in integers, so truncation
 * is part of the expected values.
 */
#include <gtest/gtest.h>
#include "bedrock/timer/CAILoadBalance.h"

namespace
{
TAILoadSettings Settings(int64_t think, int64_t translate, int64_t recalculate, bool balance = true)
{
    TAILoadSettings settings;
    settings.m_ThinkQuota = think;
    settings.m_TranslateQuota = translate;
    settings.m_RecalculateQuota = recalculate;
    settings.m_Balance = balance;
    return settings;
}
}  // namespace

// The step is a quarter of the percentage, cut to an integer. For 60% it is 15, so think becomes
// 20 + 20 * 15 / 100 = 23 and recalculate 50 * 23 / 20 = 57. For 3% the step is 0 and nothing
// moves. A link load of 2 blocks the raise, a load of 1 does not.
TEST(CAILoadBalance, RaiseStepsByAQuarterCapsAboveTenAndRescalesAgainstTheConfiguredBase)
{
    struct TCase
    {
        const char* m_Name;
        int64_t m_Percentage;
        int32_t m_CommLoad;
        int64_t m_Think, m_Translate, m_Recalculate;
    };
    // Base 20/20/50; think grows by think * step / 100, the others by think / configured.
    const TCase cases[] = {
        {"30% gives step 7", 30, 0, 21, 21, 52},
        {"60% gives step 15, not 10", 60, 0, 23, 23, 57},
        {"40% gives step 10", 40, 0, 22, 22, 55},
        {"3% changes nothing", 3, 0, 20, 20, 50},
        {"negative changes nothing", -40, 0, 20, 20, 50},
        {"busy link changes nothing", 60, 2, 20, 20, 50},
        {"link load 1 still raises", 60, 1, 23, 23, 57},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CAILoadBalance load(Settings(20, 20, 50));
        load.RaiseLoad(c.m_Percentage, c.m_CommLoad);
        EXPECT_EQ(load.GetThinkQuota(), c.m_Think);
        EXPECT_EQ(load.GetTranslateQuota(), c.m_Translate);
        EXPECT_EQ(load.GetRecalculateQuota(), c.m_Recalculate);
    }
}

TEST(CAILoadBalance, LowerUsesSmallerStepsTheFurtherTheQuotaFellBelowTheBase)
{
    struct TCase
    {
        const char* m_Name;
        int64_t m_Think;
        int64_t m_ThinkAfter;
        int64_t m_TranslateAfter;
    };
    // Configured 20; the translate quota (set to 100) is rescaled by the new think / 20.
    const TCase cases[] = {
        {"at the base: step 10", 20, 18, 90},
        {"above the base: step 10", 40, 36, 180},
        {"below the base: step 5", 15, 15 - 15 * 5 / 100, 100 * 15 / 20},
        {"9 is below half: step 1", 9, 9, 45},
        {"6 is below a third: step 0", 6, 6, 30},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CAILoadBalance load(Settings(20, 20, 50));
        // Moves the current quotas away from the configured 20, which stays the base for choosing
        // the step and for rescaling. From 40, think falls by 10% to 36 and translate becomes 100
        // * 36 / 20 = 180. From 15, the loss of 15 * 5 / 100 truncates to 0, yet translate still
        // drops to 75.
        load.SetQuotas(c.m_Think, 100, 100);
        load.LowerLoad();
        EXPECT_EQ(load.GetThinkQuota(), c.m_ThinkAfter);
        EXPECT_EQ(load.GetTranslateQuota(), c.m_TranslateAfter);
    }
}

// The configured think quota is the divisor when the other quotas are rescaled. With 0 there,
// think stays 0 and translate keeps its 20 through both directions.
TEST(CAILoadBalance, AConfiguredQuotaOfZeroNeverDividesByZero)
{
    CAILoadBalance load(Settings(0, 20, 50));
    load.LowerLoad();
    load.RaiseLoad(60, 0);
    EXPECT_EQ(load.GetThinkQuota(), 0);
    EXPECT_EQ(load.GetTranslateQuota(), 20);
}

TEST(CAILoadBalance, DecidePassSleepsTheRestOfThePeriodOr100AndLowersOnlyBetweenPMinus100AndP)
{
    struct TCase
    {
        const char* m_Name;
        int64_t m_Elapsed;
        uint32_t m_Sleep;
        int64_t m_Think;
    };
    const TCase cases[] = {
        {"fits: sleeps the rest", 30, 270, 20},
        {"overran into the spare time: lowers", 250, 100, 18},
        {"overran the period: no lowering", 300, 100, 20},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CAILoadBalance load(Settings(20, 20, 50));
        // With 30 ms used of 300 the pass sleeps 270. With 250 used only 50 would remain, so the
        // sleep is held at 100 and think drops from 20 to 18.
        EXPECT_EQ(load.AccountDecidePass(20, c.m_Elapsed, 300, 0), c.m_Sleep);
        EXPECT_EQ(load.GetThinkQuota(), c.m_Think);
    }
}

TEST(CAILoadBalance, TranslatePassLowersOnlyWhenThePeriodWasExceeded)
{
    CAILoadBalance within(Settings(20, 20, 50));
    EXPECT_EQ(within.AccountTranslatePass(20, 50, 250, 300, 0), 100u);
    EXPECT_EQ(within.GetThinkQuota(), 20);
    CAILoadBalance over(Settings(20, 20, 50));
    // An elapsed time equal to the period is enough to lower think to 18, while 250 of 300 ms
    // leaves it alone.
    EXPECT_EQ(over.AccountTranslatePass(20, 50, 300, 300, 0), 100u);
    EXPECT_EQ(over.GetThinkQuota(), 18);
}

TEST(CAILoadBalance, FullDecidePassesCollectSpareTimeAndAShortPassRaisesByItsAverage)
{
    CAILoadBalance load(Settings(20, 20, 50));
    // Three full batches of 100 ms in a 300 ms period: 100 ms spare each.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(load.AccountDecidePass(20, 100, 300, 0), 200u);
    EXPECT_EQ(load.GetDecidePassCount(), 3u);
    // A batch below the quota: raise by (300 / 3) * 100 / 300 = 33 % -> step 8.
    EXPECT_EQ(load.AccountDecidePass(5, 20, 300, 0), 280u);
    // The short pass uses up the collected passes, so the count starts again from 0. Step 8 on a
    // quota of 20 adds 20 * 8 / 100 = 1.
    EXPECT_EQ(load.GetDecidePassCount(), 0u);
    EXPECT_EQ(load.GetThinkQuota(), 21);
}

TEST(CAILoadBalance, WithoutBalancingTheQuotasNeverMove)
{
    CAILoadBalance load(Settings(20, 20, 50, false));
    // Full, short and overlong passes follow one another here, so both the raising and the
    // lowering paths get their chance to move a quota.
    for (int i = 0; i < 5; ++i)
        (void)load.AccountDecidePass(20, 10, 300, 0);
    (void)load.AccountDecidePass(1, 250, 300, 0);
    (void)load.AccountTranslatePass(1, 1, 400, 300, 0);
    EXPECT_EQ(load.GetThinkQuota(), 20);
    EXPECT_EQ(load.GetTranslateQuota(), 20);
    EXPECT_EQ(load.GetRecalculateQuota(), 50);
}

/*
 * Pins down the edges of small unit and item operations: clamping, attribute placement,
 * truncation, locking and table range. The fixture starts the content world with its own economy,
 * which notes whether an item's lock was held at the moment of a hand-over. Two tests change
 * static data shared by units, so they put it back before they end and later tests do not see
 * their values.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/economy/CRecordingCityEconomy.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/TBoundedValue.h"

namespace
{
// Records whether the item was locked while it changed hands.
class TLockCheckingEconomy : public CRecordingCityEconomy
{
public:
    // Samples the lock inside the call, because after TakeLocked returns the lock is already
    // released.
    void ItemTakenBy(CEngineElement& item, CEngineElement& holder) override
    {
        m_ItemLocked = item.GetLock().IsLockedByThisThread();
        CRecordingCityEconomy::ItemTakenBy(item, holder);
    }
    // Starts false, so a hand-over that never reaches the economy fails the test too.
    bool m_ItemLocked = false;
};

class ElementInlinesTest : public TContentElementFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        auto economy = std::make_unique<TLockCheckingEconomy>();
        // The plain pointer has to be taken before the move below empties the unique_ptr.
        m_Economy = economy.get();
        Start(prNoCommClient, std::move(economy));
    }
    TLockCheckingEconomy* m_Economy = nullptr;
};

TEST_F(ElementInlinesTest, BoundedValueAddStaysBetweenZeroAndTheMaximum)
{
    // Sums outside the range stop at its ends: 40 + 20 = 60 becomes 50, and 40 - 45 = -5 becomes
    // 0.
    struct TCase
    {
        int16_t m_Max;
        int16_t m_Current;
        int32_t m_Amount;
        int16_t m_Result;
    } cases[] = {
        {50, 40, 20, 50},
        {50, 40, -45, 0},
        {50, 40, -40, 0},
        {50, 40, 5, 45},
        {50, 40, 0, 40},
        // Amounts far beyond 16 bits neither wrap nor overflow.
        {32767, 32767, 2147483647, 32767},
        {50, 0, -2147483647 - 1, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Max << " " << c.m_Current << " " << c.m_Amount);
        TBoundedValue value{c.m_Max, c.m_Current};
        value.Add(c.m_Amount);
        EXPECT_EQ(value.m_Current, c.m_Result);
        EXPECT_EQ(value.m_Max, c.m_Max);
    }
}

TEST_F(ElementInlinesTest, SunpowerIsABoundedValueOverShortAttributesSixAndSeven)
{
    auto* unit = Make<CRaceUnit>(0x9301);
    // Distinct values on both sides of the pair reveal a write that lands one attribute off.
    unit->StoreShortAttribute(5, 11);
    unit->StoreShortAttribute(8, 13);
    unit->SetSunpowerValue({50, 40});
    EXPECT_EQ(unit->GetShortAttribute(6), 50);
    EXPECT_EQ(unit->GetShortAttribute(7), 40);
    unit->AddSunpower(20);
    EXPECT_EQ(unit->GetSunpower(), 50);
    unit->AddSunpower(-55);
    EXPECT_EQ(unit->GetSunpower(), 0);
    // Continues from the clamped 0, not from 50 - 55 = -5, so the result is 5.
    unit->AddSunpower(5);
    const TBoundedValue value = unit->GetSunpowerValue();
    EXPECT_EQ(value.m_Max, 50);
    EXPECT_EQ(value.m_Current, 5);
    // The neighbours are not touched.
    EXPECT_EQ(unit->GetShortAttribute(5), 11);
    EXPECT_EQ(unit->GetShortAttribute(8), 13);
}

TEST_F(ElementInlinesTest, InjuredThresholdIsAShareOfMaxLifeTruncatedTowardZero)
{
    auto* unit = Make<CRaceUnit>(0x9302);
    // The share is max life * percent / 100: 99 * 33 / 100 = 32.67 gives 32, and -99 gives -32,
    // not -33. The last case, 32767 * 255 / 100 = 83555, shows that the threshold needs more than
    // 16 bits.
    struct TCase
    {
        int16_t m_MaxLife;
        uint8_t m_Percent;
        int32_t m_Threshold;
    } cases[] = {{250, 30, 75}, {99, 33, 32}, {-250, 30, -75}, {-99, 33, -32}, {250, 0, 0}, {32767, 255, 83555}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_MaxLife << " " << int(c.m_Percent));
        unit->SetMaxLife(c.m_MaxLife);
        CFightingElement::s_InjuredThreshHoldPer = c.m_Percent;
        EXPECT_EQ(unit->GetInjuredThreshold(), c.m_Threshold);
    }
    // The percentage is static, so it would otherwise carry over into other tests.
    CFightingElement::s_InjuredThreshHoldPer = 0;
}

TEST_F(ElementInlinesTest, TakeLockedHandsTheItemOverUnderItsLock)
{
    auto* unit = Make<CRaceUnit>(0x9303);
    auto* item = Make<CItemElement>(0x9304);
    item->TakeLocked(*unit);
    EXPECT_TRUE(m_Economy->m_ItemLocked);
    EXPECT_FALSE(item->GetLock().IsLockedByThisThread());
    EXPECT_EQ(m_Economy->GetCalls().back(),
              StrPrintf("ItemTakenBy %I64X %I64X", item->GetUniqueID(), unit->GetUniqueID()));
}

TEST_F(ElementInlinesTest, RacialTraitEffectReadsTheTableAcrossItsRange)
{
    // Only the first and last valid entries are borrowed; both are restored before the death
    // checks.
    const int32_t saved[] = {CUnitElement::s_RacialTraitEffectTable[0], CUnitElement::s_RacialTraitEffectTable[255]};
    CUnitElement::s_RacialTraitEffectTable[0] = 7;
    // 300 does not fit in a byte, so a narrowed table entry or return value would show.
    CUnitElement::s_RacialTraitEffectTable[255] = 300;
    EXPECT_EQ(CUnitElement::GetRacialTraitEffect(0), 7);
    EXPECT_EQ(CUnitElement::GetRacialTraitEffect(255), 300);
    CUnitElement::s_RacialTraitEffectTable[0] = saved[0];
    CUnitElement::s_RacialTraitEffectTable[255] = saved[1];
    // 256 is the first index past the end and -1 the last before the start, so each half of the
    // assertion is tripped once.
    EXPECT_DEATH(CUnitElement::GetRacialTraitEffect(256),
                 "Assertion on Condition RacialTraitValue>=0 && RacialTraitValue<=MAX_RACIAL_TRAIT module lmContent");
    EXPECT_DEATH(CUnitElement::GetRacialTraitEffect(-1), "RacialTraitValue>=0");
}
}  // namespace

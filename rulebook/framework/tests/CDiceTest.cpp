/*
 * Checks that a die roll depends only on the tick, the position, the element's id and the salt, by
 * comparing rolls with hashes worked out by hand. A test adds elements and hands TickAt a lambda,
 * which rolls during that element's tick and leaves its result in captured variables. RollDie and
 * RollDice take no element argument, so they work only while an element is ticking. TearDown
 * detaches the elements from timer and tree before freeing them.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <memory>
#include <vector>
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/framework/Dice.h"
#include "rulebook/framework/tests/TContentFixture.h"
#include "rulebook/framework/tests/TTickHookElement.h"

namespace
{
// The engine's own timer ticks one element (or a carrier and its cargo) at a chosen tick.
class CDiceTest : public TContentFixture
{
protected:
    static constexpr uint32_t c_Low = 0x12345678;  // the hash takes 0x345678

    void SetUp() override
    {
        TContentFixture::SetUp();
        Start(prNoCommClient);
        m_Timer = m_Core.GetTimer();
        ASSERT_NE(m_Timer, nullptr);
    }
    void TearDown() override
    {
        // The timer must let go of an element before the clear below frees it.
        for (auto& element : m_Elements)
            if (element->GetTickStage() != etsNotInList)
                m_Timer->RemoveFromTickList(*element);
        // Goes backwards through the order of adding, so contained elements leave before their
        // carrier: inner, then cargo, then carrier.
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
            (*it)->RemoveSubTree();
        m_Elements.clear();
        TContentFixture::TearDown();
    }
    TTickHookElement* Add(uint32_t low, int32_t x, int32_t y)
    {
        // The vector owns the element, and growth moves only the unique_ptr, so the returned raw
        // pointer holds until TearDown.
        m_Elements.push_back(std::make_unique<TTickHookElement>(TUniqueID(low, 0), &m_Table));
        TTickHookElement* element = m_Elements.back().get();
        element->SetPosition(CMapLocation(nullptr, x, y));
        return element;
    }
    // `draw` runs inside the element's tick at `tick`.
    void TickAt(TTickHookElement& element, uint32_t tick, std::function<void()> draw)
    {
        element.TickAt(*m_Timer, tick, std::move(draw));
    }

    CHighLevelTimer* m_Timer = nullptr;
    CIDToPointerConverter m_Table;
    std::vector<std::unique_ptr<TTickHookElement>> m_Elements;
};

// Hashes worked out by hand for element 0x345678 at tick 100:
//   salt:       7      8      34     68     102
//   (10, 20):   26916  6952   12186  21551  30916
//   (40, 41):   1826   -      19864  29229  5826
//   and 18177 at tick 101, (10, 20), salt 7; 9060 at (11, 20).
TEST_F(CDiceTest, ADieIsTheHashOfTickPositionIdAndSalt)
{
    TTickHookElement* element = Add(c_Low, 10, 20);
    // The 20-faced rows change salt, tick and x one at a time: 26916 % 20 + 1 gives 17, while tick
    // 101 gives 18. With 32768 faces the roll is the whole 15-bit hash plus one, and with 0 faces
    // it is 0.
    struct TCase
    {
        uint32_t m_Tick;
        int32_t m_X;
        uint32_t m_Faces;
        uint32_t m_Salt;
        int32_t m_Want;
    } cases[] = {
        {100, 10, 6, 7, 26916 % 6 + 1},
        {100, 10, 6, 7, 26916 % 6 + 1},  // the same draw twice
        {100, 10, 20, 7, 26916 % 20 + 1},
        {100, 10, 20, 8, 6952 % 20 + 1},
        {101, 10, 20, 7, 18177 % 20 + 1},
        {100, 11, 20, 7, 9060 % 20 + 1},
        {100, 10, 1, 7, 1},
        {100, 10, 32768, 7, 26917},
        {100, 10, 0, 7, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Tick << " " << c.m_X << " " << c.m_Faces << " " << c.m_Salt);
        element->SetPosition(CMapLocation(nullptr, c.m_X, 20));
        // No row wants -1, so a lambda that never ran fails the check.
        int32_t got = -1;
        uint32_t tickSeen = 0;
        TickAt(*element, c.m_Tick, [&] {
            got = RollDie(c.m_Faces, c.m_Salt);
            tickSeen = m_Timer->GetCurrentTimeTick();
        });
        EXPECT_EQ(tickSeen, c.m_Tick);
        EXPECT_EQ(got, c.m_Want);
    }
}

TEST_F(CDiceTest, DiceStepTheSaltAndLeaveTheirTrace)
{
    TTickHookElement* element = Add(c_Low, 10, 20);
    TRecordingLogger log;
    // Each further die adds the starting salt again. The first row makes 1 + 6 + 5 = 12, and a
    // count of zero or less totals 0 without a draw.
    struct TCase
    {
        int32_t m_Count;
        int32_t m_Want;
        std::vector<uint32_t> m_Salts;
    } cases[] = {
        {3, (12186 % 6 + 1) + (21551 % 6 + 1) + (30916 % 6 + 1), {34, 68, 102}},
        {1, 12186 % 6 + 1, {34}},
        {0, 0, {}},
        {-2, 0, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Count);
        log.Clear();
        int32_t got = -1;
        TickAt(*element, 100, [&] { got = RollDice(6, c.m_Count, 34); });
        EXPECT_EQ(got, c.m_Want);
        std::vector<uint32_t> salts;
        for (const std::string& line : log.m_Lines)
        {
            // Requiring all six fields drops other log lines. The first is checked as the tick,
            // the fourth as the low 24 bits of the id, and the fifth is kept as the salt.
            unsigned a = 0, b = 0, x = 0, d = 0, e = 0;
            int state = 0;
            if (std::sscanf(line.c_str(), "RANDOM %u %u %u %u %u %d", &a, &b, &x, &d, &e, &state) == 6)
            {
                EXPECT_EQ(a, 100u);
                EXPECT_EQ(d, 0x345678u);
                salts.push_back(e);
            }
        }
        EXPECT_EQ(salts, c.m_Salts);
    }
    // The last hash stays with the math library.
    TickAt(*element, 100, [&] { (void)RollDie(6, 102); });
    EXPECT_EQ(m_Core.GetMathLib()->GetRandomState() & 0x7FFFu, 30916u);
    // No faces: no draw at all.
    log.Clear();
    TickAt(*element, 100, [&] { EXPECT_EQ(RollDice(0, 3, 34), 0); });
    EXPECT_EQ(log.Count("RANDOM"), 0u);
}

TEST_F(CDiceTest, ACarriedElementDrawsWhereItsCarrierStands)
{
    TTickHookElement* carrier = Add(0x2000, 40, 41);
    TTickHookElement* cargo = Add(c_Low, 10, 20);
    TTickHookElement* inner = Add(c_Low + 1, 12, 22);
    // Without positions of their own, both can only get (40, 41) from the carrier, inner through
    // two levels. Cargo's dice make 5 + 10 + 7 = 22.
    cargo->SetPosition(NULLPOINT);
    inner->SetPosition(NULLPOINT);
    carrier->ContainElement(*cargo);
    cargo->ContainElement(*inner);
    int32_t got = -1;
    TickAt(*cargo, 100, [&] { got = RollDice(20, 3, 34); });
    EXPECT_EQ(got, (19864 % 20 + 1) + (29229 % 20 + 1) + (5826 % 20 + 1));
    TickAt(*inner, 100, [&] { got = RollDie(20, 7); });
    // Id 0x345679 at (40, 41), salt 7: hash 27542.
    EXPECT_EQ(got, 27542 % 20 + 1);
}

TEST_F(CDiceTest, DrawingOutsideAnElementsTickStops)
{
    // EXPECT_DEATH runs the call in a child process and matches the text against its stderr, so
    // the second check still runs.
    EXPECT_DEATH((void)RollDie(6, 1), "RollDie");
    EXPECT_DEATH((void)RollDice(6, 2, 34), "RollDice");
}
}  // namespace

/*
 * Draws dice by hashing the current tick with the ticking element's position, id and a salt,
 * keeping no generator state between calls. Both functions return 0 for empty rolls before
 * touching the timer, then draw through TDiceSource. Repeating a draw with the same inputs
 * therefore gives the same number.
 */
#include "rulebook/framework/Dice.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr uint32_t c_IdBits = 0x00FFFFFFu;

// The services every draw reads from.
struct TDiceSource
{
    explicit TDiceSource(const char* call)
        : m_Timer(CoreGlobals ? CoreGlobals->GetTimer() : nullptr),
          m_Math(CoreGlobals ? CoreGlobals->GetMathLib() : nullptr)
    {
        QV_ASSERT_TEXT(m_Timer && m_Math, call, lmContent);
    }

    // One die for the element being ticked; the element, its position and the tick are read
    // afresh for each die.
    uint32_t Draw(uint32_t faces, uint32_t salt, const char* call) const
    {
        CLowLevelElement* element = m_Timer->GetCurrentElement();
        QV_ASSERT_TEXT(element, call, lmContent);
        const CMapLocation where = element->GetPositionRec();
        const uint32_t r = static_cast<uint32_t>(m_Math->HashRandom(
            m_Timer->GetCurrentTimeTick(), static_cast<uint32_t>(where.x), static_cast<uint32_t>(where.y),
            element->GetUniqueID().GetLowPart() & c_IdBits, salt));
        // The remainder is 0 to faces - 1, hence the added 1: a hash of 13 on 6 faces gives 13 % 6
        // + 1 = 2.
        return r % faces + 1u;
    }

    CHighLevelTimer* m_Timer;
    CMathLib* m_Math;
};

constexpr const char* c_RollDie = "RollDie: an element is ticking";
constexpr const char* c_RollDice = "RollDice: an element is ticking";
}  // namespace

int32_t RollDie(uint32_t faces, uint32_t salt)
{
    // Must come before Draw, which would otherwise divide by zero.
    if (faces == 0)
        return 0;
    return static_cast<int32_t>(TDiceSource(c_RollDie).Draw(faces, salt, c_RollDie));
}

int32_t RollDice(uint32_t faces, int32_t count, uint32_t step)
{
    if (faces == 0 || count <= 0)
        return 0;
    const TDiceSource source(c_RollDice);
    uint32_t sum = 0;
    // Starts at `step`, not 0: three dice with step 5 use salts 5, 10 and 15. A step of 0 would
    // repeat one salt, and so one result.
    uint32_t salt = step;
    for (int32_t i = 0; i < count; ++i)
    {
        sum += source.Draw(faces, salt, c_RollDice);
        salt += step;
    }
    return static_cast<int32_t>(sum);
}

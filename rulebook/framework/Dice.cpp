#include "rulebook/framework/Dice.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CLowLevelElement.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr uint32_t c_IdBits = 0x00FFFFFFu;

// One draw for the element being ticked; it reads the element and tick afresh each time.
uint32_t Draw(uint32_t faces, uint32_t salt, const char* call)
{
    CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    CLowLevelElement* element = timer ? timer->GetCurrentElement() : nullptr;
    CMathLib* math = CoreGlobals ? CoreGlobals->GetMathLib() : nullptr;
    QV_ASSERT_TEXT(element && math, call, lmContent);
    const CMapLocation where = element->GetPositionRec();
    const uint32_t r = static_cast<uint32_t>(
        math->HashRandom(timer->GetCurrentTimeTick(), static_cast<uint32_t>(where.x), static_cast<uint32_t>(where.y),
                         element->GetUniqueID().GetLowPart() & c_IdBits, salt));
    return r % faces + 1u;
}
}  // namespace

int32_t RollDie(uint32_t faces, uint32_t salt)
{
    if (faces == 0)
        return 0;
    return static_cast<int32_t>(Draw(faces, salt, "RollDie: an element is ticking"));
}

int32_t RollDice(uint32_t faces, int32_t count, uint32_t step)
{
    if (faces == 0)
        return 0;
    uint32_t sum = 0;
    uint32_t salt = step;
    for (int32_t i = 0; i < count; ++i)
    {
        sum += Draw(faces, salt, "RollDice: an element is ticking");
        salt += step;
    }
    return static_cast<int32_t>(sum);
}

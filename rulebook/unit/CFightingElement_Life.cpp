/*
 * Applies a change of life points to a fighting element and carries out what follows from it.
 * ChangeLife stores the clamped result, shows the amount through GraphicShout, posts notices that
 * concern the client's player, and ends in KillSelf once life has run out. It returns true only if
 * the element is alive afterwards, so false covers both a refused change and a death.
 */
#include <algorithm>
#include <cstdlib>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/unit/CFightingElement.h"

namespace
{
constexpr uint32_t c_RecordLifeChanged = 28;
constexpr uint32_t c_ShoutMs = 1200;
constexpr TMMIParam c_HitNotice = 17;
constexpr TMMIParam c_InjuredSound = 35;
constexpr TMMIParam c_InjuredNotice = 23;

// Without the first test, a null element would compare equal to a null client player and count as
// a match.
bool IsClientPlayer(const CEngineElement* element)
{
    return element && CoreGlobals && element == static_cast<const CEngineElement*>(CoreGlobals->GetClientPlayerElement());
}
}  // namespace

bool CFightingElement::ChangeLife(const TUniqueID& source, int32_t amount)
{
    const int32_t before = GetLife();
    // Zero vulnerability stops damage and zero changes, but healing still passes.
    if (before <= 0 || (GetVulnerability() == 0 && amount <= 0))
        return false;
    // The floor of 0 keeps the clamp bounds in order. With a maximum of 100, 90 + 50 becomes 100
    // and 30 - 50 becomes 0.
    const int32_t most = std::max<int32_t>(GetMaxLife(), 0);
    // 64 bits: a server's amount near the 32-bit ends must not wrap the sum.
    const int64_t sum = static_cast<int64_t>(before) + amount;
    SetLife(static_cast<int16_t>(std::clamp<int64_t>(sum, 0, most)));
    if (amount != 0)
    {
        uint32_t colour = s_BlueTextColor;
        if (amount < 0)
        {
            colour = s_Red2TextColor;
            if (IsClientPlayer(GetOwnerPtr()))
            {
                colour = s_RedTextColor;
                (void)MMIPostMessage(mmcGameNotice, c_HitNotice, 0);
            }
        }
        // The sign is dropped because the colour tells loss from gain.
        const std::u16string text = StrPrintfW(u"%I64d", std::llabs(static_cast<int64_t>(amount)));
        CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
        auto* speaker = table ? ElementCast<CDrawableElement>(table->FindElement(source)) : nullptr;
        if (speaker && speaker != this && speaker->IsInRevPos())
            speaker->GraphicShout(this, text, true, false, c_ShoutMs, static_cast<int32_t>(colour));
        else
            GraphicShout(nullptr, text, true, false, c_ShoutMs, static_cast<int32_t>(colour));
    }
    const int32_t after = GetLife();
    GLogRecord(lmContent3, lsDebug, c_RecordLifeChanged, GetUniqueID().Get64(), static_cast<int64_t>(amount),
               source.Get64(), static_cast<int64_t>(after));
    if (after > 0)
    {
        const int32_t threshold = GetInjuredThreshold();
        // Only the step across the threshold counts: with a threshold of 30, 40 to 25 posts the
        // notices, 25 to 20 does not.
        if (IsClientPlayer(GetController()) && before > threshold && after <= threshold)
        {
            (void)MMIPostMessage(mmcElementSound, c_InjuredSound, reinterpret_cast<TMMIParam>(this));
            (void)MMIPostMessage(mmcGameNotice, c_InjuredNotice, 0);
        }
        return true;
    }
    // The source is stored first, so code run by KillSelf already sees it.
    SetAttackerID(source);
    KillSelf();
    return false;
}

#include "rulebook/players/CAvatarPlayer.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/frontend/DMMIHandler.h"
#include "bedrock/map/CMapLocation.h"
#include <algorithm>
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/skills/CSkill.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/skills/SkillMessages.h"
#include "wirebus/CMsg.h"

namespace
{
const char* c_ContentStrings = "Strings/ContentStrings.dat";
constexpr uint32_t c_ShoutMs = 5000;
constexpr int32_t c_White = static_cast<int32_t>(0xFFFFFFFFu);
constexpr int32_t c_Red = static_cast<int32_t>(0xFFFF0000u);
constexpr uint32_t c_NewAvatarNotice = 5;
constexpr uint32_t c_NewAvatarSound = 17;
}  // namespace

CSkillSystem* CAvatarPlayer::map_SkillSystem = nullptr;

CAvatarPlayer::CAvatarPlayer(TUniqueID id, bool aiWorld) : CContentPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CAvatarPlayer::CAvatarPlayer(TElementSnapshot& kept) : CContentPlayer(kept)
{
    SetType(c_ElementType);
}

CAvatarPlayer::~CAvatarPlayer() = default;

void CAvatarPlayer::ShoutNewAvatar()
{
    if (!CoreGlobals || CoreGlobals->GetProcessRole() != prClient)
        return;
    const CMapLocation& home = GetPlayerLocation();
    if (!home.Map && home.x == NULLPOINT.x && home.y == NULLPOINT.y)
        MMIShout(u"EROR, UnInitialized Player", false, true, c_ShoutMs, c_Red);
    else
        MMIShout(CoreGlobals->GetStringFromStringTable("GENERAL", "NewAvatar", u"", c_ContentStrings), false, true,
                 c_ShoutMs, c_White);
    (void)MMIPostMessage(mmcGameNotice, c_NewAvatarNotice, 0);
    (void)MMIPostMessage(mmcElementSound, c_NewAvatarSound, reinterpret_cast<TMMIParam>(this));
}

bool CAvatarPlayer::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        auto& avatar = static_cast<CAvatarPlayer&>(element);
        if (avatar.GetPowerCooldown() > 0)
            avatar.SetPowerCooldown(static_cast<uint8_t>(avatar.GetPowerCooldown() - 1));
        return CPlayerElement::MakeIndependentTickAction(element);
    };
    return RunTickStep(independent, nullptr);
}

bool CAvatarPlayer::SpendFlux(int16_t amount)
{
    const int32_t flux = GetFlux();
    if (flux < amount)
        return false;
    SetFlux(static_cast<int16_t>(std::clamp<int32_t>(flux - amount, 0, 32767)));
    return true;
}

namespace
{
// The power a message names with its strength: a defined power and at most strength 15, else
// a line and null.
CAvatarPower* NamedPower(const CMsg& msg, uint8_t index, uint8_t strength)
{
    CSkillSystem* skills = CAvatarPlayer::map_SkillSystem;
    CAvatarPower* power = skills && index < skills->GetNumOfPowers() ? skills->GetAvatarPower(index) : nullptr;
    if (!power)
    {
        LogRecoverable(lmContent, "message %d names power %d, beyond the %d defined; dropped\n",
                       static_cast<int32_t>(msg.GetType()), static_cast<int32_t>(index),
                       skills ? static_cast<int32_t>(skills->GetNumOfPowers()) : 0);
        return nullptr;
    }
    if (strength > _MAX_SKILL_STRENGTH_)
    {
        LogRecoverable(lmContent, "message %d names power strength %d, above %d; dropped\n",
                       static_cast<int32_t>(msg.GetType()), static_cast<int32_t>(strength), _MAX_SKILL_STRENGTH_);
        return nullptr;
    }
    return power;
}
}  // namespace

bool CAvatarPlayer::HandleMessage(CMsg* msg)
{
    const uint16_t id = msg ? msg->GetType() : 0;
    if (id == smPerformPowerOnElement || id == smPerformPowerOnAbsPosition)
    {
        const size_t at = id == smPerformPowerOnElement ? SkillMsg::c_PowerElementIndex : SkillMsg::c_PowerPositionIndex;
        uint8_t index = 0, strength = 0;
        if (!ReadSkillMsgByte(*msg, at, index) || !ReadSkillMsgByte(*msg, at + 1, strength))
            return true;
        GLog(lmContent, lsDebug,
             id == smPerformPowerOnElement ? "Avatar%I64X got order to Perform Power index:%d,Strength:%d\n"
                                           : "Avatar%I64X got order to Perform Power on abs pos('BS') index:%d,Strength:%d\n",
             GetUniqueID(), static_cast<int32_t>(index), static_cast<int32_t>(strength));
        CAvatarPower* power = NamedPower(*msg, index, strength);
        if (power && power->PerformPower(*this, *msg))
        {
            (void)SpendFlux(static_cast<int16_t>(power->GetSunpower()));
            SetPowerCooldown(static_cast<uint8_t>(power->GetCooldown() & 0xFF));
        }
        return true;
    }
    if (id == smPowerEffect)
    {
        TUniqueID affected;
        uint8_t index = 0, strength = 0;
        if (!ReadSkillMsgID(*msg, 0, affected) || !ReadSkillMsgByte(*msg, SkillMsg::c_PowerElementIndex, index) ||
            !ReadSkillMsgByte(*msg, SkillMsg::c_PowerElementIndex + 1, strength))
            return true;
        GLog(lmContent, lsDebug, "Avatar %I64X recieved BS area power effect on element %I64X (BS) %d\n", GetUniqueID(),
             affected, static_cast<int32_t>(index));
        if (CAvatarPower* power = NamedPower(*msg, index, strength))
            (void)power->OnPowerEffect(*this, *msg);
        return true;
    }
    return CContentPlayer::HandleMessage(msg);
}

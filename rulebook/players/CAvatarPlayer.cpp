#include "rulebook/players/CAvatarPlayer.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/frontend/DMMIHandler.h"
#include "bedrock/map/CMapLocation.h"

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

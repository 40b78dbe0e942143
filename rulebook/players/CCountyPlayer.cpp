#include "rulebook/players/CCountyPlayer.h"

CCountyPlayer::CCountyPlayer(TUniqueID id, bool aiWorld) : CNPCPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CCountyPlayer::CCountyPlayer(TElementSnapshot& kept) : CNPCPlayer(kept)
{
    SetType(c_ElementType);
}

CCountyPlayer::~CCountyPlayer() = default;

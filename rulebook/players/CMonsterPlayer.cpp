#include "rulebook/players/CMonsterPlayer.h"

CMonsterPlayer::CMonsterPlayer(TUniqueID id, bool aiWorld) : CContentPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CMonsterPlayer::CMonsterPlayer(TElementSnapshot& kept) : CContentPlayer(kept)
{
    SetType(c_ElementType);
}

CMonsterPlayer::~CMonsterPlayer() = default;

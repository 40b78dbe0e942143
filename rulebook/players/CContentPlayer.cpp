#include "rulebook/players/CContentPlayer.h"

CContentPlayer::CContentPlayer(TUniqueID id, bool aiWorld) : CBasicPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CContentPlayer::CContentPlayer(TElementSnapshot& kept) : CBasicPlayer(kept)
{
    SetType(c_ElementType);
}

CContentPlayer::~CContentPlayer() = default;

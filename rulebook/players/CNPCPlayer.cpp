#include "rulebook/players/CNPCPlayer.h"

CNPCPlayer::CNPCPlayer(TUniqueID id, bool aiWorld) : CContentPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CNPCPlayer::CNPCPlayer(TElementSnapshot& kept) : CContentPlayer(kept)
{
    SetType(c_ElementType);
}

CNPCPlayer::~CNPCPlayer() = default;

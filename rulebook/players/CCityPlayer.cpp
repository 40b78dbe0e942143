#include "rulebook/players/CCityPlayer.h"

CCityPlayer::CCityPlayer(TUniqueID id, bool aiWorld) : CNPCPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CCityPlayer::CCityPlayer(TElementSnapshot& kept) : CNPCPlayer(kept)
{
    SetType(c_ElementType);
}

CCityPlayer::~CCityPlayer() = default;

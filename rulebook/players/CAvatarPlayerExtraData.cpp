#include "rulebook/players/CAvatarPlayerExtraData.h"

CAvatarPlayerExtraData::CAvatarPlayerExtraData(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CAvatarPlayerExtraData::CAvatarPlayerExtraData(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CAvatarPlayerExtraData::~CAvatarPlayerExtraData() = default;

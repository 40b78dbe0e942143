/*
 * Tags the ID player with its type and extends the player's four element messages: the base class
 * builds its part first, then AddClassLayerByte adds this layer's byte to the result.
 */
#include "bedrock/players/CIDPlayer.h"
#include "bedrock/elements/ClassLayerByte.h"

CIDPlayer::CIDPlayer(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror)
{
    SetType(c_ElementType);
}

// Sets no type here, unlike the constructor that takes an ID.
CIDPlayer::CIDPlayer(TElementSnapshot& kept) : CPlayerElement(kept) {}

CIDPlayer::~CIDPlayer() = default;

CMsg* CIDPlayer::BuildCreatePrototypeMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildCreatePrototypeMsg());
}

CMsg* CIDPlayer::BuildAdditionalDataMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildAdditionalDataMsg());
}

CMsg* CIDPlayer::BuildCreateInstanceMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildCreateInstanceMsg());
}

CMsg* CIDPlayer::BuildUpdateInstanceMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildUpdateInstanceMsg());
}

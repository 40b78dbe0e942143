/*
 * Adds one class layer between the content player and its derived players: the constructors set
 * the type, and each message builder extends the message built by the base.
 */
#include "rulebook/players/CNPCPlayer.h"
#include "bedrock/elements/ClassLayerByte.h"

CNPCPlayer::CNPCPlayer(TUniqueID id, bool aiWorld) : CContentPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CNPCPlayer::CNPCPlayer(TElementSnapshot& kept) : CContentPlayer(kept)
{
    SetType(c_ElementType);
}

CNPCPlayer::~CNPCPlayer() = default;

// The base builds first, so that this layer's byte follows the base's.
CMsg* CNPCPlayer::BuildCreatePrototypeMsg() { return AddClassLayerByte(CContentPlayer::BuildCreatePrototypeMsg()); }

CMsg* CNPCPlayer::BuildAdditionalDataMsg() { return AddClassLayerByte(CContentPlayer::BuildAdditionalDataMsg()); }

CMsg* CNPCPlayer::BuildCreateInstanceMsg() { return AddClassLayerByte(CContentPlayer::BuildCreateInstanceMsg()); }

CMsg* CNPCPlayer::BuildUpdateInstanceMsg() { return AddClassLayerByte(CContentPlayer::BuildUpdateInstanceMsg()); }

/*
 * Extends the four messages that CPlayerElement builds, by letting the base builder make the
 * message and passing its result through AddPlayerClassByte.
 */
#include "bedrock/elements/CIDPlayer.h"
#include "bedrock/elements/PlayerClassByte.h"

CIDPlayer::CIDPlayer(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror)
{
    // Set after the base constructor has run; the snapshot constructor sets no type itself.
    SetType(c_ElementType);
}

CIDPlayer::CIDPlayer(TElementSnapshot& kept) : CPlayerElement(kept) {}

CIDPlayer::~CIDPlayer() = default;

CMsg* CIDPlayer::BuildCreatePrototypeMsg()
{
    return AddPlayerClassByte(CPlayerElement::BuildCreatePrototypeMsg());
}

CMsg* CIDPlayer::BuildAdditionalDataMsg()
{
    return AddPlayerClassByte(CPlayerElement::BuildAdditionalDataMsg());
}

CMsg* CIDPlayer::BuildCreateInstanceMsg()
{
    return AddPlayerClassByte(CPlayerElement::BuildCreateInstanceMsg());
}

CMsg* CIDPlayer::BuildUpdateInstanceMsg()
{
    return AddPlayerClassByte(CPlayerElement::BuildUpdateInstanceMsg());
}

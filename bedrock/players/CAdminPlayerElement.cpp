/*
 * Specialises the player element for administrators: it applies attribute changes and absorbs one
 * request type itself, leaves other messages to the player class, and lengthens the four element
 * messages by one class byte.
 */
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/elements/ClassLayerByte.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t c_ChangeAttributeMsg = 28;
constexpr uint16_t c_NRTSHRequestMsg = 41;
constexpr uint8_t c_FullAdminSubType = 2;
}  // namespace

CAdminPlayerElement::CAdminPlayerElement(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror)
{
    SetType(c_ElementType);
}

CAdminPlayerElement::CAdminPlayerElement(TElementSnapshot& kept) : CPlayerElement(kept)
{
    if (GetUniqueID() != NullElementID)
        SetElementName(u"ServerManager");
}

CAdminPlayerElement::~CAdminPlayerElement() = default;

bool CAdminPlayerElement::HandleMessage(CMsg* msg)
{
    switch (msg->GetType())
    {
    case c_ChangeAttributeMsg:
        return ApplyChangeAttributeMsg(*msg);
    case c_NRTSHRequestMsg:
        // Reported as handled without a look at the body, so the player class does not get it.
        return true;
    default:
        return CPlayerElement::HandleMessage(msg);
    }
}

int32_t CAdminPlayerElement::GetAdminLevel() const
{
    // Only subtype 2 gives 10000; any other subtype gives 0, with no level in between.
    return GetSubType() == c_FullAdminSubType ? c_FullAdminLevel : 0;
}

CMsg* CAdminPlayerElement::BuildCreatePrototypeMsg()
{
    // The player's layers are built first and the class byte is added to their result; the three
    // builders below do the same.
    return AddClassLayerByte(CPlayerElement::BuildCreatePrototypeMsg());
}

CMsg* CAdminPlayerElement::BuildAdditionalDataMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildAdditionalDataMsg());
}

CMsg* CAdminPlayerElement::BuildCreateInstanceMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildCreateInstanceMsg());
}

CMsg* CAdminPlayerElement::BuildUpdateInstanceMsg()
{
    return AddClassLayerByte(CPlayerElement::BuildUpdateInstanceMsg());
}

/*
 * Gives the player element a map location and carries it through Create Instance.
 * BuildCreateInstanceMsg makes the message 16 bytes longer and CreateInstanceMessage writes the
 * map id, x and y; InitPlayerInstance reads them back at the same offset and turns the id into a
 * map element. The other three messages just grow by the class byte.
 */
#include "bedrock/players/CBasicPlayer.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/elements/ClassLayerByte.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace
{
using namespace ElementMsgLayout;

// The location follows the player's part of Create Instance.
size_t LocationPartAt(const TCreateInstanceBase& part)
{
    // The writer and the reader both take their offset from here, so a change in the size of a
    // lower layer moves both together.
    return part.GetElementSpecificData() + CAttributeElement::GetCreateInstanceOffset() + c_PlayerInstanceSize;
}

// The location's bytes follow the player's over the zero-filled body; a message without the
// room is deleted (null), as a layer that cannot write.
CMsg* AddLocationBytes(CMsg* msg)
{
    if (!msg)
        return nullptr;
    // With 100 bytes in use and room for 110, the 16 more would need 116, so the message is given
    // up.
    if (!msg->IsVariableSize() || msg->GetDataLen() + CBasicPlayer::c_LocationInstanceBytes > msg->GetMaxDataLen())
    {
        GLog(lmCore, lsSevere, "Element message %d has no room for a player location\n", msg->GetType());
        CMsg_delete(msg);
        return nullptr;
    }
    msg->SetDataLen(static_cast<uint16_t>(msg->GetDataLen() + CBasicPlayer::c_LocationInstanceBytes));
    return msg;
}
}  // namespace

CBasicPlayer::CBasicPlayer(TUniqueID id, bool aiMirror) : CPlayerElement(id, aiMirror)
{
    SetType(c_ElementType);
}

CBasicPlayer::CBasicPlayer(TElementSnapshot& kept) : CPlayerElement(kept) {}

CBasicPlayer::~CBasicPlayer() = default;

CMsg* CBasicPlayer::BuildCreatePrototypeMsg() { return AddClassLayerByte(CPlayerElement::BuildCreatePrototypeMsg()); }

CMsg* CBasicPlayer::BuildAdditionalDataMsg() { return AddClassLayerByte(CPlayerElement::BuildAdditionalDataMsg()); }

CMsg* CBasicPlayer::BuildCreateInstanceMsg() { return AddLocationBytes(CPlayerElement::BuildCreateInstanceMsg()); }

CMsg* CBasicPlayer::BuildUpdateInstanceMsg() { return AddClassLayerByte(CPlayerElement::BuildUpdateInstanceMsg()); }

void CBasicPlayer::CopyInstanceFrom(CMapLocatedElement& other)
{
    // The source stays locked across both copies, so the player's part and the location come from
    // the same moment.
    other.Lock();
    CPlayerElement::CopyInstanceFrom(other);
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    const CBasicPlayer* player = dynamic_cast<const CBasicPlayer*>(&other);
    // The C++ class and the registered type must both match; without a type registry the location
    // is left as it was.
    if (player && types && types->IsElementOfType(other.GetType(), GetType()))
        m_PlayerLocation = player->m_PlayerLocation;
    other.Unlock();
}

bool CBasicPlayer::CreateInstanceMessage(CMsg& msg)
{
    TCreateInstanceBase part;
    // The player's part has to be written first, because the message is then read back to find
    // where the location goes.
    if (!CPlayerElement::CreateInstanceMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    const size_t at = LocationPartAt(part);
    // Measured against the maximum length, not the current one, so the location can be written
    // before AddLocationBytes has counted it in.
    if (at + c_LocationInstanceBytes > msg.GetMaxDataLen())
    {
        GLog(lmCore, lsSevere, "Create Instance of player %I64X has no room for its location\n", GetUniqueID());
        return false;
    }
    const CEngineElement* map = dynamic_cast<const CEngineElement*>(m_PlayerLocation.Map);
    CByteWriter writer(msg.GetBody() + at, c_LocationInstanceBytes);
    // No map is sent as the null id, which InitPlayerInstance reads back as no map.
    WriteUniqueID(writer, map ? map->GetUniqueID() : NullElementID);
    writer.WriteI32(m_PlayerLocation.x);
    writer.WriteI32(m_PlayerLocation.y);
    return !writer.Failed();
}

bool CBasicPlayer::InitPlayerInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!CPlayerElement::InitPlayerInstance(msg) || !ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = LocationPartAt(part);
    if (at + c_LocationInstanceBytes > msg.GetDataLen())
    {
        LogRecoverable(lmCore, "Create Instance of player %I64X lacks its location (%d of %d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(at + c_LocationInstanceBytes));
        return false;
    }
    CByteReader reader(msg.GetBody() + at, c_LocationInstanceBytes);
    TUniqueID mapID;
    int32_t x = 0, y = 0;
    ReadUniqueID(reader, mapID);
    reader.ReadI32(x);
    reader.ReadI32(y);
    // Returning before the assignment keeps the old location when a read fails.
    if (reader.Failed())
        return false;
    // The main table, whichever tree this player mirrors.
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    auto* map = dynamic_cast<CMapLocatedElement*>(table && mapID != NullElementID ? table->FindElement(mapID) : nullptr);
    // An element of another type under that id counts as an unknown map.
    if (map && !map->IsElementOfType(eetMap))
        map = nullptr;
    m_PlayerLocation = CMapLocation(map, x, y);
    return true;
}

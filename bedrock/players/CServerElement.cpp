/*
 * Carries a cluster node's borders and neighbours through the Create Instance message and passes
 * them to the main spatial hash. CreateInstanceMessage writes the cluster part and
 * InitPlayerInstance reads it; both find it with ClusterPartAt and must keep the same field order.
 * The Build methods let the base build its message and then lengthen it, by the cluster part for
 * Create Instance and by one byte for the others.
 */
#include "bedrock/players/CServerElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

namespace
{
using namespace ElementMsgLayout;

// Cells per square: the spatial hash logs its cluster borders in cells.
constexpr int32_t c_CellsPerSquare = 16;

// The cluster part starts after the player's part and the connection manager's reserved bytes.
size_t ClusterPartAt(const TCreateInstanceBase& part)
{
    return part.GetElementSpecificData() + CAttributeElement::GetCreateInstanceOffset() + c_PlayerInstanceSize +
           CConnectionManagerElement::c_ReservedInstanceBytes;
}

// Takes 16 bytes: the map's id in eight, then x and y in four each. A location without a map casts
// to null and is written with NullElementID.
void WriteLocation(CByteWriter& writer, const CMapLocation& where)
{
    const CEngineElement* map = dynamic_cast<const CEngineElement*>(where.Map);
    WriteUniqueID(writer, map ? map->GetUniqueID() : NullElementID);
    writer.WriteI32(where.x);
    writer.WriteI32(where.y);
}

// The map is looked up in the main table; an unknown one leaves the location without a map.
CMapLocation ReadLocation(CByteReader& reader)
{
    // A short read is not reported from here; InitPlayerInstance asks the reader once after the
    // last field, before it stores anything.
    TUniqueID mapID;
    int32_t x = 0, y = 0;
    ReadUniqueID(reader, mapID);
    reader.ReadI32(x);
    reader.ReadI32(y);
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    CMapLocatedElement* map =
        dynamic_cast<CMapLocatedElement*>(table && mapID != NullElementID ? table->FindElement(mapID) : nullptr);
    // An element can have a place on a map without being one, so the cast alone is not enough. The
    // coordinates are kept even when the map is dropped.
    if (map && !map->IsElementOfType(eetMap))
        map = nullptr;
    return CMapLocation(map, x, y);
}
}  // namespace

CServerElement::CServerElement(TUniqueID id, bool aiMirror) : CConnectionManagerElement(id, aiMirror)
{
    SetType(c_ElementType);
}

// Sets no type itself. The borders and neighbours start from the defaults in the class, not from
// the snapshot.
CServerElement::CServerElement(TElementSnapshot& kept) : CConnectionManagerElement(kept) {}

CServerElement::~CServerElement() = default;

CMsg* CServerElement::BuildCreatePrototypeMsg()
{
    return ExtendElementMsg(CConnectionManagerElement::BuildCreatePrototypeMsg(), 1);
}

CMsg* CServerElement::BuildAdditionalDataMsg()
{
    return ExtendElementMsg(CConnectionManagerElement::BuildAdditionalDataMsg(), 1);
}

CMsg* CServerElement::BuildCreateInstanceMsg()
{
    // The base's length does not include the cluster part, so it is added here. The number must
    // match what CreateInstanceMessage writes and InitPlayerInstance reads.
    return ExtendElementMsg(CConnectionManagerElement::BuildCreateInstanceMsg(), c_ClusterInstanceBytes);
}

CMsg* CServerElement::BuildUpdateInstanceMsg()
{
    return ExtendElementMsg(CConnectionManagerElement::BuildUpdateInstanceMsg(), 1);
}

bool CServerElement::ProcessTick() { return RunTickStep(&CPlayerElement::MakeIndependentTickAction, nullptr); }

void CServerElement::KillSelf()
{
    LogRecoverable(lmCore, "Server Elements should not be killed! (%I64X kept)\n", GetUniqueID());
}

bool CServerElement::CreateInstanceMessage(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!CConnectionManagerElement::CreateInstanceMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    const size_t at = ClusterPartAt(part);
    if (at + c_ClusterInstanceBytes > msg.GetMaxDataLen())
    {
        GLog(lmCore, lsSevere, "Create Instance of server %I64X has no room for its cluster part\n", GetUniqueID());
        return false;
    }
    // Two locations of 16 bytes and two ids of 8 fill the 48 bytes of c_ClusterInstanceBytes
    // exactly; a new field needs a larger constant.
    CByteWriter writer(msg.GetBody() + at, c_ClusterInstanceBytes);
    WriteLocation(writer, m_LeftBorder);
    WriteLocation(writer, m_RightBorder);
    WriteUniqueID(writer, m_FirstNeighbour);
    WriteUniqueID(writer, m_SecondNeighbour);
    return !writer.Failed();
}

bool CServerElement::InitPlayerInstance(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!CConnectionManagerElement::InitPlayerInstance(msg) || !ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    // CPlayerElement::InitInstance checks the length only up to the end of the player's part, so
    // the cluster part needs its own check before it is read.
    const size_t at = ClusterPartAt(part);
    if (at + c_ClusterInstanceBytes > msg.GetDataLen())
    {
        LogRecoverable(lmCore, "Create Instance of server %I64X lacks the cluster part (%d of %d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(at + c_ClusterInstanceBytes));
        return false;
    }
    CByteReader reader(msg.GetBody() + at, c_ClusterInstanceBytes);
    const CMapLocation left = ReadLocation(reader);
    const CMapLocation right = ReadLocation(reader);
    TUniqueID first, second;
    ReadUniqueID(reader, first);
    ReadUniqueID(reader, second);
    if (reader.Failed())
        return false;
    // From here on nothing can fail, so the four fields change together or not at all.
    m_LeftBorder = left;
    m_RightBorder = right;
    m_FirstNeighbour = first;
    m_SecondNeighbour = second;
    // The core object keeps one server id here, so a later Create Instance of another server
    // element replaces it.
    if (CoreGlobals)
        CoreGlobals->SetServerElementID(GetUniqueID());
    if (CRevPosHTQueries* level = CoreGlobals ? CoreGlobals->GetRevPosHT() : nullptr)
    {
        // The multiplication is unsigned because a signed overflow would be undefined. The default
        // right border still fits: 0x7FFFFFF squares times 16 is 0x7FFFFFF0 cells.
        GLog(lmCore, lsDebug9, "Setting ClusterBorders to left at %ld right at %ld\n",
             static_cast<int32_t>(static_cast<uint32_t>(left.x) * c_CellsPerSquare),
             static_cast<int32_t>(static_cast<uint32_t>(right.x) * c_CellsPerSquare));
        // The hash receives the borders in squares, not in the cells logged above, and only their
        // x; the rest of each location stays on this element.
        level->SetClusterBorders(GetUniqueID(), left.x, right.x, first, second);
    }
    return true;
}

/*
 * Adds a one-byte militia count to an industry building and carries it through prototype messages,
 * additional data messages and copies. The count starts at zero and is replaced by a received
 * message, by a copy from another fortress, or by RecountMilitia, which walks the controller's
 * subtree when construction begins or the building becomes a placeholder. The class also answers
 * terrain queries for its own square, admits units that share its controller, and clears one order
 * verb before the base class translates it.
 */
#include "rulebook/city/CBastilium.h"
#include <algorithm>
#include <cstdlib>
#include "bedrock/elements/ElementCast.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/framework/TContentElementType.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr size_t c_UpdateLength = 41;
// An order the fortress never carries out.
constexpr int32_t c_IgnoredVerb = 8;
constexpr uint8_t c_YardType = 128, c_YardHeight = 48;
constexpr uint8_t c_FieldType = 140, c_FieldHeight = 70;
}  // namespace

CBastilium::CBastilium(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
    SetMilitiaCount(0);
}

CBastilium::CBastilium(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
    // Set after the base has taken the snapshot, so a re-typed element starts with no militia
    // whatever it was before.
    SetMilitiaCount(0);
}

CBastilium::~CBastilium() = default;

CMsg* CBastilium::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(1);
}

CMsg* CBastilium::BuildCreateInstanceMsg()
{
    return BuildInstanceWithExtra(1);
}

CMsg* CBastilium::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildUpdateInstanceMsg(), c_UpdateLength);
}

CMsg* CBastilium::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildAdditionalDataMsg(), c_AdditionalLength);
}

bool CBastilium::CreatePrototypeMessage(CMsg& msg)
{
    if (!CIndustryBuilding::CreatePrototypeMessage(msg))
        return false;
    // InitPrototype reads the count from this same offset, so the two must change together.
    uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartStart + 3, 1, false, "bastilium", GetUniqueID());
    if (!part)
        return false;
    part[0] = GetMilitiaCount();
    return true;
}

bool CBastilium::InitPrototype(CMsg& msg)
{
    // The part is fetched before the base reads anything, so a message without it is refused while
    // this element is still unchanged.
    const uint8_t* part = GetContentPrototypePart(msg, c_PrototypePartStart + 3, 1, true, "bastilium", GetUniqueID());
    if (!part || !CIndustryBuilding::InitPrototype(msg))
        return false;
    SetMilitiaCount(part[0]);
    return true;
}

bool CBastilium::CreateAdditionalDataOfInstance(CMsg& msg)
{
    // The count's index must lie below the buffer's capacity, hence <= refuses. The base has
    // already run by then, so a false return can leave its data in the message.
    if (!CIndustryBuilding::CreateAdditionalDataOfInstance(msg) || msg.GetMaxDataLen() <= c_MilitiaAdditionalAt)
        return false;
    msg.GetBody()[c_MilitiaAdditionalAt] = GetMilitiaCount();
    GLog(lmContent, lsDebug1, "%I64X CreateAdditionalDataOfInstance Militia = %d\n", GetUniqueID(),
         int32_t{GetMilitiaCount()});
    return true;
}

bool CBastilium::InitAdditionalDataOfInstance(CMsg& msg)
{
    // The server's message: a short one is refused whole.
    if (msg.GetDataLen() <= c_MilitiaAdditionalAt)
    {
        LogRecoverable(lmContentCity, "Additional Data of bastilium %I64X has %d bytes, needs %d; dropped\n",
                       GetUniqueID(), int32_t{msg.GetDataLen()}, static_cast<int32_t>(c_MilitiaAdditionalAt + 1));
        return false;
    }
    if (!CIndustryBuilding::InitAdditionalDataOfInstance(msg))
        return false;
    SetMilitiaCount(msg.GetBody()[c_MilitiaAdditionalAt]);
    GLog(lmContent, lsDebug1, "%I64X InitAdditionalDataOfInstance Militia = %d\n", GetUniqueID(),
         int32_t{GetMilitiaCount()});
    return true;
}

void CBastilium::CopyBastiliumFrom(CMapLocatedElement& other, bool state)
{
    other.Lock();
    if (state)
        CIndustryBuilding::CopyStateFrom(other);
    else
        CIndustryBuilding::CopyInstanceFrom(other);
    // The cast gives null when there is no copy source or it is another class; the count is then
    // not taken from it.
    if (auto* fortress = dynamic_cast<CBastilium*>(ContentCopySource<CPlaceElement>(*this, other)))
        SetMilitiaCount(fortress->GetMilitiaCount());
    other.Unlock();
}

void CBastilium::CopyStateFrom(CMapLocatedElement& other)
{
    CopyBastiliumFrom(other, true);
}

void CBastilium::CopyInstanceFrom(CMapLocatedElement& other)
{
    CopyBastiliumFrom(other, false);
}

bool CBastilium::TranslateToLowLevel()
{
    if (GetCurrentOrderVerb() == c_IgnoredVerb)
        SetCurrentOrderVerb(0);
    return CIndustryBuilding::TranslateToLowLevel();
}

bool CBastilium::GetTerrainAt(const CMapLocation& where, TTerrain& terrain)
{
    // Only the fortress's own square fill asks.
    QV_ASSERT_TEXT(where.Map == this, "Where.Map == this", lmContentCity);
    const CMapLocation& at = GetPosition();
    // Both comparisons are strict, so the yard is a square around the position and a point exactly
    // c_YardReach away on either axis is already field.
    const bool yard = std::abs(where.x - at.x) < c_YardReach && std::abs(where.y - at.y) < c_YardReach;
    // Bits 16 to 23 are kept, height goes into bits 8 to 15 and type into the low byte; the top
    // byte is cleared. An incoming 0xAB12FFFF becomes 0x00123080 in the yard and 0x0012468C in the
    // field.
    terrain = (terrain & 0x00FF0000u) | (static_cast<TTerrain>(yard ? c_YardHeight : c_FieldHeight) << 8) |
              (yard ? c_YardType : c_FieldType);
    return true;
}

bool CBastilium::CanUnitEnter(CMapLocatedElement& unit)
{
    return unit.GetController() == GetController();
}

int32_t CBastilium::RecountMilitia()
{
    const CMapLocatedElement* controller = GetController();
    if (!controller)
    {
        SetMilitiaCount(0);
        return 0;
    }
    int32_t count = 0;
    // The walk stops at the first element past the controller's subtree, or at null when nothing
    // follows it. The controller itself is not counted.
    const CBTreeElement* end = controller->GetNextTreeElementDFSAfterSubTree();
    for (const CBTreeElement* at = controller->GetNextTreeElementDFS(); at && at != end; at = at->GetNextTreeElementDFS())
        if (const auto* element = ElementCast<const CEngineElement>(at))
            count += element->IsElementOfType(cetMilitia) && static_cast<int32_t>(element->GetElementState()) > esDead;
    // Clamped because a bare cast would wrap: 300 militia would be stored as 44 instead of 255.
    // The caller still gets the full 300.
    SetMilitiaCount(static_cast<uint8_t>(std::clamp(count, 0, 255)));
    return count;
}

void CBastilium::BeginConstruction()
{
    CIndustryBuilding::BeginConstruction();
    const int32_t before = GetMilitiaCount();
    (void)RecountMilitia();
    GLog(lmContentCity, lsDebug, "Bastilius %I64XId being Rebuild. Prev Militia:%d New Militia:%d\n", GetUniqueID(),
         before, int32_t{GetMilitiaCount()});
}

void CBastilium::TurnToPlaceholder()
{
    CIndustryBuilding::TurnToPlaceholder();
    // Read before the recount overwrites it, for the log line below.
    const int32_t before = GetMilitiaCount();
    (void)RecountMilitia();
    GLog(lmContentCity, lsDebug, "Bastilius %I64XId being Turned to a placeholder. Prev Militia:%d New Militia:%d\n",
         GetUniqueID(), before, int32_t{GetMilitiaCount()});
}

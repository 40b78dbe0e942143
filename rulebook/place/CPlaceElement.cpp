/*
 * Takes a place from waiting placeholder through a timed build phase into normal work, and lets it
 * attack without walking. ProcessTick drives this: UpdateTickState starts the build once the area
 * is free, counts the timer down and calls FinishBuilding, while the dependent step carries out
 * attack orders. The build phase overwrites combat values in the instance, so the prototype is the
 * source they are restored from. The message and copy methods let the fighting layer handle its
 * share and add the place's own attributes, char places 17 to 20, and display bytes.
 */
#include "rulebook/place/CPlaceElement.h"
#include <algorithm>
#include <cstring>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/world/MapTableZero.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

namespace
{
// The element's hash as the queries class, when it is one the engine built.
CRevPosHTQueries* QueriesOf(const CMapLocatedElement& element)
{
    CRevPosHT* hash = element.GetRevPos();
    if (!hash || !CoreGlobals)
        return nullptr;
    // Comparing with the two global hashes yields the derived type without a cast. For a hash that
    // is neither, the null result keeps a placeholder waiting.
    if (hash == CoreGlobals->GetRevPosHT())
        return CoreGlobals->GetRevPosHT();
    if (hash == CoreGlobals->GetRevPosHTZoomed())
        return CoreGlobals->GetRevPosHTZoomed();
    return nullptr;
}

// Create Prototype: the four place bytes behind the fighting layer.
constexpr size_t c_PrototypeLayerStart = 33;
constexpr size_t c_PrototypeLayerSize = 4;
// The four bytes from here are terrain below, build timer, slot cost and normal state.
// CreatePrototypeMessage and InitPrototype walk them in the same order, so both must change
// together.
constexpr int32_t c_FirstPlaceByte = 17;

}  // namespace

// The waiting and building states 24 and 25 are left out, so a finished place cannot be sent back
// into the build phase.
bool CPlaceElement::IsNormalPlaceState(int32_t state)
{
    return state == psSuspended || state == psWorking || state == psWorkingAndThinking;
}

CPlaceElement::CPlaceElement(TUniqueID id, bool aiWorld) : CFightingElement(id, aiWorld)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CPlaceElement::CPlaceElement(TElementSnapshot& kept) : CFightingElement(kept)
{
    SetType(c_ElementType);
    UseMapTableZero(*this);
}

CPlaceElement::~CPlaceElement() = default;

int32_t CPlaceElement::GetUnitSlotCost()
{
    return GetUnitSlotCostAttribute();
}

void CPlaceElement::SetPlaceDisplayBytes(const uint8_t bytes[c_DisplayBytes])
{
    std::memcpy(m_PlaceDisplayBytes, bytes, c_DisplayBytes);
}

std::string CPlaceElement::GetClientExtraInfo(uint8_t number)
{
    // The length is passed explicitly because a display byte may be 0, which would end a C string
    // early.
    if (number == c_ElementType)
        return std::string(reinterpret_cast<const char*>(m_PlaceDisplayBytes), c_DisplayBytes);
    return CFightingElement::GetClientExtraInfo(number);
}

bool CPlaceElement::CreatePrototypeMessage(CMsg& msg)
{
    if (!CFightingElement::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    // The offset counts from the end of the header, which is read back from the message for its
    // size: the place bytes lie at header size + 33 to + 36.
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    if (at + c_PrototypeLayerSize > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of %I64X has no room for the place part\n", GetUniqueID());
        return false;
    }
    CByteWriter writer(msg.GetBody() + at, c_PrototypeLayerSize);
    for (int32_t place = c_FirstPlaceByte; place < c_FirstPlaceByte + static_cast<int32_t>(c_PrototypeLayerSize); ++place)
        writer.WriteU8(GetCharAttribute(place));
    return !writer.Failed();
}

CMsg* CPlaceElement::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypeLayerStart + c_PrototypeLayerSize);
}

bool CPlaceElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    // The length is checked before the fighting layer applies its part, so a message that ends too
    // early is dropped without leaving half a prototype behind.
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    if (msg.GetDataLen() < at + c_PrototypeLayerSize)
    {
        LogRecoverable(lmContent, "Create Prototype of %I64X ends inside its place part (%d of %d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(at + c_PrototypeLayerSize));
        return false;
    }
    if (!CFightingElement::InitPrototype(msg))
        return false;
    const uint8_t* bytes = msg.GetBody() + at;
    for (size_t i = 0; i < c_PrototypeLayerSize; ++i)
        SetCharAttributeUnchecked(c_FirstPlaceByte + static_cast<int32_t>(i), bytes[i]);
    return true;
}

int32_t CPlaceElement::RecalculateDesiresFulfilment()
{
    TAIDesires& desires = GetDesires();
    const float m = static_cast<float>(GetLife()) * static_cast<float>(GetDefense() + 50);
    // An attack speed of 0 costs like 1, not a division by zero.
    const int32_t speed = std::max<int32_t>(GetAttackSpeed(), 1);
    // The added 0.1 keeps this factor above zero for a place that cannot attack, so its defence
    // still counts in the product below.
    const float o =
        static_cast<float>((GetAttack() + 30) * GetAttackDamage() * GetMaxActionPoints()) / static_cast<float>(speed) +
        0.1f;
    // With life 100, defence 50, attack 20, damage 10, 10 action points and speed 5, m is 10000
    // and o is 1000.1: entry 0 gets about 10001000 and entry 7 about 100010. With no life left m
    // is 0, and the check avoids the division.
    desires.m_Entries[0] = {0, m * o};
    desires.m_Entries[1] = {7, m > 0.0f ? 1000000.0f * o / m : 0.0f};
    // The count is only raised, so entries beyond the first two stay valid.
    desires.m_Count = std::max(desires.m_Count, 2);
    SetDesireRadius(std::max<int32_t>(GetAttackRange(), 3));
    return 0;
}

CMsg* CPlaceElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CFightingElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_PlaceInstanceOffset, c_PlaceInstanceSize, "place", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    // Of the place attributes only the timer travels with an instance.
    part[0] = GetBuildTimer();
    return FinishElementMsg(msg, true, static_cast<size_t>(part - msg->GetBody()) + c_PlaceInstanceSize);
}

bool CPlaceElement::InitInstance(CMsg& msg)
{
    // The place part is located first, so a message without it is refused before the shared part
    // is applied.
    const uint8_t* part =
        GetContentInstancePart(msg, c_PlaceInstanceOffset, c_PlaceInstanceSize, "place", GetUniqueID());
    if (!part || !ApplyCreateInstanceMessage(msg))
        return false;
    SetBuildTimer(part[0]);
    return true;
}

void CPlaceElement::CopyPlaceAttributes(CPlaceElement& other)
{
    for (int32_t place = 17; place <= 20; ++place)
        SetCharAttributeUnchecked(place, other.GetCharAttribute(place));
    // Without readable display bytes the old ones are cleared, so none remain from an earlier
    // source.
    if (!ReadPrototypeDisplayBytes(other, c_ElementType, m_PlaceDisplayBytes, c_DisplayBytes))
        std::memset(m_PlaceDisplayBytes, 0, c_DisplayBytes);
}

void CPlaceElement::CopyStateFields(CPlaceElement& other)
{
    CFightingElement::CopyStateFields(other);
    CopyPlaceAttributes(other);
}

void CPlaceElement::CopyInstanceFields(CPlaceElement& other)
{
    CFightingElement::CopyInstanceFields(other);
    CopyPlaceAttributes(other);
}

void CPlaceElement::CopyStateFrom(CMapLocatedElement& other)
{
    // The source stays locked for the whole copy, so its fields belong together. A source that is
    // no place still hands over its fighting layer.
    other.Lock();
    if (CPlaceElement* place = ContentCopySource<CPlaceElement>(*this, other))
        CopyStateFields(*place);
    else
        CFightingElement::CopyStateFrom(other);
    other.Unlock();
}

void CPlaceElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CPlaceElement* place = ContentCopySource<CPlaceElement>(*this, other))
        CopyInstanceFields(*place);
    else
        CFightingElement::CopyInstanceFrom(other);
    other.Unlock();
}

CPlaceElement* CPlaceElement::GetPlacePrototype() const
{
    return ElementCast<CPlaceElement>(GetPrototypeElement());
}

// With a build time of 20 the timer starts at 20 and the twentieth building tick brings it to 0. A
// build time of 0 changes nothing at all.
void CPlaceElement::StartBuilding()
{
    const int32_t time = GetBuildTime();
    if (time == 0)
        return;
    SetElementState(static_cast<TElementState>(psBuilding));
    uint8_t timer = 0;
    SetBuildTimer(SetByteClamped(timer, time));
    SetLife(GetMaxLife());
    CPlaceElement* prototype = GetPlacePrototype();
    if (prototype && prototype->GetVulnerability() != 0)
        SetVulnerability(1);
    // The place is harmless while it is built; FinishBuilding takes both values back from the
    // prototype.
    SetAttack(0);
    SetAttackDamage(0);
    AddUpdateGraphicTypeAction();
}

void CPlaceElement::StartBuildingFromPlaceholder(CPlaceElement& prototype)
{
    // TurnToPlaceholder cleared the corporeal flag, so it has to come back before the build
    // starts.
    ChangeCorporealFlag(prototype.GetCorporealState());
    StartBuilding();
}

void CPlaceElement::FinishBuilding()
{
    int32_t state = GetNormalState();
    if (!IsNormalPlaceState(state))
    {
        // No prototype gave a normal state, or the server changed it.
        LogRecoverable(lmContent, "Place %I64X finishes building with normal state %d; taken as working\n",
                       GetUniqueID(), state);
        state = psWorking;
    }
    SetElementState(static_cast<TElementState>(state));
    // Without a prototype the place still starts working, but its attack stays at the zeros
    // StartBuilding set.
    if (CPlaceElement* prototype = GetPlacePrototype())
    {
        SetAttack(prototype->GetAttack());
        SetAttackDamage(prototype->GetAttackDamage());
    }
}

void CPlaceElement::UpdateTickState()
{
    // The state is read once, so a placeholder that starts building in this tick begins its
    // countdown in the next one.
    const int32_t state = static_cast<int32_t>(GetElementState());
    if (state == psPlaceholder)
    {
        const int32_t w = GetPositionoffsets();
        CRevPosHTQueries* hash = QueriesOf(*this);
        // An odd width puts its extra cell on the second reach: width 5 gives 2 and 3, width 4
        // gives 2 and 2.
        if (hash && !hash->IsAreaOccupied(GetPosition(), w / 2, w / 2 + (w & 1)))
        {
            if (CPlaceElement* prototype = GetPlacePrototype())
                StartBuildingFromPlaceholder(*prototype);
            else
                GLog(lmContent, lsSevere, "Placeholder %I64X has no prototype of (%d,%d); it stays a placeholder\n",
                     GetUniqueID(), GetType(), GetSubType());
        }
    }
    else if (state == psBuilding)
    {
        // Stopping at 0 keeps the byte from wrapping to 255, which would restart a long countdown.
        const uint8_t timer = GetBuildTimer() > 0 ? static_cast<uint8_t>(GetBuildTimer() - 1) : 0;
        SetBuildTimer(timer);
        GLogRecord(lmContent10, lsDebug1, c_RecordBuildTick, GetUniqueID().Get64(), static_cast<uint64_t>(timer));
        AddTemporaryGraphicEffect(m_PlaceDisplayBytes[0]);
        if (timer == 0)
        {
            GLogRecord(lmContent10, lsDebug1, c_RecordBuildFinished, GetUniqueID().Get64());
            FinishBuilding();
            QV_ASSERT_TEXT(static_cast<int32_t>(GetElementState()) != psBuilding, "GetElementState()!=esBuilding",
                           lmContent);
        }
        // The build model depends on the timer, so the graphic is refreshed on each building tick,
        // including the one that finishes.
        AddUpdateGraphicTypeAction();
    }
    CFightingElement::UpdateTickState();
}

bool CPlaceElement::MakePlaceDependentTickAction()
{
    if (!GetWantsToAct())
        return false;
    // Being out of action points is no failure: the order stays and true tells the caller that the
    // place still wants to act.
    if (GetCurrentActionPoints() <= 0)
        return true;
    const uint16_t command = GetLastRecv();
    bool going = true;
    if (command == fcAttackElement)
        going = PerformAttackOnElement();
    else if (command == fcAttackPosition)
        going = PerformAttackOnPosition();
    // Only a failed attack step resets the loop; a command other than the two attacks leaves it
    // alone.
    if (!going)
        ResetWalkLoop();
    return true;
}

void CPlaceElement::MakeDependentTickAction()
{
    (void)MakePlaceDependentTickAction();
}

void CPlaceElement::MergeElement(CBaseElement& other, uint32_t scale)
{
    CFightingElement* fighting = ElementCast<CFightingElement>(&other);
    if (!fighting)
        return;
    // The scale is a divisor below, so 0 is taken as 1.
    scale = std::max(scale, 1u);
    SetMaxLife(static_cast<int16_t>(GetMaxLife() + fighting->GetMaxLife()));
    SetLife(static_cast<int16_t>(GetLife() + fighting->GetLife()));
    SetDefense(std::max(GetDefense(), fighting->GetDefense()));
    SetAttackDamage(std::max<int16_t>({GetAttackDamage(), fighting->GetAttackDamage(), 1}));
    SetAttack(std::max<uint8_t>({GetAttack(), fighting->GetAttack(), 1}));
    // Town halls (family 56) cover their whole zoomed square.
    constexpr uint8_t c_TownHallType = 56;
    // Other places compare ranges in the finer unit and scale back: with scale 4 and own range 3,
    // a range of 10 leaves 3, since 12 is larger, while 20 gives 5.
    if (IsElementOfType(c_TownHallType))
        SetAttackRange(8);
    else
        SetAttackRange(static_cast<uint8_t>(
            std::max<uint32_t>(scale * GetAttackRange(), fighting->GetAttackRange()) / scale));
}

bool CPlaceElement::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        static_cast<CPlaceElement&>(element).UpdateTickState();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        return static_cast<CPlaceElement&>(element).MakePlaceDependentTickAction();
    };
    return RunTickStep(independent, dependent);
}

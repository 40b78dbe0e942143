/*
 * Runs a place that traders enter and gather cargo from until its score is used up. StartMining
 * claims it and sets the score, OnUnitEnter and OnUnitLeave keep the miner counts, and ProcessTick
 * calls Gather at each gather interval. HandleScoreTaken lowers the scores. Once the current score
 * reaches the threshold, Gather calls Deplete, which puts the place back to its start state
 * through Recreate and then either keeps it or destroys it. These methods share byte attributes 21
 * to 27 and short attributes 6 to 8, which the layer functions also carry in the create messages
 * in that order.
 */
#include "rulebook/place/CMineralElement.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "bedrock/map/CRevPosHTSquare.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/framework/MetaDataRows.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/unit/CTraderUnit.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/world/ElementNames.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_ParameterSection = "MINERAL CLASS PARAMETERS";
constexpr const char* c_ConstantsSection = "MINERAL ELEMENT CONSTANTS";
constexpr const char* c_MMISection = "MMI";
// The mineral's own byte attributes are 21 to 27. The name table, the message layer and the field
// copy all walk this range, so a new attribute must be added to all of them together.
constexpr int32_t c_FirstByte = 21;
constexpr int32_t c_LastByte = 27;
constexpr int32_t c_FirstShort = 6;
constexpr int32_t c_LastShort = 8;
// Entry i names attribute c_FirstByte + i, so the order is fixed: entry 3, MineralResourcePercent,
// is attribute 24.
constexpr const char* c_CharNames[] = {"MineralLevel", "MineralCommodity", "MineralResource",
                                       "MineralResourcePercent", "MineralNumOfMiners", "MineralNumOfOwnerMiners",
                                       "MineralBuildPower"};
constexpr const char* c_ShortNames[] = {"MineralMaxScore", "MineralCurrentScore", "MineralGatherTime"};
// Counted from the end of the variable-sized base part, not from the start of the body.
constexpr size_t c_PrototypeLayerStart = 37;
constexpr size_t c_InstanceOffset = ContentMsgLayout::c_PlaceInstanceOffset + ContentMsgLayout::c_PlaceInstanceSize;
constexpr size_t c_UpdateLength = 39;
constexpr size_t c_AdditionalLength = 18;
// Reaches this far to each side of the mineral's position: a centre at x 100 gives a query from 84
// to 116.
constexpr int32_t c_AreaHalfSide = 16;
constexpr uint32_t c_AreaLists = 63;
constexpr uint32_t c_TraderLists = 2;
// From this state on the place accepts units and gathers; below it CanUnitEnter refuses and
// ProcessTick skips Gather.
constexpr int32_t c_WorkingState = 26;
// OnUnitEnter gives a unit this state, and CanUnitEnter refuses states up to and including it, so
// a unit already inside is not admitted twice.
constexpr int32_t c_InsideState = 20;
// Lies above c_InsideState, so the state check in CanUnitEnter lets a unit that has left come back
// in.
constexpr int32_t c_LeftState = 32;
constexpr uint8_t c_PlaceHolderType = 21;
constexpr uint8_t c_TraderFamily = 43;
constexpr uint32_t c_RecordEntryNotReady = 2;
constexpr uint32_t c_RecordEntryFull = 4;
constexpr uint32_t c_RecordEntrySummoned = 10;
constexpr uint32_t c_RecordGathered = 16;
constexpr uint32_t c_RecordDepleted = 17;
constexpr uint32_t c_RecordCollapsed = 18;
constexpr uint32_t c_RecordRecreated = 19;
constexpr uint32_t c_RecordKeptFromCollection = 21;

// Gives tick 0 when the globals or the timer are missing, so callers need no null check.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}

CMarketSystem* Market()
{
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}

// Picks the position table the element itself lives in, the zoomed one or the normal one, so that
// queries look among its neighbours. May return null; callers test for it.
CRevPosHTQueries* QueriesFor(CMapLocatedElement& element)
{
    if (!CoreGlobals)
        return nullptr;
    if (element.GetRevPos() == CoreGlobals->GetRevPosHTZoomed())
        return CoreGlobals->GetRevPosHTZoomed();
    return CoreGlobals->GetRevPosHT();
}

uint8_t AddClamped(uint8_t value, int32_t by)
{
    // The sum is formed as a 32-bit int before clamping, so 0 with -1 stays 0 instead of wrapping
    // to 255.
    return static_cast<uint8_t>(std::clamp(value + by, 0, 255));
}

// The last market resource whose key is `key`, or 0.
int32_t ResourceByKey(const char* key)
{
    CMarketSystem* market = Market();
    // Walks down from the highest index, so a duplicated key yields its last entry. Without a
    // market the start value is -1 and the loop is skipped.
    for (int32_t i = market ? market->GetResourceCount() - 1 : -1; i >= 0; --i)
        if (market->GetResourceKey(i) == key)
            return i;
    // Index 0 doubles as "not found", which is why ReadFromFile treats a result of 0 as an unnamed
    // resource.
    return 0;
}
}  // namespace

// These values are shared by all minerals. They hold until ReadConstantsFromFile replaces them,
// and they also serve there as the defaults for absent keys.
int32_t CMineralElement::s_MaxEnteredUnits = 5;
int32_t CMineralElement::s_BuildTime = 100;
int32_t CMineralElement::s_BaseGatherRounds = 2;
int32_t CMineralElement::s_ResourceScoreValue = 2;
int32_t CMineralElement::s_PowerModifier = 5;
int32_t CMineralElement::s_GatherPerTick = 2;
float CMineralElement::s_PowerGatherRoundsModifier = 0.25f;

CMineralElement::CMineralElement(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    // Set after the base constructor has run, so this class's type number is the one that remains.
    SetType(c_ElementType);
}

CMineralElement::CMineralElement(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CMineralElement::~CMineralElement() = default;

bool CMineralElement::GetTerrainAt(const CMapLocation&, TTerrain& terrain)
{
    // The location is ignored: the whole site reports the same constant terrain.
    SetConstantSiteTerrain(terrain);
    return true;
}

// ---- Names, class data, editor -----------------------------------------------------------

int32_t CMineralElement::ParseCharAttributeName(const char* name)
{
    // A null name skips the loop and goes to the base class. Case does not matter:
    // "mineralcommodity" matches entry 1 and gives 21 + 1 = 22.
    for (int32_t i = 0; name && i <= c_LastByte - c_FirstByte; ++i)
        if (strcasecmp(c_CharNames[i], name) == 0)
            return c_FirstByte + i;
    return CPlaceElement::ParseCharAttributeName(name);
}

int32_t CMineralElement::ParseShortAttributeName(const char* name)
{
    for (int32_t i = 0; name && i <= c_LastShort - c_FirstShort; ++i)
        if (strcasecmp(c_ShortNames[i], name) == 0)
            return c_FirstShort + i;
    return CPlaceElement::ParseShortAttributeName(name);
}

const char* CMineralElement::GetCharAttributeName(int32_t place)
{
    // The range check keeps the table index within 0 to 6; other places belong to the base class.
    if (place >= c_FirstByte && place <= c_LastByte)
        return c_CharNames[place - c_FirstByte];
    return CPlaceElement::GetCharAttributeName(place);
}

const char* CMineralElement::GetShortAttributeName(int32_t place)
{
    if (place >= c_FirstShort && place <= c_LastShort)
        return c_ShortNames[place - c_FirstShort];
    return CPlaceElement::GetShortAttributeName(place);
}

bool CMineralElement::ReadFromFile(const char* fileName)
{
    if (!CPlaceElement::ReadFromFile(fileName))
        return false;
    // Level, commodity and resource are zeroed before the market is consulted, so the early return
    // below leaves defined values behind.
    SetCharAttributeUnchecked(21, 0);
    SetCharAttributeUnchecked(22, 0);
    SetCharAttributeUnchecked(23, 0);
    // Clamped before the cast to a byte, since a value such as 300 would otherwise wrap to 44.
    SetCharAttributeUnchecked(
        24, static_cast<uint8_t>(std::clamp(GetElementInt(c_ParameterSection, "Resource Percent", 0, fileName, false), 0, 100)));
    SetMaxScore(GetElementInt(c_ParameterSection, "Score Per Level", 200, fileName, false));
    SetGatherTime(static_cast<int16_t>(GetElementInt(c_ParameterSection, "Gather Time", 60, fileName, false)));
    // Roles without the city economy have no market to name the resources by.
    if (!Market())
    {
        // A missing market is not a load failure: the class stays usable with commodity and
        // resource at 0.
        GLog(lmContent, lsMinor, "Mineral class %s: no market, its resources stay unnamed\n", fileName ? fileName : "");
        return true;
    }
    char text[256] = {};
    (void)GetElementString(c_ParameterSection, "Commodity Type", "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(text[0] != '\0', "strcmp(buf,\"\")", lmContent);
    const int32_t commodity = ResourceByKey(text);
    // An unknown key came back as 0 and has no entry to check for trading; the assert on both
    // values further down covers that case.
    if (commodity != 0)
        QV_ASSERT_TEXT(Market()->IsResourceTradable(commodity),
                       "pContentGlobals->GetMarketSystem().IsResourceTradable(i)", lmContent);
    SetCharAttributeUnchecked(22, static_cast<uint8_t>(commodity));
    (void)GetElementString(c_ParameterSection, "Resource Type", "", text, sizeof(text), fileName, false);
    QV_ASSERT_TEXT(text[0] != '\0', "strcmp(buf,\"\")", lmContent);
    const int32_t resource = ResourceByKey(text);
    if (resource != 0)
        QV_ASSERT_TEXT(Market()->IsResourceTradable(resource),
                       "pContentGlobals->GetMarketSystem().IsResourceTradable(i)", lmContent);
    SetCharAttributeUnchecked(23, static_cast<uint8_t>(resource));
    QV_ASSERT_TEXT(resource != 0 && commodity != 0, "mResource()!=0 && mCommodity()!=0", lmContent);
    return true;
}

bool CMineralElement::ReadConstantsFromFile(const char* fileName)
{
    if (!CPlaceElement::ReadConstantsFromFile(fileName))
        return false;
    // Each key takes the current value as its default, so a file that leaves a key out does not
    // change it.
    s_MaxEnteredUnits = GetElementInt(c_ConstantsSection, "MaxEnteredUnits", s_MaxEnteredUnits, fileName, false);
    // The upper limit works out as 16 * 16 / 4 = 64, so the accepted range is 0 to 63.
    QV_ASSERT_TEXT(s_MaxEnteredUnits >= 0 && s_MaxEnteredUnits < 16 * 16 / 4,
                   "(s_MaxEnteredUnits>=0) && (s_MaxEnteredUnits<(_SIZE_OF_SQUARE_*_SIZE_OF_SQUARE_/4))", lmContent);
    s_BuildTime = GetElementInt(c_ConstantsSection, "BuildTime", s_BuildTime, fileName, false);
    QV_ASSERT_TEXT(s_BuildTime >= 0, "s_BuildTime>=0", lmContent);
    s_BaseGatherRounds = GetElementInt(c_ConstantsSection, "BaseGatherRounds", s_BaseGatherRounds, fileName, false);
    QV_ASSERT_TEXT(s_BaseGatherRounds > 0, "s_BaseGatherRounds>0", lmContent);
    s_ResourceScoreValue = GetElementInt(c_ConstantsSection, "ResourceScoreValue", s_ResourceScoreValue, fileName, false);
    QV_ASSERT_TEXT(s_ResourceScoreValue > 0, "s_ResourceScoreValue>0", lmContent);
    s_PowerModifier = GetElementInt(c_ConstantsSection, "PowerModifier", s_PowerModifier, fileName, false);
    s_GatherPerTick = GetElementInt(c_ConstantsSection, "GatherPerTick", s_GatherPerTick, fileName, false);
    QV_ASSERT_TEXT(s_GatherPerTick > 0, "s_GatherPerTick>0", lmContent);
    // The modifier is a fraction, so it is read as text instead of through GetElementInt. The
    // current value is printed as the default, 0.25 becoming "0.250000".
    char fallback[32];
    std::snprintf(fallback, sizeof(fallback), "%f", static_cast<double>(s_PowerGatherRoundsModifier));
    char text[64] = {};
    (void)GetElementString(c_ConstantsSection, "PowerGatherRoundsModifier", fallback, text, sizeof(text), fileName, false);
    float modifier = 0.0f;
    QV_ASSERT_TEXT(text[0] != '\0' && std::sscanf(text, "%f", &modifier) == 1, "rc == 1", lmContent);
    s_PowerGatherRoundsModifier = modifier;
    return true;
}

bool CMineralElement::RegisterMMIResources(const char* fileName)
{
    const bool result = CPlaceElement::RegisterMMIResources(fileName);
    // Both values are read even if the base class reported failure; the result returned is the
    // base class's alone.
    m_StateSubType = static_cast<uint8_t>(GetElementInt(c_MMISection, "Mineral State SubType", 0, fileName, true));
    m_ReturnEffect = static_cast<uint8_t>(GetElementInt(c_MMISection, "Return To Mineral Effect", 0, fileName, true));
    return result;
}

std::string CMineralElement::GetClientExtraInfo(uint8_t number)
{
    if (number == c_ElementType)
        return std::string{static_cast<char>(m_StateSubType), static_cast<char>(m_ReturnEffect)};
    return CPlaceElement::GetClientExtraInfo(number);
}

void CMineralElement::DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                                        uint8_t& graphicSubtype)
{
    // In the start state the graphic comes from the placeholder type and the subtype read from the
    // class's MMI section. Later states use the normal choice of the base class.
    if (static_cast<int32_t>(state) == c_StartState)
    {
        graphicType = c_PlaceHolderType;
        graphicSubtype = m_StateSubType;
        return;
    }
    CPlaceElement::DecideGraphicType(type, subType, state, graphicType, graphicSubtype);
}

void CMineralElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CPlaceElement::GetMetaData(table, count, capacity);
    // The last number of each row is the attribute place: 21 to 24 for bytes, 6 to 8 for shorts.
    // The miner counts and the build power change during play and have no row.
    const TMetaDataRow rows[] = {
        {"Mineral Level", "", 4, 1, 10, 3, 21},
        {"Commodity Type", "", 2, 0, 0, 3, 22},
        {"Resource Type", "", 2, 0, 0, 3, 23},
        {"Resource Percent", "Resource Percent", 4, 0, 100, 3, 24},
        {"Max Score", "", 5, 0, 0, 5, 6},
        {"Current Score", "", 5, 0, 0, 5, 7},
        {"Gather Time", "Gather Time", 5, 0, 0, 5, 8},
    };
    for (const TMetaDataRow& row : rows)
        AppendMetaDataRow(table, count, capacity, c_ParameterSection, row);
}

std::u16string CMineralElement::GetFullName()
{
    // Above 25 is the same limit as c_WorkingState, so the last argument tells a working mineral
    // from one that is not.
    return WrapFullName(GetElementName(), GetUniqueID(), GetType(), GetSubType(),
                        static_cast<int32_t>(GetElementState()) > 25 ? 1 : 0);
}

// ---- Claim, fall-back, collapse ----------------------------------------------------------

int32_t CMineralElement::GetCurrentMaxScore()
{
    // The fractional part of the extra rounds is dropped before the base rounds are added. With
    // the default constants, a build power of 10 gives 2 + 2 = 4 rounds, and 4 * 5 * 2 = 40.
    return (static_cast<int32_t>(static_cast<float>(GetBuildPower()) * s_PowerGatherRoundsModifier) + s_BaseGatherRounds) *
           s_MaxEnteredUnits * s_ResourceScoreValue;
}

int32_t CMineralElement::GetFreeSlots(CEngineElement*)
{
    // Counts the plain free places and ignores who asks. Unlike GetFreeRoom it does not keep one
    // back for the owner.
    return s_MaxEnteredUnits - GetMiners();
}

void CMineralElement::SetControllerTo(CMapLocatedElement& controller)
{
    // The old owner must be noted before the change, because GetController names the new one
    // afterwards. With no previous controller the stored id is left alone.
    if (CMapLocatedElement* previous = GetController())
        SetPreviousOwnerID(previous->GetUniqueID());
    ChangeControllerOfSubTree(controller, false, false);
}

void CMineralElement::StartMining(CPlayerElement* player, int32_t strength)
{
    // The claim comes first, so the miner counts below start from zero under the new owner. A null
    // player leaves the controller as it is.
    if (player)
        SetControllerTo(*player);
    SetCharAttributeUnchecked(25, 0);
    SetCharAttributeUnchecked(26, 0);
    // Strength above s_PowerModifier improves the percentage and strength below it lowers it: 20
    // percent with strength 8 and modifier 5 becomes 23.
    int32_t percent = std::clamp(GetResourcePercent() + strength - s_PowerModifier, 0, 100);
    // Never stored as 0, so the random draws in Gather keep a chance to hit.
    SetCharAttributeUnchecked(24, static_cast<uint8_t>(percent == 0 ? 1 : percent));
    SetCharAttributeUnchecked(27, static_cast<uint8_t>(std::clamp(strength, 0, 255)));
    // Computed in 64 bits so that the multiplication on the next line does not overflow. It uses
    // the full strength, while the stored build power is cut to a byte.
    const int64_t rounds = static_cast<int64_t>(static_cast<float>(strength) * s_PowerGatherRoundsModifier) + s_BaseGatherRounds;
    // A claim cannot hand out more than the mineral has left. With default constants, strength 8
    // gives 4 rounds and a score of 40, or 30 if the maximum score is down to 30.
    const int64_t d = std::min<int64_t>(rounds * s_MaxEnteredUnits * s_ResourceScoreValue, GetMaxScore());
    // The score lives in a 16-bit signed attribute, hence the ceiling of 32767.
    SetCurrentScore(static_cast<int32_t>(std::clamp<int64_t>(d, 0, 32767)));
    StartBuilding();
    // Recreate sets this back to 0 when the mining ends.
    SetVulnerability(1);
    GLog(lmContent, lsDebug, "Mineral %I64X starts being mined for %I64X at strength %d\n", GetUniqueID(),
         player ? player->GetUniqueID() : NullElementID, strength);
}

void CMineralElement::Recreate(int32_t level)
{
    GLogRecord(lmContent10, lsDebug, c_RecordRecreated, GetUniqueID().Get64());
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The prototype supplies the untouched percentage of the class. May be null, in which case the
    // mineral's own value is used.
    CMineralElement* prototype =
        types ? ElementCast<CMineralElement>(types->GetPrototype(GetType(), GetSubType())) : nullptr;
    // The level has to be stored before the percentage is worked out below, which adds it.
    SetCharAttributeUnchecked(21, static_cast<uint8_t>(std::clamp(level, 0, 255)));
    SetCharAttributeUnchecked(25, 0);
    SetCharAttributeUnchecked(26, 0);
    // Starting from the prototype's value keeps the changes made by StartMining from piling up
    // over repeated claims. A base of 20 at level 3 gives 23, with a ceiling of 100.
    const int32_t base = prototype ? prototype->GetResourcePercent() : GetResourcePercent();
    SetCharAttributeUnchecked(24, static_cast<uint8_t>(std::min(base + GetLevel(), 100)));
    SetVulnerability(0);
    SetLife(GetMaxLife());
    SetElementState(static_cast<TElementState>(c_StartState));
    CMapLocatedElement* county = nullptr;
    // The new controller is found through the parent: a player is used directly, and for an
    // element in the dummy state the client player supplies a dummy player with that element's id.
    CPlayerElement* parent = ElementCast<CPlayerElement>(GetParent());
    CEngineElement* parentElement = ElementCast<CEngineElement>(GetParent());
    if (parent && parent->IsElementOfType(eetPlayer))
        county = parent;
    else if (parentElement && parentElement->GetElementState() == esDummy && CoreGlobals &&
             CoreGlobals->GetClientPlayerElement())
        county = CoreGlobals->GetClientPlayerElement()->CreateDummyPlayer(parentElement->GetUniqueID());
    if (county)
        SetControllerTo(*county);
    else
        // Server data put it under something that is no county: it keeps the one it has.
        LogRecoverable(lmContent, "Mineral %I64X falls back under %I64X, neither a player nor a dummy; county kept\n",
                       GetUniqueID(), parentElement ? parentElement->GetUniqueID() : NullElementID);
    // Comes last because DecideGraphicType depends on the state set above.
    AddUpdateGraphicTypeAction();
}

void CMineralElement::Deplete(bool destroyed)
{
    GLogRecord(lmContent10, lsDebug, c_RecordDepleted, GetUniqueID().Get64());
    // Resets state, counts and controller but neither score, so the maximum score can still be
    // judged below.
    Recreate(GetLevel());
    EvictElements(nullptr, nullptr, true);
    if (destroyed)
    {
        // Being destroyed costs part of the maximum score: level 3 with 5 units takes off 3 * 5 *
        // 2 = 30, so 200 becomes 170.
        SetMaxScore(GetMaxScore() - GetLevel() * s_MaxEnteredUnits * 2);
        // KillSelf calls this branch and then carries on itself. Returning here is what stops the
        // two methods from calling each other without end.
        return;
    }
    // While enough maximum score remains, the mineral stays on the map and can be claimed again;
    // only the effect is shown.
    if (GetMaxScore() > GetScoreThreshold())
    {
        AddTemporaryGraphicEffect(m_ReturnEffect);
        return;
    }
    // Nobody else brought the collapse about, so the mineral is entered as its own attacker before
    // it is killed.
    SetAttackerID(GetUniqueID());
    GLogRecord(lmContent10, lsDebug, c_RecordCollapsed, GetUniqueID().Get64());
    // KillSelf enters Deplete again with destroyed set, so a collapse runs Recreate and the
    // eviction a second time and also lowers the maximum score.
    KillSelf();
}

void CMineralElement::KillSelf()
{
    GLog(lmContent, lsDebug, "Mineral %I64X has been Destroyed\n", GetUniqueID());
    // Must precede the base class's KillSelf, so the mineral is reset and its area dealt with
    // before the destruction proper.
    Deplete(true);
    CPlaceElement::KillSelf();
}

bool CMineralElement::CollectElement()
{
    // Only a mineral whose maximum score is used up may be collected. Otherwise it falls back to
    // its start state and returns false to stay.
    if (GetMaxScore() <= GetScoreThreshold())
        return CPlaceElement::CollectElement();
    GLogRecord(lmContent, lsDebug, c_RecordKeptFromCollection, GetUniqueID().Get64(), static_cast<int32_t>(GetSubType()),
               static_cast<int32_t>(GetSubType()));
    Recreate(GetLevel());
    return false;
}

// ---- Area, entry, units inside -----------------------------------------------------------

bool CMineralElement::GetElementsInArea(TSquareElementList& found)
{
    // Cleared first, so a caller that gets false is left with an empty list, not with old entries,
    // when there is no table or map.
    found.Clear();
    CRevPosHTQueries* queries = QueriesFor(*this);
    const CMapLocation centre = GetPosition();
    if (!queries || !centre.Map)
        return false;
    return queries->GetElementsInRect(found, centre.Offset(-c_AreaHalfSide, -c_AreaHalfSide),
                                      centre.Offset(c_AreaHalfSide, c_AreaHalfSide), c_AreaLists, SQUARE_ACTIVE);
}

bool CMineralElement::HasElementsInArea()
{
    TSquareElementList found;
    // A failed query counts as an empty area.
    return GetElementsInArea(found) && !found.IsEmpty();
}

int32_t CMineralElement::GetFreeRoom(const CMapLocatedElement* player)
{
    int32_t room = s_MaxEnteredUnits - GetMiners();
    // Keeps one place for the owner while none of the owner's units is inside. With 5 places and 4
    // foreign miners, another foreigner sees 0 free and the owner sees 1.
    if (player != GetController() && GetOwnerMiners() == 0)
        --room;
    return room;
}

void CMineralElement::EvictElements(CBaseElement* first, CBaseElement*, bool)
{
    TSquareElementList found;
    if (!GetElementsInArea(found))
        return;
    for (CMapLocatedElement* element : found)
    {
        // A null first selects elements of every controller, which is how Deplete calls it;
        // otherwise only those held by first are handled.
        if (!element || element == this || (first && element->GetController() != first))
            continue;
        if (element->GetCorporealState() == 0)
        {
            if (element->IsElementOfType(cetPlaceElement))
                LogRecoverable(lmContent, "mineral %I64X: place %I64X in its area is not corporeal; skipped\n",
                               GetUniqueID(), element->GetUniqueID());
            else
                element->SetPosition(GetPosition());
        }
        // A mineral lets every moving element stay; anything else there is left alone.
    }
}

bool CMineralElement::CanUnitEnter(CMapLocatedElement& unit)
{
    // The checks run from the place to the unit and then to the free room. This method only
    // answers; the miner counts change in OnUnitEnter.
    if (static_cast<int32_t>(GetElementState()) < c_WorkingState)
    {
        GLog(lmContent, lsDebug9, "element %I64X trying to enter the non working place %I64X\n", unit.GetUniqueID(),
             GetUniqueID());
        return false;
    }
    if (!unit.IsElementOfType(c_TraderFamily))
        return false;
    if (static_cast<int32_t>(unit.GetElementState()) <= c_InsideState)
    {
        GLogRecord(lmContent10, lsDebug, c_RecordEntryNotReady, unit.GetUniqueID().Get64(), GetUniqueID().Get64());
        return false;
    }
    CUnitElement* trader = ElementCast<CUnitElement>(&unit);
    // The unit must be corporeal and have a nonzero short attribute 0.
    if (!trader || unit.GetCorporealState() != 1 || trader->GetShortAttribute(0) == 0)
        return false;
    if (trader->IsSummoned())
    {
        GLogRecord(lmContent10, lsDebug, c_RecordEntrySummoned, unit.GetUniqueID().Get64(), GetUniqueID().Get64());
        return false;
    }
    // The unit's controller is passed on because the room differs between the owner and others.
    if (GetFreeRoom(unit.GetController()) > 0)
        return true;
    GLogRecord(lmContent10, lsDebug, c_RecordEntryFull, unit.GetUniqueID().Get64(), GetUniqueID().Get64());
    return false;
}

void CMineralElement::AddMiners(int32_t all, int32_t owners)
{
    // Both counts are clamped separately to 0 to 255, so a surplus departure leaves them at 0.
    SetCharAttributeUnchecked(25, AddClamped(GetMiners(), all));
    SetCharAttributeUnchecked(26, AddClamped(GetOwnerMiners(), owners));
}

bool CMineralElement::IsControllersId(const TUniqueID& player) const
{
    // A mineral without a controller matches no id.
    return GetController() && GetController()->GetUniqueID() == player;
}

bool CMineralElement::OnUnitEnter(CMapLocatedElement& unit, const CMapLocation& where)
{
    CMovingElement* mover = ElementCast<CMovingElement>(&unit);
    if (!unit.IsElementOfType(cetUnitElement) || !mover)
    {
        LogRecoverable(lmContent, "mineral %I64X: %I64X enters, not a unit; dropped\n", GetUniqueID(), unit.GetUniqueID());
        return false;
    }
    // State and position are changed under the unit's lock, which is released before the mineral's
    // own counts are touched.
    CElementLock held(unit);
    mover->ResetWalkLoop();
    mover->SetElementState(static_cast<TElementState>(c_InsideState));
    unit.SetPosition(where);
    held.Unlock();
    // The first test keeps a unit without a controller from counting as an owner's unit on a
    // mineral that has none either.
    AddMiners(1, unit.GetController() && unit.GetController() == GetController() ? 1 : 0);
    return true;
}

void CMineralElement::OnUnitEntered(const TUniqueID& player)
{
    // Counts an entry known only by the player's id; no unit is moved or given a state here.
    // OnUnitLeft is its counterpart.
    AddMiners(1, IsControllersId(player) ? 1 : 0);
}

bool CMineralElement::OnUnitLeave(CMapLocatedElement& unit, const CMapLocation& where)
{
    CMovingElement* mover = ElementCast<CMovingElement>(&unit);
    if (!unit.IsElementOfType(cetUnitElement) || !mover)
    {
        LogRecoverable(lmContent, "mineral %I64X: %I64X leaves, not a unit; dropped\n", GetUniqueID(), unit.GetUniqueID());
        return false;
    }
    CElementLock held(unit);
    mover->ResetWalkLoop();
    mover->SetElementState(static_cast<TElementState>(c_LeftState));
    unit.SetPosition(where);
    held.Unlock();
    // Mirrors OnUnitEnter, but judges ownership by the controllers at the time of leaving.
    AddMiners(-1, unit.GetController() && unit.GetController() == GetController() ? -1 : 0);
    return true;
}

void CMineralElement::OnUnitLeft(const TUniqueID& player)
{
    AddMiners(-1, IsControllersId(player) ? -1 : 0);
}

// ---- Gathering and the score -------------------------------------------------------------

void CMineralElement::Gather()
{
    // The score is tested before any cargo is given, so a used-up mineral falls back instead of
    // paying out once more.
    if (GetCurrentScore() <= GetScoreThreshold())
    {
        Deplete(false);
        return;
    }
    CRevPosHTQueries* queries = QueriesFor(*this);
    CMathLib* math = CoreGlobals ? CoreGlobals->GetMathLib() : nullptr;
    const CMapLocation centre = GetPosition();
    TSquareElementList found;
    if (!queries || !math || !centre.Map ||
        !queries->GetElementsInRect(found, centre.Offset(-c_AreaHalfSide, -c_AreaHalfSide),
                                    centre.Offset(c_AreaHalfSide, c_AreaHalfSide), c_TraderLists, SQUARE_ACTIVE))
        return;
    const uint32_t tick = CurrentTick();
    for (CMapLocatedElement* element : found)
    {
        CTraderUnit* trader = element && element->IsElementOfType(c_TraderFamily) ? ElementCast<CTraderUnit>(element) : nullptr;
        if (!trader)
            continue;
        const CMapLocation at = trader->GetPosition();
        // The draws are hashed from tick, position and the low 24 bits of the id, so equal inputs
        // give equal results and traders on the same tick still differ.
        const uint32_t key = trader->GetUniqueID().GetLowPart() & 0xFFFFFFu;
        const uint32_t x = static_cast<uint32_t>(at.x);
        const uint32_t y = static_cast<uint32_t>(at.y);
        int32_t amount = s_GatherPerTick;
        int32_t what = GetCommodity();
        // The percentage is compared with a draw from 0 to 999, so 24 hits on 0 to 23. A hit swaps
        // the commodity for the resource. Otherwise a second draw, told apart by its last
        // argument, may multiply the amount: 2 * 2 = 4 by default. If both kinds are equal, only
        // the second draw is made.
        if (GetResource() != GetCommodity() && math->HashRandom(tick, x, y, key, 0) % 1000 < GetResourcePercent())
            what = GetResource();
        else if (math->HashRandom(tick, x, y, key, 1) % 1000 < GetResourcePercent())
            amount *= s_ResourceScoreValue;
        // A trader that does not take the cargo is passed over without a record.
        if (!trader->AddCargo(what, amount))
            continue;
        GLogRecord(lmContent10, lsDebug, c_RecordGathered, GetUniqueID().Get64(), trader->GetUniqueID().Get64(),
                   what == GetResource() && GetResource() != GetCommodity() ? 1 : amount, what);
    }
}

bool CMineralElement::HandleScoreTaken(CMsg& msg)
{
    // The amount is four bytes at offset 8, so anything shorter than 12 bytes is refused before
    // reading.
    if (msg.GetDataLen() < 12)
        return false;
    // The message names its mineral, which need not be this one; the changes go to the addressed
    // element.
    CMineralElement* mineral = ElementCast<CMineralElement>(GetAddressedElement(msg));
    if (!mineral || !mineral->IsElementOfType(c_ElementType))
    {
        LogRecoverable(lmContent, "score taken for %I64X names no mineral; dropped\n", GetUniqueID());
        return false;
    }
    CByteReader reader(msg.GetBody() + 8, 4);
    int32_t amount = 0;
    (void)reader.ReadI32(amount);
    // Widened so that subtracting an extreme amount cannot overflow before the clamp. An amount of
    // 15 turns a current score of 40 into 25 and a maximum of 200 into 185.
    const int64_t by = amount;
    mineral->SetCurrentScore(static_cast<int32_t>(std::clamp<int64_t>(mineral->GetCurrentScore() - by, 0, 32767)));
    mineral->SetMaxScore(static_cast<int32_t>(std::clamp<int64_t>(mineral->GetMaxScore() - by, 0, 32767)));
    return true;
}

bool CMineralElement::HandleMessage(CMsg* msg)
{
    if (msg && msg->GetType() == c_ScoreTakenMsg)
        return HandleScoreTaken(*msg);
    // Other messages go straight to CFightingElement, not through CPlaceElement.
    return CFightingElement::HandleMessage(msg);
}

bool CMineralElement::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        CMineralElement& mineral = static_cast<CMineralElement&>(element);
        // Runs before the state is tested, so the test sees the state as updated for this tick.
        mineral.UpdateTickState();
        // A gather time of 0 never gathers.
        const int32_t every = mineral.GetGatherTime();
        // The test for a positive interval must stand before the modulo, which would otherwise
        // divide by zero. An interval of 60 gathers on ticks 60, 120 and so on.
        if (static_cast<int32_t>(mineral.GetElementState()) >= c_WorkingState && every > 0 &&
            CurrentTick() % static_cast<uint32_t>(every) == 0)
            mineral.Gather();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        return static_cast<CMineralElement&>(element).MakePlaceDependentTickAction();
    };
    return RunTickStep(independent, dependent);
}

// ---- Layers and copies -------------------------------------------------------------------

namespace
{
void WriteLayer(CMineralElement& mineral, uint8_t* at)
{
    // Writes seven bytes and then three 16-bit values, 13 bytes in all. ReadLayer must keep
    // exactly this order.
    CByteWriter writer(at, CMineralElement::c_LayerBytes);
    for (int32_t place = c_FirstByte; place <= c_LastByte; ++place)
        writer.WriteU8(mineral.GetCharAttribute(place));
    for (int32_t place = c_FirstShort; place <= c_LastShort; ++place)
        writer.WriteI16(mineral.GetShortAttribute(place));
}

void ReadLayer(CMineralElement& mineral, const uint8_t* at)
{
    // Callers check that the whole layer is present before calling, so the individual read results
    // are not examined.
    CByteReader reader(at, CMineralElement::c_LayerBytes);
    for (int32_t place = c_FirstByte; place <= c_LastByte; ++place)
    {
        uint8_t value = 0;
        (void)reader.ReadU8(value);
        mineral.SetCharAttributeUnchecked(place, value);
    }
    for (int32_t place = c_FirstShort; place <= c_LastShort; ++place)
    {
        int16_t value = 0;
        (void)reader.ReadI16(value);
        mineral.StoreShortAttribute(place, value);
    }
}
}  // namespace

CMsg* CMineralElement::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypeLayerStart + c_LayerBytes);
}

bool CMineralElement::CreatePrototypeMessage(CMsg& msg)
{
    if (!CPlaceElement::CreatePrototypeMessage(msg))
        return false;
    // The base part is loaded back from the message just written, because its size decides where
    // the mineral layer begins.
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    // Compared with the message's capacity, since the layer is still to be written; InitPrototype
    // compares with the received length instead.
    if (at + c_LayerBytes > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of %I64X has no room for the mineral part\n", GetUniqueID());
        return false;
    }
    WriteLayer(*this, msg.GetBody() + at);
    return true;
}

bool CMineralElement::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetSize() + c_PrototypeLayerStart;
    // Checked before the base class reads anything, so a message that ends too early leaves the
    // prototype unchanged.
    if (at + c_LayerBytes > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype of %I64X ends inside its mineral part (%d bytes); dropped\n",
                       GetUniqueID(), static_cast<int32_t>(msg.GetDataLen()));
        return false;
    }
    if (!CPlaceElement::InitPrototype(msg))
        return false;
    ReadLayer(*this, msg.GetBody() + at);
    return true;
}

CMsg* CMineralElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CPlaceElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_InstanceOffset, c_LayerBytes, "mineral", GetUniqueID());
    // Without room for the layer the message is finished as failed, not sent on without its
    // mineral part.
    if (!part)
        return FinishElementMsg(msg, false, 0);
    WriteLayer(*this, part);
    // The final length is the layer's offset in the body plus its size, so the message ends right
    // behind the layer.
    return FinishElementMsg(msg, true, static_cast<size_t>(part - msg->GetBody()) + c_LayerBytes);
}

bool CMineralElement::InitInstance(CMsg& msg)
{
    // The part is located before the base class applies its own, so a message lacking it is
    // refused with nothing changed.
    const uint8_t* part = GetContentInstancePart(msg, c_InstanceOffset, c_LayerBytes, "mineral", GetUniqueID());
    if (!part || !CPlaceElement::InitInstance(msg))
        return false;
    ReadLayer(*this, part);
    return true;
}

CMsg* CMineralElement::BuildUpdateInstanceMsg()
{
    CMsg* msg = CFightingElement::BuildUpdateInstanceMsg();
    // The length is fixed and no mineral layer is written, so attributes such as the miner counts
    // are not added to updates here. A null message is passed on as a failure.
    return FinishElementMsg(msg, msg != nullptr, c_UpdateLength);
}

CMsg* CMineralElement::BuildAdditionalDataMsg()
{
    CMsg* msg = CFightingElement::BuildAdditionalDataMsg();
    return FinishElementMsg(msg, msg != nullptr, c_AdditionalLength);
}

void CMineralElement::CopyMineralFields(CMineralElement& other)
{
    for (int32_t place = c_FirstByte; place <= c_LastByte; ++place)
        SetCharAttributeUnchecked(place, other.GetCharAttribute(place));
    for (int32_t place = c_FirstShort; place <= c_LastShort; ++place)
        StoreShortAttribute(place, other.GetShortAttribute(place));
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    CMineralElement* prototype =
        types ? ElementCast<CMineralElement>(types->GetPrototype(other.GetType(), other.GetSubType())) : nullptr;
    // The two display values are not part of the message layer, so an instance built from a
    // message lacks them. They are taken from the prototype, or from the source if there is none.
    CMineralElement& display = prototype ? *prototype : other;
    m_StateSubType = display.m_StateSubType;
    m_ReturnEffect = display.m_ReturnEffect;
}

void CMineralElement::CopyStateFrom(CMapLocatedElement& other)
{
    // The source stays locked through both the base copy and the mineral copy, so the two belong
    // to the same moment.
    CElementLock held(other);
    CPlaceElement::CopyStateFrom(other);
    if (CMineralElement* mineral = ContentCopySource<CMineralElement>(*this, other))
        CopyMineralFields(*mineral);
}

void CMineralElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    CElementLock held(other);
    CPlaceElement::CopyInstanceFrom(other);
    // A source that yields no mineral still has its base state copied; only the mineral fields are
    // skipped.
    if (CMineralElement* mineral = ContentCopySource<CMineralElement>(*this, other))
        CopyMineralFields(*mineral);
}

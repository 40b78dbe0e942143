/*
 * Runs a city's central building, whose stock, population, money and upgrade levels live in a
 * separate CCityData element. Construction finds or creates that element from the town hall's own
 * id, and the attribute, upgrade and message methods then work on it through m_CityData. That
 * pointer can stay null, so they test it first. Ticks and pulses are timed from the current tick
 * plus an offset taken from the id. The class-wide limits and upgrade costs come from the
 * constants file, which needs the market to know its resources by then.
 */
#include "rulebook/city/CTownHall.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/Utf16.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/market/CMarketSystem.h"
#include "wirebus/CMsg.h"

// These values hold until ReadConstantsFromFile replaces them, and they apply to all town halls at
// once. Both lengths are in ticks, so the defaults make a cycle of 100 pulses.
int32_t CTownHall::s_PulseLength = 100;
int32_t CTownHall::s_CycleLength = 10000;
uint32_t CTownHall::s_MaxModifier = 10;
int32_t CTownHall::s_MinDevelDistribution = 2;
int32_t CTownHall::s_MaxDevelDistribution = 98;
int32_t CTownHall::s_MinRaceDistribution = 2;
int32_t CTownHall::s_MaxRaceDistribution = 98;
int32_t CTownHall::s_LevelResourceCost = 5;
int32_t CTownHall::s_PopulationBalancer = 20;
int32_t CTownHall::s_PopulationPerResidentialBuilding = 20;
int32_t CTownHall::s_TakeOverLeftOver = 10;
int32_t CTownHall::s_AllyTakeOverLeftOver = 50;
int32_t CTownHall::s_MinControlPoints = 3;
int32_t CTownHall::s_MinAlliedControlPoints = 5;
float CTownHall::s_PlayerCommition = 5.0f;
float CTownHall::s_BankIntrest = 0.5f;
int32_t CTownHall::s_MilitiaLevelCost = 1;
uint16_t CTownHall::s_MaxMilitiaLevel = 3000;
uint16_t CTownHall::s_MaxLuxuryLevel = 3000;
uint16_t CTownHall::s_MaxKnowledgeLevel = 3000;
uint16_t CTownHall::s_MaxPopulationLevel = 10000;
uint16_t CTownHall::s_MaxCityLevel = 5;
int32_t CTownHall::s_MaxMFULevel = 10000000;
int32_t CTownHall::s_MaxPatronAccount = 100000;
TUpgradeCost CTownHall::s_UpgradeCost[utUpgradeCount];

namespace
{
CMarketSystem* Market()
{
    return ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr;
}

// Cut to 32 bits, and 0 when there is no timer, so the timing methods still give an answer.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<uint32_t>(timer->GetCurrentTimeTick()) : 0;
}

// Widest level each upgrade's field of the upgrade mask holds.
constexpr int c_UpgradeFieldMax[utUpgradeCount] = {7, 7, 7, 7, 3, 3};
}  // namespace

CTownHall::CTownHall(TUniqueID id, bool aiWorld) : CIndustryBuilding(id, aiWorld)
{
    SetType(c_ElementType);
    BindCityData();
    InstallNoticeHooksOnce();
}

CTownHall::CTownHall(TElementSnapshot& kept) : CIndustryBuilding(kept)
{
    SetType(c_ElementType);
    BindCityData();
    InstallNoticeHooksOnce();
}

// Leaves m_CityData pointing at the city's data, or null if none can be had. A town hall with the
// null id gets private data. Otherwise the id derived from its own decides: existing city data is
// adopted, an element of another kind is turned into city data, and a free id gets a new element.
// The last two then receive the default state and are contained in the town hall.
void CTownHall::BindCityData()
{
    CAllocator* chunks = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
    if (!chunks)
        return;
    const TUniqueID own = GetUniqueID();
    if (own == NullElementID)
    {
        // This data also has the null id, so it cannot be found by id later and is not contained
        // here. It starts from the state of the default city data element; the comparison keeps it
        // from being copied onto itself.
        m_CityData = CreateElementInChunk<CCityData>(*chunks, NullElementID, false);
        EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
        auto* model = types ? dynamic_cast<CMapLocatedElement*>(types->GetDefaultElement(CCityData::c_ElementType))
                            : nullptr;
        if (m_CityData && model && model != m_CityData)
            m_CityData->CopyStateFrom(*model);
        return;
    }
    const TUniqueID id = CCityData::GetCityDataID(own);
    if (id == NullElementID)
        return;
    CIDToPointerConverter* ids = CoreGlobals->GetIDToPointerConverter();
    CEngineElement* found = ids ? ids->FindElement(id) : nullptr;
    // Both the class and the type number must fit. Adopted data keeps its state and its place in
    // the tree, which lets a town hall re-typed in place carry on with the same city.
    if (auto* data = dynamic_cast<CCityData*>(found); data && found->GetType() == CCityData::c_ElementType)
    {
        m_CityData = data;
        return;
    }
    EngineElementTypeMngr* types = CoreGlobals->GetEngineElementTypeMngr();
    if (found)
    {
        // The id was taken by an element of another kind: it becomes this city's data in place.
        CElementLock held(*found);
        // Taken out of its tree while it is still the old kind; the new city data is contained
        // below this town hall at the end.
        if (auto* tree = dynamic_cast<CBTreeElement*>(found))
            (void)tree->RemoveSelf();
        // Without a type manager the element stays what it is, and the cast below then decides
        // whether it can serve.
        CEngineElement* retyped = types ? types->CreateElementInstance(found, CCityData::c_ElementType) : found;
        held.Unlock();
        m_CityData = dynamic_cast<CCityData*>(retyped);
        if (!m_CityData)
        {
            LogRecoverable(lmContentCity, "Town hall %I64X: element %I64X could not become its city data\n", own, id);
            return;
        }
    }
    else
    {
        m_CityData = CreateElementInChunk<CCityData>(*chunks, id, false);
        if (!m_CityData)
            return;
        // Newly created data has no owner yet, so it takes the town hall's.
        m_CityData->SetOwner(GetOwnerPtr());
    }
    // Reached by new and re-typed data, never by adopted data, whose state must survive.
    if (types)
        m_CityData->SetElementState(types->GetDefaultState(CCityData::c_ElementType));
    // Containing it hands it the town hall's controller.
    ContainElement(*m_CityData);
}

CTownHall::~CTownHall()
{
    // Re-typed in place: the new class adopts the city data by its id.
    if (!m_CityData || GetRetypeSnapshot())
        return;
    CCityData* data = m_CityData;
    // With a null id the data cannot be looked up and is private to this town hall, so it is
    // deleted directly.
    if (GetUniqueID() != NullElementID)
    {
        CIDToPointerConverter* ids = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
        // Gone already when the engine's tear-down took the tree's elements one by one. A
        // prototype's hangs below it alone, so it is still its child once the table is gone.
        data = ids ? dynamic_cast<CCityData*>(ids->FindElement(CCityData::GetCityDataID(GetUniqueID()))) : nullptr;
        bool child = false;
        for (const CBTreeElement* at = GetFirstChild(); at && !child; at = at->GetNextSibling())
            child = at == m_CityData;
        // The stored pointer is trusted to be alive if the id table still returns it or if it is
        // still among the children. When neither holds, data becomes null and the delete below
        // does nothing.
        if (data != m_CityData && !child)
            data = nullptr;
        else
            data = m_CityData;
    }
    // Cleared before the delete, so code run by the data's destructor finds no dangling pointer in
    // this town hall.
    m_CityData = nullptr;
    delete data;
}

// The class maximum scaled by city level: with the defaults, level 2 gives 2 * 10000 / 5 = 4000.
// Multiplying first matters, since 2 / 5 in integers is 0. A maximum level of 0 gives 0 instead of
// a division by zero.
int CTownHall::GetMaxPopulation()
{
    return s_MaxCityLevel ? GetCityLevel() * s_MaxPopulationLevel / s_MaxCityLevel : 0;
}

// Scaled like the population: level 3 of 5 allows 60000 of the default 100000.
int CTownHall::GetMaxPatronAccount()
{
    return s_MaxCityLevel ? GetCityLevel() * s_MaxPatronAccount / s_MaxCityLevel : 0;
}

int CTownHall::GetMaxCityStock(int cell)
{
    const CMarketSystem* market = Market();
    // Without a market a commodity cell can be set to no more than 1.
    return market ? market->GetMaxCityStock(cell) : 1;
}

// Spreads the cities' pulses over time, so that they do not all fall on one tick. It takes 27 bits
// of the id, starting at bit 13: an id of 0x4000 gives 2. Ids that differ just in their lowest 13
// bits share a phase.
uint32_t CTownHall::Phase() const
{
    const TUniqueID id = GetUniqueID();
    const uint64_t wide = (uint64_t{id.GetHighPart()} << 32) | id.GetLowPart();
    return static_cast<uint32_t>(wide >> 13) & 0x7FFFFFFu;
}

namespace
{
// Counts the ticks before the last tick of the current period, from length - 1 down to 0. With
// phase 5, tick 250 and length 100 the position is 55 and the result 44; at tick 294 the position
// is 99 and the result 0. A length of 0 gives 0 instead of dividing by it.
uint32_t UntilNext(uint32_t phase, uint32_t now, uint32_t length)
{
    return length ? length - ((phase + now) % length) - 1 : 0;
}
}  // namespace

int CTownHall::GetTimeUntilNextCycle() const
{
    return static_cast<int>(UntilNext(Phase(), CurrentTick(), static_cast<uint32_t>(s_CycleLength)));
}

int CTownHall::GetNextCycleTime() const
{
    // Read once, so the remainder and the tick it is added to belong to the same moment.
    const uint32_t now = CurrentTick();
    return static_cast<int>(now + UntilNext(Phase(), now, static_cast<uint32_t>(s_CycleLength)));
}

int CTownHall::GetTimeUntilNextPulse() const
{
    return static_cast<int>(UntilNext(Phase(), CurrentTick(), static_cast<uint32_t>(s_PulseLength)));
}

// Empties the patron's account without crediting the sum to anyone here. The answer is true even
// when there is no city data.
bool CTownHall::Withdrawl()
{
    if (m_CityData)
        Data().m_PatronAccount = 0;
    return true;
}

// ---- Message layers ----

CMsg* CTownHall::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(c_PrototypePartSize);
}

bool CTownHall::CreatePrototypeMessage(CMsg& msg)
{
    // The base layers write first; the common part is then loaded back because its size decides
    // where the town hall's part begins.
    if (!CIndustryBuilding::CreatePrototypeMessage(msg))
        return false;
    TCreatePrototypeBase part;
    if (!LoadElementMsg(msg, part) || !m_CityData)
        return false;
    const size_t at = part.GetSize() + CIndustryBuilding::c_PrototypePartStart + 3;
    // Measured against the message's capacity, as this is a write; InitPrototype measures the same
    // range against the data that arrived.
    if (at + c_PrototypePartSize > msg.GetMaxDataLen())
        return false;
    return Data().Write(msg.GetBody() + at, c_PrototypePartSize);
}

bool CTownHall::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    // Must stay the same sum as in CreatePrototypeMessage, or the city record would be read from
    // the wrong place.
    const size_t at = part.GetSize() + CIndustryBuilding::c_PrototypePartStart + 3;
    // Tested before the base reads its share, so a cut-off message does not leave a
    // half-initialised prototype.
    if (msg.GetDataLen() < at + c_PrototypePartSize)
    {
        LogRecoverable(lmContentCity, "Create Prototype of %I64X ends inside its town hall part; dropped\n",
                       GetUniqueID());
        return false;
    }
    if (!CIndustryBuilding::InitPrototype(msg))
        return false;
    return m_CityData && Data().Read(msg.GetBody() + at, c_PrototypePartSize);
}

bool CTownHall::InitInstance(CMsg& msg)
{
    // The town hall's part begins where the industry building's ends.
    const size_t start = CIndustryBuilding::c_InstancePartEnd;
    const uint8_t* part = GetContentInstancePart(msg, start, c_InstancePartEnd - start, "town hall", GetUniqueID());
    if (!part || !CIndustryBuilding::InitInstance(msg))
        return false;
    CByteReader reader(part, c_InstancePartEnd - start);
    uint32_t low = 0, high = 0;
    (void)reader.ReadU32(low);
    (void)reader.ReadU32(high);
    // The upper word takes four bytes in the message, but just its lowest 8 bits enter the id.
    m_Patron = TUniqueID::FromParts(low, static_cast<uint8_t>(high));
    return true;
}

CMsg* CTownHall::BuildCreateInstanceMsg()
{
    const size_t start = CIndustryBuilding::c_InstancePartEnd;
    CMsg* msg = BuildInstanceWithExtra(c_InstancePartEnd - start);
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, start, c_InstancePartEnd - start, "town hall", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    // Low word first, then high, in the order InitInstance reads them.
    CByteWriter writer(part, c_InstancePartEnd - start);
    (void)writer.WriteU32(m_Patron.GetLowPart());
    (void)writer.WriteU32(m_Patron.GetHighPart());
    return msg;
}

CMsg* CTownHall::BuildAdditionalDataMsg()
{
    // Starts from the fighting element's message and bypasses the industry building's version; the
    // update message below does the same.
    return WithElementMsgLength(CFightingElement::BuildAdditionalDataMsg(), 20);
}

CMsg* CTownHall::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CFightingElement::BuildUpdateInstanceMsg(), 41);
}

// Serves both copy methods: state picks between the state copy and the full instance copy, for the
// base as well as for the city data. The patron belongs to the instance and is left alone by a
// state copy.
void CTownHall::CopyTownHallFrom(CMapLocatedElement& other, bool state)
{
    if (state)
        CIndustryBuilding::CopyStateFrom(other);
    else
        CIndustryBuilding::CopyInstanceFrom(other);
    // Held to the end of the method, since the source's city data is read through it.
    CElementLock held(other);
    auto* hall = dynamic_cast<CTownHall*>(ContentCopySource<CPlaceElement>(*this, other));
    if (hall && hall != this)
    {
        // Contents are copied between two existing data elements; the pointers are not exchanged,
        // so each town hall keeps its own data. If either side has none, the city data is skipped.
        if (m_CityData && hall->m_CityData)
        {
            if (state)
                m_CityData->CopyStateFrom(*hall->m_CityData);
            else
                m_CityData->CopyInstanceFrom(*hall->m_CityData);
        }
        if (!state)
            m_Patron = hall->m_Patron;
    }
}

void CTownHall::CopyStateFrom(CMapLocatedElement& other)
{
    CopyTownHallFrom(other, true);
}

void CTownHall::CopyInstanceFrom(CMapLocatedElement& other)
{
    CopyTownHallFrom(other, false);
}

bool CTownHall::HandleMessage(CMsg* msg)
{
    // City messages are tried first; one that is handled here does not reach the base.
    if (msg && HandleCityMsg(*msg))
        return true;
    return CIndustryBuilding::HandleMessage(msg);
}

bool CTownHall::ProcessTick()
{
    // Two callbacks handed to RunTickStep, which decides when they run. Neither captures anything:
    // the town hall comes back as the argument, and the static_cast relies on it being this kind
    // of element.
    const TTickAction independent = [](CLowLevelElement& element) {
        static_cast<CTownHall&>(element).UpdateTickState();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        static_cast<CTownHall&>(element).MakeDependentTickAction();
        return true;
    };
    return RunTickStep(independent, dependent);
}

void CTownHall::MakeDependentTickAction()
{
    CheckMirrors();
    CIndustryBuilding::MakeDependentTickAction();
}

namespace
{
// Start bit of each upgrade within the mask. The fields are 3, 3, 3, 3, 2 and 2 bits wide and
// touch each other, 16 bits in all, so a change here needs a matching change in c_UpgradeFieldMax.
constexpr int c_UpgradeShift[utUpgradeCount] = {0, 3, 6, 9, 12, 14};
}  // namespace

int CTownHall::GetUpgradeLevel(TUpgradeType type)
{
    if (type < 0 || type >= utUpgradeCount || !m_CityData)
        return 0;
    // A mask of 0x2A, binary 101010, holds level 2 for upgrade 0 and level 5 for upgrade 1.
    return static_cast<int>((Data().m_UpgradeMask >> c_UpgradeShift[type]) & static_cast<uint32_t>(c_UpgradeFieldMax[type]));
}

int16_t CTownHall::mResourceStock(int resourceIndex)
{
    QV_ASSERT_TEXT(resourceIndex >= 0 && resourceIndex < TCityDataRecord::c_StockPileSize,
                   "resourceIndex<STOCK_PILE_SIZE", lmContentCity);
    return m_CityData ? Data().m_ResourceStock[resourceIndex] : 0;
}

// Answers -1 when the upgrade is at its maximum, 1 when the city's stock covers the next level,
// and 0 when it does not or the question makes no sense.
int CTownHall::CanUpgrade(TUpgradeType type)
{
    if (type < 0 || type >= utUpgradeCount || !m_CityData)
        return 0;
    const int level = GetUpgradeLevel(type);
    const TUpgradeCost& cost = s_UpgradeCost[type];
    if (level >= cost.m_MaxLevel)
        return -1;
    // A row whose resource is unknown has index -1 and must not reach the stock array.
    if (cost.m_ResourceIndex < 0 || cost.m_ResourceIndex >= TCityDataRecord::c_StockPileSize)
        return 0;
    // The cost grows with the level reached: at 5 per level, going from level 2 to 3 needs 15 in
    // stock.
    return Data().m_ResourceStock[cost.m_ResourceIndex] >= (level + 1) * cost.m_CostPerLevel ? 1 : 0;
}

// Raises one upgrade by a level in the mask. It neither asks CanUpgrade nor takes the cost from
// the stock.
void CTownHall::ApplyUpgrade(TUpgradeType type)
{
    if (type < 0 || type >= utUpgradeCount || !m_CityData)
        return;
    const int level = GetUpgradeLevel(type);
    // Two limits apply: the configured maximum and what the field can hold. Beyond the second, the
    // level would spill into the next upgrade's bits.
    if (level < s_UpgradeCost[type].m_MaxLevel && level < c_UpgradeFieldMax[type])
    {
        // The old field is cleared before the new level is set. For upgrade 1 going from 2 to 3,
        // the bits 0x10 become 0x18 and the other upgrades stay untouched.
        const uint32_t field = static_cast<uint32_t>(c_UpgradeFieldMax[type]) << c_UpgradeShift[type];
        Data().m_UpgradeMask = (Data().m_UpgradeMask & ~field) |
                               (static_cast<uint32_t>(level + 1) << c_UpgradeShift[type]);
    }
    // Runs even when the level was already at its limit.
    RefreshShopMirrors();
}

void CTownHall::KillSelf()
{
    // The server may still kill one: the city stands, and that is worth a line.
    LogRecoverable(lmContentCity, "Town hall %I64X was told to die; it stays standing\n", GetUniqueID());
}

bool CTownHall::ReadFromFile(const char* fileName)
{
    return CIndustryBuilding::ReadFromFile(fileName);
}

void CTownHall::BeginConstruction()
{
    CIndustryBuilding::BeginConstruction();
    SetCharAttributeUnchecked(11, 0);
}

// ---- Constants ----

namespace
{
// The fallback of -1 makes a missing key fail the same test as a zero or negative value.
int32_t ReadPositive(CTownHall& hall, const char* key, const char* fileName)
{
    const int32_t value = hall.GetElementInt(CTownHall::c_ConstantsSection, key, -1, fileName, false);
    if (value <= 0)
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is %d; it must be above 0\n", fileName,
             CTownHall::c_ConstantsSection, key, value);
    QV_ASSERT_TEXT(value > 0, "value > 0", lmContentCity);
    return value;
}

// Refuses -1 alone, its mark for a missing key; 0 and other negative numbers are accepted, so an
// entry of -1 reads as missing.
int32_t ReadPresent(CTownHall& hall, const char* key, const char* fileName)
{
    const int32_t value = hall.GetElementInt(CTownHall::c_ConstantsSection, key, -1, fileName, false);
    if (value == -1)
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is missing\n", fileName, CTownHall::c_ConstantsSection, key);
    QV_ASSERT_TEXT(value != -1, "value != -1", lmContentCity);
    return value;
}

std::string ReadText(CTownHall& hall, const char* section, const char* key, const char* fileName)
{
    char buf[255] = {};
    (void)hall.GetElementString(section, key, "", buf, sizeof(buf), fileName, false);
    if (!buf[0])
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is missing\n", fileName, section, key);
    QV_ASSERT_TEXT(buf[0], "strcmp(buf,\"\")", lmContentCity);
    return buf;
}

template <class T>
T ScanText(CTownHall& hall, const char* key, const char* fileName, bool positive)
{
    const std::string text = ReadText(hall, CTownHall::c_ConstantsSection, key, fileName);
    // Starts at 0, so text without a number also fails the positive test when that is asked for.
    T value{};
    int rc = 0;
    // The scan format has to match the type of the variable, hence the choice at compile time. T
    // is expected to be float or a 32-bit integer.
    if constexpr (std::is_floating_point_v<T>)
        rc = std::sscanf(text.c_str(), "%f", &value);
    else
        rc = std::sscanf(text.c_str(), "%d", &value);
    if (rc != 1)
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is \"%s\", no number\n", fileName,
             CTownHall::c_ConstantsSection, key, text.c_str());
    QV_ASSERT_TEXT(rc == 1, "rc == 1", lmContentCity);
    if (positive && !(value > 0))
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is %s; it must be above 0\n", fileName,
             CTownHall::c_ConstantsSection, key, text.c_str());
    QV_ASSERT_TEXT(!positive || value > 0, "value > 0", lmContentCity);
    return value;
}

// Reads one row made of a resource name, a cost per level and a maximum level, such as "wood 5 7".
// The row is built locally and stored after its checks.
void ReadUpgradeCost(CTownHall& hall, int type, const char* fileName)
{
    // The key is a single digit, which works for types 0 to 9.
    char key[4] = {static_cast<char>('0' + type), 0};
    const std::string line = ReadText(hall, CTownHall::c_UpgradeSection, key, fileName);
    std::istringstream in(line);
    TUpgradeCost row;
    const bool scanned = static_cast<bool>(in >> row.m_ResourceName >> row.m_CostPerLevel >> row.m_MaxLevel);
    if (!scanned)
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is \"%s\"; it must be a resource, a cost and a level\n",
             fileName, CTownHall::c_UpgradeSection, key, line.c_str());
    QV_ASSERT_TEXT(scanned, "rc == 3", lmContentCity);
    row.m_ResourceName.resize(std::min<size_t>(row.m_ResourceName.size(), 255));
    const CMarketSystem* market = Market();
    // The name is turned into an index once, so CanUpgrade can go straight to the stock. This
    // needs a market that already knows its resources; without one the index is -1 and is
    // reported.
    row.m_ResourceIndex = market ? market->GetResourceIndex(row.m_ResourceName.c_str()) : -1;
    if (row.m_ResourceIndex < 0)
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" names resource %s, which the market does not know\n", fileName,
             CTownHall::c_UpgradeSection, key, row.m_ResourceName.c_str());
    QV_ASSERT_TEXT(row.m_ResourceIndex >= 0, "ResourceIndex >= 0", lmContentCity);
    // The first four upgrades can hold level 7 and the last two level 3, given the width of their
    // mask fields.
    const bool fits = row.m_MaxLevel >= 0 && row.m_MaxLevel <= c_UpgradeFieldMax[type];
    if (!fits)
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" allows level %d; the upgrade holds at most %d\n", fileName,
             CTownHall::c_UpgradeSection, key, row.m_MaxLevel, c_UpgradeFieldMax[type]);
    QV_ASSERT_TEXT(fits, "MaxLevel within the upgrade's field", lmContentCity);
    CTownHall::s_UpgradeCost[type] = row;
}
}  // namespace

bool CTownHall::ReadConstantsFromFile(const char* fileName)
{
    if (!CIndustryBuilding::ReadConstantsFromFile(fileName))
        return false;
    const int32_t pulse = ReadPositive(*this, "PulseLengthInTicks", fileName);
    const int32_t cycle = ReadPositive(*this, "CycyleLengthInPulse", fileName);
    // The file gives the cycle in pulses, and it is stored in ticks: 100 pulses of 100 ticks make
    // 10000. The product is taken in 64 bits because two valid 32-bit factors can exceed 32 bits,
    // and it is checked before being narrowed.
    const int64_t cycleTicks = int64_t{cycle} * pulse;
    if (cycleTicks > INT32_MAX)
        GLog(lmContentCity, lsCrash, "%s: [%s] a cycle of %d pulses of %d ticks does not fit 32 bits\n", fileName,
             c_ConstantsSection, cycle, pulse);
    QV_ASSERT_TEXT(cycleTicks <= INT32_MAX, "CycleLength fits 32 bits", lmContentCity);
    s_PulseLength = pulse;
    s_CycleLength = static_cast<int32_t>(cycleTicks);
    s_MaxModifier = static_cast<uint32_t>(ReadPositive(*this, "MaxCityModifier", fileName));
    s_MinDevelDistribution = GetElementInt(c_ConstantsSection, "MinDevelDistribution", -1, fileName, false);
    s_MaxDevelDistribution = GetElementInt(c_ConstantsSection, "MaxDevelDistribution", -1, fileName, false);
    s_MinRaceDistribution = GetElementInt(c_ConstantsSection, "MinRaceDistribution", -1, fileName, false);
    s_MaxRaceDistribution = GetElementInt(c_ConstantsSection, "MaxRaceDistribution", -1, fileName, false);
    s_LevelResourceCost = GetElementInt(c_ConstantsSection, "LevelResourceCost", -1, fileName, false);
    // The one key here that may be missing: it falls back to its present value, while the bounds
    // and the resource cost fall back to -1 and fail the check below.
    s_PopulationBalancer = GetElementInt(c_ConstantsSection, "PopulationBalancer", s_PopulationBalancer, fileName,
                                         false);
    const bool allSet = s_MinDevelDistribution >= 0 && s_MaxDevelDistribution >= 0 && s_MinRaceDistribution >= 0 &&
                        s_MaxRaceDistribution >= 0 && s_LevelResourceCost >= 0 && s_PopulationBalancer >= 0;
    if (!allSet)
        GLog(lmContentCity, lsCrash, "%s: [%s] a distribution bound, \"LevelResourceCost\" or \"PopulationBalancer\" "
                                     "is missing or below 0\n",
             fileName, c_ConstantsSection);
    QV_ASSERT_TEXT(allSet,
                   "s_MinDevelDistribution>=0 && s_MaxDevelDistribution>=0 && s_MinRaceDistribution>=0 && "
                   "s_MaxRaceDistribution>=0 && s_LevelResourceCost>=0 && s_PopulationBalancer>=0",
                   lmContentCity);
    // These three must be above 0; the values read with false just have to be numbers.
    s_PopulationPerResidentialBuilding = ScanText<int32_t>(*this, "PopulationPerResidentialBuilding", fileName, true);
    s_TakeOverLeftOver = ScanText<int32_t>(*this, "TakeOverLeftOver", fileName, true);
    s_AllyTakeOverLeftOver = ScanText<int32_t>(*this, "AllyTakeOverLeftOver", fileName, true);
    s_MinControlPoints = ScanText<int32_t>(*this, "MinControlPoints", fileName, false);
    s_MinAlliedControlPoints = ScanText<int32_t>(*this, "MinAlliedControlPoints", fileName, false);
    s_PlayerCommition = ScanText<float>(*this, "PlayerCommition", fileName, false);
    s_BankIntrest = ScanText<float>(*this, "BankIntrest", fileName, false);
    s_MilitiaLevelCost = ScanText<int32_t>(*this, "MilitiaLevelCost", fileName, false);
    // The militia's maximum divides by it.
    if (s_MilitiaLevelCost == 0)
        GLog(lmContentCity, lsCrash, "%s: [%s] \"MilitiaLevelCost\" is 0\n", fileName, c_ConstantsSection);
    QV_ASSERT_TEXT(s_MilitiaLevelCost != 0, "MilitiaLevelCost != 0", lmContentCity);
    // This and the other 16-bit limits are narrowed on storing, so the file's values should lie
    // between 0 and 65535.
    s_MaxMilitiaLevel = static_cast<uint16_t>(ScanText<int32_t>(*this, "MaxMilitiaLevel", fileName, false));
    s_MaxLuxuryLevel = static_cast<uint16_t>(ScanText<int32_t>(*this, "MaxLuxuryLevel", fileName, false));
    s_MaxKnowledgeLevel = static_cast<uint16_t>(ScanText<int32_t>(*this, "MaxKnowledgeLevel", fileName, false));
    s_MaxPopulationLevel = static_cast<uint16_t>(ReadPresent(*this, "MaxPopulationLevel", fileName));
    s_MaxCityLevel = static_cast<uint16_t>(ReadPresent(*this, "MaxCityLevel", fileName));
    s_MaxMFULevel = ReadPresent(*this, "MaxMFULevel", fileName);
    s_MaxPatronAccount = ReadPresent(*this, "MaxPatronAccount", fileName);
    // Keys "0" onwards, one for each upgrade type.
    for (int type = 0; type < utUpgradeCount; ++type)
        ReadUpgradeCost(*this, type, fileName);
    return true;
}

// ---- Attributes and editor rows ----

int16_t CTownHall::GetShortAttribute(int32_t place)
{
    // Places from the first stock cell to the population belong to the city data. Others, and all
    // places while there is no city data, go to the base; SetShortAttribute draws the same line.
    if (!m_CityData || place < c_FirstStockAttribute || place > c_PopulationAttribute)
        return CIndustryBuilding::GetShortAttribute(place);
    const TCityDataRecord& r = Data();
    if (place == c_CommodityValueAttribute)
        return static_cast<int16_t>(r.m_CommodityBaseValue);
    if (place == c_ResourceValueAttribute)
        return static_cast<int16_t>(r.m_ResourceBaseValue);
    if (place == c_PopulationAttribute)
        return static_cast<int16_t>(r.m_TotalPopulation);
    // What remains after the three named places is a stock cell, counted from the first stock
    // attribute.
    return r.m_ResourceStock[place - c_FirstStockAttribute];
}

void CTownHall::SetShortAttribute(int32_t place, int16_t value)
{
    if (!m_CityData || place < c_FirstStockAttribute || place > c_PopulationAttribute)
        return CIndustryBuilding::SetShortAttribute(place, value);
    TCityDataRecord& r = Data();
    if (place == c_CommodityValueAttribute)
        r.m_CommodityBaseValue = static_cast<uint16_t>(value);
    else if (place == c_ResourceValueAttribute)
        r.m_ResourceBaseValue = static_cast<uint16_t>(value);
    else if (place == c_PopulationAttribute)
    {
        // The wanted total is limited to what the city level allows and passed on as a difference:
        // 300 wanted with 250 living there is a change of 50. ChangePopulation does the work, so
        // the total is not overwritten here.
        const int wanted = std::clamp<int>(value, 0, GetMaxPopulation());
        ChangePopulation(wanted - r.m_TotalPopulation);
    }
    else
    {
        const int cell = place - c_FirstStockAttribute;
        // Negative amounts become 0. Cells 0 to 5 are also held to the market's maximum, while the
        // cells above have no upper limit here.
        int amount = std::max<int>(value, 0);
        if (cell <= 5)
            amount = std::min(amount, GetMaxCityStock(cell));
        r.m_ResourceStock[cell] = static_cast<int16_t>(amount);
    }
}

int32_t CTownHall::GetShortAttributeLong(int32_t place)
{
    if (m_CityData && place == c_MFUAttribute)
        return Data().m_CityMFU;
    if (m_CityData && place == c_PatronAccountAttribute)
        return Data().m_PatronAccount;
    return CIndustryBuilding::GetShortAttributeLong(place);
}

void CTownHall::SetShortAttributeLong(int32_t place, int32_t value)
{
    // The city's MFU may go into debt, down to the same distance below zero as its maximum above.
    if (m_CityData && place == c_MFUAttribute)
        Data().m_CityMFU = std::clamp(value, -s_MaxMFULevel, s_MaxMFULevel);
    else if (m_CityData && place == c_PatronAccountAttribute)
        Data().m_PatronAccount = std::clamp(value, 0, std::max(0, GetMaxPatronAccount()));
    else
        CIndustryBuilding::SetShortAttributeLong(place, value);
}

uint8_t CTownHall::GetCharAttribute(int32_t place)
{
    // The two buttons store nothing, so they read as 0.
    if (place == c_ForcePulseAttribute || place == c_ForceCycleAttribute)
        return 0;
    return CIndustryBuilding::GetCharAttribute(place);
}

void CTownHall::SetCharAttribute(int32_t place, uint8_t value)
{
    // The editor's pulse and cycle buttons are the server's business.
    if (place == c_ForcePulseAttribute || place == c_ForceCycleAttribute)
        return;
    CIndustryBuilding::SetCharAttribute(place, value);
}

int32_t CTownHall::GetNumOfShortAttributes()
{
    return 18;
}

int32_t CTownHall::UnnamedSlot93()
{
    return 35;
}

int32_t CTownHall::GetNumOfCharAttributes()
{
    return 62;
}

bool CTownHall::AdminIsLongAttributeReadOnly(int32_t index)
{
    // Both accounts can be edited, and SetShortAttributeLong keeps the entries within their
    // limits.
    if (index == c_MFUAttribute || index == c_PatronAccountAttribute)
        return false;
    return CIndustryBuilding::AdminIsLongAttributeReadOnly(index);
}

bool CTownHall::AdminIsShortAttributeReadOnly(int32_t index)
{
    // Stock cells and population are open to the editor. The two base values between them are left
    // to the base's answer.
    if ((index >= c_FirstStockAttribute && index < c_CommodityValueAttribute) || index == c_PopulationAttribute)
        return false;
    return CIndustryBuilding::AdminIsShortAttributeReadOnly(index);
}

bool CTownHall::AdminIsCharAttributeReadOnly(int32_t index)
{
    // Writable so that the editor can press them, although SetCharAttribute ignores the value.
    if (index == c_ForcePulseAttribute || index == c_ForceCycleAttribute)
        return false;
    // The same 62 that GetNumOfCharAttributes returns: places past the end cannot be edited. The
    // two buttons must be tested before this.
    if (index >= 62)
        return true;
    return CIndustryBuilding::AdminIsCharAttributeReadOnly(index);
}

void CTownHall::OnAttributesChanged()
{
    CIndustryBuilding::OnAttributesChanged();
    if (!m_CityData)
        return;
    // Stamped with the current tick before the mirrors are refreshed. Without city data both steps
    // are skipped.
    Data().m_LastUpdateTime = static_cast<int32_t>(CurrentTick());
    RefreshMirrors();
}

void CTownHall::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CIndustryBuilding::GetMetaData(table, count, capacity);
    // Appends one row behind those of the base. Once the table is full, or if there is none,
    // further rows are dropped without notice and count stays as it is.
    auto add = [&](std::string key, int32_t kind, int32_t storage, int32_t index, int32_t min = 0, int32_t max = 0) {
        if (!table || count >= capacity)
            return;
        TMetaData& row = table[count++];
        // Resets the slot first, so fields not set below do not keep what the caller's table held.
        row = TMetaData{};
        row.m_Key = std::move(key);
        row.m_Section = c_CitySection;
        row.m_Kind = kind;
        row.m_Minimum = min;
        row.m_Maximum = max;
        row.m_AttributeStorage = storage;
        row.m_AttributeIndex = index;
    };
    add("MFU", 8, 8, c_MFUAttribute);
    add("Patron Account", 8, 8, c_PatronAccountAttribute);
    if (const CMarketSystem* market = Market())
        for (int cell = 0; cell < TCityDataRecord::c_StockPileSize; ++cell)
        {
            // Cells 0 to 5 are named as commodities and the later ones as resources. A cell past
            // the market's resources gets an empty name and no row, but the following cells keep
            // their attribute index.
            std::u16string name = cell <= 5                           ? market->GetCommodityName(cell)
                                  : cell < market->GetResourceCount() ? market->GetResourceName(cell)
                                                                      : std::u16string();
            if (name.empty())
                continue;
            // Commodity rows carry the range 0 to the market's maximum, matching the limit in
            // SetShortAttribute; resource rows leave both bounds at 0.
            if (cell <= 5)
                add(Utf16ToUtf8(name), 7, 5, c_FirstStockAttribute + cell, 0, market->GetMaxCityStock(cell));
            else
                add(Utf16ToUtf8(name), 5, 5, c_FirstStockAttribute + cell);
        }
    add("Commodity Value", 5, 5, c_CommodityValueAttribute);
    add("Resource Value", 5, 5, c_ResourceValueAttribute);
    add("Population Value", 5, 5, c_PopulationAttribute);
    add("Force Pulse", 2, 3, c_ForcePulseAttribute);
    add("Force Cycle", 2, 3, c_ForceCycleAttribute);
}

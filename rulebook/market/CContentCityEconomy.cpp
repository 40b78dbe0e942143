/*
 * Gives the engine one entry point to the city, item and market rules, working on plain engine
 * elements and type numbers. Creation goes through a single switch that maps a type to its class,
 * both for fresh elements and for rebuilding one in given memory. Element calls check the real
 * class first and then forward to it. The object also owns the market and equipment systems, and
 * order matters there: the equipment system is built on the market's pointer, so the market is
 * created first and deleted last.
 */
#include "rulebook/market/CContentCityEconomy.h"
#include <algorithm>
#include <new>
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/city/CAcademium.h"
#include "rulebook/city/CBastilium.h"
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CControlPoint.h"
#include "rulebook/city/CGuardTower.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CMilitiaUnit.h"
#include "rulebook/city/CMonument.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/city/CSmithium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/city/CWorkShop.h"
#include "rulebook/items/CItem3Bonuses.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/items/CResourceItem.h"
#include "rulebook/market/CEquipmentSystem.h"
#include "rulebook/market/CMarketSystem.h"
#include "rulebook/unit/CUnitElement.h"

namespace
{
// Calls `build` with the class of a city, item or militia type; null for other types.
template <class TBuild>
CEngineElement* WithCityClass(uint8_t type, TBuild build)
{
    // The class is passed as a template argument, so one switch serves both creators below and a
    // type added here is known to both. The two item types share CItemElement; a type not listed
    // gives null without `build` being called.
    switch (type)
    {
    case cetMilitiaUnit: return build.template operator()<CMilitiaUnit>();
    case cetCityBuilding: return build.template operator()<CCityBuilding>();
    case cetResidentialBuilding: return build.template operator()<CResidentialBuilding>();
    case cetIndustryBuilding: return build.template operator()<CIndustryBuilding>();
    case cetTownHall: return build.template operator()<CTownHall>();
    case cetCityShop: return build.template operator()<CCityShop>();
    case cetMarketPlace: return build.template operator()<CMarketPlace>();
    case cetSmithium: return build.template operator()<CSmithium>();
    case cetWorkShop: return build.template operator()<CWorkShop>();
    case cetParnassium: return build.template operator()<CParnassium>();
    case cetBastilium: return build.template operator()<CBastilium>();
    case cetAcademium: return build.template operator()<CAcademium>();
    case cetGuardTower: return build.template operator()<CGuardTower>();
    case cetItemElement:
    case cetItemElement2: return build.template operator()<CItemElement>();
    case cetResourceItem: return build.template operator()<CResourceItem>();
    case cetItem3Bonuses: return build.template operator()<CItem3Bonuses>();
    case cetControlPoint: return build.template operator()<CControlPoint>();
    case cetMonument: return build.template operator()<CMonument>();
    case cetCityData: return build.template operator()<CCityData>();
    default: return nullptr;
    }
}
}  // namespace

// Defined here, where the included headers make the owned market and equipment classes complete,
// as their deletion requires.
CContentCityEconomy::CContentCityEconomy() = default;
CContentCityEconomy::~CContentCityEconomy() = default;

// Gives null when the core or its allocator is not there yet, as well as for a type the switch
// does not know. The element starts with the null id, so the caller has to give it a real one.
CEngineElement* CContentCityEconomy::CreateDefaultElement(uint8_t type)
{
    CAllocator* allocator = CoreGlobals ? CoreGlobals->GetElementsAllocator() : nullptr;
    if (!allocator)
        return nullptr;
    return WithCityClass(type, [allocator]<class T>() -> CEngineElement* {
        return CreateElementInChunk<T>(*allocator, NullElementID, false);
    });
}

// Constructs the element in memory the caller supplies, which must be large enough and aligned for
// the class of this type. Nothing is allocated, so the result must not be passed to plain delete.
// Null memory or an unknown type gives null, and then no constructor has run.
CEngineElement* CContentCityEconomy::CreateElementInPlace(uint8_t type, void* memory, TElementSnapshot& kept)
{
    if (!memory)
        return nullptr;
    return WithCityClass(type, [memory, &kept]<class T>() -> CEngineElement* { return new (memory) T(kept); });
}

// Zero is returned both for an element that is no bastilium and for one whose recount comes to
// zero, so the result does not tell them apart.
int CContentCityEconomy::RecountMilitia(CEngineElement& bastilium)
{
    auto* fortress = dynamic_cast<CBastilium*>(&bastilium);
    return fortress ? fortress->RecountMilitia() : 0;
}

bool CContentCityEconomy::CreateMarketSystem()
{
    // The nothrow form turns a failed allocation into null, which the next line reports as false.
    // If the constants cannot be read the result is false too, but the market object stays in
    // place until it is deleted or replaced.
    m_Market.reset(new (std::nothrow) CMarketSystem());
    return m_Market && m_Market->ReadConstants();
}

void CContentCityEconomy::RebuildMarketDescriptions()
{
    if (m_Market)
        m_Market->BuildUnitDescriptions();
}

void CContentCityEconomy::ReadMarketConstants()
{
    // Reads into the existing market instead of making a new one, so the pointer given to the
    // equipment system stays good. The result of the read is dropped.
    if (m_Market)
        (void)m_Market->ReadConstants();
}

void CContentCityEconomy::RegisterMarketMessages()
{
    if (m_Market)
        m_Market->RegisterMessages();
}

std::u16string CContentCityEconomy::GetCommodityName(int index) const
{
    // Without a market every index gives an empty name.
    return m_Market ? m_Market->GetCommodityName(index) : u"";
}

void CContentCityEconomy::DeleteMarketSystem()
{
    // The equipment system still holds the market's raw pointer, so it has to be deleted before
    // this.
    m_Market.reset();
}

bool CContentCityEconomy::CreateEquipmentSystem()
{
    // The equipment system is constructed with the market, so the call fails until
    // CreateMarketSystem has made one.
    if (!m_Market)
        return false;
    m_Equipment.reset(new (std::nothrow) CEquipmentSystem(CEquipmentSystem::c_DataDirectory, m_Market.get()));
    // Units reach the equipment through this static pointer, which does not own it. It is set
    // right after the reset, which destroyed the previous system if there was one, and becomes
    // null if the allocation failed.
    CUnitElement::s_EquipmentSystem = m_Equipment.get();
    return m_Equipment != nullptr;
}

void CContentCityEconomy::RegisterEquipmentMMIResources()
{
    if (m_Equipment)
        (void)m_Equipment->RegisterMMIResources();
}

void CContentCityEconomy::DeleteEquipmentSystem()
{
    // Has to be compared before the reset, after which get() would give null. A pointer set to
    // some other system is left alone.
    if (CUnitElement::s_EquipmentSystem == m_Equipment.get())
        CUnitElement::s_EquipmentSystem = nullptr;
    m_Equipment.reset();
}

void CContentCityEconomy::ItemTakenBy(CEngineElement& item, CEngineElement& holder)
{
    CItemElement* thing = ElementCast<CItemElement>(&item);
    CMapLocatedElement* picker = ElementCast<CMapLocatedElement>(&holder);
    // Both casts must succeed before anything changes. Passing here does not mean the take will
    // happen: TakenBy has its own refusals, such as a fighting element that is not a unit.
    if (!thing || !picker)
    {
        LogRecoverable(lmContent, "Element %I64X cannot be taken by %I64X: not an item or not a holder\n",
                       item.GetUniqueID(), holder.GetUniqueID());
        return;
    }
    thing->TakenBy(*picker);
}

void CContentCityEconomy::ItemDroppedTo(CEngineElement& item)
{
    // No holder is passed in, because the item finds it through its own parent.
    if (CItemElement* thing = ElementCast<CItemElement>(&item))
        thing->DroppedTo();
    else
        LogRecoverable(lmContent, "Element %I64X cannot be dropped: not an item\n", item.GetUniqueID());
}
void CContentCityEconomy::FuzzifyResource(CEngineElement& resourceItem, int strength)
{
    if (CResourceItem* heap = ElementCast<CResourceItem>(&resourceItem))
        heap->Fuzzify(strength);
    else
        LogRecoverable(lmContent, "Element %I64X cannot be fuzzified: not a resource item\n", resourceItem.GetUniqueID());
}

bool CContentCityEconomy::GetModifiedTerrain(CEngineElement& tower, const CMapLocation& where, uint32_t& terrain)
{
    auto* guard = dynamic_cast<CGuardTower*>(&tower);
    // False means either that the element is no guard tower or that the tower gives no changed
    // terrain for this place. For another element, `terrain` is not touched.
    return guard && guard->GetModifiedTerrain(where, terrain);
}

void CContentCityEconomy::ApplyTerrainModification(CEngineElement& tower)
{
    // Elements of other classes are passed over without a log line, unlike in the item calls
    // above. The same holds for the removal below.
    if (auto* guard = dynamic_cast<CGuardTower*>(&tower))
        guard->ApplyTerrainModification();
}

void CContentCityEconomy::RemoveTerrainModification(CEngineElement& tower)
{
    if (auto* guard = dynamic_cast<CGuardTower*>(&tower))
        guard->RemoveTerrainModification();
}

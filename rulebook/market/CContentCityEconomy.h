#pragma once
#include <memory>
#include "bedrock/economy/CCityEconomyServices.h"
#include "rulebook/RulebookExport.h"

class CEquipmentSystem;
class CMarketSystem;

// The content library's city and economy services: builds the city, item and militia
// elements, owns the market and equipment systems, and counts a bastilium's militia. The
// content globals object holds it; nothing else reaches the market or equipment system.
// Host thread at start-up; the recount runs on the distributor thread under the tick lock.
class RULEBOOK_API CContentCityEconomy : public CCityEconomyServices
{
public:
    CContentCityEconomy();
    ~CContentCityEconomy() override;

    CEngineElement* CreateDefaultElement(uint8_t type) override;
    CEngineElement* CreateElementInPlace(uint8_t type, void* memory, TElementSnapshot& kept) override;
    int RecountMilitia(CEngineElement& bastilium) override;
    bool CreateMarketSystem() override;
    void RebuildMarketDescriptions() override;
    void ReadMarketConstants() override;
    void RegisterMarketMessages() override;
    std::u16string GetCommodityName(int index) const override;
    void DeleteMarketSystem() override;
    bool CreateEquipmentSystem() override;
    void RegisterEquipmentMMIResources() override;
    void DeleteEquipmentSystem() override;
    void ItemTakenBy(CEngineElement& item, CEngineElement& holder) override;
    void ItemDroppedTo(CEngineElement& item) override;
    void FuzzifyResource(CEngineElement& resourceItem, int strength) override;
    bool GetModifiedTerrain(CEngineElement& tower, const CMapLocation& where, uint32_t& terrain) override;
    void ApplyTerrainModification(CEngineElement& tower) override;
    void RemoveTerrainModification(CEngineElement& tower) override;

    CMarketSystem* GetMarketSystem() const { return m_Market.get(); }
    CEquipmentSystem* GetEquipmentSystem() const { return m_Equipment.get(); }

private:
    std::unique_ptr<CMarketSystem> m_Market;
    std::unique_ptr<CEquipmentSystem> m_Equipment;
};

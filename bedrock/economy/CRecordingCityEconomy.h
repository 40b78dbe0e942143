#pragma once
#include <mutex>
#include <string>
#include <vector>
#include "bedrock/economy/CCityEconomyServices.h"

// City and economy services that record every call and answer with settable values; it
// creates no elements (the registrations then have no default element). Any thread;
// m_Lock guards the record.
class BEDROCK_API CRecordingCityEconomy : public CCityEconomyServices
{
public:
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

    // One line per call: the operation's name and its arguments ("RecountMilitia 2000").
    std::vector<std::string> GetCalls() const;
    void SetMilitiaCount(int count);
    void SetSystemsReadable(bool readable);
    void SetCommodityNames(const std::vector<std::u16string>& names);

private:
    void Record(std::string call) const;

    mutable std::mutex m_Lock;
    mutable std::vector<std::string> m_Calls;
    int m_MilitiaCount = 0;
    bool m_SystemsReadable = true;
    std::vector<std::u16string> m_CommodityNames;
};

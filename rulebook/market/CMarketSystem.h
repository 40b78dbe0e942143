#pragma once
#include <cstdint>
#include <string>
#include "rulebook/RulebookExport.h"

// The market catalogue as far as start-up needs it: the six commodities' keys and display
// names, the money unit's name and the numbers of race and artificial units that cities
// sell, from "../DataFiles/Content/Market/Market.dat" and "Strings/ContentStrings.dat".
// A missing or empty required value is a fault of the local data and stops the process
// with a line naming the file and key. Owned by the content city economy; host thread.
class RULEBOOK_API CMarketSystem
{
public:
    static constexpr int c_NumCommodities = 6;
    static constexpr int c_MaxResources = 16;
    static constexpr int c_MaxRaceUnits = 31;
    static constexpr int c_MaxArtificialUnits = 30;
    static constexpr int c_MaxEquipment = 200;
    static constexpr const char* c_FileName = "../DataFiles/Content/Market/Market.dat";
    static constexpr const char* c_StringFile = "Strings/ContentStrings.dat";

    CMarketSystem();
    virtual ~CMarketSystem();

    // Empties the tables and reads the file again.
    bool ReadConstants();
    // Messages 255 to 258; the price tables carry 4 x (n + 1) bytes.
    void RegisterMessages() const;

    const std::string& GetResourceKey(int index) const;
    // Display name of commodity 0 to 5; empty for another index.
    std::u16string GetCommodityName(int index) const;
    const std::u16string& GetMFUName() const { return m_MFUName; }
    int GetRaceUnitCount() const { return m_RaceUnitCount; }
    int GetArtificialUnitCount() const { return m_ArtificialUnitCount; }
    int GetEquipmentCount() const { return m_EquipmentCount; }
    int GetResourceCount() const { return m_ResourceCount; }

private:
    // The value of a required key; stops on an empty one.
    std::string ReadRequired(const char* section, const char* key) const;
    int ReadRequiredInt(const char* section, const char* key) const;
    std::u16string ReadRequiredText(const char* section, const char* key) const;

    std::string m_ResourceKeys[c_MaxResources];
    std::u16string m_ResourceNames[c_MaxResources];
    int m_ResourceCount = 0;
    std::u16string m_MFUName;
    int m_RaceUnitCount = 0;
    int m_ArtificialUnitCount = 0;
    int m_EquipmentCount = 0;
};

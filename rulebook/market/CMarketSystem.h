/*
 * Keeps the tables behind market prices and stock limits and declares the queries that answer from
 * them. Loaded data sits in one catalogue object reached through a pointer, and the short getters
 * read straight from it, so a catalogue must exist before any of them is called. Equipment rows
 * are held apart, directly in the market object. The Add methods take the rows, the message
 * handlers take updates, and the price methods give a result along with its base and markup. Cost
 * rows have the same length as the resource table, which ties units and equipment to the
 * resources.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "rulebook/RulebookExport.h"

// These types appear here only as references, so forward declarations are enough; code that calls
// into them needs their full headers.
class CCityShop;
class CMsg;
class CParnassium;

// One row of the resource table. Its key and texts lie in separate catalogue arrays under the same
// index, so a row must never be moved without them.
struct TMarketResource
{
    int32_t m_Quantity = 0;
    int32_t m_CurrentQuantity = 0;
    int32_t m_MaxPrice = 0;
    float m_ValueModifier = 0.0f;
    // A byte used as a flag: any value other than zero counts as true in IsResourceTradable.
    uint8_t m_Tradable = 0;
    uint8_t m_Transportable = 0;
};

struct TCommodityStockRule
{
    float m_Rarity = 0.0f;
    int32_t m_BalancePoint = 0;
    int32_t m_Min = 0;
    int32_t m_Max = 0;
    // Whole percent of m_Max that GetMaxCityStock adds on top: m_Max 200 with 15 here gives room
    // for 230.
    int32_t m_ExtraAllowed = 0;
    int32_t m_LevelsGained = 0;
};

struct TMarketRaceUnit
{
    // The length must equal c_MaxResources, because the cost helpers take references to arrays of
    // exactly that length and another size would not compile. One amount can be at most 32767.
    int16_t m_Costs[16] = {};
    int32_t m_SubType = 0;
    int32_t m_NumberInService = 0;
    int32_t m_Race = 0;
    // Stored in the row and therefore in the catalogue, so a fresh catalogue starts again from
    // this zero.
    float m_PriceFactor = 0.0f;
};

struct TMarketArtificialUnit
{
    int16_t m_Costs[16] = {};
    int32_t m_Type = 0;
    int32_t m_SubType = 0;
    int32_t m_NumberInService = 0;
    int32_t m_Group = 0;
    float m_PriceFactor = 0.0f;
};

struct TMarketEquipment
{
    int16_t m_Costs[16] = {};
    int32_t m_Kind = 0;
    int32_t m_EquipmentIndex = 0;
    int32_t m_BaseSold = 0;
    // Unlike the factors of the units, this one lies outside the catalogue and keeps its value
    // over a reload.
    float m_PriceFactor = 0.0f;
};

// The one catalogue of what can be priced: the six commodities and the file's further
// resources, the race and artificial units cities sell, and the equipment entries the
// equipment system binds. Read from "../DataFiles/Content/Market/Market.dat" and
// "Strings/ContentStrings.dat"; a fault of that local data stops the process with a line
// naming the file and key. A reload reads into a fresh catalogue and swaps it in under the
// timer's tick lock, so the distributor and the interface never see it half read; the
// equipment table is not part of it and survives. Owned by the content city economy.
class RULEBOOK_API CMarketSystem
{
public:
    // GetMaxCityStock writes its upper bound as the literal 5, so a change here has to be made
    // there too.
    static constexpr int c_NumCommodities = 6;
    // Sizes the resource arrays and the cost parameters; the unit and equipment structs repeat it
    // as a plain 16 and must follow it.
    static constexpr int c_MaxResources = 16;
    static constexpr int c_MaxRaceUnits = 31;
    static constexpr int c_MaxArtificialUnits = 30;
    static constexpr int c_MaxEquipment = 200;
    static constexpr int c_MaxArtificialGroups = 10;
    // Second dimension of the unit text arrays, so a valid line runs from 0 to 2.
    static constexpr int c_DescriptionLines = 3;
    static constexpr uint8_t c_ResourceElementType = 95;
    static constexpr uint8_t c_TraderUnitType = 43;
    static constexpr int32_t c_WeaponKind = 79;
    static constexpr const char* c_FileName = "../DataFiles/Content/Market/Market.dat";
    static constexpr const char* c_StringFile = "Strings/ContentStrings.dat";

    CMarketSystem();
    virtual ~CMarketSystem();

    // The trailing numbers give each method's place among the virtuals after the destructor.
    // Inserting or reordering one shifts the slots that already built callers rely on.
    virtual void BuildUnitDescriptions();                                                                          // 0
    virtual int GetResourceIndex(const char* key) const;                                                           // 1
    virtual const std::u16string& GetEquipmentDescription(int entry, int line) const;                              // 2
    virtual const std::u16string& GetArtificialUnitDescription(int unit, int line) const;                          // 3
    virtual const std::u16string& GetRaceUnitDescription(int unit, int line) const;                                // 4
    // The base and markup references are outputs beside the returned value, so the caller must
    // supply two variables even when it needs only the price.
    virtual int GetArtificialUnitPrice(const CCityShop& shop, int unit, int buyer, int& base, int& markup) const;  // 5
    virtual int GetEquipmentPrice(const CCityShop& shop, int entry, int buyer, int& base, int& markup) const;      // 6
    // Takes a shop it may modify, unlike the two price methods above, so a caller holding only a
    // const shop cannot ask for this price.
    virtual int GetRaceUnitPrice(CParnassium& shop, int unit, int buyer, int& base, int& markup) const;            // 7
    virtual uint8_t GetCommition(int level, int value) const;                                                      // 8

    // Empties the tables and reads the file again.
    bool ReadConstants();
    // Messages 255 to 258; the price tables carry 4 x (n + 1) bytes.
    void RegisterMessages() const;
    // By the size rule above, a table of 200 equipment entries takes 4 x 201 = 804 bytes.
    bool HandleUpdEquipCostsMsg(const CMsg& msg);
    bool HandleUpdArtificialUnitCostsMsg(const CMsg& msg);
    bool HandleUpdRaceUnitCostsMsg(const CMsg& msg);
    bool HandleUpdateMarketValuesMsg(const CMsg& msg);

    int AddResource(const char* key, const std::u16string& name, const std::u16string& shortName,
                    const std::u16string& description, int icon, uint8_t tradable, uint8_t transportable,
                    int maxPrice, int quantity, float valueModifier);
    // The costs are taken as a reference to an array, so the length is part of the type and a
    // caller must pass exactly 16 amounts.
    int AddRaceUnit(int subType, const int16_t (&costs)[c_MaxResources], int numberInService);
    int AddArtificialUnit(int type, int subType, int group, const int16_t (&costs)[c_MaxResources],
                          int numberInService);
    // -1 when the table is full.
    int AddEquipment(int kind, int equipmentIndex, const int16_t (&costs)[c_MaxResources], int baseSold);

    int GetRaceUnitResourceCost(CParnassium& shop, int unit, int buyer) const;
    uint8_t GetCommitionForShare(int share) const;
    void UpdateRaceUnitRace(int unit);
    void BuildRaceUnitDescription(int unit);
    void BuildArtificialUnitDescription(int unit);

    // Commodity c's stock room with its extra; 1 for any other cell.
    int GetMaxCityStock(int cell) const
    {
        // The test comes before the table access, so cell -1 or 6 yields 1 and never indexes the
        // six rules.
        if (cell < 0 || cell > 5)
            return 1;
        const TCommodityStockRule& rule = m_Catalogue->m_StockRules[cell];
        // Multiplying before dividing keeps the percentage from vanishing in integer arithmetic:
        // 150 with 25 extra gives 3750 / 100 = 37, so 187, while 25 / 100 first would give 0. The
        // product must fit in 32 bits.
        return rule.m_Max + rule.m_Max * rule.m_ExtraAllowed / 100;
    }
    // Gives the number of resources in use, the same value as GetResourceCount, and not the
    // capacity c_MaxResources.
    int GetMaxResources() const { return m_Catalogue->m_ResourceCount; }
    int GetResourceCount() const { return m_Catalogue->m_ResourceCount; }
    // The index check runs first and stops the expression, so an invalid index answers false
    // without reaching Resource.
    bool IsResourceTradable(int index) const { return ValidResource(index) && Resource(index).m_Tradable; }
    bool IsResourceTransportable(int index) const
    {
        return ValidResource(index) && Resource(index).m_Transportable;
    }
    // The reference leads into the catalogue, so do not keep it across a reload.
    const TMarketResource& GetResource(int index) const { return Resource(index); }
    const std::string& GetResourceKey(int index) const;
    const std::u16string& GetResourceName(int index) const;
    const std::u16string& GetResourceShortName(int index) const;
    const std::u16string& GetResourceDescription(int index) const;
    // Display name of commodity 0 to 5; empty for another index.
    std::u16string GetCommodityName(int index) const;
    const TCommodityStockRule& GetStockRule(int commodity) const;
    const std::u16string& GetMFUName() const { return m_Catalogue->m_MFUName; }
    int GetRaceUnitCount() const { return m_Catalogue->m_RaceUnitCount; }
    int GetArtificialUnitCount() const { return m_Catalogue->m_ArtificialUnitCount; }
    int GetEquipmentCount() const { return m_EquipmentCount; }
    const TMarketRaceUnit& GetRaceUnit(int unit) const;
    const TMarketArtificialUnit& GetArtificialUnit(int unit) const;
    // Equipment rows are members of the market object itself, so a reload does not replace the row
    // behind this reference.
    const TMarketEquipment& GetEquipment(int entry) const;
    uint8_t GetCommitionPercent() const { return m_Catalogue->m_Commition; }
    float GetBuyFactor() const { return m_Catalogue->m_BuyFactor; }
    float GetSellFactor() const { return m_Catalogue->m_SellFactor; }
    int GetGlobalFactor() const { return m_Catalogue->m_GlobalFactor; }
    int GetAveragePopulation() const { return m_Catalogue->m_AveragePopulation; }
    int GetCommitionRaceNormality() const { return m_Catalogue->m_RaceNormality; }
    int GetMaxRacesInCity() const { return m_Catalogue->m_MaxRacesInCity; }
    int GetCommodityValue() const { return m_Catalogue->m_CommodityValue; }
    int GetResourceValue() const { return m_Catalogue->m_ResourceValue; }
    int GetMarketValueA() const { return m_Catalogue->m_MarketValueA; }
    int GetMarketValueB() const { return m_Catalogue->m_MarketValueB; }
    int GetMaxFuzzifyLevel() const { return m_Catalogue->m_MaxFuzzifyLevel; }
    uint8_t GetCommodityDecayLevel() const { return m_Catalogue->m_CommodityDecay; }
    uint8_t GetResourceDecayLevel() const { return m_Catalogue->m_ResourceDecay; }

private:
    // Everything a reload reads again.
    struct TCatalogue
    {
        // The initial values here are what a new catalogue holds before anything is read: buy and
        // sell factors of 1, a limit of 8 races per city, and zero for the other numbers.
        uint8_t m_Commition = 0;
        float m_BuyFactor = 1.0f;
        float m_SellFactor = 1.0f;
        int32_t m_GlobalFactor = 0;
        int32_t m_AveragePopulation = 0;
        int32_t m_RaceNormality = 0;
        TMarketRaceUnit m_RaceUnits[c_MaxRaceUnits];
        // Runs parallel to m_RaceUnits: first index the unit, second the description line.
        std::u16string m_RaceUnitTexts[c_MaxRaceUnits][c_DescriptionLines];
        int32_t m_RaceUnitCount = 0;
        int32_t m_MaxRacesInCity = 8;
        int32_t m_CommodityValue = 0;
        int32_t m_ResourceValue = 0;
        int32_t m_MarketValueA = 0;
        int32_t m_MarketValueB = 0;
        std::string m_ResourceKeys[c_MaxResources];
        std::u16string m_ResourceNames[c_MaxResources];
        std::u16string m_ResourceShortNames[c_MaxResources];
        std::u16string m_ResourceDescriptions[c_MaxResources];
        TMarketResource m_Resources[c_MaxResources];
        // Has only six rows against sixteen resources, so an index that passes ValidResource is
        // not necessarily valid here.
        TCommodityStockRule m_StockRules[c_NumCommodities];
        int32_t m_ResourceCount = 0;
        std::u16string m_MFUName;
        int32_t m_ArtificialUnitCount = 0;
        TMarketArtificialUnit m_ArtificialUnits[c_MaxArtificialUnits];
        std::u16string m_ArtificialUnitTexts[c_MaxArtificialUnits][c_DescriptionLines];
        int32_t m_MaxFuzzifyLevel = 0;
        uint8_t m_CommodityDecay = 0;
        uint8_t m_ResourceDecay = 0;
    };

    // The limit is the count in use, not the capacity: with 9 resources, index 8 passes and 9
    // fails although the array has a slot for it.
    bool ValidResource(int index) const { return index >= 0 && index < m_Catalogue->m_ResourceCount; }
    const TMarketResource& Resource(int index) const;
    // Static, so it works on the catalogue it is handed and not on whichever one the object
    // currently uses.
    static void Empty(TCatalogue& catalogue);
    bool ReadMarketFile();
    void ReadCommodities();
    void ReadResources();
    void ReadRaceUnits();
    void ReadArtificialUnits();
    void ReadResourceTexts(const std::string& key, std::u16string& name, std::u16string& shortName,
                           std::u16string& description) const;
    std::string ReadRequired(const char* section, const char* key, int module) const;
    // Module 60 applies when the caller names none; ReadRequired has no such default and must
    // always be told.
    int ReadRequiredInt(const char* section, const char* key, int module = 60) const;
    float ReadRequiredFloat(const char* section, const char* key, int module = 60) const;
    std::u16string ReadRequiredText(const char* section, const char* key, const char* condition) const;
    void ReadCostList(const char* section, const char* key, int16_t (&costs)[c_MaxResources]) const;
    // Base of a unit or equipment entry from `first` on; -1 when the shop lacks stock.
    int64_t PriceFromShop(const CCityShop& shop, const int16_t (&costs)[c_MaxResources], int first, int last,
                          int buyer) const;
    // The base arrives in 64 bits and leaves as int, so the narrowing falls to this step. The wide
    // type matters: an amount of 30000 at a price of 100000 is 3,000,000,000, above the int limit
    // of 2,147,483,647. The -1 from PriceFromShop marks a lack of stock and is not an amount to
    // scale.
    static int ApplyFactor(int64_t base, float factor, int& baseOut, int& markup);
    // Reads up to `count` factors of a price table message into `factor(k)`.
    template <class TFactor>
    void ReadFactors(const CMsg& msg, int count, const char* what, TFactor factor);
    std::u16string CostLines(const int16_t (&costs)[c_MaxResources]) const;
    std::u16string SlotCostLine(int32_t slotCost) const;

    // Sole owner of the live catalogue. The inline getters dereference it without a test, so it
    // must never be null while they can be called. Being a unique_ptr, it also makes the market
    // object impossible to copy.
    std::unique_ptr<TCatalogue> m_Catalogue;
    // Read while the reload swaps the catalogue, never emptied by it.
    TCatalogue* m_Reading = nullptr;
    // Rows from 0 up to m_EquipmentCount - 1 are in use; the rest keep their defaults.
    TMarketEquipment m_Equipment[c_MaxEquipment];
    // Belongs with m_Equipment and not with the catalogue counts: resetting it on a reload would
    // lose the entries already bound.
    int32_t m_EquipmentCount = 0;
};

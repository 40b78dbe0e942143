#pragma once
#include <cstdint>
#include "rulebook/city/CCityShop.h"
#include "rulebook/RulebookExport.h"

// Type 61: the shop that sells race units. Mirrors its city's population per race in short
// attributes 8 to 14, which the market's race unit prices read.
class RULEBOOK_API CParnassium : public CCityShop
{
public:
    static constexpr uint8_t c_ElementType = 61;
    static constexpr int c_NumRaces = 7;
    static constexpr int32_t c_FirstPopulationAttribute = 8;

    CParnassium(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CParnassium(TElementSnapshot& kept);
    ~CParnassium() override;

    static constexpr size_t c_PopulationPartStart = 70;

    bool InitInstance(CMsg& msg) override;     // 3
    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    // The place's desires, then trade (13) and care (11) while it stands; its own range.
    int32_t RecalculateDesiresFulfilment() override;  // 46

    int16_t GetPopulationOfRace(int race);
    void SetPopulationOfRace(int race, int16_t population);
    int32_t GetTotalPopulation();
};

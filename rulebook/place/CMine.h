#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// The commodities a mine yields, in index order; the count also means none.
enum TCommodity : uint8_t
{
    cmFuzzz = 0,
    cmConstrix = 1,
    cmMetallix = 2,
    cmTofi = 3,
    cmFood = 4,
    cmEnlightment = 5,
    NUM_OF_COMMODITIES = 6,
};

// Type 70: a place that yields a commodity to whoever holds it. The client only carries the
// income data; the server pays it.
class RULEBOOK_API CMine : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 70;
    // Create Prototype: behind the place's part (84 + n), body 88 + n.
    static constexpr size_t c_PrototypeLayerAt = 84 - TCreatePrototypeBase::c_FixedSize;
    static constexpr size_t c_PrototypeLayerSize = 4;

    CMine(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMine(TElementSnapshot& kept);
    ~CMine() override;

    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    void KillSelf() override;                                   // 51
    // "MINE CLASS PARAMETERS" after the place's keys.
    bool ReadFromFile(const char* fileName) override;  // 56
    using CPlaceElement::ReadFromFile;
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CPlaceElement::ReadConstantsFromFile;

    // The index of a commodity name (case-sensitive), or NUM_OF_COMMODITIES.
    static uint8_t FindCommodity(const char* name);
    static const char* GetCommodityName(uint8_t commodity);
    uint8_t GetIncomeAmount() { return GetCharAttribute(21); }
    uint8_t GetResourceType() { return GetCharAttribute(22); }
    int16_t GetIncomeInterval() { return GetShortAttribute(6); }
    void SetIncomeAmount(uint8_t v) { SetCharAttributeUnchecked(21, v); }
    void SetResourceType(uint8_t v) { SetCharAttributeUnchecked(22, v); }
    void SetIncomeInterval(int16_t v) { StoreShortAttribute(6, v); }

private:
    void CopyMineFields(CMapLocatedElement& other);
};

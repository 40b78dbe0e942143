#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 41: a unit of a monster player. It carries a treasure type for the server and, in
// element state 33, wastes away by a twentieth of its maximum life each tick.
class RULEBOOK_API CMonsterUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 41;
    static constexpr int32_t c_TreasureTypeAttribute = 49;
    static constexpr int32_t c_WastingState = 33;

    CMonsterUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMonsterUnit(TElementSnapshot& kept);
    ~CMonsterUnit() override;

    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool ProcessTick() override;                                // 34
    // "MONSTER UNIT CLASS PARAMETERS" after the unit's keys.
    bool ReadFromFile(const char* fileName) override;  // 56
    using CUnitElement::ReadFromFile;
    // The unit's tables are read for plain units only.
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CUnitElement::ReadConstantsFromFile;

    // The unit's start-of-tick update, then the wasting of state 33.
    void UpdateTickState();
    uint8_t GetTreasureType() { return GetCharAttribute(c_TreasureTypeAttribute); }
    void SetTreasureType(uint8_t v) { SetCharAttributeUnchecked(c_TreasureTypeAttribute, v); }

protected:
    size_t GetUnitPrototypeSpare() const override { return 1; }
    size_t GetUnitInstanceSpare() const override { return 1; }
};

#pragma once
#include <cstdint>
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/RulebookExport.h"

// Type 67: a county's sanctuary. A player's live units shelter inside it, off the map and
// suspended, until they are released.
class RULEBOOK_API CSanctuary : public CPlaceElement
{
public:
    static constexpr uint8_t c_ElementType = 67;
    // Binary records of the entry test and the entry.
    static constexpr uint32_t c_RecordDead = 1;
    static constexpr uint32_t c_RecordNotAlive = 2;
    static constexpr uint32_t c_RecordNotAUnit = 3;
    static constexpr uint32_t c_RecordEntered = 8;
    static constexpr uint32_t c_RecordSummoned = 9;
    // Create Prototype: the place's part and one unwritten byte (body 85 + n).
    static constexpr size_t c_PrototypeBodyAfterBase = 85 - TCreatePrototypeBase::c_FixedSize;

    CSanctuary(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CSanctuary(TElementSnapshot& kept);
    ~CSanctuary() override;

    CMsg* BuildCreatePrototypeMsg() override;                          // 6
    CMsg* BuildAdditionalDataMsg() override;                           // 7
    CMsg* BuildCreateInstanceMsg() override;                           // 8
    CMsg* BuildUpdateInstanceMsg() override;                           // 9
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CPlaceElement::ReadConstantsFromFile;
    bool GetTerrainAt(const CMapLocation& where, TTerrain& terrain) override;  // 111

    // The unit goes inside, suspended (state 20), at `where`. Only units call it.
    bool OnUnitEnter(CMapLocatedElement& unit, const CMapLocation& where) override;  // 130
    // The unit comes out working and thinking (state 32) at `where`.
    bool OnUnitLeave(CMapLocatedElement& unit, const CMapLocation& where) override;  // 132
    // Only live, unsummoned units enter a standing sanctuary.
    bool CanUnitEnter(CMapLocatedElement& element) override;  // 134
};

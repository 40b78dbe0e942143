#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

// Type 34: a unit of one of the seven races, bought in cities.
class RULEBOOK_API CRaceUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 34;

    CRaceUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CRaceUnit(TElementSnapshot& kept);
    ~CRaceUnit() override;

    // Below the class's highest rank with the experience of the next rank's row.
    virtual bool CanAdvanceRank();                                                 // 149
    // One rank up.
    virtual void AdvanceRank();                                                    // 150
    // The highest rank a race unit reaches; the constants may raise it.
    static int32_t s_MaxRaceUnitRank;
    static constexpr int32_t c_MaxRank = 63;
};

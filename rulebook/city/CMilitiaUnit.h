#pragma once
#include <cstdint>
#include "rulebook/unit/CNPCUnit.h"
#include "rulebook/RulebookExport.h"

// Type 37: a unit of a city's militia. It lives on its bastilium's inner map and its death
// is reported to the city's town hall.
class RULEBOOK_API CMilitiaUnit : public CNPCUnit
{
public:
    static constexpr uint8_t c_ElementType = 37;
    // Tells the city player that one of its militia died. The city player answers once it
    // can forward to its town hall; until then nobody is told.
    using TDeathListener = void (*)(CEngineElement& cityPlayer, CMilitiaUnit& militia);

    CMilitiaUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CMilitiaUnit(TElementSnapshot& kept);
    ~CMilitiaUnit() override;

    CMsg* BuildCreateInstanceMsg() override;                           // 8
    bool ProcessTick() override;                                       // 34
    void KillSelf() override;                                          // 51
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CNPCUnit::ReadConstantsFromFile;
    bool ValidateCommand(CFightingElement& element, bool withSubTree) override;

    // The bastilium check, then the non-player unit's update.
    void UpdateTickState();

    static void SetDeathListener(TDeathListener listener) { s_DeathListener = listener; }

protected:
    size_t GetUnitPrototypeSpare() const override { return 2; }
    size_t GetUnitInstanceSpare() const override { return 2; }

private:
    static TDeathListener s_DeathListener;
};

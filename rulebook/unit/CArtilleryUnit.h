#pragma once
#include <cstdint>
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/RulebookExport.h"

// Type 46: an artificial unit that sets itself up to fire when it turns to combat.
class RULEBOOK_API CArtilleryUnit : public CArtificialUnit
{
public:
    static constexpr uint8_t c_ElementType = 46;
    // The model's set-up sequence and the one that follows every change out of idle.
    static constexpr int32_t c_DeployAction = 7;
    static constexpr int32_t c_AfterChangeAction = 6;

    CArtilleryUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CArtilleryUnit(TElementSnapshot& kept);
    ~CArtilleryUnit() override;

    void CopyStateFrom(CMapLocatedElement& other) override;                        // 10
    void OnCommandStateChange(uint16_t oldCommand, uint16_t newCommand) override;  // 122

    // The attack commands; the bare effect 194 is not one.
    static bool IsCombatCommand(uint16_t command);
    uint32_t GetArtilleryWord() const { return m_ArtilleryWord; }
    void SetArtilleryWord(uint32_t word) { m_ArtilleryWord = word; }

protected:
    size_t GetUnitPrototypeSpare() const override { return 2; }
    size_t GetUnitInstanceSpare() const override { return 2; }

private:
    void QueueAction(int32_t kind);

    uint32_t m_ArtilleryWord = 0;
};

#pragma once
#include <cstdint>
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/RulebookExport.h"

class CMsg;
class CSkillSystem;
class CEquipmentSystem;

// Type 33: a unit; the base of every unit kind. The skill and equipment statics are set
// once by the content start-up and cleared when the content globals object goes.
class RULEBOOK_API CUnitElement : public CFightingElement
{
public:
    static constexpr uint8_t c_ElementType = 33;
    static constexpr uint16_t c_UpdateSkillCostsMsg = 275;

    CUnitElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CUnitElement(TElementSnapshot& kept);
    ~CUnitElement() override;

    // The unit's own messages first (275, the skill costs), then the lower layers'.
    bool HandleMessage(CMsg* msg) override;                                        // 33
    // The editor names of the unit attributes (bytes 17-48, shorts 6-7).
    int32_t ParseCharAttributeName(const char* name) override;                     // 104
    int32_t ParseShortAttributeName(const char* name) override;                    // 105
    const char* GetCharAttributeName(int32_t place) override;                      // 107
    const char* GetShortAttributeName(int32_t place) override;                     // 108

    static CSkillSystem* s_SkillSystem;          // not owned
    static CEquipmentSystem* s_EquipmentSystem;  // not owned
};

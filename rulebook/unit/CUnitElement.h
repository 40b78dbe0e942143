#pragma once
#include <cstdint>
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/RulebookExport.h"

class CSkillSystem;
class CEquipmentSystem;

// Type 33: a unit; the base of every unit kind. The skill and equipment statics are set
// once by the content start-up and cleared when the content globals object goes.
class RULEBOOK_API CUnitElement : public CFightingElement
{
public:
    static constexpr uint8_t c_ElementType = 33;

    CUnitElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CUnitElement(TElementSnapshot& kept);
    ~CUnitElement() override;

    static CSkillSystem* s_SkillSystem;          // not owned
    static CEquipmentSystem* s_EquipmentSystem;  // not owned
};

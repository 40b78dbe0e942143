#pragma once
#include <cstdint>
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/RulebookExport.h"

// Type 47: an artificial unit that turns into the place prototype it names.
class RULEBOOK_API CDeployUnit : public CArtificialUnit
{
public:
    static constexpr uint8_t c_ElementType = 47;
    static constexpr int32_t c_TargetTypeAttribute = c_ClassAttribute;
    static constexpr int32_t c_TargetSubTypeAttribute = c_ClassAttribute + 1;
    // A target type name that names no type.
    static constexpr uint8_t c_NoTargetType = 255;

    CDeployUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CDeployUnit(TElementSnapshot& kept);
    ~CDeployUnit() override;

    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    // "DEPLOY UNIT CLASS PARAMETERS" after the machine's keys.
    bool ReadFromFile(const char* fileName) override;  // 56
    using CArtificialUnit::ReadFromFile;
    // The target place's slots; 1 when the target is no place prototype.
    int32_t GetUnitSlotCost() override;  // 121

    uint8_t GetTargetType() { return GetCharAttribute(c_TargetTypeAttribute); }
    uint8_t GetTargetSubType() { return GetCharAttribute(c_TargetSubTypeAttribute); }
    void SetTargetType(uint8_t v) { SetCharAttributeUnchecked(c_TargetTypeAttribute, v); }
    void SetTargetSubType(uint8_t v) { SetCharAttributeUnchecked(c_TargetSubTypeAttribute, v); }

protected:
    size_t GetUnitPrototypeSpare() const override { return 3; }
    size_t GetUnitInstanceSpare() const override { return 2; }

private:
    void CopyTarget(CMapLocatedElement& other);
};

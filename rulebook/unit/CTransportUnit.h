#pragma once
#include <cstdint>
#include "rulebook/unit/CArtificialUnit.h"
#include "rulebook/RulebookExport.h"

// Type 45: an artificial unit that loads and unloads other units, up to its capacity.
class RULEBOOK_API CTransportUnit : public CArtificialUnit
{
public:
    static constexpr uint8_t c_ElementType = 45;
    static constexpr int32_t c_CapacityAttribute = c_ClassAttribute;

    CTransportUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CTransportUnit(TElementSnapshot& kept);
    ~CTransportUnit() override;

    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    // "TRANSPORT UNIT CLASS PARAMETERS" after the machine's keys.
    bool ReadFromFile(const char* fileName) override;  // 56
    using CArtificialUnit::ReadFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    // A live, free unit of the same owner with nothing of its own outside, while room is left.
    bool CanLoadUnit(CUnitElement& unit) override;

    uint8_t GetCapacity() { return GetCharAttribute(c_CapacityAttribute); }
    void SetCapacity(uint8_t v) { SetCharAttributeUnchecked(c_CapacityAttribute, v); }
    // The units inside the transport.
    int32_t GetLoadedUnitCount() const;

protected:
    size_t GetUnitPrototypeSpare() const override { return 2; }
    size_t GetUnitInstanceSpare() const override { return 2; }
};

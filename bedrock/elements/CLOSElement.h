#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/elements/ElementCast.h"

// The line-of-sight layer: a range of 1 to 16 cells. The timer's sight pass lets each of the
// client player's elements stamp the cells it sees with the current tick; an element is
// visible while its cell was stamped within the last three ticks. Stamps live in the cached
// squares of the element's spatial hash. Callers hold the element's lock.
class BEDROCK_API CLOSElement : public CMapLocatedElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CLOSElement, CMapLocatedElement, eclLOS)
    static constexpr uint8_t c_DefaultRange = 16;
    static constexpr uint32_t c_VisibleTicks = 3;

    CLOSElement(TUniqueID id, CIDToPointerConverter* table, CRevPosHT* revPos);
    explicit CLOSElement(TElementSnapshot& kept);
    ~CLOSElement() override;

    virtual void UpdateLineOfSight();  // 31
    virtual bool _IsVisibleInLOS();    // 32

    bool InitInstance(CMsg& msg) override;            // 3
    bool InitPrototype(CMsg& msg) override;           // 16
    bool CreatePrototypeMessage(CMsg& msg) override;  // 18

    // This layer's parts of the element messages, after the map-located layer's.
    void WriteLOSPrototypePart(TCreatePrototypeBase& part) const;
    [[nodiscard]] bool ApplyLOSPrototypePart(const TCreatePrototypeBase& part);
    void WriteLOSInstancePart(TCreateInstanceBase& part) const;
    void ApplyLOSInstancePart(const TCreateInstanceBase& part);

    uint8_t GetLOSRange() const { return m_LOSRange; }
    // Clamped to 1 .. 16.
    void SetLOSRange(uint8_t range);

private:
    uint8_t m_LOSRange = c_DefaultRange;
};

#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 94: an observer element an administrator places in the world. Other players' clients
// draw it as an invisible placeholder.
class RULEBOOK_API CAdminEye : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 94;
    static constexpr uint8_t c_HiddenGraphicType = 14;
    static constexpr uint8_t c_HiddenGraphicSubtype = 5;

    CAdminEye(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAdminEye(TElementSnapshot& kept);
    ~CAdminEye() override;

    // One unwritten byte more than the base element's.
    CMsg* BuildCreatePrototypeMsg() override;  // 6
    // An eye stands anywhere.
    bool IsHospitable(CRevPosHTQueries*, const CMapLocation&) override { return true; }  // 22
    bool IsHospitable(const CMapLocation&) override { return true; }                     // 23
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CBaseElement::DecideGraphicType;
    bool ReadConstantsFromFile(const char*) override { return true; }  // 60
    using CBaseElement::ReadConstantsFromFile;
};

#pragma once
#include <cstdint>
#include "bedrock/elements/CBaseElement.h"
#include "rulebook/RulebookExport.h"

// Type 94: an observer element an administrator places in the world.
class RULEBOOK_API CAdminEye : public CBaseElement
{
public:
    static constexpr uint8_t c_ElementType = 94;

    CAdminEye(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAdminEye(TElementSnapshot& kept);
    ~CAdminEye() override;
};

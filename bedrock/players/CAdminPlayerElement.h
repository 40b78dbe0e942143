#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/players/CPlayerElement.h"

// Types 6 and 7, named "ServerManager": the player of an administrator or the server's
// manager. Applies "Change Attribute" to the element its body names (locking that element)
// and ignores NRTSH requests; subtype 2 is administrator level 10000. Its element messages
// carry one byte more than the player's. Threads and locks as the player's.
class BEDROCK_API CAdminPlayerElement : public CPlayerElement
{
public:
    static constexpr uint8_t c_ElementType = 6;
    static constexpr int32_t c_FullAdminLevel = 10000;

    CAdminPlayerElement(TUniqueID id, bool aiMirror);
    // Re-typing in place: named "ServerManager" unless it is the type's default element.
    explicit CAdminPlayerElement(TElementSnapshot& kept);
    ~CAdminPlayerElement() override;

    CMsg* BuildCreatePrototypeMsg() override;  // 6
    CMsg* BuildAdditionalDataMsg() override;   // 7
    CMsg* BuildCreateInstanceMsg() override;   // 8
    CMsg* BuildUpdateInstanceMsg() override;   // 9
    bool HandleMessage(CMsg* msg) override;    // 33
    int32_t GetAdminLevel() const override;    // 115
};

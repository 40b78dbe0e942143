#pragma once
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CEngineElement.h"

// Class of the two roots of the element tree: the World root (core object member 15) and
// the AI World root (member 32), both under WorldElementID. Start-up builds them in element
// allocator chunks and tear-down deletes them; the connection handshake and the world-level
// messages arrive with the connection work. The tree and state change on the host thread
// at start-up and on the distributor thread afterwards.
class BEDROCK_API CConnectionManagerElement : public CEngineElement
{
public:
    static constexpr uint8_t c_ElementType = 9;

    // Registers in the main or the AI mirror's element-ID table; named "System".
    CConnectionManagerElement(TUniqueID id, bool aiMirror);
    ~CConnectionManagerElement() override;

    void SetElementName(const char* name) { m_ElementName = name ? name : ""; }
    const std::string& GetElementName() const { return m_ElementName; }
    void SetElementState(TElementState state) { SetElementStateValue(state); }
    bool IsAIMirror() const { return m_AIMirror; }

private:
    std::string m_ElementName;
    bool m_AIMirror;
};

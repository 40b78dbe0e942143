#pragma once
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CAIMachinesRegistry.h"

// The primary AI knowledge database (member 26, roles 0, 1 and 8): the machine registry of
// the process. Start-up creates it and runs its set-up, which makes it the machine source of
// the thinking elements; the knowledge itself arrives with the AI work. Owned by the engine
// globals object.
class BEDROCK_API CAIKnowledgeDB : public CAIMachinesRegistry
{
public:
    CAIKnowledgeDB();
    ~CAIKnowledgeDB() override;
    CAIKnowledgeDB(const CAIKnowledgeDB&) = delete;
    CAIKnowledgeDB& operator=(const CAIKnowledgeDB&) = delete;

    [[nodiscard]] bool Setup();
    bool IsSetUp() const { return m_SetUp; }

private:
    bool m_SetUp = false;
};

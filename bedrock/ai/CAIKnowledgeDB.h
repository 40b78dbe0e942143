#pragma once
#include "bedrock/BedrockExport.h"

// The primary AI knowledge database (member 26, roles 0, 1 and 8). Start-up creates it and
// runs its set-up; the knowledge itself arrives with the AI work. Owned by the engine
// globals object.
class BEDROCK_API CAIKnowledgeDB
{
public:
    CAIKnowledgeDB();
    virtual ~CAIKnowledgeDB();
    CAIKnowledgeDB(const CAIKnowledgeDB&) = delete;
    CAIKnowledgeDB& operator=(const CAIKnowledgeDB&) = delete;

    [[nodiscard]] bool Setup();
    bool IsSetUp() const { return m_SetUp; }

private:
    bool m_SetUp = false;
};

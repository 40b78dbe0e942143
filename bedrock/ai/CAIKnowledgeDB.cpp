#include "bedrock/ai/CAIKnowledgeDB.h"

CAIKnowledgeDB::CAIKnowledgeDB() = default;
CAIKnowledgeDB::~CAIKnowledgeDB() = default;

bool CAIKnowledgeDB::Setup()
{
    SetAIMachineSource(this);
    m_SetUp = true;
    return true;
}

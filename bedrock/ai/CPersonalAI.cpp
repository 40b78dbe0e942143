/*
 * Hands construction and destruction to the base machine; the operation is empty and the query
 * answers true.
 */
#include "bedrock/ai/CPersonalAI.h"

CPersonalAI::CPersonalAI(int32_t classNumber, CAIMachinesList* list) : CBaseAIMachine(classNumber, list) {}

CPersonalAI::~CPersonalAI() = default;

void CPersonalAI::ReservedOperation() {}
bool CPersonalAI::ReservedQuery(int32_t, int32_t) { return true; }

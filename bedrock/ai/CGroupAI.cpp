/*
 * Hands construction to the base machine; the operation is empty and the query answers true.
 */
#include "bedrock/ai/CGroupAI.h"

CGroupAI::CGroupAI(int32_t classNumber, CAIMachinesList* list) : CBaseAIMachine(classNumber, list) {}

void CGroupAI::ReservedOperation() {}
bool CGroupAI::ReservedQuery(int32_t, int32_t) { return true; }

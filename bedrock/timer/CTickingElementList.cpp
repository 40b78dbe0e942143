/*
 * Gives the ticking-list interface's defaulted virtual destructor its one out-of-line definition.
 */
#include "bedrock/timer/CTickingElementList.h"

CTickingElementList::~CTickingElementList() = default;

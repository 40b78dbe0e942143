#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/containers/CChunkBasedList.h"

class CLowLevelElement;

// Tick stages 0 to 11 are the timer's; 12 means the element is in no tick list.
enum TElementTickStage : int32_t
{
    etsNotInList = 12,
};

// A list of ticking elements (the timer keeps one per stage).
using TTickElementList = CChunkBasedList<CLowLevelElement*>;

// What the low-level layer asks of the timer's ticking lists. The timer implements it and
// installs itself with CLowLevelElement::SetTickingList; without one (tests, roles that do
// not tick) state changes only store the state.
class BEDROCK_API CTickingElementList
{
public:
    virtual ~CTickingElementList();
    // The element's state reached 24 or more: into the ticking list.
    virtual void InsertIntoTickList(CLowLevelElement& element) = 0;
    // The element left the ticking states (or goes away): out of its list.
    virtual void RemoveFromTickList(CLowLevelElement& element) = 0;
    // Element virtual operation 25: (re)files the element in the ticking list.
    virtual void RegisterTickingElement(CLowLevelElement& element) = 0;
};

#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "faceplate/FaceplateExport.h"

class CEngineElement;

// What the tick looks at in a selected element.
struct TSelectedElement
{
    bool m_Hero = false;      // type 35
    bool m_Fighting = false;  // type 32 (heroes too)
    bool m_Unit = false;      // type 33
    int32_t m_LifeState = 0;
};
FACEPLATE_API TSelectedElement DescribeSelected(const CEngineElement& element);

// The tick's pruning of the selection, walked from the last entry to the first: a hero in
// life state 15 stays while it is the only element still selected; any other element goes
// when it is a fighting element in life state 15 or below, or when it is no unit and more
// than one element was selected as the tick began. The indices to deselect, last first.
FACEPLATE_API std::vector<size_t> SelectionToPrune(const std::vector<TSelectedElement>& selection);

#pragma once
#include <vector>
#include "bedrock/map/CMapLocation.h"

class CBaseElement;

// What lies under the cursor: at most the hovered element, and the picked map cell.
struct TPickInfo
{
    std::vector<CBaseElement*> m_Elements;
    CMapLocation m_Location;
};

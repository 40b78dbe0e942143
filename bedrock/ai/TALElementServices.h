#pragma once
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"

class CMapLocatedElement;
class CVariant;

// What the AI operands and conditions ask of element layers that sit above the map-located
// one (high-level element, variant table, attribute element, diplomacy). Those layers fill
// the table once at start-up, before other threads run; an entry left null answers as an
// element without that layer would. Read from any thread afterwards.
struct TALElementServices
{
    // AI variable `number` (0 to 15) of a high-level element; false when it has none.
    bool (*m_GetAIVariable)(const CMapLocatedElement& element, int32_t number, CVariant& out) = nullptr;
    // Entry `index` of the element array of the element's variant table; null when the
    // entry is empty or beyond the array.
    CMapLocatedElement* (*m_GetAIDataElement)(const CMapLocatedElement& element, uint32_t index) = nullptr;
    // Attribute number `index` of an attribute element; false when the element is none.
    bool (*m_GetAttribute)(const CMapLocatedElement& element, uint32_t index, int32_t& value) = nullptr;
    // Diplomacy table hostility between two owners (different, neither the World root).
    int32_t (*m_GetHostility)(const TUniqueID& fromOwner, const TUniqueID& toOwner) = nullptr;
};

BEDROCK_API const TALElementServices& GetALElementServices();
BEDROCK_API void SetALElementServices(const TALElementServices& services);

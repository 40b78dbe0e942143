/*
 * Holds the elements and fog state of one map square and lets the object be reused for another
 * place. ResetFor first disposes of the old elements, then sets the new location and starting
 * state; the destructor disposes of elements the same way.
 */
#include "faceplate/graphics/view/CRevPosHTGraphicSquare.h"
#include <algorithm>
#include "bedrock/elements/CMapLocatedElement.h"

namespace Graphics
{
int32_t CRevPosHTGraphicSquare::s_NextSerialNumber = 1;

// The serial number belongs to the object: ResetFor leaves it unchanged.
CRevPosHTGraphicSquare::CRevPosHTGraphicSquare() : m_SerialNumber(s_NextSerialNumber++)
{
    m_FogBits.set();
}

CRevPosHTGraphicSquare::~CRevPosHTGraphicSquare() { DestroyElements(); }

void CRevPosHTGraphicSquare::InitForElement(CMapLocatedElement& element)
{
    ResetFor(element.GetPosition());
    AddElement(element);
}

void CRevPosHTGraphicSquare::ResetFor(const CMapLocation& where)
{
    DestroyElements();
    m_Map = where.Map;
    m_SquareX = where.x >> 4;
    m_SquareY = where.y >> 4;
    m_GraphicsInited = 0;
    m_LastFogUpdateTick = 0;
    m_AllVisible = false;
    // Fogged unless a derived class reports a current fog texture; here that gives true.
    m_CompletelyFogged = !HasFogTexture();
    m_FogTransitionStart = 0;
    m_FogBits.set();
    m_TerrainMarker = -1;
}

void CRevPosHTGraphicSquare::AddElement(CMapLocatedElement& element) { m_Elements.push_back(&element); }

bool CRevPosHTGraphicSquare::RemoveElement(CMapLocatedElement& element)
{
    const auto it = std::find(m_Elements.begin(), m_Elements.end(), &element);
    if (it == m_Elements.end())
        return false;
    // Erasing shifts later elements, so don't call this while iterating over GetElements.
    m_Elements.erase(it);
    return true;
}

void CRevPosHTGraphicSquare::DestroyElements()
{
    for (CMapLocatedElement* element : m_Elements)
        if (element->GetUniqueID() == NullElementID)
            delete element;
    m_Elements.clear();
}
}  // namespace Graphics

#pragma once
#include "bedrock/map/CMapLocation.h"
#include "faceplate/FaceplateExport.h"

// A position finer than a cell: the cell plus fractions that Normalize keeps in [0, 1).
struct FACEPLATE_API AccurateLocation : CMapLocation
{
    float m_FractionX = 0.f;
    float m_FractionY = 0.f;

    AccurateLocation() = default;
    AccurateLocation(const CMapLocation& cell, float fractionX = 0.f, float fractionY = 0.f)
        : CMapLocation(cell), m_FractionX(fractionX), m_FractionY(fractionY)
    {
        Normalize();
    }

    void Normalize();
    void AddOffset(float dx, float dy);
    // Both on the same map (asserted).
    void DifferenceTo(const AccurateLocation& other, float& outDx, float& outDy) const;
    // From a cell's corner, or from its centre when asked.
    void DifferenceTo(const CMapLocation& cell, bool fromCellCentre, float& outDx, float& outDy) const;
    // `fraction` of the way from `from` to `to` (same map).
    void MoveBetween(const AccurateLocation& from, const AccurateLocation& to, float fraction);
    // The first cell of the map square this location lies in.
    CMapLocation GetSquareCorner() const;
    const CMapLocation& GetCell() const { return *this; }
};

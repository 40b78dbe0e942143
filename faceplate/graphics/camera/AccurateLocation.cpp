/*
 * Does arithmetic on positions held as a whole cell plus a fraction, moving whole cells out of the
 * fractions after each change.
 */
#include "faceplate/graphics/camera/AccurateLocation.h"

#include <cmath>

#include "groundwork/logger/Assert.h"

namespace
{
void NormalizeAxis(int32_t& cell, float& fraction)
{
    // Floor, unlike a cast, also carries downwards: cell 5 with fraction -0.25 becomes cell 4 with
    // 0.75.
    const float whole = std::floor(fraction);
    cell += int32_t(whole);
    fraction -= whole;
    // A tiny negative fraction rounds up to exactly 1 in float.
    if (fraction >= 1.f)
    {
        ++cell;
        fraction = 0.f;
    }
}
}  // namespace

void AccurateLocation::Normalize()
{
    NormalizeAxis(x, m_FractionX);
    NormalizeAxis(y, m_FractionY);
}

void AccurateLocation::AddOffset(float dx, float dy)
{
    m_FractionX += dx;
    m_FractionY += dy;
    Normalize();
}

void AccurateLocation::DifferenceTo(const AccurateLocation& other, float& outDx, float& outDy) const
{
    QV_ASSERT_TEXT(Map == other.Map, "Map == other.Map", lmGraphics);
    // Whole cells are subtracted as integers first, so large coordinates do not eat up the
    // precision of the fractions.
    outDx = float(x - other.x) + (m_FractionX - other.m_FractionX);
    outDy = float(y - other.y) + (m_FractionY - other.m_FractionY);
}

void AccurateLocation::DifferenceTo(const CMapLocation& cell, bool fromCellCentre, float& outDx, float& outDy) const
{
    const float base = fromCellCentre ? 0.5f : 0.f;
    outDx = float(x - cell.x) + (m_FractionX - base);
    outDy = float(y - cell.y) + (m_FractionY - base);
}

void AccurateLocation::MoveBetween(const AccurateLocation& from, const AccurateLocation& to, float fraction)
{
    float dx = 0.f;
    float dy = 0.f;
    // Measured before *this is overwritten, so either argument may be this very object.
    to.DifferenceTo(from, dx, dy);
    *this = from;
    AddOffset(dx * fraction, dy * fraction);
}

CMapLocation AccurateLocation::GetSquareCorner() const
{
    AccurateLocation normal = *this;
    normal.Normalize();
    // Clearing the low four bits rounds down to a multiple of 16: 37 gives 32 and -3 gives -16.
    return CMapLocation(normal.Map, normal.x & ~15, normal.y & ~15);
}

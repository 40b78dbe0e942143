/*
 * Computes which cells an element sees and answers whether an element's own cell was seen lately.
 * UpdateLineOfSight writes the low byte of the current tick into cells of the cached squares, and
 * _IsVisibleInLOS compares that stamp with the tick. The two share nothing but those stamps and
 * the tick counter of the spatial hash.
 */
#include "bedrock/elements/CLOSElement.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/map/CRevPosHT.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"

namespace
{
constexpr int32_t c_AngleSteps = 1024;
constexpr uint32_t c_MaxClimb = 10;
}  // namespace

CLOSElement::CLOSElement(TUniqueID id, CIDToPointerConverter* table, CRevPosHT* revPos)
    : CMapLocatedElement(id, table, revPos)
{
}

CLOSElement::CLOSElement(TElementSnapshot& kept) : CMapLocatedElement(kept) {}

CLOSElement::~CLOSElement() = default;

// Both ends matter to UpdateLineOfSight: a range of 0 would divide by zero in the angle step, and
// one above 16 could reach past its 3 by 3 block of squares.
void CLOSElement::SetLOSRange(uint8_t range) { m_LOSRange = range < 1 ? 1 : (range > 16 ? 16 : range); }

void CLOSElement::UpdateLineOfSight()
{
    CRevPosHT* revPos = GetRevPos();
    const CMathLib* math = CoreGlobals ? CoreGlobals->GetMathLib() : nullptr;
    if (!revPos || !math)
        return;
    const CMapLocation p = GetPosition();
    if (!p.Map)
        return;
    const uint8_t mark = static_cast<uint8_t>(revPos->m_CurrentTick.load(std::memory_order_relaxed));

    CRevPosHTCachedSquare* block[9];
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            block[3 * (a + 1) + (b + 1)] =
                dynamic_cast<CRevPosHTCachedSquare*>(revPos->GetSquare(p.Offset(16 * a, 16 * b), false));
    // Position inside the 48 by 48 cell block, where the centre square covers 16 to 31. For x = 37
    // this is 16 + 5 = 21, and 21 >> 4 = 1 picks the middle row of the block.
    const int32_t cx = 16 + (p.x & 15);
    const int32_t cy = 16 + (p.y & 15);
    auto squareOf = [&](int32_t u, int32_t v) -> CRevPosHTCachedSquare* {
        if (u < 0 || v < 0 || u >= 48 || v >= 48)
            return nullptr;
        return block[3 * (u >> 4) + (v >> 4)];
    };

    const int32_t range = m_LOSRange;
    int32_t start = 0;
    // Longer ranges stamp the near cells as a full block without height or sight tests. Range 16
    // gives offsets -8 to 8, and the rays then start at distance 9.
    if (range > 4)
    {
        const int32_t half = range / 2;
        for (int32_t i = -half; i <= half; ++i)
            for (int32_t j = -half; j <= half; ++j)
                if (CRevPosHTCachedSquare* square = squareOf(cx + i, cy + j))
                    square->SetCellStamp(p.Offset(i, j), mark);
        start = half + 1;
    }
    CRevPosHTCachedSquare* centre = block[4];
    if (!centre)
        return;
    const uint32_t h0 = centre->GetCellWord(p) & CRevPosHTCachedSquare::c_HeightMask;
    // Longer ranges need denser rays: range 16 gives 7168 / 704 = 10, range 1 gives 162.
    const int32_t step = 7168 / (44 * range);
    for (int32_t angle = 0; angle < c_AngleSteps; angle += step)
    {
        for (int32_t d = start; d < range; ++d)
        {
            const int32_t dx = (math->Cos(angle).Raw() * d) >> 10;
            const int32_t dy = (math->Sin(angle).Raw() * d) >> 10;
            CRevPosHTCachedSquare* square = squareOf(cx + dx, cy + dy);
            if (!square)
                continue;
            const CMapLocation cell = p.Offset(dx, dy);
            // Stamped before the test below, so the cell that stops the ray is itself seen and
            // those behind it are not.
            square->SetCellStamp(cell, mark);
            const uint32_t word = square->GetCellWord(cell);
            if ((word & CRevPosHTCachedSquare::c_HeightMask) > h0 + c_MaxClimb ||
                (word & CRevPosHTCachedSquare::c_SightBlocked) == CRevPosHTCachedSquare::c_SightBlocked)
                break;
        }
    }
}

bool CLOSElement::_IsVisibleInLOS()
{
    // Answers before the hash and map checks, so this setting shows elements without a position
    // too.
    if (CoreGlobals && CoreGlobals->GetHostSettings() && CoreGlobals->GetHostSettings()->m_SeeAll)
        return true;
    CRevPosHT* revPos = GetRevPos();
    const CMapLocation p = GetPosition();
    if (!revPos || !p.Map)
        return false;
    CRevPosHTCachedSquare* square = dynamic_cast<CRevPosHTCachedSquare*>(revPos->GetSquare(p, false));
    if (!square)
        return false;
    const uint8_t stamp = static_cast<uint8_t>(square->GetCellWord(p) >> CRevPosHTCachedSquare::c_StampShift);
    const uint8_t now = static_cast<uint8_t>(revPos->m_CurrentTick.load(std::memory_order_relaxed));
    // The byte subtraction survives the wrap: tick 1 against stamp 255 gives 2, still visible,
    // while stamp 254 gives 3 and is not.
    return static_cast<uint8_t>(now - stamp) < c_VisibleTicks;
}

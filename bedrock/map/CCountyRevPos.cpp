#include "bedrock/map/CCountyRevPos.h"
#include "groundwork/logger/Assert.h"

CCountyRevPos::CCountyRevPos(uint32_t poolSize, uint32_t logHashSize, uint32_t squareSize)
    : CRevPosHT(poolSize, logHashSize, squareSize)
{
}

CCountyRevPos::~CCountyRevPos() = default;

void CCountyRevPos::ValidateActiveList() {}

void CCountyRevPos::AddElement(CMapLocatedElement&) { QV_ASSERT_TEXT(false, "DONT CALL THIS FUNCTION", lmCore); }

void CCountyRevPos::RemoveElement(CMapLocatedElement&) { QV_ASSERT_TEXT(false, "DONT CALL THIS FUNCTION", lmCore); }

CRevPosHTSquare* CCountyRevPos::GetCountySquare(const CMapLocation& where)
{
    return GetSquare(CMapLocation(where.Map, where.x >> 9, where.y >> 9), false);
}

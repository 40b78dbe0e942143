#include "rulebook/unit/CRaceUnit.h"
#include <iterator>
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"

CRaceUnit::CRaceUnit(TUniqueID id, bool aiWorld) : CUnitElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CRaceUnit::CRaceUnit(TElementSnapshot& kept) : CUnitElement(kept)
{
    SetType(c_ElementType);
}

CRaceUnit::~CRaceUnit() = default;

int32_t CRaceUnit::s_MaxRaceUnitRank = 3;

bool CRaceUnit::CanAdvanceRank()
{
    const int32_t rank = GetRank();
    constexpr int32_t rows = static_cast<int32_t>(std::size(s_RankTable));
    return rank < s_MaxRaceUnitRank && rank + 1 < rows && GetExperience() >= s_RankTable[rank + 1].m_Experience;
}

void CRaceUnit::AdvanceRank()
{
    QV_ASSERT_TEXT(GetRank() < c_MaxRank, "GetRank() < _MAX_RANK_", lmContent);
    SetCharAttributeUnchecked(12, static_cast<uint8_t>(GetRank() + 1));
}

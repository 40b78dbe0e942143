/*
 * Reduces selected elements to a few facts and decides from these which entries the tick should
 * deselect. The decision works on plain values and only returns indices; removing the entries is
 * left to the caller.
 */
#include "faceplate/mmi/SelectionTickPrune.h"
#include "bedrock/elements/CEngineElement.h"

namespace
{
constexpr uint8_t c_FightingType = 32;
constexpr uint8_t c_UnitType = 33;
constexpr uint8_t c_HeroType = 35;
constexpr int32_t c_DeadState = 15;
}  // namespace

TSelectedElement DescribeSelected(const CEngineElement& element)
{
    TSelectedElement described;
    described.m_Hero = element.IsElementOfType(c_HeroType);
    described.m_Fighting = element.IsElementOfType(c_FightingType);
    described.m_Unit = element.IsElementOfType(c_UnitType);
    described.m_LifeState = int32_t(element.GetElementState());
    return described;
}

std::vector<size_t> SelectionToPrune(const std::vector<TSelectedElement>& selection)
{
    std::vector<size_t> pruned;
    const bool several = selection.size() > 1;
    size_t remaining = selection.size();
    // Going backwards gives descending indices, so erasing in that order does not shift those
    // still to come.
    for (size_t i = selection.size(); i-- > 0;)
    {
        const TSelectedElement& element = selection[i];
        // With two fighting heroes in state 15, the later one goes and lowers remaining to 1, so
        // the earlier one stays.
        if (element.m_Hero && element.m_LifeState == c_DeadState && remaining == 1)
            continue;
        const bool dead = element.m_Fighting && element.m_LifeState <= c_DeadState;
        if (dead || (!element.m_Unit && several))
        {
            pruned.push_back(i);
            --remaining;
        }
    }
    return pruned;
}

#include "rulebook/city/CParnassium.h"
#include "groundwork/logger/Assert.h"

CParnassium::CParnassium(TUniqueID id, bool aiWorld) : CCityShop(id, aiWorld)
{
    SetType(c_ElementType);
}

CParnassium::CParnassium(TElementSnapshot& kept) : CCityShop(kept)
{
    SetType(c_ElementType);
}

CParnassium::~CParnassium() = default;

int16_t CParnassium::GetPopulationOfRace(int race)
{
    QV_ASSERT_TEXT(race >= 0 && race < c_NumRaces, "Race<NUM_OF_RACES", lmContentCity);
    return GetShortAttribute(c_FirstPopulationAttribute + race);
}

void CParnassium::SetPopulationOfRace(int race, int16_t population)
{
    QV_ASSERT_TEXT(race >= 0 && race < c_NumRaces, "raceIndex<NUM_OF_RACES", lmContentCity);
    SetShortAttributeUnchecked(c_FirstPopulationAttribute + race, population);
}

int32_t CParnassium::GetTotalPopulation()
{
    int32_t total = 0;
    for (int race = 0; race < c_NumRaces; ++race)
        total += GetPopulationOfRace(race);
    return total;
}

/*
 * Keeps a city's population per race in the shop's short attributes and carries it in the instance
 * message. The getters and setters map a race to its attribute, and both message methods go
 * through them, so the attributes are the sole store. Its desires are rebuilt on top of those of
 * the city shop.
 */
#include "rulebook/city/CParnassium.h"
#include "bedrock/messages/ElementMessages.h"
#include <algorithm>
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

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
    // Race 0 lives in attribute 8 and race 6 in attribute 14.
    return GetShortAttribute(c_FirstPopulationAttribute + race);
}

void CParnassium::SetPopulationOfRace(int race, int16_t population)
{
    QV_ASSERT_TEXT(race >= 0 && race < c_NumRaces, "raceIndex<NUM_OF_RACES", lmContentCity);
    StoreShortAttribute(c_FirstPopulationAttribute + race, population);
}

int32_t CParnassium::GetTotalPopulation()
{
    // Summed in 32 bits, since seven full 16-bit counts reach 229369.
    int32_t total = 0;
    for (int race = 0; race < c_NumRaces; ++race)
        total += GetPopulationOfRace(race);
    return total;
}

bool CParnassium::InitInstance(CMsg& msg)
{
    const uint8_t* part =
        GetContentInstancePart(msg, c_PopulationPartStart, 2 * c_NumRaces, "parnassium", GetUniqueID());
    // A message without the whole population part is refused before the base applies any of it.
    if (!part || !CCityShop::InitInstance(msg))
        return false;
    CByteReader reader(part, 2 * c_NumRaces);
    for (int race = 0; race < c_NumRaces; ++race)
    {
        int16_t population = 0;
        (void)reader.ReadI16(population);
        SetPopulationOfRace(race, population);
    }
    return true;
}

CMsg* CParnassium::BuildCreateInstanceMsg()
{
    CMsg* msg = BuildShopInstance(2 * c_NumRaces);
    if (!msg)
        return nullptr;
    uint8_t* part = GetContentInstanceRoom(*msg, c_PopulationPartStart, 2 * c_NumRaces, "parnassium", GetUniqueID());
    if (!part)
        return FinishElementMsg(msg, false, 0);
    CByteWriter writer(part, 2 * c_NumRaces);
    // Same race order and width as InitInstance reads.
    for (int race = 0; race < c_NumRaces; ++race)
        (void)writer.WriteI16(GetPopulationOfRace(race));
    return msg;
}

CMsg* CParnassium::BuildCreatePrototypeMsg()
{
    return BuildPrototypeWithExtra(2);
}

CMsg* CParnassium::BuildAdditionalDataMsg()
{
    // Starts from the industry building's message, bypassing CCityShop's version.
    return WithElementMsgLength(CIndustryBuilding::BuildAdditionalDataMsg(), 21);
}

CMsg* CParnassium::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CIndustryBuilding::BuildUpdateInstanceMsg(), 42);
}

int32_t CParnassium::RecalculateDesiresFulfilment()
{
    // Must run first: entries 2 and 3 are then overwritten. A count of 2 rises to 4, while a
    // longer list keeps its length. At zero life both entries stay in the list with weight 0.
    CCityShop::RecalculateDesiresFulfilment();
    TAIDesires& desires = GetDesires();
    const bool standing = GetLife() > 0;
    desires.m_Entries[2] = {13, standing ? 2.0f : 0.0f};
    desires.m_Entries[3] = {11, standing ? 0.5f : 0.0f};
    desires.m_Count = std::max(desires.m_Count, 4);
    SetDesireRadius(GetCharAttribute(6));
    return 0;
}

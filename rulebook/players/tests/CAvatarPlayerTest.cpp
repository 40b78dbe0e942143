/*
 * Checks the avatar's own data: its bytes in the create-instance, create-prototype and Additional
 * Data messages, what copies take over, and the count of unit slots in use. Fill gives the fields
 * values that differ byte by byte, so a field written to the wrong place or in the wrong order
 * shows in the comparison. The round trips build a message from m_Avatar, load it into a second
 * avatar and then cut it short to see it refused. The slot count is kept for one tick, which is
 * why that test moves the timer before asking again.
 */
#include <gtest/gtest.h>
#include <climits>
#include "rulebook/players/tests/TAvatarFixture.h"
#include "rulebook/players/tests/TPlayerMessages.h"
#include "rulebook/skills/CSkillSystem.h"
#include "rulebook/unit/CHeroUnit.h"

namespace
{
// A fighting element that takes two unit slots.
class TCostlyFighter : public CFightingElement
{
public:
    using CFightingElement::CFightingElement;
    // The cost of 2 makes this element tell apart a sum of slot costs from a plain count of units.
    int32_t GetUnitSlotCost() override { return 2; }
};

class CAvatarPlayerTest : public TAvatarFixture
{
protected:
    std::string WriteParameters(const std::string& name, const std::string& parameters)
    {
        WriteDataFile("Content/Players/ContentPlayers/AvatarPlayers/" + name,
                      "[BASE CLASS PARAMETERS]\nCorporeal=NonCorporeal\nName=Test\n"
                      "[AVATAR CLASS PARAMETERS]\n" +
                          parameters);
        return "../DataFiles/Content/Players/ContentPlayers/AvatarPlayers/" + name;
    }
    uint8_t Power(const char* name) const { return m_Content->GetSkillSystem()->GetAvatarPowerIndexByName(name); }
    // Attribute i gets 0x10 + i, so a byte in a message names its source: 0x16 is attribute 6. The
    // loop has to run first, since it also covers the power count and the race, which then get 3
    // and 5. Karma is spread over two short attributes, low half first: 0x0708 and 0x0009 make
    // 0x00090708.
    void Fill(CAvatarPlayer& avatar)
    {
        for (int32_t i = 0; i <= 20; ++i)
            avatar.SetCharAttributeUnchecked(i, static_cast<uint8_t>(0x10 + i));
        avatar.SetCharAttributeUnchecked(CAvatarPlayer::c_NumPowersAttribute, 3);
        avatar.SetCharAttributeUnchecked(CAvatarPlayer::c_RaceAffiliationAttribute, 5);
        avatar.SetShortAttributeLong(CAvatarPlayer::c_MFUAttribute, 0x000E0304);
        avatar.SetFlux(0x0506);
        avatar.SetShortAttributeUnchecked(3, 0x0708);
        avatar.SetShortAttributeUnchecked(4, 0x0009);
    }
    // The tick decides whether the slots are counted anew: a new tick gives a fresh count, the
    // same tick the earlier one.
    int32_t UsedAt(uint32_t tick)
    {
        m_Timer->SetCurrentTimeTick(tick);
        return m_Avatar->GetUsedUnitSlots();
    }
};

TEST_F(CAvatarPlayerTest, TheCreateInstanceLayerCarriesTheAvatarsFields)
{
    Fill(*m_Avatar);
    // Made out for 0xA000, the ID of the copy that loads it further down.
    CMsg* msg = InstanceMsgFor(*m_Avatar, TUniqueID(0xA000, 0));
    ASSERT_NE(msg, nullptr);
    const size_t e = InstanceEnd(*msg);
    EXPECT_EQ(msg->GetDataLen(), e + 64);
    // The first byte packs two fields, the power count in the low three bits and the race above
    // them: 5 x 8 + 3 = 43 = 0x2B. Words are little-endian, so the flux 0x0506 appears as 06 05.
    const std::vector<uint8_t> want = {
        0x2B, 0x00,                                      // 3 powers, race 5
        0x06, 0x05,                                      // flux
        0x10,                                            // cooldown
        0x00, 0x00,                                      // not the avatar's
        0x16, 0x17, 0x18, 0x19, 0x1A,                    // levels 0 to 4
        0x08, 0x07, 0x09, 0x00,                          // karma
        0x04, 0x03, 0x0E, 0x00,                          // MFU
        0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23,  // own power slots
    };
    EXPECT_EQ(Bytes(*msg, e + 28, want.size()), want);

    auto* copy = Make<CAvatarPlayer>(0xA000);
    copy->Lock();
    ASSERT_TRUE(copy->InitInstance(*msg));
    copy->Unlock();
    EXPECT_EQ(copy->GetMFU(), 0x000E0304);
    EXPECT_EQ(copy->GetFlux(), 0x0506);
    EXPECT_EQ(copy->GetKarma(), 0x00090708);
    EXPECT_EQ(copy->GetRaceAffiliation(), 5);
    EXPECT_EQ(copy->GetNumOfPowers(), 3);
    EXPECT_EQ(copy->GetLevel(4), 0x1A);
    EXPECT_EQ(copy->GetPowerIndex(2), 0x20);

    // Out-of-range values the server may send; then a body cut inside the avatar's part.
    uint8_t* body = msg->GetBody();
    // The offsets follow from the list above, which starts at e + 28: flux after 2 bytes, karma
    // after 12 and MFU after 16.
    body[e + 30] = 0x00, body[e + 31] = 0x80;                                            // flux -32768
    body[e + 40] = 0xFF, body[e + 41] = 0xFF, body[e + 42] = 0xFF, body[e + 43] = 0xFF;  // karma -1
    body[e + 44] = 0x00, body[e + 45] = 0x00, body[e + 46] = 0x00, body[e + 47] = 0x80;  // MFU INT_MIN
    copy->Lock();
    ASSERT_TRUE(copy->InitInstance(*msg));
    // Negative flux and karma are raised to 0. MFU may stay negative, but INT32_MIN is read as
    // INT32_MIN + 1, the lowest value whose negation still fits in 32 bits.
    EXPECT_EQ(copy->GetFlux(), 0);
    EXPECT_EQ(copy->GetKarma(), 0);
    EXPECT_EQ(copy->GetMFU(), INT32_MIN + 1);
    // Four bytes short of the 64 that the avatar's part takes.
    msg->SetDataLen(static_cast<uint16_t>(e + 60));
    EXPECT_FALSE(copy->InitInstance(*msg));
    copy->Unlock();
    EXPECT_EQ(copy->GetMFU(), INT32_MIN + 1);
    EXPECT_EQ(Recoverable(), 1u);
    CMsg_delete(msg);
}

TEST_F(CAvatarPlayerTest, PrototypeAndAdditionalDataLayersRoundTrip)
{
    Fill(*m_Avatar);
    CAvatarPlayerExtraData::TAccountRecord record;
    record.m_Count = 1;
    record.m_Cells[0] = {TUniqueID(0x8000, 0), 1, 2, 300};
    m_Extra->SetAccounts(record);
    const int16_t filter = 0x20;
    m_Avatar->SetChatFilter(&filter);

    CMsg* proto = m_Avatar->BuildCreatePrototypeMsg();
    ASSERT_NE(proto, nullptr);
    TCreatePrototypeBase part;
    ASSERT_TRUE(LoadElementMsg(*proto, part));
    const size_t at = part.GetSize() + 15;  // 62 + n
    EXPECT_EQ(proto->GetDataLen(), at + 137);
    // Attributes 0 to 3 in order, one byte each: here the power count 3 and the race 5 are not
    // packed together as in the create-instance message.
    EXPECT_EQ(Bytes(*proto, at, 4), (std::vector<uint8_t>{0x10, 0x03, 0x05, 0x13}));
    EXPECT_EQ(Bytes(*proto, at + 21, 10), (std::vector<uint8_t>{4, 3, 0x0E, 0, 6, 5, 8, 7, 9, 0}));
    // The account record starts here with its count and the first county ID. It takes 4 + 5 x 20 =
    // 104 bytes, so the chat filter follows at 31 + 104 = 135 and the part ends at 137.
    EXPECT_EQ(Bytes(*proto, at + 31, 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0x80, 0, 0}));
    EXPECT_EQ(Bytes(*proto, at + 135, 2), (std::vector<uint8_t>{0x20, 0}));
    auto* copy = Make<CAvatarPlayer>(0xA000);
    ASSERT_TRUE(copy->InitPrototype(*proto));
    EXPECT_EQ(copy->GetMFU(), 0x000E0304);
    EXPECT_EQ(copy->GetKarma(), 0x00090708);
    EXPECT_EQ(*copy->GetChatFilter(), 0x20);
    EXPECT_TRUE(copy->GetExtraData()->GetAccounts() == record);
    // One byte less cuts the chat filter in half, and the message is refused.
    proto->SetDataLen(static_cast<uint16_t>(at + 136));
    EXPECT_FALSE(copy->InitPrototype(*proto));
    CMsg_delete(proto);

    CMsg* additional = m_Avatar->BuildAdditionalDataMsg();
    ASSERT_NE(additional, nullptr);
    EXPECT_EQ(additional->GetDataLen(), 26);
    EXPECT_EQ(Bytes(*additional, 23, 2), (std::vector<uint8_t>{0x20, 0}));
    // Cleared first, so that the 0x20 found afterwards can only have come from the Additional
    // Data.
    const int16_t none = 0;
    copy->SetChatFilter(&none);
    ASSERT_TRUE(copy->InitAdditionalDataOfInstance(*additional));
    EXPECT_EQ(*copy->GetChatFilter(), 0x20);
    CMsg_delete(additional);

    // Copies take the avatar's attributes, filter and accounts only from avatars.
    auto* state = Make<CAvatarPlayer>(0xC000);
    state->CopyInstanceFrom(*m_Avatar);
    EXPECT_EQ(state->GetMFU(), 0x000E0304);
    EXPECT_EQ(*state->GetChatFilter(), 0x20);
    EXPECT_TRUE(state->GetExtraData()->GetAccounts() == record);
    // m_Monsters is a player but not an avatar, so the MFU taken from m_Avatar must survive this
    // copy.
    state->CopyStateFrom(*m_Monsters);
    EXPECT_EQ(state->GetMFU(), 0x000E0304);
}

TEST_F(CAvatarPlayerTest, UsedUnitSlotsCountCitiesAndLiveUnitsOncePerTick)
{
    // The slots of a city are a static value shared by all avatars, so the old one is kept here
    // and put back near the end of the test.
    const int32_t citySlots = CAvatarPlayer::s_UnitSlotsOfCity;
    CAvatarPlayer::s_UnitSlotsOfCity = 5;
    m_A->SetElementState(esGarbage);  // not yet placed: not counted
    m_Avatar->SetPatronCityCount(3);
    // Three cities at 5 slots make 15. With m_A set to garbage no unit counts, which raises notice
    // 21.
    EXPECT_EQ(UsedAt(100), 15);
    EXPECT_EQ(Posts(mmcGameNotice, 21), 1u);  // no units
    Fighter<TCostlyFighter>(0x2010, *m_Avatar, 44, 44);
    CRaceUnit* summoned = Mine(0x2011, 45, 45);
    // The Doom effect marks the unit as summoned, and summoned units take no slots. The next tick
    // therefore adds only the fighter's 2: 15 + 2 = 17.
    ASSERT_TRUE(summoned->SetEffect(nullptr, m_Content->GetSkillSystem()->GetEffectIndexByName("Doom"), 2, 0));
    ASSERT_TRUE(summoned->IsSummoned());
    EXPECT_EQ(UsedAt(100), 15);  // asked again in the same tick: the count stands
    EXPECT_EQ(UsedAt(101), 17);
    // One to three unit slots in use raise the notice, which clears at once.
    EXPECT_EQ(Posts(mmcGameNotice, 24), 1u);
    EXPECT_FALSE(m_Extra->GetUnitSlotCache().m_Notice);
    EXPECT_EQ(m_Extra->GetUnitSlotCache().m_OtherRankTotal, 0);

    // Heroes count from state 15, their rank above 15; dead others do not count.
    CHeroUnit* hero = Unit<CHeroUnit>(0x2012, *m_Avatar, 46, 46);
    // Attribute 12 is the hero's rank. A dead hero still takes its slots but adds nothing to the
    // rank total; once thinking, it adds its 4.
    hero->SetCharAttributeUnchecked(12, 4);
    hero->SetElementState(esDead);
    EXPECT_EQ(UsedAt(102), 17 + hero->GetUnitSlotCost());
    EXPECT_EQ(m_Extra->GetUnitSlotCache().m_HeroesRankTotal, 0);
    hero->SetElementState(esThinking);
    EXPECT_EQ(UsedAt(103), 17 + hero->GetUnitSlotCost());
    EXPECT_EQ(m_Extra->GetUnitSlotCache().m_HeroesRankTotal, 4);

    // Slots left decide purchases and cities: six slots at karma 1000.
    m_Avatar->SetPatronCityCount(0);
    // The new tick makes the count drop the cities that were just set to 0; the units remain.
    m_Timer->SetCurrentTimeTick(104);
    EXPECT_EQ(m_Avatar->GetUnitSlots(), 6);
    EXPECT_FALSE(m_Avatar->CanTakeCity());  // a city's 5 on top of those used pass 6
    CAvatarPlayer::s_UnitSlotsOfCity = citySlots;
    EXPECT_EQ(CAvatarPlayer::s_UnitSlotsOfCity, 2);
    // The units in use have not changed and the tick is the same; only the price of a city fell
    // from 5 to 2, which now fits within the six slots.
    EXPECT_TRUE(m_Avatar->CanTakeCity());
    EXPECT_FALSE(m_Avatar->CanBuyUnit(CRaceUnit::c_ElementType, 7));  // no such prototype
}
}  // namespace

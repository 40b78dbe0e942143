#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "bedrock/elements/CTerrainModifier.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/place/CKPocket.h"
#include "rulebook/place/CMine.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "rulebook/world/CSunElement.h"
#include "wirebus/CMsg.h"

namespace
{
std::vector<uint8_t> Take(CMsg* msg)
{
    EXPECT_NE(msg, nullptr);
    if (!msg)
        return {};
    std::vector<uint8_t> body(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
    CMsg_delete(msg);
    return body;
}
}  // namespace

class CKPocketTest : public TFightingWorldFixture
{
protected:
    void TearDown() override
    {
        if (m_Content)
            m_Content->SetSunElement(nullptr);
        std::memcpy(CFightingElement::s_LifeRegenerationMatrix, m_SavedMatrix, sizeof(m_SavedMatrix));
        TFightingWorldFixture::TearDown();
    }
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        std::memcpy(m_SavedMatrix, CFightingElement::s_LifeRegenerationMatrix, sizeof(m_SavedMatrix));
    }
    // A live lair of the monster player with neither other form.
    CKPocket* Pocket(uint32_t low, int32_t x = 70, int32_t y = 70)
    {
        CKPocket* pocket = Fighter<CKPocket>(low, *m_Monsters, x, y);
        pocket->SetBigBossSubType(CKPocket::c_NoSubType);
        pocket->SetNormalSubType(CKPocket::c_NoSubType);
        return pocket;
    }
    // A registered lair form `subType` with maximum life `life`.
    CKPocket* Form(uint8_t subType, int16_t life, uint8_t bigBoss = CKPocket::c_NoSubType)
    {
        auto* prototype = CreateElementInChunk<CKPocket>(*m_Core.GetElementsAllocator(), NullElementID, false);
        prototype->SetSubType(subType);
        prototype->SetMaxLife(life);
        prototype->SetLife(life);
        prototype->SetBigBossSubType(bigBoss);
        prototype->SetNormalSubType(0);
        Types().RegisterPrototype(CKPocket::c_ElementType, subType, prototype, "Lair");
        return prototype;
    }
    CSunElement* Sun(int32_t colour)
    {
        auto* sun = Make<CSunElement>(0x5500 + ++m_Suns);
        for (int32_t i = 0; i < colour; ++i)
        {
            sun->SetTicksLeft(1);
            sun->AdvanceClock();
        }
        m_Content->SetSunElement(sun);
        return sun;
    }
    size_t RecoverableLines() const
    {
        return static_cast<size_t>(std::count_if(m_Log->m_Lines.begin(), m_Log->m_Lines.end(), [](const std::string& line) {
            return line.find("Recoverable error.") != std::string::npos;
        }));
    }
    EngineElementTypeMngr& Types() { return *m_Core.GetEngineElementTypeMngr(); }
    int32_t m_SavedMatrix[7][7] = {};
    uint32_t m_Files = 0;
    uint32_t m_Suns = 0;
};

TEST_F(CKPocketTest, RegeneratesByTheSunsColourWithinItsMaximumLife)
{
    Begin();
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t column = 0; column < 7; ++column)
            CFightingElement::s_LifeRegenerationMatrix[row][column] = row == column ? 8 : 10 * row + column;
    CFightingElement::s_LifeRegenerationMatrix[4][1] = -30;
    struct TCase
    {
        const char* m_Name;
        int32_t m_Sun;
        uint8_t m_Affinity;
        int16_t m_Life;
        int16_t m_LifeAfter;
    };
    const TCase cases[] = {
        {"capped at the maximum", 2, 2, 95, 100},
        {"the affinity picks the row", 2, 5, 40, 92},
        {"the colour picks the column", 1, 3, 40, 71},
        {"a loss stops at zero and kills", 1, 4, 20, 0},
        {"an affinity outside the matrix", 2, 9, 50, 50},
    };
    uint32_t low = 0x6600;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CSunElement* sun = Sun(c.m_Sun);
        ASSERT_EQ(sun->GetColor(), c.m_Sun);
        CKPocket* pocket = Pocket(++low);
        pocket->SetColorAffinity(c.m_Affinity);
        pocket->SetLife(c.m_Life);
        pocket->RegenerateLife();
        EXPECT_EQ(pocket->GetLife(), c.m_LifeAfter);
        m_Content->SetSunElement(nullptr);
    }
    // Before the sun exists nothing is regained, in the tick too.
    CKPocket* early = Pocket(++low);
    early->SetLife(50);
    (void)early->ProcessTick();
    EXPECT_EQ(early->GetLife(), 50);
    (void)Sun(2);
    early->SetColorAffinity(2);
    (void)early->ProcessTick();
    EXPECT_EQ(early->GetLife(), 58);
}

TEST_F(CKPocketTest, SendsItsQueriesOnTheTransport)
{
    Begin();
    CKPocket* pocket = Pocket(0x6701);
    pocket->SetTargetID(TUniqueID::FromParts(0x01020304, 5));
    EXPECT_TRUE(pocket->SendRequestDummyTargetMsg());
    EXPECT_TRUE(pocket->SendTargetRequestMsg());
    pocket->SetNormalSubType(CKPocket::c_NoSubType);
    EXPECT_FALSE(pocket->SendReturnToNormalMsg());
    EXPECT_TRUE(SentOfType(CKPocket::c_ReturnToNormalMsg).empty());
    pocket->SetNormalSubType(0);
    EXPECT_TRUE(pocket->SendReturnToNormalMsg());

    const auto query = SentOfType(CKPocket::c_QueryServerMsg);
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(ElementOf(query[0]), m_Avatar->GetUniqueID().Get64());
    const std::vector<uint8_t> body = BodyOf(query[0]);
    ASSERT_EQ(body.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 12),
              (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 5, 0, 0, 0, 2, 0, 0, 0}));
    const auto request = SentOfType(fmContentRequest);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(ElementOf(request[0]), pocket->GetUniqueID().Get64());
    ASSERT_EQ(BodyOf(request[0]).size(), 24u);
    EXPECT_EQ(BodyOf(request[0])[0], 0);
    const auto back = SentOfType(CKPocket::c_ReturnToNormalMsg);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(ElementOf(back[0]), pocket->GetUniqueID().Get64());
    EXPECT_EQ(BodyOf(back[0]).size(), 8u);
}

TEST_F(CKPocketTest, ItsOwnVerbsSendTheirRequestOnceAndLeaveVerbFiftyThree)
{
    Begin();
    struct TCase
    {
        int32_t m_Verb;
        uint16_t m_Sent;
    };
    const TCase cases[] = {{CKPocket::c_RequestTargetVerb, fmContentRequest},
                           {CKPocket::c_RequestDummyTargetVerb, CKPocket::c_QueryServerMsg}};
    uint32_t low = 0x6800;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Verb);
        CKPocket* pocket = Pocket(++low);
        pocket->SetCurrentOrderVerb(c.m_Verb);
        const size_t before = SentOfType(c.m_Sent).size();
        pocket->Lock();
        (void)pocket->TranslateToLowLevel();
        (void)pocket->TranslateToLowLevel();
        pocket->Unlock();
        EXPECT_EQ(SentOfType(c.m_Sent).size(), before + 1);
        EXPECT_EQ(pocket->GetCurrentOrderVerb(), CKPocket::c_RequestedVerb);
    }
}

TEST_F(CKPocketTest, KilledWithoutABigBossFormItTakesItsLiveTerrainModifiersAlong)
{
    Begin();
    CKPocket* pocket = Pocket(0x6901);
    pocket->SetBigBossSubType(CKPocket::c_NoSubType);
    std::vector<CTerrainModifier*> modifiers;
    for (uint32_t i = 0; i < 3; ++i)
    {
        auto* modifier = Make<CTerrainModifier>(0x6910 + i, static_cast<TElementState>(i == 2 ? esDead : 32));
        modifier->ChangeParent(*pocket, true);
        modifiers.push_back(modifier);
    }
    pocket->Lock();
    pocket->KillSelf();
    pocket->Unlock();
    EXPECT_LE(static_cast<int32_t>(pocket->GetElementState()), esDead);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(modifiers[i]->GetParent(), m_Monsters) << i;
        EXPECT_EQ(modifiers[i]->GetElementState(), esReadyForGarbage) << i;
    }
    EXPECT_EQ(modifiers[2]->GetElementState(), esDead) << "an already dead modifier is not killed again";
    EXPECT_EQ(Records(lmContent, 16), 1u);
}

TEST_F(CKPocketTest, KilledWithABigBossFormItTakesThatFormUnlessTheFormNamesNoPrototype)
{
    Begin();
    (void)Form(1, 400);
    struct TCase
    {
        const char* m_Name;
        uint8_t m_BigBoss;
        bool m_Survives;
    };
    const TCase cases[] = {
        {"a registered form", 1, true},
        {"a form without prototype", 3, false},
        {"a form beyond the class's prototypes", 20, false},
    };
    uint32_t low = 0x6A00;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CKPocket* pocket = Pocket(++low);
        pocket->SetBigBossSubType(c.m_BigBoss);
        ClearActions(*pocket);
        pocket->Lock();
        pocket->KillSelf();
        pocket->Unlock();
        EXPECT_EQ(static_cast<int32_t>(pocket->GetElementState()) > esDead, c.m_Survives);
        EXPECT_EQ(pocket->GetSubType(), c.m_Survives ? 1 : 0);
        EXPECT_EQ(pocket->GetMaxLife(), c.m_Survives ? 400 : c_Life);
        if (c.m_Survives)
        {
            EXPECT_EQ(CountActions(*pocket, aaeUpdateGraphicType), 1u);
        }
        // The big-boss form has none of its own: the next kill is the last.
        EXPECT_EQ(pocket->GetBigBossSubType(), c.m_Survives ? CKPocket::c_NoSubType : c.m_BigBoss);
    }
}

TEST_F(CKPocketTest, ReturnToNormalSwitchesTheNamedLairAndRefusesWhatIsNoLair)
{
    Begin();
    (void)Form(0, 250);
    CKPocket* pocket = Pocket(0x6B01);
    pocket->SetSubType(1);
    pocket->SetNormalSubType(0);
    CKPocket* plain = Pocket(0x6B02);
    plain->SetNormalSubType(CKPocket::c_NoSubType);
    plain->SetSubType(1);
    CMine* mine = Fighter<CMine>(0x6B03, *m_Monsters, 72, 72);

    EXPECT_TRUE(Deliver(*pocket, CKPocket::c_ReturnToNormalEffectMsg, Id(pocket->GetUniqueID())));
    EXPECT_EQ(pocket->GetSubType(), 0);
    EXPECT_EQ(pocket->GetMaxLife(), 250);
    EXPECT_TRUE(Deliver(*pocket, CKPocket::c_ReturnToNormalEffectMsg, Id(plain->GetUniqueID())));
    EXPECT_EQ(plain->GetSubType(), 1);
    EXPECT_EQ(plain->GetMaxLife(), c_Life);

    const size_t before = RecoverableLines();
    EXPECT_FALSE(Deliver(*pocket, CKPocket::c_ReturnToNormalEffectMsg, Id(mine->GetUniqueID())));
    EXPECT_FALSE(Deliver(*pocket, CKPocket::c_ReturnToNormalEffectMsg, Id(TUniqueID::FromParts(0x7777, 0))));
    EXPECT_EQ(RecoverableLines(), before + 2);
    // The lair's own echo is ignored.
    EXPECT_TRUE(Deliver(*pocket, CKPocket::c_ReturnToNormalMsg, Id(pocket->GetUniqueID())));
}

TEST_F(CKPocketTest, TheContentReplySetsTheTargetAndAShortOneKeepsIt)
{
    Begin();
    CKPocket* pocket = Pocket(0x6C01);
    std::vector<uint8_t> reply(24, 0);
    const std::vector<uint8_t> target = {0x44, 0x33, 0x22, 0x11, 3, 0, 0, 0};
    std::copy(target.begin(), target.end(), reply.begin() + 9);
    EXPECT_TRUE(Deliver(*pocket, fmContentReply, reply));
    EXPECT_EQ(pocket->GetTargetID(), TUniqueID::FromParts(0x11223344, 3));
    const size_t before = RecoverableLines();
    EXPECT_FALSE(Deliver(*pocket, fmContentReply, std::vector<uint8_t>(reply.begin(), reply.begin() + 12)));
    EXPECT_EQ(pocket->GetTargetID(), TUniqueID::FromParts(0x11223344, 3));
    EXPECT_EQ(RecoverableLines(), before + 1);
    EXPECT_TRUE(Deliver(*pocket, fmContentRequest, std::vector<uint8_t>(24, 0)));
    EXPECT_EQ(Records(lmContent, 6), 1u);
}

TEST_F(CKPocketTest, LayersCarryTheLairBytesAndTheInstanceCopyTheTarget)
{
    Begin();
    CKPocket* source = Pocket(0x6D01);
    for (int32_t place = 21; place <= 26; ++place)
        source->SetCharAttributeUnchecked(place, static_cast<uint8_t>(0xA0 + place));
    source->StoreShortAttribute(6, 0x1234);
    source->StoreShortAttribute(7, -2);
    source->SetTargetID(TUniqueID::FromParts(0x99, 1));
    const std::vector<uint8_t> prototype = Take(source->BuildCreatePrototypeMsg());
    ASSERT_EQ(prototype.size(), 94u);
    EXPECT_EQ(std::vector<uint8_t>(prototype.begin() + 84, prototype.end()),
              (std::vector<uint8_t>{0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0x34, 0x12, 0xFE, 0xFF}));
    CKPocket* received = Pocket(0x6D02);
    CMsg* msg = m_Msgs.WithBody(emCreatePrototype, prototype);
    EXPECT_TRUE(received->InitPrototype(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(received->GetTreasureGroup(), 0xBA);
    EXPECT_EQ(received->GetShortAttribute(7), -2);
    CKPocket* untouched = Pocket(0x6D03);
    msg = m_Msgs.WithBody(emCreatePrototype, std::vector<uint8_t>(prototype.begin(), prototype.end() - 1));
    EXPECT_FALSE(untouched->InitPrototype(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(untouched->GetTreasureGroup(), 0);

    // Create Instance ends one unwritten byte after the place's part (E + 19).
    CMsg* instanceMsg = source->BuildCreateInstanceMsg();
    ASSERT_NE(instanceMsg, nullptr);
    TCreateInstanceBase base;
    ASSERT_TRUE(LoadElementMsg(*instanceMsg, base));
    EXPECT_EQ(instanceMsg->GetDataLen(), base.GetElementSpecificData() + 20);
    CMsg_delete(instanceMsg);
    EXPECT_EQ(Take(source->BuildUpdateInstanceMsg()).size(), 39u);
    EXPECT_EQ(Take(source->BuildAdditionalDataMsg()).size(), 20u);

    CKPocket* state = Pocket(0x6D06);
    state->CopyStateFrom(*source);
    CKPocket* instance = Pocket(0x6D07);
    instance->CopyInstanceFrom(*source);
    for (CKPocket* copy : {state, instance})
    {
        EXPECT_EQ(copy->GetKarmaReward(), 0xB6);
        EXPECT_EQ(copy->GetShortAttribute(6), 0x1234);
    }
    EXPECT_EQ(state->GetTargetID(), NullElementID);
    EXPECT_EQ(instance->GetTargetID(), TUniqueID::FromParts(0x99, 1));
}

TEST_F(CKPocketTest, ClassParametersNeedATreasureGroupAndAKarmaReward)
{
    Begin();
    auto file = [&](const std::string& keys) {
        const std::string name = "Content/Places/KPockets/Probe" + std::to_string(++m_Files) + ".dat";
        WriteDataFile(name, "[BASE CLASS PARAMETERS]\nCorporeal=2\nName=Lair\n[MOVEMENT CLASS PARAMETERS]\n"
                            "Move Type=0x1\nMove Point Base=0\n[FIGHTING CLASS PARAMETERS]\nMaximum Wounds=80\n"
                            "Attack Damage=12\nAttack Radius=0\nAttack Range=1\nAttack=5\nDefense=9\nRank=2\n"
                            "[PLACE ELEMENT PARAMETERS]\nNormalState=WorkingAndThinking\n[MMI]\nBuild Model0=7\n"
                            "[KPOCKET CLASS PARAMETERS]\n" +
                                keys);
        return "../DataFiles/" + name;
    };
    // Off the map: the file gives the lair its own footprint.
    auto* pocket = Make<CKPocket>(0x6E01);
    ASSERT_TRUE(pocket->ReadFromFile(file("Treasure Group=258\nKarma Reward=7\nBigBossSubtype=1\n").c_str()));
    EXPECT_EQ(pocket->GetTreasureGroup(), 2);
    EXPECT_EQ(pocket->GetKarmaReward(), 7);
    EXPECT_EQ(pocket->GetBigBossSubType(), 1);
    EXPECT_EQ(pocket->GetNormalSubType(), CKPocket::c_NoSubType);
    EXPECT_EQ(pocket->GetTerrainModifierSubType(), CKPocket::c_NoSubType);
    const std::string noGroup = file("Karma Reward=7\n");
    EXPECT_DEATH((void)Make<CKPocket>(0x6E02)->ReadFromFile(noGroup.c_str()), "value!=-1");
    const std::string negative = file("Treasure Group=1\nKarma Reward=-3\n");
    EXPECT_DEATH((void)Make<CKPocket>(0x6E03)->ReadFromFile(negative.c_str()), "value>=0");
}

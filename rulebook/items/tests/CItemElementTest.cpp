/*
 * Tests the life of a plain item: being taken, used, dropped and killed, who may use it, how its
 * class file is read, how it is drawn and what its messages hold. Most tests lay a thing near a
 * race unit at 50,50, call TakenBy or DroppedTo, and then check parent, owner, previous owner and
 * position together, since these must change as one. Cases that are refused or repaired are
 * recognised by the count of recoverable errors in a recording logger, which is created just
 * before the step it watches.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/unit/CRaceUnit.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint8_t c_Thing = 72;
// Type numbers compared by family, not by equality: the race unit of these tests passes a valid
// user of 33 and is barred by an invalid user of 34.
constexpr uint8_t c_UnitType = 33;
constexpr uint8_t c_RaceUnitType = 34;
constexpr uint8_t c_HeroUnitType = 35;
}  // namespace

class CItemElementTest : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_Unit = Fighter<CRaceUnit>(0x2101, *m_Avatar, 50, 50);
    }
    // A thing lying on the map at (x, y), owned by the World root.
    CItemElement* Thing(uint32_t low, int32_t x, int32_t y)
    {
        auto* item = Make<CItemElement>(low, esDead);
        item->SetType(c_Thing);
        item->SetOwner(m_Core.GetGlobalRoot());
        // No class file is read here, so the user filter is set by hand to the values a file
        // without those lines would give.
        item->SetValidUser(c_UnitType);
        item->SetInvalidUser(CItemElement::c_NoInvalidUser);
        item->SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        return item;
    }
    // The type is set before the file is read, and the counter keeps file names and ids apart
    // between calls. Parameters missing from the given text fall to their defaults, which the
    // class parameter test relies on.
    CItemElement* Read(const std::string& items)
    {
        const std::string name = "Content/Items/Things/Probe" + std::to_string(++m_Files) + ".dat";
        WriteDataFile(name, "[BASE CLASS PARAMETERS]\nCorporeal=NonCorporeal\nName=Probe\n[ITEM CLASS PARAMETERS]\n" +
                                items);
        auto* item = Make<CItemElement>(0x2900 + m_Files, esDead);
        item->SetType(c_Thing);
        EXPECT_TRUE(item->ReadFromFile(("../DataFiles/" + name).c_str()));
        return item;
    }
    CRaceUnit* m_Unit = nullptr;
    uint32_t m_Files = 0;
};

TEST_F(CItemElementTest, TakingPutsTheThingInTheUnitWithItsOwnerAndDroppingPutsItBack)
{
    TRecordingLogger log;
    CItemElement* item = Thing(0x2201, 51, 50);
    // An arbitrary tick that the item must record, which shows that the take time comes from the
    // timer.
    m_Timer->SetCurrentTimeTick(7);
    item->TakenBy(*m_Unit);
    EXPECT_TRUE(item->IsContained());
    EXPECT_EQ(item->GetParent(), m_Unit);
    EXPECT_EQ(item->GetOwnerPtr(), m_Avatar);
    // The item belonged to the World root until now; the take moves that id to the previous owner
    // and puts the holder's owner in its place.
    EXPECT_EQ(item->GetPreviousOwnerID(), m_Core.GetGlobalRoot()->GetUniqueID());
    EXPECT_EQ(item->GetTakenTick(), 7);
    EXPECT_EQ(static_cast<int32_t>(item->GetElementState()), 15);
    EXPECT_EQ(log.Count("has been taken by element"), 1u);

    // Put in use first, so that the drop also has to end the use.
    ASSERT_TRUE(item->TryUse(m_Unit));
    item->DroppedTo();
    EXPECT_FALSE(item->IsUsed());
    EXPECT_FALSE(item->IsContained());
    // The item lands on the holder's square, 50,50, and not on 51,50 where it was picked up.
    EXPECT_EQ(item->GetPosition(), CMapLocation(m_World, 50, 50));
    EXPECT_TRUE(item->IsInRevPos());
    // A dropped item goes back to the World root, and the avatar it leaves becomes the previous
    // owner.
    EXPECT_EQ(item->GetOwnerPtr(), m_Core.GetGlobalRoot());
    EXPECT_EQ(item->GetPreviousOwnerID(), m_Avatar->GetUniqueID());
    EXPECT_EQ(log.Count("has been dropped to 50,50"), 1u);
}

TEST_F(CItemElementTest, TakesThatCannotStandAreRefusedOrRepaired)
{
    CItemElement* item = Thing(0x2202, 41, 41);
    {
        // A fighting element that is not a unit takes nothing.
        TRecordingLogger log;
        item->TakenBy(*m_A);
        EXPECT_FALSE(item->IsContained());
        EXPECT_EQ(item->GetOwnerPtr(), m_Core.GetGlobalRoot());
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
    }
    {
        // Taken again by its holder under another owner: the holder's owner stands.
        CItemElement* held = Thing(0x2203, 50, 51);
        held->TakenBy(*m_Unit);
        // Makes the item's owner disagree with its holder's. The second take restores the avatar,
        // renews the taken tick from 7 or whatever it was to 9, and logs the repair once.
        held->SetOwner(m_Monsters);
        TRecordingLogger log;
        m_Timer->SetCurrentTimeTick(9);
        held->TakenBy(*m_Unit);
        EXPECT_EQ(held->GetOwnerPtr(), m_Avatar);
        EXPECT_EQ(held->GetTakenTick(), 9);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
    }
}

TEST_F(CItemElementTest, DroppingDependsOnTheHoldersMap)
{
    {
        // A holder without a map: the item lies at the null location instead of stopping.
        auto* stray = Make<CRaceUnit>(0x2301);
        stray->SetOwner(m_Avatar);
        auto* item = Make<CItemElement>(0x2302, esDead);
        item->SetType(c_Thing);
        item->SetOwner(m_Core.GetGlobalRoot());
        item->TakenBy(*stray);
        // A holder without a map can still take an item; the missing map matters at the drop,
        // which logs once.
        ASSERT_TRUE(item->IsContained());
        TRecordingLogger log;
        item->DroppedTo();
        EXPECT_FALSE(item->IsContained());
        EXPECT_EQ(item->GetPosition().Map, nullptr);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
    }
    {
        // A dead map destroys the item.
        CItemElement* item = Thing(0x2303, 51, 51);
        item->TakenBy(*m_Unit);
        // The World is shared with the rest of the fixture, so its state is kept and put back
        // right after the drop, before anything else looks at it.
        const TElementState kept = m_World->GetElementState();
        m_World->SetElementState(esDead);
        item->DroppedTo();
        m_World->SetElementState(kept);
        EXPECT_EQ(static_cast<int32_t>(item->GetElementState()), 13);
    }
}

// Killing an item in use is tolerated but logged: the use is reversed, and the avatar ends up as
// the previous owner, so the item has left its owner by the time its state reaches 13.
TEST_F(CItemElementTest, AnItemInUseThatDiesIsReversedOnItsHolderFirst)
{
    CItemElement* item = Thing(0x2304, 49, 50);
    item->TakenBy(*m_Unit);
    ASSERT_TRUE(item->TryUse(m_Unit));
    TRecordingLogger log;
    item->KillSelf();
    EXPECT_FALSE(item->IsUsed());
    EXPECT_EQ(static_cast<int32_t>(item->GetElementState()), 13);
    EXPECT_EQ(item->GetPreviousOwnerID(), m_Avatar->GetUniqueID());
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
}

TEST_F(CItemElementTest, ValidUsersAreTheValidFamilyOutsideTheInvalidOne)
{
    CItemElement* item = Thing(0x2305, 49, 49);
    // Each row gives one filter pair and one user. A user must belong to the valid family and stay
    // out of the invalid one: the race unit belongs to 33 but also to 34, so the second row
    // refuses it, while the fighting element passes 32 but not 33.
    struct TCase
    {
        const char* m_Name;
        uint8_t m_Valid;
        uint8_t m_Invalid;
        CEngineElement* m_User;
        bool m_Accepted;
    };
    const TCase cases[] = {
        {"unit, none invalid", c_UnitType, CItemElement::c_NoInvalidUser, m_Unit, true},
        {"race units barred", c_UnitType, c_RaceUnitType, m_Unit, false},
        {"fighting element", c_UnitType, CItemElement::c_NoInvalidUser, m_A, false},
        {"fighting family", 32, CItemElement::c_NoInvalidUser, m_A, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        item->SetValidUser(c.m_Valid);
        item->SetInvalidUser(c.m_Invalid);
        EXPECT_EQ(item->IsValidUser(*c.m_User), c.m_Accepted);
        // The answer of TryUse, the state of the item and IsValidUser must agree in every row.
        EXPECT_EQ(item->TryUse(static_cast<CAttributeElement*>(c.m_User)), c.m_Accepted);
        EXPECT_EQ(item->IsUsed(), c.m_Accepted);
        // Called after refused rows too, so that the next row starts with an item that is not in
        // use.
        item->ReverseUse(*static_cast<CAttributeElement*>(c.m_User));
    }
}

TEST_F(CItemElementTest, ClassParametersFillTheFourBytes)
{
    TRecordingLogger log;
    // With no item parameters at all the item is visible, has rarity 100 and accepts units; the
    // missing rarity alone is worth a log line.
    CItemElement* plain = Read("");
    EXPECT_TRUE(plain->IsVisible());
    EXPECT_EQ(plain->GetRarity(), 100);
    EXPECT_EQ(plain->GetValidUser(), c_UnitType);
    EXPECT_EQ(plain->GetInvalidUser(), CItemElement::c_NoInvalidUser);
    EXPECT_EQ(log.Count("didnt set its rarity"), 1u);

    // Forgets the line logged for the first file, so that the zero count below speaks for the
    // second file alone.
    log.Clear();
    CItemElement* given = Read("DefaultVisibility=0\nRarity=7\nValid User=FightingElement\nInvalid User=RaceUnit\n");
    EXPECT_FALSE(given->IsVisible());
    EXPECT_EQ(given->GetRarity(), 7);
    EXPECT_EQ(given->GetValidUser(), 32);
    EXPECT_EQ(given->GetInvalidUser(), c_RaceUnitType);
    EXPECT_EQ(log.Count("didnt set its rarity"), 0u);
    EXPECT_EQ(given->ParseCharAttributeName("itemelementrarity"), 1);
    // The char lookup above answers with the plain index 1, whereas this one answers in the
    // combined numbering, where char index 3 becomes 19.
    EXPECT_EQ(given->ParseAttributeName("ItemElementInvalidUser"), 16 + 3);
}

TEST_F(CItemElementTest, HiddenOrDeadItemsAreDrawnAsTheHiddenGraphic)
{
    CItemElement* item = Thing(0x2306, 48, 48);
    // The asked graphic, 72 and 3, is kept just for a visible item in state 15. State 13 or a
    // cleared visibility is enough by itself to give 14 and 5.
    struct TCase
    {
        bool m_Visible;
        int32_t m_State;
        uint8_t m_Type;
        uint8_t m_Subtype;
    } cases[] = {{true, 15, 72, 3}, {true, 13, 14, 5}, {false, 15, 14, 5}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_Visible << " " << c.m_State);
        item->SetVisible(c.m_Visible);
        uint8_t type = 0;
        uint8_t subtype = 0;
        item->DecideGraphicType(72, 3, static_cast<TElementState>(c.m_State), type, subtype);
        EXPECT_EQ(type, c.m_Type);
        EXPECT_EQ(subtype, c.m_Subtype);
    }
}

TEST_F(CItemElementTest, LayersHaveTheirGoldenBytesAndRefuseShortBodies)
{
    CItemElement* item = Thing(0x2307, 47, 47);
    item->SetCharAttributeUnchecked(1, 42);
    // Different from the valid user, so that swapped bytes would show in the message. The unit is
    // not of this barred type, so the TryUse below still succeeds.
    item->SetInvalidUser(c_HeroUnitType);
    item->SetPreviousOwnerID(TUniqueID::FromParts(0x11223344, 0x55));
    ASSERT_TRUE(item->TryUse(m_Unit));

    CMsg* proto = item->BuildCreatePrototypeMsg();
    ASSERT_NE(proto, nullptr);
    TCreatePrototypeBase base;
    ASSERT_TRUE(LoadElementMsg(*proto, base));
    // The item's prototype layer begins one byte after the base and holds visibility, rarity,
    // valid user and invalid user, in that order.
    const size_t p = base.GetSize() + 1;
    EXPECT_EQ(proto->GetDataLen(), p + 4);
    EXPECT_EQ(std::vector<uint8_t>(proto->GetBody() + p, proto->GetBody() + p + 4),
              (std::vector<uint8_t>{1, 42, c_UnitType, c_HeroUnitType}));

    CMsg* instance = item->BuildCreateInstanceMsg();
    ASSERT_NE(instance, nullptr);
    TCreateInstanceBase ibase;
    ASSERT_TRUE(LoadElementMsg(*instance, ibase));
    const size_t at = ibase.GetElementSpecificData() + 1;
    EXPECT_EQ(instance->GetDataLen(), at + 9);
    // The previous owner's id takes eight bytes, low part first and each part with its lowest byte
    // first, so 0x11223344 becomes 44 33 22 11. The last byte packs the flags: visible and in use
    // together give 0x03.
    EXPECT_EQ(std::vector<uint8_t>(instance->GetBody() + at, instance->GetBody() + at + 9),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x55, 0, 0, 0, 0x03}));

    CMsg* update = item->BuildUpdateInstanceMsg();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetDataLen(), 14u);
    CMsg* additional = item->BuildAdditionalDataMsg();
    ASSERT_NE(additional, nullptr);
    EXPECT_EQ(additional->GetDataLen(), 11u);

    // Applied to a fresh item, then cut one byte short.
    auto* copy = Make<CItemElement>(0x2307, esDead);
    copy->SetType(c_Thing);
    EXPECT_TRUE(copy->InitPrototype(*proto));
    EXPECT_EQ(copy->GetRarity(), 42);
    EXPECT_EQ(copy->GetInvalidUser(), c_HeroUnitType);
    EXPECT_TRUE(copy->InitInstance(*instance));
    EXPECT_TRUE(copy->IsUsed());
    EXPECT_TRUE(copy->IsVisible());
    EXPECT_EQ(copy->GetPreviousOwnerID(), TUniqueID::FromParts(0x11223344, 0x55));
    EXPECT_FALSE(copy->GetName().empty());

    TRecordingLogger log;
    auto* other = Make<CItemElement>(0x2308, esDead);
    // Done after the copy has loaded both messages, because the shortening changes the messages
    // themselves. Each layer then lacks its last byte and each load logs one error, two in total.
    ASSERT_TRUE(SetElementMsgLength(*proto, p + 3));
    EXPECT_FALSE(other->InitPrototype(*proto));
    ASSERT_TRUE(SetElementMsgLength(*instance, at + 8));
    EXPECT_FALSE(other->InitInstance(*instance));
    EXPECT_EQ(log.Count("Recoverable error."), 2u);
    EXPECT_FALSE(other->IsUsed());
    for (CMsg* msg : {proto, instance, update, additional})
        CMsg_delete(msg);
    // An item that dies in use logs an error, as the kill test shows, so the use is ended before
    // the test is over.
    item->ReverseUse(*m_Unit);
}

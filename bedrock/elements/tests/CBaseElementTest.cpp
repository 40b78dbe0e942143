/*
 * Checks base elements inside a running core: state changes and their effect on thinking, killing,
 * collecting, shouts to the interface, metadata rows, log text and walks over children of a type.
 * The fixture adds a second player-type element, the stranger, which serves as foreign controller
 * and owner, and installs a lookup for death objects. Effects are read back from the elements and
 * from the interface object, which records notices and posts. Tests that place an element on the
 * map set its position to NULLPOINT again before they end.
 */
#include <gtest/gtest.h>
#include <vector>
#include "bedrock/elements/tests/THighLevelFixture.h"

namespace
{
// The lookup is a free function without state, so a test passes its answer through this variable.
// It stays null unless a test sets it, and SetUp clears it so that no pointer from an earlier test
// survives.
CMapLocatedElement* s_DeathObject = nullptr;
CMapLocatedElement* DeathObjectOf(CEngineElement&) { return s_DeathObject; }

class CBaseElementTest : public THighLevelFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because Make and the core it works on are set up there.
        THighLevelFixture::SetUp();
        m_Stranger = Make(eetPlayer, 0x4000, nullptr);
        s_DeathObject = nullptr;
        CBaseElement::SetBaseElementServices(TBaseElementServices{&DeathObjectOf, nullptr});
    }
    void TearDown() override
    {
        // The services are shared by the whole class, so they are put back to the default value or
        // later tests would still reach this lookup.
        CBaseElement::SetBaseElementServices(TBaseElementServices{});
        THighLevelFixture::TearDown();
    }
    CBaseElement* m_Stranger = nullptr;
};
}  // namespace

TEST_F(CBaseElementTest, StateChangesMoveTicksThinkingAndNoticeTheInterface)
{
    struct TCase
    {
        const char* m_Name;
        bool m_Client;
        TElementState m_State;
        int32_t m_Thinking;
    };
    const TCase cases[] = {
        {"client element at 32 thinks", true, esThinking, eaitsClientElement},
        {"client element below 32 does not", true, esPresent, eaitsNotThinking},
        {"foreign element never does", false, esThinking, eaitsNotThinking},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The position in the table is added to the identifier, giving 0x2100, 0x2101 and 0x2102,
        // so the cases do not collide in one fixture.
        CBaseElement* unit = Make(c_UnitType, 0x2100 + static_cast<uint32_t>(&c - cases), nullptr, esPresent);
        unit->ChangeController(c.m_Client ? *m_Player : *m_Stranger, false, false);
        // Counted after the change of controller, so notices from that call do not enter the
        // comparison.
        const size_t notices = m_MMI.GetStateNotices().size();
        unit->SetElementState(c.m_State);
        EXPECT_EQ(unit->GetElementState(), c.m_State);
        EXPECT_EQ(unit->GetThinkingState(), c.m_Thinking);
        // The registration has to agree with the thinking state: valid from eaitsGuidedByUser
        // upwards, not valid below it.
        EXPECT_EQ(unit->GetThinkingRegistration().m_Valid, c.m_Thinking >= eaitsGuidedByUser);
        // One notice per state change, also in the cases where the element does not start to
        // think.
        ASSERT_EQ(m_MMI.GetStateNotices().size(), notices + 1);
        EXPECT_EQ(m_MMI.GetStateNotices().back(), unit->GetUniqueID());
    }
}

TEST_F(CBaseElementTest, KillSelfLeavesTheElementDeadAndNotThinking)
{
    CBaseElement* unit = Thinking(0x2001);
    // Makes sure that the element was thinking before, or the checks after the kill would prove
    // nothing.
    ASSERT_EQ(unit->GetThinkingState(), eaitsClientElement);
    unit->Lock();
    unit->KillSelf();
    unit->Unlock();
    EXPECT_EQ(unit->GetElementState(), esDead);
    EXPECT_EQ(unit->GetThinkingState(), eaitsNotThinking);
    EXPECT_FALSE(unit->GetThinkingRegistration().m_Valid);
    EXPECT_EQ(m_MMI.GetStateNotices().back(), unit->GetUniqueID());
}

TEST_F(CBaseElementTest, CollectingTwiceGoesToGarbageThenUnderTheOwnersDeathObject)
{
    CBaseElement* holder = Make(c_UnitType, 0x4001, m_Stranger);
    CBaseElement* deathObject = Make(c_UnitType, 0x4002, m_Stranger);
    s_DeathObject = deathObject;
    CBaseElement* city = Make(c_UnitType, 0x4003, holder, esThinking);
    city->ChangeController(*m_Stranger, false, false);
    CBaseElement* resident = Make(c_UnitType, 0x4004, city);
    city->Lock();
    // False tells the caller not to delete the element. The first call only turns it into garbage
    // and moves its child up to the holder.
    EXPECT_FALSE(city->CollectElement());
    EXPECT_EQ(city->GetElementState(), esGarbage);
    EXPECT_EQ(resident->GetParent(), holder);  // children of a foreign element move up
    // The second call finds the element in the garbage state, marks it destroyed and moves it from
    // the holder to the death object. Both of these hang under the stranger, so the owner stays
    // the same.
    EXPECT_FALSE(city->CollectElement());
    city->Unlock();
    EXPECT_EQ(city->GetElementState(), esDestroyed);
    EXPECT_EQ(city->GetParent(), deathObject);
    EXPECT_EQ(city->GetOwnerPtr(), m_Stranger);
    EXPECT_EQ(m_MMI.GetStateNotices().back(), city->GetUniqueID());
}

TEST_F(CBaseElementTest, CollectingAnElementWithoutAKnownOwnerDetachesItForDeletion)
{
    CBaseElement* parent = Make(c_UnitType, 0x8001, nullptr, esGarbage);
    // Starts as garbage, so a single call reaches the second stage of collecting. Its chain of
    // parents ends without a player, so there is no owner whose death object could take it.
    CBaseElement* orphan = Make(c_UnitType, 0x8002, parent, esGarbage);
    orphan->Lock();
    const bool deleteNow = orphan->CollectElement();
    orphan->Unlock();
    // True hands the deletion to the caller. The element has already left its parent, so no child
    // link to it remains after that.
    EXPECT_TRUE(deleteNow);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    EXPECT_EQ(parent->GetChildCount(), 0u);
}

TEST_F(CBaseElementTest, MMIShoutPostsCopiesOnlyForTargetsInTheSpatialHash)
{
    CBaseElement* speaker = Make(c_UnitType, 0x4001, nullptr);
    CBaseElement* listener = Make(c_UnitType, 0x4002, nullptr);
    speaker->ChangeController(*m_Stranger, false, false);
    speaker->SetPosition(At(30, 30));
    // The listener was given no position and so is not in the spatial hash; the shout leaves no
    // post.
    speaker->MMIShout(listener, u"Nobody hears", true, false, 100, 1);
    EXPECT_TRUE(m_MMI.GetPosts().empty());
    {
        // The inner scope destroys the text before the posts are read, so the payload must hold a
        // copy of its own.
        std::u16string text = u"For the city";
        speaker->MMIShout(text, true, true, 2500, 9);
    }  // the caller's text is gone now
    const std::vector<CRecordingMMIHandler::TPost> posts = m_MMI.GetPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].m_Code, static_cast<uint32_t>(mmcTextBubble));
    ASSERT_TRUE(posts[0].m_Payload);
    EXPECT_EQ(posts[0].m_Payload->m_Text, u"For the city");
    // The form without a target names the speaker itself, which has a position and therefore
    // passes the test for the spatial hash.
    EXPECT_EQ(posts[0].m_Payload->m_Shout.m_Target, speaker->GetUniqueID());
    EXPECT_EQ(posts[0].m_Payload->m_Shout.m_DurationMs, 2500u);
    EXPECT_EQ(posts[0].m_Payload->m_Shout.m_Value, 9);
    m_Core.m_MMIController = nullptr;  // no interface: dropped
    speaker->MMIShout(u"lost", false, false, 1, 1);
    speaker->SetPosition(NULLPOINT);
}

TEST_F(CBaseElementTest, MetaDataRowsStopAtTheCapacity)
{
    CBaseElement* unit = Make(c_UnitType, 0x2001, nullptr);
    CBaseElement::TMetaData table[4];
    int32_t count = 0;
    // The count is both input and output: rows are written from its value up to the capacity, here
    // 0 to 2.
    unit->GetMetaData(table, count, 2);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[0].m_Key, "Corporeal");
    EXPECT_EQ(table[1].m_Key, "Width");
    EXPECT_EQ(table[1].m_Maximum, 16);
    EXPECT_EQ(table[1].m_Section, "BASE CLASS PARAMETERS");
    unit->GetMetaData(table, count, 4);  // appends after the rows there
    EXPECT_EQ(count, 4);
    // The call began at index 2 and started again with the first row, so the table now holds the
    // same two rows twice.
    EXPECT_EQ(table[2].m_Key, "Corporeal");
    count = 0;
    // With the count back at 0 the old rows are overwritten and the fourth kind of row fits.
    unit->GetMetaData(table, count, 4);
    EXPECT_EQ(table[3].m_Key, "LOSRange");
}

TEST_F(CBaseElementTest, ALowStateInsideTheSpatialHashStops)
{
    CBaseElement* unit = Make(c_UnitType, 0x4001, nullptr);
    unit->ChangeController(*m_Stranger, false, false);
    unit->SetPosition(At(30, 30));
    // State 5 lies below esGarbage. The statement runs in a child process, so this process still
    // has a valid element to take off the map.
    EXPECT_DEATH(unit->SetElementState(static_cast<TElementState>(5)), "newState>=esGarbage");
    unit->SetPosition(NULLPOINT);
}

TEST_F(CBaseElementTest, LogElementDescribesThePlaceAndTheNeighbours)
{
    CBaseElement* unit = Make(c_UnitType, 0x4001, nullptr);
    CBaseElement* neighbour = Make(c_UnitType, 0x4002, nullptr);
    unit->ChangeController(*m_Stranger, false, false);
    neighbour->ChangeController(*m_Stranger, false, false);
    unit->SetPosition(At(40, 40));
    neighbour->SetPosition(At(42, 41));
    // Each call is captured by itself, so the text for the placed element cannot satisfy the check
    // made for the one off the map.
    testing::internal::CaptureStderr();
    unit->LogElement(true, lsSevere);
    const std::string placed = testing::internal::GetCapturedStderr();
    unit->SetPosition(NULLPOINT);
    testing::internal::CaptureStderr();
    unit->LogElement(false, lsSevere);
    const std::string away = testing::internal::GetCapturedStderr();
    neighbour->SetPosition(NULLPOINT);
    EXPECT_NE(placed.find("Element 4001 Is On a Border Square Controlled by me"), std::string::npos) << placed;
    // Coordinates are written in hexadecimal with the decimal value in brackets: 40 is 0x28.
    EXPECT_NE(placed.find("X:28(40),Y:28(40)"), std::string::npos) << placed;
    // A square beside the element, one step away on both axes, listed with its terrain type and
    // height.
    EXPECT_NE(placed.find("(39,41):t0,h0"), std::string::npos) << placed;
    EXPECT_NE(placed.find("Element4002 type:Unit(5)"), std::string::npos) << placed;
    EXPECT_NE(away.find("Element Info - Is Not On Map"), std::string::npos) << away;
}

TEST_F(CBaseElementTest, ChildrenOfATypeFamilyAreWalkedInOrderAboveTheState)
{
    constexpr uint8_t c_ShopType = 6;  // derives from the unit type
    constexpr uint8_t c_OtherType = 7;
    m_Types.RegisterElementClass(c_ShopType, c_UnitType, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0,
                                 "Shop", "", 0.f, nullptr, 24, false);
    m_Types.RegisterElementClass(c_OtherType, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 0, "Other",
                                 "", 0.f, nullptr, 24, false);
    CBaseElement* parent = Make(0, 0x5000, nullptr);
    EXPECT_EQ(parent->GetFirstChildOfType(c_UnitType, esDead), nullptr);

    struct TChild
    {
        uint8_t m_Type;
        TElementState m_State;
        bool m_Found;  // is-a unit above esDead
    };
    const TChild children[] = {
        {c_OtherType, esPresent, false},
        {c_UnitType, esDead, false},
        {c_ShopType, esPresent, true},
        {c_OtherType, esThinking, false},
        {c_UnitType, esThinking, true},
        {c_ShopType, esDead, false},
        {c_ShopType, esGraphicInitial, true},
        {c_OtherType, esPresent, false},
    };
    // Filled in insertion order with the third, fifth and seventh child: a shop, a unit and a
    // shop.
    std::vector<CBaseElement*> expected;
    for (const TChild& c : children)
    {
        CBaseElement* child = Make(c.m_Type, 0x5001 + static_cast<uint32_t>(&c - children), parent, c.m_State);
        if (c.m_Found)
            expected.push_back(child);
    }
    // A grandchild of the family is not a child.
    Make(c_UnitType, 0x5100, expected.front(), esThinking);

    std::vector<CBaseElement*> walked;
    for (CBaseElement* at = parent->GetFirstChildOfType(c_UnitType, esDead); at;
         at = at->GetNextSiblingOfType(c_UnitType, esDead))
        walked.push_back(at);
    // Comparing the whole list checks the order as well, and would also show the grandchild if the
    // walk went down a level.
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(parent->CountChildrenOfType(c_UnitType, esDead), static_cast<int32_t>(expected.size()));

    // The subtype alone finds only its own; a higher state bound drops the lower states.
    EXPECT_EQ(parent->GetFirstChildOfType(c_ShopType, esDead), expected[0]);
    // Steps over the plain unit between the two shops: a unit is not a shop, though a shop is a
    // unit.
    EXPECT_EQ(expected[0]->GetNextSiblingOfType(c_ShopType, esDead), expected[2]);
    EXPECT_EQ(expected[2]->GetNextSiblingOfType(c_ShopType, esDead), nullptr);
    // The bound is exclusive. The first shop is exactly at esPresent and drops out, and so does
    // the one at esGraphicInitial, which leaves the thinking unit alone.
    EXPECT_EQ(parent->GetFirstChildOfType(c_UnitType, esPresent), expected[1]);
    EXPECT_EQ(expected[1]->GetNextSiblingOfType(c_UnitType, esPresent), nullptr);
}

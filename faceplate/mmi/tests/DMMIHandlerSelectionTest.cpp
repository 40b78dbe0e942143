#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "faceplate/mmi/tests/TMMIWorldFixture.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "platform/files/Profile.h"

namespace
{
class DMMIHandlerSelectionTest : public TMMIWorldFixture
{
protected:
    std::string Setting(const char* section, const char* key)
    {
        return GetPrivateProfileStdString(section, key, "<none>", DMMIHandler::c_SettingsFile);
    }
};
}  // namespace

TEST_F(DMMIHandlerSelectionTest, TwelveAreSelectedAndTheThirteenthChangesNothing)
{
    std::vector<TUnit*> units;
    for (uint32_t i = 0; i < 13; ++i)
        units.push_back(Unit(0x6100 + i, m_Client));
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(m_Controller->SelectElement(units[size_t(i)], true, false), i);
    EXPECT_EQ(m_Controller->SelectElement(units[12], true, false), 12);
    EXPECT_EQ(m_Controller->GetSelectionCount(), 12);
    EXPECT_FALSE(m_Controller->GetSelectionIndex(units[12]).first);
    EXPECT_FALSE(units[12]->IsEffectPending());
    // Selecting again with add answers the index it has.
    EXPECT_EQ(m_Controller->SelectElement(units[5], true, false), 5);
    EXPECT_EQ(m_Controller->GetSelectionCount(), 12);

    // Every selected element carries its mark; a deselection closes the gap and takes the
    // mark away.
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_TRUE(units[size_t(i)]->IsEffectPending());
    m_Controller->DeselectElement(units[3]);
    EXPECT_FALSE(units[3]->IsEffectPending());
    EXPECT_EQ(m_Controller->GetSelectionCount(), 11);
    EXPECT_EQ(m_Controller->GetSelected(3), units[4]);
    EXPECT_EQ(m_Controller->GetSelected(10), units[11]);
    // Without add the selection starts again.
    EXPECT_EQ(m_Controller->SelectElement(units[12], false, false), 0);
    EXPECT_EQ(m_Controller->GetSingleSelected(), units[12]);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_FALSE(units[size_t(i)]->IsEffectPending());
    m_Controller->ClearSelection();
    EXPECT_EQ(m_Controller->GetSelectionCount(), 0);
    EXPECT_EQ(m_Controller->GetSingleSelected(), nullptr);
    EXPECT_FALSE(units[12]->IsEffectPending());
}

TEST_F(DMMIHandlerSelectionTest, AnnouncedSelectionsPlayTheOwnersSound)
{
    TUnit* mine = Unit(0x6101, m_Client);
    TUnit* theirs = Unit(0x7101, m_Enemy);
    TUnit* dead = Unit(0x6102, m_Client);
    dead->SetStateAndTicking(esDead);
    const struct
    {
        const char* m_Name;
        CBaseElement* m_Element;
        size_t m_Mine;
        size_t m_Other;
    } cases[] = {
        {"the player's unit", mine, 1, 0},
        {"another's unit", theirs, 0, 1},
        {"the player's dead unit", dead, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const size_t mineBefore = m_Sound->Count("PlayMMISound 1 ");
        const size_t otherBefore = m_Sound->Count("PlayMMISound 3 ");
        (void)m_Controller->SelectElement(c.m_Element, false, true);
        EXPECT_EQ(m_Sound->Count("PlayMMISound 1 ") - mineBefore, c.m_Mine);
        EXPECT_EQ(m_Sound->Count("PlayMMISound 3 ") - otherBefore, c.m_Other);
    }
}

TEST_F(DMMIHandlerSelectionTest, ARecallWithinASecondCentresOnTheFirstMember)
{
    ASSERT_TRUE(Start());
    TUnit* first = Unit(0x6101, m_Client, CUnitElement::c_ElementType, 20, 30);
    TUnit* second = Unit(0x6102, m_Client);
    (void)m_Controller->SelectElement(first, false, false);
    (void)m_Controller->SelectElement(second, true, false);
    m_Controller->StoreGroup(4);
    EXPECT_EQ(m_Controller->GetLastGroup(), 4);
    EXPECT_EQ(m_Controller->EditGroup(4).m_Count, 2);
    m_Controller->ClearSelection();

    // The view shows the members' map: the centring moves within it.
    m_View->GetCamera().SetCenter(AccurateLocation(At(1, 1)));
    const auto centres = [&] { return m_View->Centres().size(); };
    const size_t before = centres();
    // The store made 4 the last group; the first recall is not within a second of another.
    m_Controller->RecallGroup(4);
    EXPECT_EQ(m_Controller->GetSelectionCount(), 2);
    EXPECT_EQ(centres(), before);
    m_Clock.Advance(999);
    m_Controller->RecallGroup(4);
    ASSERT_EQ(centres(), before + 1);
    EXPECT_EQ(m_View->Centres().back().x, 20);
    EXPECT_EQ(m_View->Centres().back().y, 30);
    m_Clock.Advance(1000);
    m_Controller->RecallGroup(4);
    EXPECT_EQ(centres(), before + 1);
    EXPECT_EQ(m_Controller->GetSelectionCount(), 2);
    // A group recalled after another does not centre however soon.
    (void)m_Controller->SelectElement(first, false, false);
    m_Controller->StoreGroup(5);
    m_Clock.Advance(10);
    m_Controller->RecallGroup(4);
    EXPECT_EQ(centres(), before + 1);
    // An empty group changes nothing.
    m_Controller->RecallGroup(7);
    EXPECT_EQ(m_Controller->GetSelectionCount(), 2);
}

TEST_F(DMMIHandlerSelectionTest, GroupsAndLocationsRoundTripThroughTheSettings)
{
    TUnit* a = Unit(0x6101, m_Client);
    TUnit* b = Unit(0x6102, m_Client);
    TUnit* c = Unit(0x6103, m_Client);
    CBaseElement* notFighting = Make<CBaseElement>(0x6104);
    (void)m_Controller->SelectElement(a, false, false);
    (void)m_Controller->SelectElement(b, true, false);
    (void)m_Controller->SelectElement(notFighting, true, false);
    m_Controller->StoreGroup(2);
    (void)m_Controller->SelectElement(c, false, false);
    m_Controller->StoreGroup(9);
    m_Controller->SaveGroup(-1);
    EXPECT_EQ(Setting("General", "Version"), "1000100");
    EXPECT_EQ(Setting("General", "Who"), "6000");
    EXPECT_EQ(Setting("Group2", "0"), "6101");
    EXPECT_EQ(Setting("Group2", "1"), "6102");
    EXPECT_EQ(Setting("Group2", "2"), "0");
    EXPECT_EQ(Setting("Group9", "0"), "6103");
    EXPECT_FALSE(m_Controller->CheckGroupsOwner());

    m_Controller->EditSavedLocation(0) = {m_Map->GetUniqueID(), 12, -7};
    m_Controller->EditSavedLocation(3) = {TUniqueID{0x5000, 0x12}, 2147483647, -2147483647 - 1};
    m_Controller->SaveLocation(0);
    m_Controller->SaveLocation(3);
    EXPECT_EQ(Setting("Locations", "0"), "12,-7,5000");
    EXPECT_EQ(Setting("Locations", "3"), "2147483647,-2147483648,1200005000");

    // Loading brings the members back in reverse key order, and only those that exist.
    ASSERT_TRUE(WritePrivateProfileString("Group2", "3", "DEAD0001", DMMIHandler::c_SettingsFile));
    ASSERT_TRUE(WritePrivateProfileString("Group2", "4", "not an id", DMMIHandler::c_SettingsFile));
    m_Controller->EditGroup(2) = {};
    m_Controller->LoadGroups();
    const DMMIHandler::TSelectionGroup& group = m_Controller->EditGroup(2);
    ASSERT_EQ(group.m_Count, 2);
    EXPECT_EQ(group.m_Members[0], b->GetUniqueID());
    EXPECT_EQ(group.m_Members[1], a->GetUniqueID());
    EXPECT_EQ(m_Controller->EditGroup(9).m_Count, 1);

    const struct
    {
        const char* m_Line;
        int32_t m_X;
        int32_t m_Y;
        uint64_t m_Map;
    } lines[] = {
        {"12,-7,5000", 12, -7, 0x5000},
        {"0,0,0", 0, 0, 0},
        {"1,2", 0, 0, 0},
        {"1,2,", 0, 0, 0},
        {"1,2,XYZ", 0, 0, 0},
        {"1,2,5000,9", 0, 0, 0},
        {"a,2,5000", 0, 0, 0},
        {"4294967296,2,5000", 0, 0, 0},
        {"1,2,12345678901234567", 0, 0, 0},
        {"-5,6,FFFFFFFFFFFFFFFF", -5, 6, 0xFFFFFFFFFFFFFFFFull},
    };
    for (const auto& l : lines)
    {
        SCOPED_TRACE(l.m_Line);
        ASSERT_TRUE(WritePrivateProfileString("Locations", "5", l.m_Line, DMMIHandler::c_SettingsFile));
        m_Controller->EditSavedLocation(5) = {TUniqueID{1, 1}, 1, 1};
        m_Controller->LoadLocations();
        const DMMIHandler::TSavedLocation& read = m_Controller->GetSavedLocation(5);
        EXPECT_EQ(read.m_X, l.m_X);
        EXPECT_EQ(read.m_Y, l.m_Y);
        EXPECT_EQ(read.m_Map.Get64(), l.m_Map);
    }
    EXPECT_EQ(m_Controller->GetSavedLocation(0).m_X, 12);
    EXPECT_EQ(m_Controller->GetSavedLocation(3).m_Map, (TUniqueID{0x5000, 0x12}));

    // Clearing writes the empty forms; another owner makes the groups stale.
    m_Controller->ClearLocations();
    m_Controller->ClearGroups();
    EXPECT_EQ(Setting("Locations", "0"), "0,0,0");
    EXPECT_EQ(Setting("Locations", "9"), "0,0,0");
    EXPECT_EQ(Setting("Group2", "0"), "00");
    EXPECT_EQ(Setting("Group9", "0"), "00");
    EXPECT_EQ(m_Controller->GetSavedLocation(0).m_X, 0);
    ASSERT_TRUE(WritePrivateProfileString("General", "Who", "6001", DMMIHandler::c_SettingsFile));
    EXPECT_TRUE(m_Controller->CheckGroupsOwner());
    ASSERT_TRUE(WritePrivateProfileString("General", "Who", "6000", DMMIHandler::c_SettingsFile));
    ASSERT_TRUE(WritePrivateProfileString("General", "Version", "1000101", DMMIHandler::c_SettingsFile));
    EXPECT_TRUE(m_Controller->CheckGroupsOwner());
}

TEST_F(DMMIHandlerSelectionTest, AReplacedElementTakesItsPlacesInTheGroups)
{
    TUnit* old = Unit(0x6101, m_Client);
    TUnit* other = Unit(0x6102, m_Client);
    (void)m_Controller->SelectElement(other, false, false);
    (void)m_Controller->SelectElement(old, true, false);
    m_Controller->StoreGroup(1);
    m_Controller->StoreGroup(3);
    // A new id that names nothing changes nothing.
    m_Controller->ReplaceElementInGroups(old->GetUniqueID(), TUniqueID{0x6999, 0});
    EXPECT_EQ(m_Controller->EditGroup(1).m_Members[1], old->GetUniqueID());
    TUnit* made = Unit(0x6103, m_Client);
    m_Controller->ReplaceElementInGroups(old->GetUniqueID(), made->GetUniqueID());
    for (const int32_t g : {1, 3})
    {
        EXPECT_EQ(m_Controller->EditGroup(g).m_Members[0], other->GetUniqueID());
        EXPECT_EQ(m_Controller->EditGroup(g).m_Members[1], made->GetUniqueID());
    }
}

TEST_F(DMMIHandlerSelectionTest, TheLoadStagesCheckTheOwnerAndLoadTheSavedGroups)
{
    TUnit* unit = Unit(0x6101, m_Client);
    const auto write = [](const char* section, const char* key, const char* value) {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, DMMIHandler::c_SettingsFile));
    };
    write("General", "Version", "1000100");
    write("General", "Who", "6000");
    write("Group3", "0", "6101");
    write("Locations", "2", "5,6,5000");
    ASSERT_TRUE(Start());
    // The owner is the client: stage 3 keeps the settings, stage 6 loads them.
    m_Controller->PostLoadStage(3, 0);
    Pump();
    EXPECT_EQ(Setting("Group3", "0"), "6101");
    EnterGame();
    EXPECT_EQ(m_Controller->EditGroup(3).m_Count, 1);
    EXPECT_EQ(m_Controller->EditGroup(3).m_Members[0], unit->GetUniqueID());
    EXPECT_EQ(m_Controller->GetSavedLocation(2).m_X, 5);
    // Another player's settings are cleared when the connection is made.
    write("General", "Who", "7000");
    m_Controller->PostLoadStage(3, 0);
    Pump();
    EXPECT_EQ(Setting("Group3", "0"), "00");
    EXPECT_EQ(Setting("Locations", "2"), "0,0,0");
    // Entering the game marks the settings as the client's again.
    m_Controller->PostLoadStage(6, 0);
    Pump();
    EXPECT_EQ(Setting("General", "Who"), "6000");
    EXPECT_EQ(Setting("General", "Version"), "1000100");
}

TEST_F(DMMIHandlerSelectionTest, LeftClicksSelectAddAndRemove)
{
    TUnit* a = Unit(0x6101, m_Client);
    TUnit* b = Unit(0x6102, m_Client);
    TUnit* dead = Unit(0x6103, m_Client);
    dead->SetStateAndTicking(esDead);
    TUnit* enemy = Unit(0x7101, m_Enemy);
    const auto click = [&](CBaseElement* element, uint32_t keys) {
        TPickInfo pick;
        pick.m_Elements = {element};
        pick.m_Location = At(1, 1);
        m_Controller->OnWorldLeftClick(keys, pick);
    };
    const auto selection = [&] {
        std::vector<CBaseElement*> out;
        for (int32_t i = 0; i < m_Controller->GetSelectionCount(); ++i)
            out.push_back(m_Controller->GetSelected(i));
        return out;
    };
    const struct
    {
        const char* m_Name;
        CBaseElement* m_Clicked;
        uint32_t m_Keys;
        std::vector<CBaseElement*> m_After;
    } steps[] = {
        {"a plain click selects", a, 0, {a}},
        {"Shift adds the player's live unit", b, MK_SHIFT, {a, b}},
        {"Shift does not add a dead unit", dead, MK_SHIFT, {a, b}},
        {"Ctrl does not add another's unit", enemy, MK_CONTROL, {a, b}},
        {"Ctrl removes a selected one", a, MK_CONTROL, {b}},
        {"another's unit alone replaces the selection", enemy, 0, {enemy}},
        {"Shift adds the player's unit to another's live unit", a, MK_SHIFT, {enemy, a}},
        {"a plain click on one of several selects it alone", a, 0, {a}},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.m_Name);
        if (std::string(s.m_Name).find("one of several") != std::string::npos)
            (void)m_Controller->SelectElement(b, true, false);
        click(s.m_Clicked, s.m_Keys);
        EXPECT_EQ(selection(), s.m_After);
    }
    // With a verb armed the click applies it instead of selecting.
    m_Core.m_AIActive = true;
    m_Controller->StartGuardAction();
    click(b, 0);
    ASSERT_EQ(a->m_Orders.size(), 1u);
    EXPECT_EQ(a->m_Orders[0].first.Verb, 17 + 128);
    EXPECT_EQ(a->m_Orders[0].first.Var2.GetElementID(), b->GetUniqueID());
    EXPECT_EQ(selection(), std::vector<CBaseElement*>{a});
}

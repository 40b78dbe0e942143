/*
 * Sends keys and characters through the fixture's input to a running controller and checks what
 * they change: window notifications, saved locations, groups, armed actions, admin switches and
 * sent messages. The fixture starts the interface thread and enters the game first, and its key
 * helpers pump the loop after the input, so an assert that follows sees the result. Focus and
 * hover windows decide whether a key is a command or text, so tests set them before they press.
 * The last test needs no keys: it builds the admin messages directly and compares their targets
 * and bodies byte for byte.
 */
#include <gtest/gtest.h>
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "faceplate/mmi/MMIAdminMessages.h"
#include "faceplate/mmi/tests/TMMIWorldFixture.h"
#include "platform/files/Profile.h"

namespace
{
// A window that keeps the notifications it gets.
class TNotifiedWindow final : public DWnd
{
public:
    // Names are narrowed one code unit at a time, which holds for the ASCII names used here. A
    // null sender is stored as an empty name.
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override
    {
        m_Notes.push_back(
            {sender ? std::string(sender->GetName().begin(), sender->GetName().end()) : "", event, param});
    }
    struct TNote
    {
        std::string m_Sender;
        int32_t m_Event = 0;
        int32_t m_Param = 0;
        // Lets one EXPECT_EQ compare sender, event and parameter together.
        bool operator==(const TNote&) const = default;
    };
    std::vector<TNote> m_Notes;
};

// A client player the server made an admin.
class TAdminPlayer final : public CPlayerElement
{
public:
    TAdminPlayer(TUniqueID id, bool aiWorld) : CPlayerElement(id, aiWorld) {}
    // Separate from the controller's SetAdminMode: the mode enables the keys, while this level on
    // the client player decides whether a request is sent.
    int32_t GetAdminLevel() const override { return 1; }
};

// The keyboard commands as the window layer delivers them: the interface thread runs.
class DMMIHandlerKeysTest : public TMMIWorldFixture
{
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, which therefore
    // checks the controller and its thread before using them.
    void SetUp() override
    {
        TMMIWorldFixture::SetUp();
        ASSERT_TRUE(Start());
        // A constant source makes whatever the controller draws at random the same on each run.
        m_Controller->SetRandomSource([](uint32_t) { return 0u; });
        EnterGame();
        m_Typing.InitDesktop(u"Typing Box", TGfxRect{0, 0, 50, 20});
    }
    void TearDown() override
    {
        // m_Typing belongs to this fixture, so the controller has to drop its focus and hover
        // pointers to it before the windows are taken down. The first Pump lets input still queued
        // reach the window while it is set. After a quit the thread has ended and the step is
        // skipped.
        if (m_Controller && m_Controller->IsThreadRunning())
        {
            Pump();
            m_Controller->SetFocusWindow(nullptr);
            m_Controller->SetHoverWindow(nullptr);
        }
        TMMIWorldFixture::TearDown();
    }
    void Press(uint8_t key, uint32_t modifiers = 0)
    {
        Input().PressKey(key, modifiers);
        Pump();
    }
    // Sends characters and not a key with modifiers: Type("1") recalls a group, while Press('1',
    // kmLCtrl) stores one.
    void Type(const char* text)
    {
        Input().TypeText(text);
        Pump();
    }
    size_t ViewCalls(const std::string& call) const { return m_View->Count(call); }
    CRecordingWindow m_Typing;
};
}  // namespace

TEST_F(DMMIHandlerKeysTest, FunctionKeysPressTheSkillButtonsAndAltF4AsksToQuit)
{
    // Not deleted here, since the window goes with its desktop; m_Notes must therefore be read
    // before the quit below.
    auto* panel = new TNotifiedWindow;
    const TGfxRect rect{0, 0, 100, 100};
    ASSERT_TRUE(
        panel->Create(u"Info Screen", DS_VISIBLE | DS_ENABLED, &rect, m_Controller->GetGameDesktop(), 0));
    auto* button = new DWnd;
    ASSERT_TRUE(button->Create(u"Unit Screen Skill Button3", DS_VISIBLE | DS_ENABLED, &rect, panel, 0));
    auto* disabled = new DWnd;
    ASSERT_TRUE(disabled->Create(u"Unit Screen Skill Button1", DS_VISIBLE, &rect, panel, 0));
    // Button numbers count from zero: F4 is VK_F1 + 3 and presses Button3. By the same count F2
    // means the disabled Button1 and F1 means Button0, which does not exist.
    Press(VK_F4);
    ASSERT_EQ(panel->m_Notes.size(), 1u);
    // The button notifies its parent, so the panel sees the button as the sender.
    EXPECT_EQ(panel->m_Notes[0], (TNotifiedWindow::TNote{"Unit Screen Skill Button3", 2, 0}));
    // A disabled button and a missing one are not pressed.
    Press(uint8_t(VK_F1 + 1));
    Press(VK_F1);
    EXPECT_EQ(panel->m_Notes.size(), 1u);
    // Alt+F4 quits (the system dialog's question comes with the dialog), which ends the loop
    // and takes the windows with it.
    Input().PressKey(VK_F4, kmLAlt);
    // The key above went straight to Input() because Press would pump a loop that this key ends;
    // here the test waits for the thread instead.
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(m_Controller->GetState(), DMMIHandler::msQuitting);
}

TEST_F(DMMIHandlerKeysTest, SavedLocationsNeedAMapAndCoordinates)
{
    // The view on no map: the null id is stored and F5 then does nothing.
    Press(VK_F5, kmLCtrl);
    EXPECT_EQ(m_Controller->GetSavedLocation(0).m_Map, NullElementID);
    // Centring calls are compared with this count, so those made earlier do not matter.
    const size_t centres = m_View->Centres().size();
    Press(VK_F5);
    EXPECT_EQ(m_View->Centres().size(), centres);
    // On the map the place is stored, written and shown again.
    m_View->GetCamera().SetCenter(AccurateLocation(At(7, 8)));
    Press(uint8_t(VK_F5 + 1), kmLCtrl);
    EXPECT_EQ(m_Controller->GetSavedLocation(1).m_Map, m_Map->GetUniqueID());
    // The key is the slot number, F6 being VK_F5 + 1 and so slot 1, and the value starts with the
    // 7 and 8 the camera was centred on.
    EXPECT_EQ(GetPrivateProfileStdString("Locations", "1", "", DMMIHandler::c_SettingsFile), "7,8,5000");
    Press(uint8_t(VK_F5 + 1));
    ASSERT_EQ(m_View->Centres().size(), centres + 1);
    EXPECT_EQ(m_View->Centres().back(), At(7, 8));
    // A coordinate of 0 cannot be recalled.
    m_Controller->EditSavedLocation(2) = {m_Map->GetUniqueID(), 0, 8};
    // Slot 2 was filled directly with a valid map and a y of 8, so the x of 0 is the one reason
    // left for F7 to do nothing.
    Press(uint8_t(VK_F5 + 2));
    EXPECT_EQ(m_View->Centres().size(), centres + 1);
    // Page keys zoom while no window has the focus.
    Press(VK_NEXT);
    EXPECT_EQ(ViewCalls("Zoom 2"), 1u);
    m_Controller->SetFocusWindow(&m_Typing);
    Press(VK_PRIOR);
    // Page Up would have recorded a zoom of -2; with m_Typing focused the view gets none.
    EXPECT_EQ(ViewCalls("Zoom -2"), 0u);
}

TEST_F(DMMIHandlerKeysTest, CharactersGoToTheFocusWindowBeforeTheCommands)
{
    TUnit* first = Unit(0x6101, m_Client);
    TUnit* second = Unit(0x6102, m_Client);
    (void)m_Controller->SelectElement(first, false, false);
    // Stores the selection as group 1. Selecting the second unit afterwards makes a later recall
    // of the first one visible.
    Press('1', kmLCtrl);
    EXPECT_EQ(m_Controller->EditGroup(1).m_Count, 1);
    (void)m_Controller->SelectElement(second, false, false);

    // A digit with a box focused is the box's.
    m_Controller->SetFocusWindow(&m_Typing);
    Type("1");
    EXPECT_EQ(m_Typing.m_Characters, u"1");
    EXPECT_EQ(m_Controller->GetSingleSelected(), second);
    // So is Tab: the input switch stays.
    const bool inputSwitch = m_Controller->GetInputSwitch();
    Press(VK_TAB);
    // The key press reaches the box as the tab character, after the "1" typed before.
    EXPECT_EQ(m_Typing.m_Characters, u"1\t");
    EXPECT_EQ(m_Controller->GetInputSwitch(), inputSwitch);

    // Without a focus window the digit recalls the group and Tab flips the switch.
    m_Controller->SetFocusWindow(nullptr);
    Type("1");
    EXPECT_EQ(m_Controller->GetSingleSelected(), first);
    Press(VK_TAB);
    EXPECT_NE(m_Controller->GetInputSwitch(), inputSwitch);
    // The letters arm the actions for the player's own selection; Escape ends them.
    Type("a");
    // The selection is now the first unit, recalled from group 1 and owned by the client player.
    EXPECT_EQ(m_Controller->GetAction().Verb, 16 + 128);
    Press(VK_ESCAPE);
    EXPECT_EQ(m_Controller->GetAction().Verb, AI_VERB_NONE);
    Type("g");
    EXPECT_EQ(m_Controller->GetAction().Verb, 17 + 128);
    // A letter the selection cannot obey leaves the armed action as it was and does not clear it.
    Type("T");
    EXPECT_EQ(m_Controller->GetAction().Verb, 17 + 128);  // not a trader
}

TEST_F(DMMIHandlerKeysTest, AdminCharactersNeedTheAdminLevel)
{
    // With no focus window, a character that no command takes goes to the window under the
    // pointer.
    m_Controller->SetHoverWindow(&m_Typing);
    Press('G', kmLCtrl);
    // Ctrl with a letter arrives as its place in the alphabet: G is the seventh letter, hence
    // character 7.
    EXPECT_EQ(m_Typing.m_Characters, std::u16string(1, char16_t(7)));
    EXPECT_FALSE(m_Controller->IsGodModePlacement());
    m_Controller->SetAdminMode(1);
    Press('G', kmLCtrl);
    EXPECT_TRUE(m_Controller->IsGodModePlacement());
    // Still one character: in admin mode the command consumes the key and the hovered window gets
    // nothing.
    EXPECT_EQ(m_Typing.m_Characters.size(), 1u);
    Press('F', kmLCtrl);
    EXPECT_TRUE(m_Controller->GetFrameStatisticsSwitch());
    Press('G', kmLCtrl);
    EXPECT_FALSE(m_Controller->IsGodModePlacement());
}

TEST_F(DMMIHandlerKeysTest, AdminMessagesGoOnlyForAnAdminPlayer)
{
    // The mode alone is not enough, as m_Client is still the client player.
    m_Controller->SetAdminMode(1);
    TUnit* unit = Unit(0x6101, m_Client);
    (void)m_Controller->SelectElement(unit, false, false);
    // Not an admin player: refused with the notice, nothing sent.
    m_Sent.clear();
    m_Controller->SetChatInputText(u"2000");
    Press('Z', kmLCtrl);
    EXPECT_TRUE(SentOfType(MMIAdminMessages::c_RequestMsg).empty());
    // A refusal keeps the typed id in the chat box; a request that is sent empties it, as checked
    // in the loop below.
    EXPECT_EQ(m_Controller->GetChatInputText(), u"2000");

    TAdminPlayer* admin = Make<TAdminPlayer>(0x9000);
    admin->SetStateAndTicking(esPresent);
    m_World->InsertChild(*admin, false);
    m_Core.m_ClientPlayerElement = admin;
    // The high part 5 completes short ids: "2000" gives low part 0x2000 and becomes
    // 0x0000000500002000. The nine digits of "30000A000" carry their own high part 3 and stay as
    // typed.
    m_Core.SetServerElementID(TUniqueID{0x00000000, 0x05});
    // m_Player is used just for the accepted texts. The overlong one has 17 digits, one more than
    // a 64-bit id can hold.
    const struct
    {
        const char* m_Name;
        std::u16string m_Text;
        bool m_Sent;
        uint64_t m_Player;
    } requests[] = {
        {"an id completed with the server's", u"2000", true, 0x0000000500002000ull},
        {"a whole id", u"30000A000", true, 0x30000A000ull},
        {"lower case", u"a000", true, 0x000000050000A000ull},
        {"not a player's id", u"2001", false, 0},
        {"not hexadecimal", u"20G0", false, 0},
        {"trailing text", u"2000 ", false, 0},
        {"too long", u"12345678901234567", false, 0},
        {"empty", u"", false, 0},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.m_Name);
        m_Sent.clear();
        m_Controller->SetChatInputText(r.m_Text);
        Press('Z', kmLCtrl);
        const std::vector<TSentMsg> sent = SentOfType(MMIAdminMessages::c_RequestMsg);
        ASSERT_EQ(sent.size(), r.m_Sent ? 1u : 0u);
        if (!r.m_Sent)
        {
            // The refusal quotes the text as typed, including the trailing blank and the empty
            // text.
            EXPECT_NE(m_Controller->GetLastMessageLine().find(u"Cant understand requested ID :" + r.m_Text),
                      std::u16string::npos);
            continue;
        }
        EXPECT_EQ(sent[0].m_Target, 0u);
        TBody body;
        // The id is written twice, low part first, with the high part cut to its lowest byte:
        // 0x0000000500002000 gives 0x2000 and 5.
        body.U32(3).U32(0).U32(uint32_t(r.m_Player)).U32(uint32_t(r.m_Player >> 32) & 0xFF);
        body.U32(uint32_t(r.m_Player)).U32(uint32_t(r.m_Player >> 32) & 0xFF);
        EXPECT_EQ(sent[0].m_Body, body.Bytes());
        EXPECT_TRUE(m_Controller->GetChatInputText().empty());
    }

    // Ctrl+A asks for each selected element's machine states, last first.
    TUnit* other = Unit(0x6102, m_Client);
    (void)m_Controller->SelectElement(other, true, false);
    m_Sent.clear();
    Press('A', kmLCtrl);
    const std::vector<TSentMsg> states = SentOfType(MMIAdminMessages::c_AITransferStatesMsg);
    ASSERT_EQ(states.size(), 2u);
    // The request is addressed to the admin player, not to the selected unit.
    EXPECT_EQ(states[0].m_Target, 0x9000u);
    EXPECT_EQ(states[0].m_Body.size(), 117u);
    // Five 32-bit fields and one byte come first, 21 bytes in all, so index 21 is the lowest byte
    // of the element's id.
    EXPECT_EQ(states[0].m_Body[21], 0x02);  // 0x6102 first
    EXPECT_EQ(states[1].m_Body[21], 0x01);

    // Ctrl+S needs the god mode's placement.
    m_Sent.clear();
    Press('S', kmLCtrl);
    EXPECT_TRUE(SentOfType(MMIAdminMessages::c_ClusterBackupMsg).empty());
    // Switches the placement on, so the same Ctrl+S now sends.
    Press('G', kmLCtrl);
    Press('S', kmLCtrl);
    const std::vector<TSentMsg> backup = SentOfType(MMIAdminMessages::c_ClusterBackupMsg);
    ASSERT_EQ(backup.size(), 1u);
    // This is the server element's id: high part 5, low part 0.
    EXPECT_EQ(backup[0].m_Target, 0x0000000500000000ull);
    // Puts the fixture's own client player back before TearDown runs.
    m_Core.m_ClientPlayerElement = m_Client;
}

TEST_F(DMMIHandlerKeysTest, AdminMessagesAreLaidOutByteForByte)
{
    const TUniqueID player{0x12345000, 0x00AB03};  // high part 3, recycle counter 0xAB
    const TUniqueID other{0x00006000, 0x01};
    const TUniqueID element{0x0000ABCD, 0x02};
    const TUniqueID map{0x00001111, 0x04};
    // Copies target and body, then deletes the message, so the table below holds plain values. A
    // null message fails the EXPECT and gives an empty body instead of a crash; ASSERT cannot be
    // used in a lambda that returns a value.
    const auto bytes = [](CMsg* msg) {
        EXPECT_NE(msg, nullptr);
        std::vector<uint8_t> out;
        if (!msg)
            return std::make_pair(uint64_t(0), out);
        out.assign(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
        const uint64_t target = msg->GetElementID();
        CMsg_delete(msg);
        return std::make_pair(target, out);
    };
    // The messages are built while this table is filled, before any SCOPED_TRACE names a case. The
    // player request cuts the high part 0x00AB03 to 3, dropping the recycle counter, while the
    // machine states request keeps it whole. The coordinate -2 is sent as 0xFFFFFFFE. In the last
    // body the fields take 5 * 4 + 1 + 2 * 4 = 29 bytes, and zeros fill it up to 117.
    const struct
    {
        const char* m_Name;
        std::pair<uint64_t, std::vector<uint8_t>> m_Made;
        uint64_t m_Target;
        std::vector<uint8_t> m_Body;
    } cases[] = {
        {"44 cluster back-up", bytes(MMIAdminMessages::BuildClusterBackup(other)), other.Get64(),
         TBody().U32(1).U32(0).U16(0).U32(0).Bytes()},
        {"30 player request", bytes(MMIAdminMessages::BuildPlayerRequest(player)), 0,
         TBody().U32(3).U32(0).U32(0x12345000).U32(3).U32(0x12345000).U32(3).Bytes()},
        {"25 set position", bytes(MMIAdminMessages::BuildSetPosition(player, element, map, 70, -2)),
         player.Get64(),
         TBody().U32(0xABCD).U32(2).U32(0x1111).U32(4).U32(70).U32(0xFFFFFFFE).U8(1).U8(16).Bytes()},
        {"131 machine states", bytes(MMIAdminMessages::BuildAIStatesRequest(player, other, element)),
         player.Get64(),
         TBody()
             .U32(0x12345000)
             .U32(0x00AB03)
             .U32(0x6000)
             .U32(1)
             .U32(0)
             .U8(255)
             .U32(0xABCD)
             .U32(2)
             .Zeros(117 - 29)
             .Bytes()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(c.m_Made.first, c.m_Target);
        EXPECT_EQ(c.m_Made.second, c.m_Body);
    }
}

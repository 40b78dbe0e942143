/*
 * Checks the debug window in two ways. The static builders are called directly, and the target and
 * body of each message are compared with a body laid out by hand. The buttons are pressed by
 * number inside a started interface, and the outcome is read from the recorded messages, the
 * controller's last message line or the view's list of centres. Selection, chat text and the
 * client's type are shared state, which a test has to prepare before the press it wants to see.
 */
#include <gtest/gtest.h>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/camera/C3DCamera.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "faceplate/mmi/DDebugWnd.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/tests/TMMIWorldFixture.h"
#include "rulebook/place/CPlaceElement.h"
#include "wirebus/CMsg.h"

namespace
{
// The debug window's buttons against a running interface; the messages leave through the
// recording transport.
class DDebugWndTest : public TMMIWorldFixture
{
protected:
    void SetUp() override
    {
        TMMIWorldFixture::SetUp();
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        if (!types.IsRegistered(CAdminPlayerElement::c_ElementType))
            types.RegisterElementClass(CAdminPlayerElement::c_ElementType, CPlayerElement::c_ElementType,
                                       &ElementFactory<CAttributeElement>, uint32_t(sizeof(CPlayerElement)), 0,
                                       "AdminPlayer", "", 0.f, nullptr, esPresent, true);
        ASSERT_TRUE(Start());
        EnterGame();
        m_Window.SetTestWindow(&m_Test);
    }
    void MakeClientAdmin()
    {
        m_Client->SetType(CAdminPlayerElement::c_ElementType);
    }
    // Clearing the record before the press and pumping after it means the result holds what this
    // press caused, not leftovers from an earlier button.
    std::vector<TSentMsg> SentAfter(int32_t button)
    {
        m_Sent.clear();
        m_Window.Press(button);
        Pump();
        return m_Sent;
    }
    DDebugWnd m_Window;
    DTestWnd m_Test;
};

// Takes over the message: target and body are copied out before CMsg_delete, as nothing may be
// read from it afterwards. A null message fails the expectation and comes back as target 0 with no
// bytes, so the caller can still compare.
std::pair<uint64_t, std::vector<uint8_t>> Made(CMsg* msg)
{
    EXPECT_NE(msg, nullptr);
    std::vector<uint8_t> out;
    if (!msg)
        return {0, out};
    out.assign(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
    const uint64_t target = msg->GetElementID();

    CMsg_delete(msg);
    return {target, out};
}

// Appends exactly field 16-bit units: the text first, then zeros. "Bo" with 24 gives 2 letters and
// 22 zeros, 48 bytes. A text of 24 or more would leave no closing zero, which is why the long name
// is passed in cut to 23.
TBody Units(TBody body, std::u16string_view text, size_t field)
{
    for (size_t i = 0; i < field; ++i)
        body.U16(i < text.size() ? uint16_t(text[i]) : 0);
    return body;
}
}  // namespace

TEST_F(DDebugWndTest, MessagesAreLaidOutByteForByte)
{
    const TUniqueID player{0x12345000, 0x00AB03};
    const TUniqueID element{0x0000ABCD, 0x02};
    const TUniqueID map{0x00001111, 0x04};
    const std::u16string name = u"abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
    // In the rows an id is written as its two halves, in the order given above. The long name's
    // body is 8 bytes of id and 24 units, 56 bytes. The coordinate -2 is expected as 0xFFFFFFFE,
    // its 32-bit two's complement.
    const struct
    {
        const char* m_Name;
        std::pair<uint64_t, std::vector<uint8_t>> m_Made;
        uint64_t m_Target;
        std::vector<uint8_t> m_Body;
    } cases[] = {
        {"29 change name, cut to 23 and a zero", Made(DDebugWnd::BuildChangeName(player, element, name)),
         player.Get64(), Units(TBody().U32(0xABCD).U32(2), name.substr(0, 23), 24).Bytes()},
        {"29 short name", Made(DDebugWnd::BuildChangeName(player, element, u"Bo")), player.Get64(),
         Units(TBody().U32(0xABCD).U32(2), u"Bo", 24).Bytes()},
        {"21 kill", Made(DDebugWnd::BuildKillElement(player, element)), player.Get64(),
         TBody().U32(0xABCD).U32(2).Bytes()},
        {"30 server info", Made(DDebugWnd::BuildServerInfoRequest()), WorldElementID.Get64(),
         TBody().U32(4).U32(0).U32(2).Zeros(12).Bytes()},
        {"25 set position", Made(DDebugWnd::BuildSetPosition(element, map, 70, -2)), WorldElementID.Get64(),
         TBody().U32(0xABCD).U32(2).U32(0x1111).U32(4).U32(70).U32(0xFFFFFFFE).U8(1).U8(16).Bytes()},
        {"25 without a map", Made(DDebugWnd::BuildSetPosition(element, NullElementID, 3, 4)),
         WorldElementID.Get64(), TBody().U32(0xABCD).U32(2).U32(0).U32(0).U32(3).U32(4).U8(1).U8(16).Bytes()},
        {"128 broadcast", Made(DDebugWnd::BuildBroadcast(player, u"Hi")), player.Get64(),
         TBody().U32(1).U32(0).U32(0).U32(0).U32(7).U16('H').U16('i').U16(0).Bytes()},
        {"56 consistency", Made(DDebugWnd::BuildConsistency(player, element)), player.Get64(),
         TBody().U32(0xABCD).U32(2).Zeros(16).Bytes()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(c.m_Made.first, c.m_Target);
        EXPECT_EQ(c.m_Made.second, c.m_Body);
    }
}

TEST_F(DDebugWndTest, BroadcastIsCutTo117Characters)
{
    const std::u16string text(200, u'x');
    const auto made = Made(DDebugWnd::BuildBroadcast(TUniqueID{0x6000, 0}, text));
    // Five 32-bit values make 20 bytes, 117 characters take 234 and the closing zero 2, so 256 in
    // all. The last x starts at byte 252 and the zero fills bytes 254 and 255.
    ASSERT_EQ(made.second.size(), 22u + 2 * 117);
    EXPECT_EQ(made.second[20 + 2 * 116], 'x');
    EXPECT_EQ(made.second[20 + 2 * 117], 0);
    EXPECT_EQ(made.second[20 + 2 * 117 + 1], 0);
}

TEST_F(DDebugWndTest, AdminButtonsNeedAnAdminPlayer)
{
    // The unit is selected first, so that a missing selection cannot be the reason for a refusal.
    TUnit* unit = Unit(0x6101, m_Client);
    (void)m_Controller->SelectElement(unit, false, false);
    for (int32_t button : {3, 4, 5, 6, 7, 10})
    {
        SCOPED_TRACE(button);
        EXPECT_TRUE(SentAfter(button).empty());
        EXPECT_NE(m_Controller->GetLastMessageLine().find(u"Option Avilable only for admin"), std::u16string::npos);
    }
    // The view's buttons work for everyone.
    (void)SentAfter(1);
    // The selected unit is not a place, so this press fails at the view's own check and not at the
    // admin one.
    EXPECT_NE(m_Controller->GetLastMessageLine().find(u"No valid place selected"), std::u16string::npos);
}

TEST_F(DDebugWndTest, AdminButtonsSendTheirMessages)
{
    MakeClientAdmin();
    TUnit* unit = Unit(0x6101, m_Client);
    const uint64_t client = m_Client->GetUniqueID().Get64();

    // Nothing selected: refused with the reason.
    for (const auto& [button, reason] : {std::pair<int32_t, const char16_t*>{3, u"No Elemenet Selected"},
                                         {4, u"No Elemenet Selected"},
                                         {7, u"No valid element selected"},
                                         {10, u"No valid element selected"}})
    {
        SCOPED_TRACE(button);
        EXPECT_TRUE(SentAfter(button).empty());
        EXPECT_NE(m_Controller->GetLastMessageLine().find(reason), std::u16string::npos);
    }
    (void)m_Controller->SelectElement(unit, false, false);
    // With a unit selected and the text emptied, the next check is reached. Buttons 3 and 6 both
    // take their text from the chat input, and each refuses an empty one in its own words.
    m_Controller->SetChatInputText(u"");
    EXPECT_TRUE(SentAfter(3).empty());
    EXPECT_NE(m_Controller->GetLastMessageLine().find(u"Cant Nullify Name"), std::u16string::npos);
    EXPECT_TRUE(SentAfter(6).empty());
    EXPECT_NE(m_Controller->GetLastMessageLine().find(u"Can't send empty messages"), std::u16string::npos);

    m_Controller->SetChatInputText(u"Rex");
    const struct
    {
        int32_t m_Button;
        uint16_t m_Type;
        uint64_t m_Target;
    } rows[] = {
        {3, DDebugWnd::c_ChangeNameMsg, client},
        {4, DDebugWnd::c_KillElementMsg, client},
        {5, DDebugWnd::c_RequestMsg, WorldElementID.Get64()},
        {6, DDebugWnd::c_ChatMsg, client},
        {7, DDebugWnd::c_SetPositionMsg, WorldElementID.Get64()},
        {10, DDebugWnd::c_ConsistencyMsg, client},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.m_Button);
        const std::vector<TSentMsg> sent = SentAfter(r.m_Button);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].m_Type, r.m_Type);
        EXPECT_EQ(sent[0].m_Target, r.m_Target);
        // The request and the chat message do not begin with the selected element's id, so they
        // are left out. For the others the id's low 16 bits are read low byte first: 0x01, then
        // 0x61.
        if (r.m_Type != DDebugWnd::c_RequestMsg && r.m_Type != DDebugWnd::c_ChatMsg)
        {
            ASSERT_GE(sent[0].m_Body.size(), 4u);
            EXPECT_EQ(sent[0].m_Body[0] | (sent[0].m_Body[1] << 8), 0x6101);
        }
    }
}

// The pages run from 0 to 2; button 9 steps back and button 8 forward. The presses go 0, 2, 0, 1,
// 2, 0, so both ends are crossed.
TEST_F(DDebugWndTest, PageButtonsWrapTheTestWindowsPages)
{
    EXPECT_EQ(m_Test.GetPage(), 0);
    m_Window.Press(9);
    EXPECT_EQ(m_Test.GetPage(), 2);
    m_Window.Press(8);
    EXPECT_EQ(m_Test.GetPage(), 0);
    m_Window.Press(8);
    m_Window.Press(8);
    EXPECT_EQ(m_Test.GetPage(), 2);
    m_Window.Press(8);
    EXPECT_EQ(m_Test.GetPage(), 0);
}

TEST_F(DDebugWndTest, InnerMapViewsEnterAndLeaveAPlace)
{
    // On the outer map nothing is left.
    CBaseElement* outer = Make<CBaseElement>(4);
    outer->SetType(1);
    m_View->GetCamera().SetCenter(AccurateLocation(CMapLocation(outer, 5, 5)));
    // The count is kept because a refused press must also add no centre, which the message line
    // alone would not prove.
    const size_t centres = m_View->Centres().size();
    m_Window.Press(2);
    EXPECT_NE(m_Controller->GetLastMessageLine().find(u"Not viewing inner map"), std::u16string::npos);
    EXPECT_EQ(m_View->Centres().size(), centres);

    // The place stands at 12, 14. Entering centres on the same numbers with the place itself as
    // the map, and leaving returns to that spot on the map outside.
    TUnit* place = Unit(0x6201, m_Client, CPlaceElement::c_ElementType, 12, 14);
    (void)m_Controller->SelectElement(place, false, false);
    m_Window.Press(1);
    EXPECT_NE(m_Controller->GetLastMessageLine().find(u"Entering view of "), std::u16string::npos);
    ASSERT_FALSE(m_View->Centres().empty());
    EXPECT_EQ(m_View->Centres().back(), CMapLocation(place, 12, 14));
    // The view takes the centre with its next frame.
    m_View->GetCamera().SetCenter(AccurateLocation(m_View->Centres().back()));

    m_Window.Press(2);
    EXPECT_NE(m_Controller->GetLastMessageLine().find(u"Leaving view of "), std::u16string::npos);
    EXPECT_EQ(m_View->Centres().back(), At(12, 14));
    // Entering and leaving move the view and must send no position message for the element.
    EXPECT_TRUE(SentOfType(DDebugWnd::c_SetPositionMsg).empty());
}

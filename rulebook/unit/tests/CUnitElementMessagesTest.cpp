#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "wirebus/CMsg.h"

namespace
{
// A unit that keeps what it would show over itself.
class TShoutingUnit : public CUnitElement
{
public:
    using CUnitElement::CUnitElement;
    void MMIShout(const std::u16string& text, bool, bool, uint32_t, int32_t) override { m_Shouts.push_back(text); }
    using CUnitElement::MMIShout;
    std::vector<std::u16string> m_Shouts;
};

std::vector<uint8_t> Wide(const std::u16string& text, size_t bytes)
{
    std::vector<uint8_t> body(bytes, 0);
    for (size_t i = 0; i < text.size() && 2 * i + 1 < bytes; ++i)
    {
        body[2 * i] = static_cast<uint8_t>(text[i]);
        body[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return body;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CUnitElementMessagesTest : public TFightingWorldFixture
{
protected:
    bool Handle(CUnitElement& unit, uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, unit.GetUniqueID());
        const bool handled = unit.HandleMessage(msg);
        CMsg_delete(msg);
        return handled;
    }
};

TEST_F(CUnitElementMessagesTest, ChatTextsAreBoundedByTheBody)
{
    Begin();
    auto* unit = Fighter<TShoutingUnit>(0x2101, *m_Avatar, 40, 41);
    const std::u16string full(127, u'x');
    struct TCase
    {
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
        std::u16string m_Shown;
    };
    const TCase cases[] = {
        {umUnitChat, Wide(u"hello", 256), u"hello"},
        {umUnitChatBS, Wide(u"h\u00e9llo \u4e16", 256), u"h\u00e9llo \u4e16"},
        // No terminator anywhere in the body: cut at 127 characters.
        {umUnitChat, Wide(std::u16string(128, u'y'), 256), std::u16string(127, u'y')},
        {umUnitChat, Wide(full, 256), full},
        // A body cut short (odd length included) is read as far as it goes.
        {umUnitChatBS, Wide(u"abc", 5), u"ab"},
        {umUnitChat, {}, u""},
    };
    for (const TCase& c : cases)
    {
        unit->m_Shouts.clear();
        EXPECT_TRUE(Handle(*unit, c.m_Id, c.m_Body));
        ASSERT_EQ(unit->m_Shouts.size(), 1u);
        EXPECT_EQ(unit->m_Shouts[0], c.m_Shown);
    }
}

TEST_F(CUnitElementMessagesTest, ChatAndSacrificeOutOfViewAreOnlyLogged)
{
    Begin();
    auto* far = Fighter<TShoutingUnit>(0x2102, *m_Monsters, 40 + 6 * _SIZE_OF_SQUARE_, 40);
    ASSERT_FALSE(far->IsInMySoldierSquare());
    EXPECT_TRUE(Handle(*far, umUnitChat, Wide(u"hi", 256)));
    EXPECT_TRUE(far->m_Shouts.empty());
    // The effect forms act wherever the unit is.
    EXPECT_TRUE(Handle(*far, umUnitChatBS, Wide(u"hi", 256)));
    EXPECT_EQ(far->m_Shouts.size(), 1u);
    EXPECT_TRUE(Handle(*far, umSacrificeUnit, {}));
    EXPECT_GT(static_cast<int32_t>(far->GetElementState()), esDead);
    EXPECT_TRUE(Handle(*far, umSacrificeUnitBS, {}));
    EXPECT_LE(static_cast<int32_t>(far->GetElementState()), esDead);
    EXPECT_EQ(far->GetAttackerID(), m_Monsters->GetUniqueID());

    auto* mine = Fighter<TShoutingUnit>(0x2103, *m_Avatar, 40, 41);
    EXPECT_TRUE(Handle(*mine, umSacrificeUnit, {}));
    EXPECT_LE(static_cast<int32_t>(mine->GetElementState()), esDead);
}

TEST_F(CUnitElementMessagesTest, TheCommandBonusGoesOnlyToUnitsThatTakeIt)
{
    Begin();
    auto* unit = Fighter<CUnitElement>(0x2104, *m_Avatar, 40, 41);
    const std::vector<uint8_t> toUnit = Concat(Id(unit->GetUniqueID()), {1, 2, 3, 4});
    // A plain unit takes no bonus; a fighter that is no unit, an unknown id and a short body neither.
    EXPECT_FALSE(Handle(*unit, umCommandBonus, toUnit));
    EXPECT_FALSE(Handle(*unit, umCommandBonus, Concat(Id(m_A->GetUniqueID()), {1, 2, 3, 4})));
    EXPECT_FALSE(Handle(*unit, umCommandBonus, Concat(Id(TUniqueID::FromParts(0x9999, 0)), {1, 2, 3, 4})));
    EXPECT_FALSE(Handle(*unit, umCommandBonus, {1, 2, 3}));
}

TEST_F(CUnitElementMessagesTest, TheChatAndSacrificeSenders)
{
    Begin();
    auto* unit = Fighter<CUnitElement>(0x2105, *m_Avatar, 40, 41);
    m_Loopback->ClearCaptured();
    EXPECT_TRUE(unit->SendUnitChatMsg(std::u16string(127, u'z')));
    EXPECT_TRUE(unit->SendUnitChatMsg(u"ok"));
    EXPECT_FALSE(unit->SendUnitChatMsg(std::u16string(128, u'z')));
    const std::vector<TCapturedMsg> chats = SentOfType(umUnitChat);
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].m_Image.size(), 297u);
    EXPECT_EQ(ElementOf(chats[0]), unit->GetUniqueID().Get64());
    const std::vector<uint8_t> body = BodyOf(chats[1]);
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 6), (std::vector<uint8_t>{'o', 0, 'k', 0, 0, 0}));
    EXPECT_EQ(BodyOf(chats[0])[254], 0);   // the terminator after 127 characters

    EXPECT_TRUE(unit->SendSacrificeUnitMsg());
    const std::vector<TCapturedMsg> sacrifices = SentOfType(umSacrificeUnit);
    ASSERT_EQ(sacrifices.size(), 1u);
    EXPECT_EQ(sacrifices[0].m_Image.size(), 41u);
}
}  // namespace

namespace
{
TEST_F(CUnitElementMessagesTest, TheServersLoadAndItsWayOut)
{
    Begin();
    auto* carrier = Fighter<CUnitElement>(0x2201, *m_Avatar, 40, 41);
    auto* passenger = Fighter<CUnitElement>(0x2202, *m_Avatar, 41, 41);
    auto* far = Fighter<CUnitElement>(0x2203, *m_Monsters, 40 + 6 * _SIZE_OF_SQUARE_, 40);
    carrier->SetCommandItemID(TUniqueID::FromParts(0x55, 0));
    const std::vector<uint8_t> loadPassenger = Id(passenger->GetUniqueID());

    // Malformed: unknown, not a unit, too short, itself, out of view; each logged and dropped.
    struct TCase
    {
        const char* m_What;
        std::vector<uint8_t> m_Body;
    };
    const TCase malformed[] = {
        {"unknown", Id(TUniqueID::FromParts(0x9999, 0))},
        {"not a unit", Id(m_A->GetUniqueID())},
        {"too short", {1, 2, 3}},
        {"itself", Id(carrier->GetUniqueID())},
        {"out of view", Id(far->GetUniqueID())},
    };
    for (const TCase& c : malformed)
    {
        SCOPED_TRACE(c.m_What);
        const size_t before = m_Log->Count("Recoverable error.");
        EXPECT_TRUE(Handle(*carrier, umLoadUnitBSAction, c.m_Body));
        EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
        EXPECT_EQ(carrier->GetChildCount(), 0u);
        EXPECT_EQ(carrier->GetCommandItemID(), TUniqueID::FromParts(0x55, 0));
    }

    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSAction, loadPassenger));
    EXPECT_TRUE(passenger->IsContained());
    EXPECT_EQ(passenger->GetParent(), static_cast<CBTreeElement*>(carrier));
    EXPECT_EQ(carrier->GetCommandItemID(), NullElementID);
    // Loaded already: told so, nothing changes.
    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSAction, loadPassenger));
    EXPECT_EQ(m_Log->Count("to Load a unit out of view range"), 1u);
    // A passenger cannot take in the unit that carries it.
    EXPECT_FALSE(passenger->ContainUnit(*carrier));

    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSEffect, loadPassenger));
    EXPECT_FALSE(passenger->IsContained());
    EXPECT_FALSE(passenger->IsInRevPos());
    EXPECT_EQ(passenger->GetParent(), static_cast<CBTreeElement*>(m_Avatar));
    const size_t before = m_Log->Count("Recoverable error.");
    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSEffect, Id(TUniqueID::FromParts(0x9998, 0))));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
}
}  // namespace

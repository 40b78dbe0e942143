/*
 * Feeds hand-built message bodies to units through HandleMessage and compares unit, item, place
 * and log state afterwards; the sender tests go the other way and read the bytes that reach the
 * loopback. Two fixtures share the fighting world: one leaves its tests to make their units, the
 * other prepares two units and a loose item and can add places. Orders such as umPickItem leave a
 * command and a walk target on the unit, while the server's action and effect forms change parent,
 * position or life at once. False from the handler means a refusal; a malformed message is mostly
 * consumed with true and one logged error.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "bedrock/ai/CVariant.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "bedrock/map/TMapTables.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "rulebook/unit/tests/TOpenTestElements.h"
#include "wirebus/CMsg.h"

namespace
{
// A unit that keeps what it would show over itself.
class TShoutingUnit : public CUnitElement
{
public:
    using CUnitElement::CUnitElement;
    // Records the text instead of showing it, so a test can count the calls and compare the
    // strings. Overriding one overload hides the base class's others of the same name, which is
    // why the using declaration follows.
    void MMIShout(const std::u16string& text, bool, bool, uint32_t, int32_t) override { m_Shouts.push_back(text); }
    using CUnitElement::MMIShout;
    std::vector<std::u16string> m_Shouts;
};

// Lays text out as little-endian 16-bit characters in a body of exactly the given size, with zeros
// after the text. A character goes in only if both of its bytes fit: "abc" in 5 bytes gives a, b
// and one zero byte, while 128 characters in 256 bytes leave no room for a terminator.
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

// Takes the first vector by value, so the caller's own copy stays as it was and the extended one
// is returned.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CUnitElementMessagesTest : public TFightingWorldFixture
{
protected:
    // Addresses the message to the unit itself and passes back the handler's own result. The
    // message is released here after handling, so a test must look at the unit and the log, never
    // at the message.
    bool Handle(CUnitElement& unit, uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, unit.GetUniqueID());
        const bool handled = unit.HandleMessage(msg);
        CMsg_delete(msg);
        return handled;
    }
};

// The handler must stop at a terminator, at 127 characters or at the end of the body, whichever
// comes first. Even an empty body counts as handled and shows one empty text.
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
        // The same unit serves all cases, so the record is emptied first; otherwise the size check
        // below would also count the earlier shouts.
        unit->m_Shouts.clear();
        EXPECT_TRUE(Handle(*unit, c.m_Id, c.m_Body));
        ASSERT_EQ(unit->m_Shouts.size(), 1u);
        EXPECT_EQ(unit->m_Shouts[0], c.m_Shown);
    }
}

// The plain forms depend on the unit being in view and the BS forms do not. All of them return
// true, so the result alone cannot tell whether anything happened; the shouts and the element
// state have to be checked.
TEST_F(CUnitElementMessagesTest, ChatAndSacrificeOutOfViewAreOnlyLogged)
{
    Begin();
    auto* far = Fighter<TShoutingUnit>(0x2102, *m_Monsters, 40 + 6 * _SIZE_OF_SQUARE_, 40);
    // The rest of the test rests on this distance. If six squares away still counted as in view,
    // the plain chat would be shown and the checks after it would mean nothing.
    ASSERT_FALSE(far->IsInMySoldierSquare());
    EXPECT_TRUE(Handle(*far, umUnitChat, Wide(u"hi", 256)));
    EXPECT_TRUE(far->m_Shouts.empty());
    // The effect forms act wherever the unit is.
    EXPECT_TRUE(Handle(*far, umUnitChatBS, Wide(u"hi", 256)));
    EXPECT_EQ(far->m_Shouts.size(), 1u);
    EXPECT_TRUE(Handle(*far, umSacrificeUnit, {}));
    // States are compared by order: esDead and everything below it count as dead, so a living unit
    // is one whose state lies above it.
    EXPECT_GT(static_cast<int32_t>(far->GetElementState()), esDead);
    EXPECT_TRUE(Handle(*far, umSacrificeUnitBS, {}));
    EXPECT_LE(static_cast<int32_t>(far->GetElementState()), esDead);
    // A sacrifice is booked against the unit's own player: the attacker id becomes that of the
    // player the unit was made for.
    EXPECT_EQ(far->GetAttackerID(), m_Monsters->GetUniqueID());

    // The same plain message does kill a unit near the player, which shows that the distance, not
    // the message type, kept the other one alive.
    auto* mine = Fighter<TShoutingUnit>(0x2103, *m_Avatar, 40, 41);
    EXPECT_TRUE(Handle(*mine, umSacrificeUnit, {}));
    EXPECT_LE(static_cast<int32_t>(mine->GetElementState()), esDead);
}

TEST_F(CUnitElementMessagesTest, TheCommandBonusGoesOnlyToUnitsThatTakeIt)
{
    Begin();
    auto* unit = Fighter<CUnitElement>(0x2104, *m_Avatar, 40, 41);
    // A well-formed body is the 8-byte target id followed by four more bytes. With this one the
    // refusal must come from the unit, since nothing is wrong with the message itself.
    const std::vector<uint8_t> toUnit = Concat(Id(unit->GetUniqueID()), {1, 2, 3, 4});
    // A plain unit takes no bonus; a fighter that is no unit, an unknown id and a short body neither.
    EXPECT_FALSE(Handle(*unit, umCommandBonus, toUnit));
    EXPECT_FALSE(Handle(*unit, umCommandBonus, Concat(Id(m_A->GetUniqueID()), {1, 2, 3, 4})));
    EXPECT_FALSE(Handle(*unit, umCommandBonus, Concat(Id(TUniqueID::FromParts(0x9999, 0)), {1, 2, 3, 4})));
    EXPECT_FALSE(Handle(*unit, umCommandBonus, {1, 2, 3}));
}

// Checks the length limit and the exact layout of what is sent. 127 characters are accepted and
// 128 refused, and a refused text must not reach the loopback, so three calls leave two captured
// messages.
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
    // An image is a 41-byte header plus the body. Chat has a fixed 256-byte body whatever the text
    // length, which gives 297; the sacrifice further down has no body and is 41 bytes long.
    EXPECT_EQ(chats[0].m_Image.size(), 297u);
    EXPECT_EQ(ElementOf(chats[0]), unit->GetUniqueID().Get64());
    const std::vector<uint8_t> body = BodyOf(chats[1]);
    // Two characters take four bytes, low byte first, and the next two zeros end the text.
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 6), (std::vector<uint8_t>{'o', 0, 'k', 0, 0, 0}));
    EXPECT_EQ(BodyOf(chats[0])[254], 0);  // the terminator after 127 characters

    EXPECT_TRUE(unit->SendSacrificeUnitMsg());
    const std::vector<TCapturedMsg> sacrifices = SentOfType(umSacrificeUnit);
    ASSERT_EQ(sacrifices.size(), 1u);
    EXPECT_EQ(sacrifices[0].m_Image.size(), 41u);
}
}  // namespace

namespace
{
// Follows one passenger into its carrier by the action form and out again by the effect form. Here
// even plain units carry out the server's load, although an order to load is refused by a plain
// unit elsewhere in these tests.
TEST_F(CUnitElementMessagesTest, TheServersLoadAndItsWayOut)
{
    Begin();
    auto* carrier = Fighter<CUnitElement>(0x2201, *m_Avatar, 40, 41);
    auto* passenger = Fighter<CUnitElement>(0x2202, *m_Avatar, 41, 41);
    auto* far = Fighter<CUnitElement>(0x2203, *m_Monsters, 40 + 6 * _SIZE_OF_SQUARE_, 40);
    // A command item is set beforehand so that its fate is visible: malformed loads must leave it
    // alone, and the successful one must clear it.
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
        // The log keeps counting through the whole test, so each case compares with the count
        // taken just before it instead of with a fixed number.
        const size_t before = m_Log->Count("Recoverable error.");
        EXPECT_TRUE(Handle(*carrier, umLoadUnitBSAction, c.m_Body));
        EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
        EXPECT_EQ(carrier->GetChildCount(), 0u);
        EXPECT_EQ(carrier->GetCommandItemID(), TUniqueID::FromParts(0x55, 0));
    }

    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSAction, loadPassenger));
    EXPECT_TRUE(passenger->IsContained());
    EXPECT_EQ(passenger->GetParent(), static_cast<CBTreeElement*>(carrier));
    // Carrying out the load ends the pending command, so the item id set at the start is gone.
    EXPECT_EQ(carrier->GetCommandItemID(), NullElementID);
    // Loaded already: told so, nothing changes.
    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSAction, loadPassenger));
    EXPECT_EQ(m_Log->Count("to Load a unit out of view range"), 1u);
    // A passenger cannot take in the unit that carries it.
    EXPECT_FALSE(passenger->ContainUnit(*carrier));

    // The effect form hands the passenger back to its player in the tree but does not put it on
    // the map: it is neither contained nor in the position table afterwards.
    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSEffect, loadPassenger));
    EXPECT_FALSE(passenger->IsContained());
    EXPECT_FALSE(passenger->IsInRevPos());
    EXPECT_EQ(passenger->GetParent(), static_cast<CBTreeElement*>(m_Avatar));
    const size_t before = m_Log->Count("Recoverable error.");
    EXPECT_TRUE(Handle(*carrier, umLoadUnitBSEffect, Id(TUniqueID::FromParts(0x9998, 0))));
    EXPECT_EQ(m_Log->Count("Recoverable error."), before + 1);
}
}  // namespace

namespace
{
constexpr uint8_t c_ThingType = 72;

// Prepares two units of the same player side by side at (40,42) and (41,42) and a loose item at
// (40,43), next to both. Tests that need places add them through Place, which also registers them
// for removal.
class CUnitElementMessagesItemsTest : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_Unit = Fighter<CUnitElement>(0x2301, *m_Avatar, 40, 42);
        m_Other = Fighter<CUnitElement>(0x2302, *m_Avatar, 41, 42);
        m_Thing = Thing(0x2310, 40, 43);
    }
    void TearDown() override
    {
        // Places still on the map are taken off before the base fixture dismantles the world. One
        // that already lost its position is skipped.
        for (CPlaceElement* place : m_Places)
            if (place->IsInRevPos())
                place->SetPosition(NULLPOINT);
        TFightingWorldFixture::TearDown();
    }
    // Makes an item that belongs to no player: owner and controller are the global root. Units are
    // its valid users and no user type is excluded, so picking and using it are not refused on
    // those grounds. It is set up completely before it gets a position.
    CItemElement* Thing(uint32_t low, int32_t x, int32_t y)
    {
        auto* item = Make<CItemElement>(low, esDead);
        item->SetType(c_ThingType);
        item->SetOwner(m_Core.GetGlobalRoot());
        item->ChangeControllerOfSubTree(*m_Core.GetGlobalRoot(), false, false);
        item->SetValidUser(cetUnitElement);
        item->SetInvalidUser(CItemElement::c_NoInvalidUser);
        item->SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        return item;
    }
    // Makes a working place under the monsters player and puts it on the world map. It is a map of
    // its own too, so a location can name it as its map, as the entering test does with cell
    // (3,4).
    TOpenPlace* Place(uint32_t low, int32_t x, int32_t y)
    {
        auto* place =
            CreateElementInChunk<TOpenPlace>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*place);
        place->SetOwner(m_Monsters);
        place->ChangeControllerOfSubTree(*m_Monsters, false, false);
        place->SetType(cetWildernessBuilding);
        // Places have state values of their own but keep them in the common element state, hence
        // the cast.
        place->SetElementState(static_cast<TElementState>(psWorking));
        place->SetPositionoffsets(2, 2);
        place->SetTerrainBelowPlace(0x45);
        place->SetPosition(CMapLocation(m_World, x, y));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        // Without this entry TearDown would not know the place and would leave it standing on the
        // map.
        m_Places.push_back(place);
        return place;
    }
    bool Handle(CUnitElement& unit, uint16_t id, const std::vector<uint8_t>& body)
    {
        CMsg* msg = m_Msgs.WithBody(id, body, 0, unit.GetUniqueID());
        const bool handled = unit.HandleMessage(msg);
        CMsg_delete(msg);
        return handled;
    }
    // Encodes a location as 16 bytes: the 8-byte map id, then x and y as 32-bit values, low byte
    // first. For x = 0x102 the bytes are 02 01 00 00. A null map is written as NullElementID.
    static std::vector<uint8_t> Location(const CMapLocatedElement* map, int32_t x, int32_t y)
    {
        std::vector<uint8_t> body = Id(map ? map->GetUniqueID() : NullElementID);
        for (int32_t v : {x, y})
            for (int i = 0; i < 4; ++i)
                body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return body;
    }
    // In the give messages the receiver comes first and the item second; swapping them would name
    // an item as the receiver.
    std::vector<uint8_t> IdPair(const TUniqueID& a, const TUniqueID& b) { return Concat(Id(a), Id(b)); }
    // A running total, so a caller that expects one new error has to take the count before the
    // message and compare afterwards.
    size_t Recoverable() { return m_Log->Count("Recoverable error."); }

    CUnitElement* m_Unit = nullptr;
    CUnitElement* m_Other = nullptr;
    CItemElement* m_Thing = nullptr;
    std::vector<CPlaceElement*> m_Places;
};

// Takes one item from the ground to the first unit, on to the second and back to the ground,
// through the server's messages alone. The closing count proves that none of these valid steps
// logged a recoverable error.
TEST_F(CUnitElementMessagesItemsTest, TheServersPickDropAndGiveMoveTheThing)
{
    const std::vector<uint8_t> thing = Id(m_Thing->GetUniqueID());
    m_Unit->SetCommandItemID(m_Thing->GetUniqueID());
    EXPECT_TRUE(Handle(*m_Unit, umPickItemBSAction, thing));
    EXPECT_TRUE(m_Thing->IsContained());
    EXPECT_EQ(m_Thing->GetParent(), static_cast<CBTreeElement*>(m_Unit));
    EXPECT_EQ(m_Unit->GetCommandItemID(), NullElementID);
    EXPECT_EQ(m_Log->Count("has been taken by element"), 1u);
    EXPECT_EQ(m_Unit->GetCarriedItemCount(), 1);

    // Used, then given: the giver's use is reversed and the receiver holds it.
    ASSERT_TRUE(m_Thing->TryUse(m_Unit));
    EXPECT_TRUE(Handle(*m_Unit, umGiveBSAction, IdPair(m_Other->GetUniqueID(), m_Thing->GetUniqueID())));
    EXPECT_FALSE(m_Thing->IsUsed());
    EXPECT_EQ(m_Thing->GetParent(), static_cast<CBTreeElement*>(m_Other));
    EXPECT_TRUE(m_Thing->IsContained());
    // The effect form confirms the holder.
    EXPECT_TRUE(Handle(*m_Unit, umGiveBSEffect, IdPair(m_Other->GetUniqueID(), m_Thing->GetUniqueID())));
    EXPECT_EQ(m_Thing->GetParent(), static_cast<CBTreeElement*>(m_Other));

    EXPECT_TRUE(Handle(*m_Other, umDropItemBSAction, thing));
    EXPECT_FALSE(m_Thing->IsContained());
    // The drop message names no cell, so the item lands where its carrier stands: (41,42), not its
    // starting cell (40,43).
    EXPECT_EQ(m_Thing->GetPosition(), CMapLocation(m_World, 41, 42));
    EXPECT_EQ(m_Log->Count("has been dropped to"), 1u);
    EXPECT_EQ(Recoverable(), 0u);
}

// Each case must be consumed with true, cost exactly one recoverable error and leave both items
// where they were: one in the first unit's hands, the other on the ground. The short cases stop
// before the last field, such as a give of 8 bytes where 17 are needed or a drop of 16 where 25
// are needed.
TEST_F(CUnitElementMessagesItemsTest, MalformedItemMessagesAreDroppedWithNothingChanged)
{
    const TUniqueID unknown = TUniqueID::FromParts(0x9999, 0);
    CItemElement* carried = Thing(0x2311, 40, 41);
    // An item already in hand is needed for the give to a fighter and for the drop by a dead unit;
    // otherwise those cases could fail for a different reason than the one they name.
    carried->TakenBy(*m_Unit);
    auto* dead = Fighter<CUnitElement>(0x2303, *m_Avatar, 42, 42);
    dead->SetElementState(static_cast<TElementState>(esDead));
    struct TCase
    {
        const char* m_What;
        CUnitElement* m_To;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    };
    const TCase cases[] = {
        {"203 unknown item", m_Unit, umGiveBSAction, IdPair(m_Other->GetUniqueID(), unknown)},
        {"203 to a fighter that is no unit", m_Unit, umGiveBSAction, IdPair(m_A->GetUniqueID(), carried->GetUniqueID())},
        {"204 unknown item", m_Unit, umGiveBSEffect, IdPair(m_Other->GetUniqueID(), unknown)},
        {"204 not carried by the receiver", m_Unit, umGiveBSEffect,
         IdPair(m_Other->GetUniqueID(), m_Thing->GetUniqueID())},
        {"207 unknown item", m_Unit, umPickItemBSAction, Id(unknown)},
        {"207 dead unit", dead, umPickItemBSAction, Id(m_Thing->GetUniqueID())},
        {"208 unknown item", m_Unit, umDropItemBSAction, Id(unknown)},
        {"208 dead unit", dead, umDropItemBSAction, Id(carried->GetUniqueID())},
        {"209 unknown item", m_Unit, umItemUse, Concat(Id(unknown), {6, 1})},
        {"207 short", m_Unit, umPickItemBSAction, {1, 2, 3}},
        {"202 short", m_Unit, umGiveItem, Id(m_Other->GetUniqueID())},
        {"206 short", m_Unit, umDropItem, Location(m_World, 40, 42)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        const size_t before = Recoverable();
        EXPECT_TRUE(Handle(*c.m_To, c.m_Id, c.m_Body));
        EXPECT_EQ(Recoverable(), before + 1);
        EXPECT_EQ(carried->GetParent(), static_cast<CBTreeElement*>(m_Unit));
        EXPECT_TRUE(carried->IsContained());
        EXPECT_FALSE(m_Thing->IsContained());
        EXPECT_EQ(m_Thing->GetPosition(), CMapLocation(m_World, 40, 43));
        // No order may stay behind on the addressed unit, or its next step would act on a message
        // that was dropped.
        EXPECT_EQ(c.m_To->GetLastRecv(), 0);
    }
}

// Orders do not move items themselves. They store the message type, the item and a walk target on
// the unit, and a later order replaces the earlier one, so pick, give and drop can follow each
// other on the same unit.
TEST_F(CUnitElementMessagesItemsTest, OrdersSetTheCommandForTheTickStep)
{
    CItemElement* carried = Thing(0x2311, 40, 41);
    carried->TakenBy(*m_Unit);
    // Pick: the walk chases the thing.
    EXPECT_TRUE(Handle(*m_Unit, umPickItem, Concat(Id(m_Thing->GetUniqueID()), {3})));
    EXPECT_EQ(m_Unit->GetLastRecv(), umPickItem);
    EXPECT_TRUE(m_Unit->GetWantsToAct());
    EXPECT_EQ(m_Unit->GetCommandItemID(), m_Thing->GetUniqueID());
    EXPECT_EQ(m_Unit->GetWalkLoopData().m_DestElement, m_Thing);
    // Give: the walk chases the receiver.
    EXPECT_TRUE(Handle(*m_Unit, umGiveItem, Concat(Id(m_Other->GetUniqueID()), Concat({2}, Id(carried->GetUniqueID())))));
    EXPECT_EQ(m_Unit->GetLastRecv(), umGiveItem);
    EXPECT_EQ(m_Unit->GetCommandItemID(), carried->GetUniqueID());
    EXPECT_EQ(m_Unit->GetWalkLoopData().m_DestElement, m_Other);
    // Drop: the walk heads for the location.
    EXPECT_TRUE(Handle(*m_Unit, umDropItem, Concat(Location(m_World, 44, 45), Concat({2}, Id(carried->GetUniqueID())))));
    EXPECT_EQ(m_Unit->GetLastRecv(), umDropItem);
    EXPECT_EQ(m_Unit->GetWalkLoopData().m_Destination, CMapLocation(m_World, 44, 45));
    // A drop of something the unit does not carry, a pick of what it carries: refused.
    EXPECT_FALSE(Handle(*m_Other, umDropItem, Concat(Location(m_World, 44, 45), Concat({2}, Id(carried->GetUniqueID())))));
    EXPECT_FALSE(Handle(*m_Other, umPickItem, Concat(Id(carried->GetUniqueID()), {3})));
    EXPECT_EQ(m_Other->GetLastRecv(), 0);

    // Use and stop using only talk when they are wrong.
    EXPECT_TRUE(Handle(*m_Unit, umItemUse, Concat(Id(carried->GetUniqueID()), {6, 0})));
    EXPECT_EQ(m_Log->Count("target item is not used"), 1u);
    ASSERT_TRUE(carried->TryUse(m_Unit));
    EXPECT_TRUE(Handle(*m_Unit, umItemUse, Concat(Id(carried->GetUniqueID()), {6, 0})));
    EXPECT_FALSE(carried->IsUsed());
    EXPECT_TRUE(Handle(*m_Other, umItemUse, Concat(Id(carried->GetUniqueID()), {6, 1})));
    EXPECT_EQ(m_Log->Count("target item not contained"), 1u);
}

TEST_F(CUnitElementMessagesItemsTest, TheItemLimitHoldsForPicksAndGifts)
{
    // The limit is a static shared by all units, so it is saved here and put back at the end. Only
    // EXPECT checks lie between, so a failing one does not skip the restore.
    const int32_t kept = CUnitElement::s_MaxItems;
    CUnitElement::s_MaxItems = 2;
    CItemElement* first = Thing(0x2311, 40, 41);
    CItemElement* second = Thing(0x2312, 39, 41);
    CItemElement* heldElsewhere = Thing(0x2313, 39, 42);
    heldElsewhere->TakenBy(*m_Other);
    struct TCase
    {
        int32_t m_Carried;
        CItemElement* m_Item;
        bool m_Given;
        bool m_Takes;
    };
    // With a limit of 2, a unit carrying two items takes nothing, given or not. With one in hand
    // there is room, yet an item held by another unit can be received as a gift and not picked up.
    const TCase cases[] = {
        {0, m_Thing, false, true},
        {1, m_Thing, false, true},
        {2, m_Thing, false, false},
        {2, m_Thing, true, false},
        {1, heldElsewhere, false, false},
        {1, heldElsewhere, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Carried);
        // Each case starts from empty hands and then takes as many items as it names. The item
        // under test never changes hands, because the two questions below do not move anything.
        for (CItemElement* item : {first, second})
            if (item->IsContained())
                item->DroppedTo();
        if (c.m_Carried > 0)
            first->TakenBy(*m_Unit);
        if (c.m_Carried > 1)
            second->TakenBy(*m_Unit);
        EXPECT_EQ(m_Unit->GetCarriedItemCount(), c.m_Carried);
        EXPECT_EQ(m_Unit->CanTakeItem(*c.m_Item, c.m_Given), c.m_Takes);
        EXPECT_EQ(m_Unit->IsItemTakable(c.m_Item, c.m_Given), c.m_Takes);
    }
    // The question accepts any element pointer; something that is no item, and null, are simply
    // not takable.
    EXPECT_FALSE(m_Unit->IsItemTakable(m_A, false));
    EXPECT_FALSE(m_Unit->IsItemTakable(nullptr, false));
    CUnitElement::s_MaxItems = kept;
}

// Entering and leaving each come in two steps. The order makes the unit walk to the place or off
// it, and the effect form then sets the new position and clears the order.
TEST_F(CUnitElementMessagesItemsTest, EnteringAndLeavingAPlace)
{
    TOpenPlace* place = Place(0x5501, 41, 44);
    EXPECT_TRUE(Handle(*m_Unit, umEnterPlace, Concat(Id(place->GetUniqueID()), {2})));
    EXPECT_EQ(m_Unit->GetLastRecv(), umEnterPlace);
    EXPECT_EQ(m_Unit->GetWalkLoopData().m_DestElement, place);
    EXPECT_TRUE(Handle(*m_Unit, umEnterPlaceEffect, Concat(Id(NullElementID), Location(place, 3, 4))));
    EXPECT_EQ(m_Unit->GetPosition(), CMapLocation(place, 3, 4));
    EXPECT_EQ(m_Unit->GetCurrentPlace(), place);
    EXPECT_EQ(m_Unit->GetLastRecv(), 0);
    // Inside it, an order to enter it again is no order.
    EXPECT_TRUE(Handle(*m_Unit, umLeavePlace, {}));
    EXPECT_EQ(m_Unit->GetLastRecv(), umLeavePlace);
    EXPECT_TRUE(Handle(*m_Unit, umLeavePlaceEffect, Concat(Id(NullElementID), Location(m_World, 44, 44))));
    EXPECT_EQ(m_Unit->GetPosition(), CMapLocation(m_World, 44, 44));
    EXPECT_EQ(m_Unit->GetCurrentPlace(), nullptr);
    EXPECT_EQ(Recoverable(), 0u);
    // Too far: only a line.
    TOpenPlace* far = Place(0x5502, 80, 80);
    EXPECT_TRUE(Handle(*m_Unit, umEnterPlace, Concat(Id(far->GetUniqueID()), {2})));
    EXPECT_EQ(m_Log->Count("which is too far"), 1u);
    // The order to the distant place is consumed but not stored, so the unit does not set out on a
    // long walk.
    EXPECT_EQ(m_Unit->GetLastRecv(), 0);
}

// Each case is consumed with one recoverable error. Besides the addressed unit, the bystanders are
// checked as well, since a wrong unload or enter could move the other unit, free the loaded one or
// take the carrier off the map.
TEST_F(CUnitElementMessagesItemsTest, MalformedPlaceMessagesAreDroppedWithNothingChanged)
{
    TOpenPlace* place = Place(0x5501, 41, 44);
    // Made, never placed: its position has no map.
    CUnitElement* nowhere = Make<CUnitElement>(0x2304);
    auto* carrier = Fighter<TCarrierUnit>(0x2305, *m_Avatar, 44, 42);
    auto* loaded = Fighter<CUnitElement>(0x2306, *m_Avatar, 45, 42);
    ASSERT_TRUE(carrier->ContainUnit(*loaded));
    const std::vector<uint8_t> player = Id(m_Avatar->GetUniqueID());
    struct TCase
    {
        const char* m_What;
        CUnitElement* m_To;
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    };
    const TCase cases[] = {
        {"230 onto a map that is no place", m_Unit, umEnterPlaceEffect, Concat(Id(NullElementID), Location(m_A, 1, 1))},
        {"231 not a place", m_Unit, umEnterPlaceBSEffect, Concat(Id(m_A->GetUniqueID()), player)},
        {"232 without a map", nowhere, umLeavePlace, {}},
        {"233 outside every place", m_Unit, umLeavePlaceEffect, Concat(Id(NullElementID), Location(m_World, 44, 44))},
        {"234 not a place", m_Unit, umLeavePlaceBSEffect, Concat(Id(m_World->GetUniqueID()), player)},
        {"235 unknown unit", m_Unit, umLoadUnit, Concat(Id(TUniqueID::FromParts(0x9999, 0)), {1})},
        {"238 no unit", m_Unit, umUnloadUnit, Concat(Id(m_A->GetUniqueID()), {6, 0, 0})},
        {"239 unknown unit", m_Unit, umUnloadUnitBSAction, Concat(Id(TUniqueID::FromParts(0x9999, 0)), {0, 0})},
        {"239 a unit standing elsewhere", m_Unit, umUnloadUnitBSAction, Concat(Id(m_Other->GetUniqueID()), {0, 0})},
        {"230 short", m_Unit, umEnterPlaceEffect, Id(place->GetUniqueID())},
        {"230 for a loaded unit", loaded, umEnterPlaceEffect, Concat(Id(NullElementID), Location(place, 3, 4))},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        const size_t before = Recoverable();
        // Copied before the message is handled, so the check below compares with the old position
        // even if the handler changes the unit.
        const CMapLocation at = c.m_To->GetPosition();
        EXPECT_TRUE(Handle(*c.m_To, c.m_Id, c.m_Body));
        EXPECT_EQ(Recoverable(), before + 1);
        EXPECT_EQ(c.m_To->GetPosition(), at);
        EXPECT_EQ(c.m_To->GetLastRecv(), 0);
        EXPECT_EQ(m_Other->GetPosition(), CMapLocation(m_World, 41, 42));
        EXPECT_TRUE(loaded->IsContained());
        EXPECT_TRUE(carrier->IsInRevPos());
    }
}

// Follows a passenger through the order to load, the unload order and the server's unload, then
// through UnloadUnit called directly with no cell to stand on.
TEST_F(CUnitElementMessagesItemsTest, LoadingAndUnloading)
{
    auto* carrier = Fighter<TCarrierUnit>(0x2305, *m_Avatar, 44, 42);
    auto* passenger = Fighter<CUnitElement>(0x2306, *m_Avatar, 45, 42);
    passenger->SetMoveType(c_FlyingMoveType);
    EXPECT_TRUE(Handle(*carrier, umLoadUnit, Concat(Id(passenger->GetUniqueID()), {1})));
    EXPECT_EQ(carrier->GetLastRecv(), umLoadUnit);
    // A plain unit loads nobody.
    EXPECT_FALSE(Handle(*m_Unit, umLoadUnit, Concat(Id(passenger->GetUniqueID()), {1})));
    ASSERT_TRUE(carrier->ContainUnit(*passenger));
    // A unit that is already inside cannot be loaded a second time.
    EXPECT_FALSE(Handle(*carrier, umLoadUnit, Concat(Id(passenger->GetUniqueID()), {1})));

    // The order to unload: at the relative cell (one to the right).
    EXPECT_TRUE(Handle(*carrier, umUnloadUnit, Concat(Id(passenger->GetUniqueID()), {6, 45 & 63, 42 & 63})));
    EXPECT_EQ(carrier->GetLastRecv(), umUnloadUnit);
    EXPECT_EQ(carrier->GetCommandItemID(), passenger->GetUniqueID());
    // Someone else's passenger is not this unit's to unload.
    EXPECT_FALSE(Handle(*m_Other, umUnloadUnit, Concat(Id(passenger->GetUniqueID()), {6, 0, 0})));

    EXPECT_TRUE(Handle(*carrier, umUnloadUnitBSAction, Concat(Id(passenger->GetUniqueID()), {45 & 63, 42 & 63})));
    EXPECT_FALSE(passenger->IsContained());
    EXPECT_TRUE(passenger->IsInRevPos());
    // The check allows one cell of difference, since the unit may be set down beside the cell that
    // was asked for.
    EXPECT_LE(passenger->GetPosition().DistanceLMax(CMapLocation(m_World, 45, 42)), 1);
    EXPECT_EQ(carrier->GetCommandItemID(), NullElementID);
    // Out already and where the server says: only a line.
    const CMapLocation out = passenger->GetPosition();
    EXPECT_TRUE(Handle(*carrier, umUnloadUnitBSAction,
                       Concat(Id(passenger->GetUniqueID()), {static_cast<uint8_t>(out.x & 63), static_cast<uint8_t>(out.y & 63)})));
    EXPECT_EQ(m_Log->Count("and it is already decontained"), 1u);

    // With no cell to stand on: false stays inside, kill takes it out dead.
    ASSERT_TRUE(carrier->ContainUnit(*passenger));
    // The last argument decides what happens when there is no cell: false leaves the passenger
    // inside and reports failure, true takes it out dead and reports success.
    EXPECT_FALSE(carrier->UnloadUnit(*passenger, NULLPOINT, false));
    EXPECT_TRUE(passenger->IsContained());
    EXPECT_TRUE(carrier->UnloadUnit(*passenger, NULLPOINT, true));
    EXPECT_FALSE(passenger->IsContained());
    EXPECT_LE(static_cast<int32_t>(passenger->GetElementState()), esDead);
}

TEST_F(CUnitElementMessagesItemsTest, TheSendersCheckFirstAndSkipWhatIsUnderWay)
{
    CItemElement* carried = Thing(0x2311, 40, 41);
    carried->TakenBy(*m_Unit);
    TOpenPlace* place = Place(0x5501, 41, 44);
    auto* carrier = Fighter<TCarrierUnit>(0x2305, *m_Avatar, 44, 42);
    m_Loopback->ClearCaptured();
    struct TCase
    {
        const char* m_What;
        std::function<bool()> m_Send;
        bool m_Result;
        uint16_t m_Id;  // 0: nothing sent
        size_t m_Total;
    };
    // The total is the 41-byte header plus the body: use has 10 bytes and gives 51, give has 17
    // and gives 58. Sending changes nothing locally, which is why the item still counts as unused
    // right after the use message. The carrier stands at (44,42), so the diagonal cell (45,43) is
    // near enough to unload and (46,42) is not.
    const TCase cases[] = {
        {"use", [&] { return m_Unit->SendItemUseMsg(*carried); }, true, umItemUse, 51},
        {"unuse of an unused item", [&] { return m_Unit->SendItemUnuseMsg(*carried); }, false, 0, 0},
        {"use of an item not carried", [&] { return m_Other->SendItemUseMsg(*carried); }, false, 0, 0},
        {"pick", [&] { return m_Unit->SendPickItemMsg(*m_Thing, 3); }, true, umPickItem, 50},
        {"pick of a carried item", [&] { return m_Other->SendPickItemMsg(*carried, 3); }, false, 0, 0},
        {"drop", [&] { return m_Unit->SendDropItemMsg(*carried); }, true, umDropItem, 66},
        {"drop of an item not carried", [&] { return m_Other->SendDropItemMsg(*carried); }, false, 0, 0},
        {"give", [&] { return m_Unit->SendGiveItemMsg(*carried, *m_Other, 0, 3); }, true, umGiveItem, 58},
        {"enter", [&] { return m_Unit->SendEnterPlaceMsg(*place, 3); }, true, umEnterPlace, 50},
        {"leave a place it is not in", [&] { return m_Unit->SendLeavePlaceMsg(*place); }, false, 0, 0},
        {"leave what is no place", [&] { return m_Unit->SendLeavePlaceMsg(*m_World); }, false, 0, 0},
        {"load by a plain unit", [&] { return m_Unit->SendLoadUnitMsg(*m_Other, 3); }, false, 0, 0},
        {"load", [&] { return carrier->SendLoadUnitMsg(*m_Other, 3); }, true, umLoadUnit, 50},
        {"unload all next to it", [&] { return carrier->SendUnloadUnitMsg(NullElementID, CMapLocation(m_World, 45, 43)); },
         true, umUnloadUnit, 52},
        {"unload two cells away", [&] { return carrier->SendUnloadUnitMsg(NullElementID, CMapLocation(m_World, 46, 42)); },
         false, 0, 0},
        {"unload of a unit not inside", [&] { return carrier->SendUnloadUnitMsg(m_Other->GetUniqueID(), CMapLocation(m_World, 45, 42)); },
         false, 0, 0},
        {"activate", [&] { return m_Unit->SendActivateItemMsg(*carried, CVariant(), 3); }, false, 0, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        m_Loopback->ClearCaptured();
        EXPECT_EQ(c.m_Send(), c.m_Result);
        const auto& sent = m_Loopback->Captured();
        // A refused call must leave the loopback empty. This has to be an ASSERT, because the
        // checks below index the first message.
        ASSERT_EQ(sent.size(), c.m_Id ? 1u : 0u);
        if (c.m_Id)
        {
            EXPECT_EQ(TypeOf(sent[0]), c.m_Id);
            EXPECT_EQ(sent[0].m_Image.size(), c.m_Total);
            // Load and unload are sent by the carrier, the other messages that go out by the first
            // unit, and each one names its sender as the addressed element.
            EXPECT_EQ(ElementOf(sent[0]), c.m_Id == umLoadUnit || c.m_Id == umUnloadUnit ? carrier->GetUniqueID().Get64()
                                                                                         : m_Unit->GetUniqueID().Get64());
        }
    }

    // Under way already: the pick and the give send nothing more.
    ASSERT_TRUE(Handle(*m_Unit, umPickItem, Concat(Id(m_Thing->GetUniqueID()), {3})));
    m_Loopback->ClearCaptured();
    EXPECT_TRUE(m_Unit->SendPickItemMsg(*m_Thing, 3));
    ASSERT_TRUE(Handle(*m_Unit, umGiveItem, Concat(Id(m_Other->GetUniqueID()), Concat({2}, Id(carried->GetUniqueID())))));
    EXPECT_TRUE(m_Unit->SendGiveItemMsg(*carried, *m_Other, 0, 3));
    EXPECT_TRUE(m_Loopback->Captured().empty());

    // The bodies: use flag, pick id and steps, drop location then id.
    m_Loopback->ClearCaptured();
    ASSERT_TRUE(m_Unit->SendItemUseMsg(*carried));
    // The location is sent as given, without a check of its distance. Of the steps only the low
    // bits go out, so 0x13 arrives as 3 in the body below.
    ASSERT_TRUE(m_Unit->SendDropItemMsg(*carried, CMapLocation(m_World, 0x102, 0x304), 0x13));
    const auto& sent = m_Loopback->Captured();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(BodyOf(sent[0]), Concat(Id(carried->GetUniqueID()), {6, 1}));
    EXPECT_EQ(BodyOf(sent[1]), Concat(Location(m_World, 0x102, 0x304), Concat({3}, Id(carried->GetUniqueID()))));
}
}  // namespace

/*
 * Follows unit commands in both directions. In one, a server message is queued for a unit and
 * ProcessTick carries it out, at once or over several ticks while the unit is on its way; a
 * finished command leaves the unit idle. In the other, an order in an AI variable is turned by
 * TranslateToLowLevel into a command that the loopback captures. The tests play the server
 * themselves: they move units, hand over items or kill a receiver between the message and the
 * tick. Further tests cover who may command whom and what a dying unit lets go of.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CAnimationRecords.h"
#include "bedrock/map/TMapTables.h"
#include "rulebook/items/CItemElement.h"
#include "rulebook/place/CPlaceElement.h"
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"
#include "rulebook/unit/tests/TOpenTestElements.h"

namespace
{
constexpr uint8_t c_Thing = 72;
constexpr uint8_t c_UnitType = 33;

// Writes the lowest byte first, so 54 becomes 54, 0, 0, 0. The value is made unsigned before the
// shifts, so that negative numbers split up cleanly too.
std::vector<uint8_t> Bytes32(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Appends the parts in the order of the arguments. That order is the layout of the message body,
// so swapping two arguments changes the message.
template <class... T>
std::vector<uint8_t> Join(const T&... parts)
{
    std::vector<uint8_t> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}
}  // namespace

// The unit's command steps from the server's message to the tick that carries them out, on
// the small world with the client's units; the client's commands reach the loopback.
class CUnitElementCommandsTest : public TFightingWorldFixture
{
protected:
    // The base set-up and Begin come first, because the units need the world and m_Avatar.
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_Unit = Unit<CUnitElement>(0x2101, *m_Avatar, 50, 50);
        m_Other = Unit<CUnitElement>(0x2102, *m_Avatar, 51, 50);
    }
    // Puts an item on the map that belongs to the global root and not to a player. No invalid user
    // is set, so the valid user type is the only limit given here.
    CItemElement* Thing(uint32_t low, int32_t x, int32_t y)
    {
        auto* item = Make<CItemElement>(low, esDead);
        item->SetType(c_Thing);
        item->SetOwner(m_Core.GetGlobalRoot());
        item->ChangeControllerOfSubTree(*m_Core.GetGlobalRoot(), false, false);
        item->SetValidUser(c_UnitType);
        item->SetInvalidUser(CItemElement::c_NoInvalidUser);
        item->SetPosition(CMapLocation(m_World, x, y));
        // Follows changes of position made directly by a test, so that the position table has
        // caught up before the next step.
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        m_Placed.push_back(item);
        return item;
    }
    // The item is first laid on the holder's own cell and then taken, so the holder gets it
    // without any command or walk.
    CItemElement* CarriedThing(uint32_t low, CUnitElement& holder)
    {
        CItemElement* item = Thing(low, holder.GetPosition().x, holder.GetPosition().y);
        item->TakenBy(holder);
        EXPECT_EQ(item->GetParent(), &holder);
        return item;
    }
    // The server's message queued for `unit`, then the unit's tick at `tick`.
    void Command(CUnitElement& unit, uint16_t id, const std::vector<uint8_t>& body, uint32_t tick = 100)
    {
        // The lock covers only the queueing. It is released before Step, which takes the lock
        // itself for the tick.
        unit.Lock();
        Queue(unit, id, body);
        unit.Unlock();
        Step(unit, tick);
    }
    // The time is set before the tick runs, so the unit sees the tick number given here. Tests
    // that need something to happen between message and tick queue the message themselves and then
    // call this.
    void Step(CUnitElement& unit, uint32_t tick)
    {
        m_Timer->SetCurrentTimeTick(tick);
        unit.Lock();
        (void)unit.ProcessTick();
        unit.Unlock();
    }
    std::vector<uint8_t> Location(int32_t x, int32_t y) const
    {
        return Join(Id(m_World->GetUniqueID()), Bytes32(x), Bytes32(y));
    }
    // The two bytes are an offset from where `from` stands at the moment of the call. They must be
    // worked out again once that unit has moved, or they name another cell.
    std::vector<uint8_t> Relative(CUnitElement& from, int32_t x, int32_t y) const
    {
        uint8_t xByte = 0, yByte = 0;
        EXPECT_TRUE(EncodeRelativeLocation(from.GetPosition(), CMapLocation(m_World, x, y), xByte, yByte));
        return {xByte, yByte};
    }
    // A command is over only when all three are reset: the last message, the wish to act and the
    // item it was about. One left behind would make a later tick take the order up again.
    static bool Idle(CUnitElement& unit)
    {
        return unit.GetLastRecv() == 0 && !unit.GetWantsToAct() && unit.GetCommandItemID() == NullElementID;
    }
    // Counts the text bubbles posted since the test began. The number only grows, so a test with
    // several cases compares it with the count taken before each case.
    size_t CantPickPosts() const
    {
        size_t shown = 0;
        for (const CRecordingMMIHandler::TPost& post : m_MMI.GetPosts())
            shown += post.m_Code == mmcTextBubble ? 1 : 0;
        return shown;
    }

    // Made anew for each test: m_Unit on (50, 50) and m_Other beside it on (51, 50), both owned by
    // m_Avatar.
    CUnitElement* m_Unit = nullptr;
    CUnitElement* m_Other = nullptr;
};

TEST_F(CUnitElementCommandsTest, APickOfTheItemUnderTheUnitTakesItInTheSameTick)
{
    CItemElement* item = Thing(0x2201, 50, 50);
    Command(*m_Unit, umPickItem, Join(Id(item->GetUniqueID()), std::vector<uint8_t>{6}), 100);
    EXPECT_EQ(item->GetParent(), m_Unit);
    // The item lies on the unit's own cell, so there is no walk and the one tick both starts and
    // ends the command.
    EXPECT_TRUE(item->IsContained());
    EXPECT_TRUE(Idle(*m_Unit));
    EXPECT_EQ(CantPickPosts(), 0u);
}

TEST_F(CUnitElementCommandsTest, APickFromAfarWaitsUntilTheUnitStandsOnTheItem)
{
    CItemElement* item = Thing(0x2202, 53, 50);
    Command(*m_Unit, umPickItem, Join(Id(item->GetUniqueID()), std::vector<uint8_t>{6}), 100);
    EXPECT_FALSE(item->IsContained());
    // Three cells away the tick only starts the walk. The message and the item id have to stay in
    // the unit, since the later tick has nothing else to tell it what to pick.
    EXPECT_EQ(m_Unit->GetLastRecv(), umPickItem);
    EXPECT_EQ(m_Unit->GetCommandItemID(), item->GetUniqueID());
    // The server moves the unit onto the item.
    m_Unit->SetPosition(item->GetPosition());
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    // No new message is sent: the stored command alone completes the pick on arrival.
    Step(*m_Unit, 101);
    EXPECT_EQ(item->GetParent(), m_Unit);
    EXPECT_TRUE(Idle(*m_Unit));
}

TEST_F(CUnitElementCommandsTest, APickOfAnItemSomeoneHoldsByNowEndsAndSaysSoOnlyForAnotherHolder)
{
    struct TCase
    {
        const char* m_Name;
        bool m_MineByNow;
        size_t m_Shown;
    };
    // In both cases the command ends and the item stays where it is. The player is told only if
    // someone else got it, as a unit that already holds the item has what was asked for.
    const TCase cases[] = {{"another unit has it", false, 1}, {"this unit has it already", true, 0}};
    uint32_t low = 0x2210;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const size_t before = CantPickPosts();
        // Each case gets its own item and id, 0x2211 and then 0x2212, because the item of the
        // first case stays with its holder.
        CItemElement* item = Thing(++low, 50, 50);
        const std::vector<uint8_t> pick = Join(Id(item->GetUniqueID()), std::vector<uint8_t>{6});
        // The message must be accepted while the item still lies free. Command would run the tick
        // at once and leave no room for the hand-over in between.
        ASSERT_TRUE(Deliver(*m_Unit, umPickItem, pick));
        // The hand-over the server reported before the unit's tick.
        item->TakenBy(c.m_MineByNow ? *m_Unit : *m_Other);
        Step(*m_Unit, 110);
        EXPECT_TRUE(Idle(*m_Unit));
        EXPECT_EQ(item->GetParent(), c.m_MineByNow ? m_Unit : m_Other);
        EXPECT_EQ(CantPickPosts() - before, c.m_Shown);
    }
}

TEST_F(CUnitElementCommandsTest, AGiveHandsTheItemOverUnlessTheReceiverDiedMeanwhile)
{
    // The living receiver has to come first, because m_Other stays dead after the second case.
    for (const bool receiverDies : {false, true})
    {
        SCOPED_TRACE(receiverDies ? "receiver died" : "receiver alive");
        CItemElement* item = CarriedThing(receiverDies ? 0x2302 : 0x2301, *m_Unit);
        const std::vector<uint8_t> give =
            Join(Id(m_Other->GetUniqueID()), std::vector<uint8_t>{6}, Id(item->GetUniqueID()));
        // Queued by hand so that the receiver can die after the message and before the tick. The
        // tick therefore has to look at the receiver's state again, and not rely on what held when
        // the order came.
        m_Unit->Lock();
        Queue(*m_Unit, umGiveItem, give);
        m_Unit->Unlock();
        if (receiverDies)
            m_Other->SetElementState(esDead);
        Step(*m_Unit, 120);
        // With a dead receiver the giver keeps the item. It is neither lost nor dropped, and the
        // command still ends.
        EXPECT_EQ(item->GetParent(), receiverDies ? m_Unit : m_Other);
        EXPECT_TRUE(item->IsContained());
        EXPECT_TRUE(Idle(*m_Unit));
    }
}

TEST_F(CUnitElementCommandsTest, ADropWaitsUntilTheUnitIsThereThenPutsTheItemDown)
{
    CItemElement* item = CarriedThing(0x2401, *m_Unit);
    const CMapLocation there(m_World, 54, 50);
    Command(*m_Unit, umDropItem, Join(Location(54, 50), std::vector<uint8_t>{6}, Id(item->GetUniqueID())), 130);
    // Moves of 2 cells take the unit from 50 over 52 to 54, and the tick after the last move drops
    // the item. The tick limit ends the loop if the unit never gets there, and the checks below
    // then fail.
    for (uint32_t tick = 131; tick < 140 && m_Unit->GetPosition() != there; ++tick)
    {
        // On its way the order stands and the unit keeps the item.
        EXPECT_EQ(m_Unit->GetLastRecv(), umDropItem);
        EXPECT_EQ(item->GetParent(), m_Unit);
        // The server moves the unit.
        m_Unit->SetPosition(CMapLocation(m_World, std::min(m_Unit->GetPosition().x + 2, 54), 50));
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        Step(*m_Unit, tick);
    }
    EXPECT_FALSE(item->IsContained());
    EXPECT_EQ(item->GetPosition(), there);
    EXPECT_TRUE(Idle(*m_Unit));
}

TEST_F(CUnitElementCommandsTest, AStepWhoseItemWentAwayEndsTheCommandWithALine)
{
    TRecordingLogger log;
    // The state of a drop under way is set by hand with an item id that no element has. The step
    // has to give the command up, or the unit would try again in each tick.
    m_Unit->SetCommandItemID(TUniqueID(0x2999, 0));
    m_Unit->SetLastRecv(umDropItem);
    m_Unit->SetWantsToAct(1);
    Step(*m_Unit, 140);
    EXPECT_TRUE(Idle(*m_Unit));
    EXPECT_GE(log.Count("Recoverable error."), 1u);
}

TEST_F(CUnitElementCommandsTest, LoadingAndUnloadingOneOrEveryPassenger)
{
    auto* carrier = Unit<TCarrierUnit>(0x2501, *m_Avatar, 80, 80);
    CUnitElement* first = Unit<CUnitElement>(0x2502, *m_Avatar, 81, 80);
    CUnitElement* second = Unit<CUnitElement>(0x2503, *m_Avatar, 80, 81);
    // Both passengers stand next to the carrier, so one tick is enough for each. Loading the
    // second with the first aboard also shows that a carrier is idle again after a load.
    for (CUnitElement* passenger : {first, second})
    {
        // The test map has no movement tables: only fliers find a free cell to get out on.
        passenger->SetMoveType(c_FlyingMoveType);
        Command(*carrier, umLoadUnit, Join(Id(passenger->GetUniqueID()), std::vector<uint8_t>{6}), 150);
        EXPECT_TRUE(passenger->IsContained());
        EXPECT_EQ(passenger->GetParent(), carrier);
        EXPECT_TRUE(Idle(*carrier));
    }
    // A load of a unit someone else carries by now ends without it.
    CUnitElement* third = Unit<CUnitElement>(0x2504, *m_Avatar, 79, 80);
    // The rival takes the third unit after the order is queued, so the carrier's tick finds it
    // already contained. It must not pull the unit out of the other carrier.
    carrier->Lock();
    Queue(*carrier, umLoadUnit, Join(Id(third->GetUniqueID()), std::vector<uint8_t>{6}));
    carrier->Unlock();
    auto* rival = Unit<TCarrierUnit>(0x2505, *m_Avatar, 78, 80);
    ASSERT_TRUE(rival->ContainUnit(*third));
    Step(*carrier, 151);
    EXPECT_NE(third->GetParent(), carrier);
    EXPECT_TRUE(Idle(*carrier));

    // One cell north of the carrier; the null id unloads everyone there.
    const std::vector<uint8_t> here = Relative(*carrier, 80, 81);
    Command(*carrier, umUnloadUnit, Join(Id(first->GetUniqueID()), std::vector<uint8_t>{6}, here), 160);
    // The unload may be done in the first tick or may leave the carrier walking. In the second
    // case the test sets it on the goal of its own walk, as the server would, and runs one more
    // tick.
    if (carrier->GetLastRecv() == umUnloadUnit)
    {
        carrier->SetPosition(carrier->GetWalkLoopData().m_Destination);
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        Step(*carrier, 161);
    }
    EXPECT_FALSE(first->IsContained());
    EXPECT_EQ(first->GetPosition().Map, m_World);
    // Naming one passenger leaves the others aboard, so second is still there for the order that
    // unloads everyone.
    EXPECT_TRUE(second->IsContained());
    EXPECT_TRUE(Idle(*carrier));
    // The offset is worked out afresh, since the carrier may have moved during the first unload
    // and the bytes in `here` count from its old cell.
    Command(*carrier, umUnloadUnit, Join(Id(NullElementID), std::vector<uint8_t>{6}, Relative(*carrier, 81, 81)), 170);
    EXPECT_FALSE(second->IsContained());
    EXPECT_EQ(second->GetPosition().Map, m_World);
    EXPECT_TRUE(Idle(*carrier));
    // A named unit this carrier does not hold is refused by the server's message already.
    EXPECT_FALSE(Deliver(*carrier, umUnloadUnit, Join(Id(third->GetUniqueID()), std::vector<uint8_t>{6}, here)));
}

TEST_F(CUnitElementCommandsTest, EnteringWaitsForArrivalAndLeavingEndsAtOnce)
{
    // The entry and the exit themselves are the server's (230, 233): the steps only end the walk.
    m_Unit->ChasePosition(CMapLocation(m_World, 50, 50), 0, 0);
    // The walk's goal is the cell the unit already stands on, so the entry step counts as arrived
    // in its first tick. Leaving, further down, is given no goal of its own.
    m_Unit->SetLastRecv(umEnterPlace);
    m_Unit->SetWantsToAct(1);
    Step(*m_Unit, 180);
    EXPECT_TRUE(Idle(*m_Unit));
    m_Unit->SetLastRecv(umLeavePlace);
    m_Unit->SetWantsToAct(1);
    Step(*m_Unit, 181);
    EXPECT_TRUE(Idle(*m_Unit));
}

TEST_F(CUnitElementCommandsTest, TheCommandHierarchyOfUnits)
{
    CUnitElement* leader = Unit<CUnitElement>(0x2601, *m_Avatar, 70, 70);
    CUnitElement* led = Unit<CUnitElement>(0x2602, *m_Avatar, 71, 70);
    CUnitElement* two = Unit<CUnitElement>(0x2603, *m_Avatar, 70, 71);
    CUnitElement* three = Unit<CUnitElement>(0x2604, *m_Avatar, 71, 71);
    // `two` leads `three` and m_A (a fighting element, no unit).
    three->ChangeParent(*two, true);
    // Makes leader a unit that already has a child, while led has a leader above it. The cases
    // below draw on both roles.
    led->ChangeParent(*leader, true);
    struct TCase
    {
        const char* m_Name;
        CUnitElement* m_Commander;
        CFightingElement* m_Other;
        bool m_WithSubTree;
        bool m_Want;
    };
    // The flag decides for a unit that leads others: two is accepted alone but refused with its
    // sub-tree, as three hangs below it. The element led passes with the flag set, as it is
    // already leader's child and has nobody below it. Being led rules a commander out whoever the
    // other unit is.
    const TCase cases[] = {
        {"itself", leader, leader, true, true},
        {"its own child", leader, led, true, true},
        {"a unit that leads a unit, alone", leader, two, false, true},
        {"a unit that leads a unit, with its sub-tree", leader, two, true, false},
        {"a fighting element that is no unit", leader, m_B, false, false},
        {"its own leader", led, leader, false, false},
        {"anyone, when led by a unit", led, three, false, false},
        {"a dead commander", three, led, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // The kill happens in the last row only. Done earlier, it would make the row before it,
        // which has three as its target, fail for another reason.
        if (std::string(c.m_Name) == "a dead commander")
            c.m_Commander->SetElementState(esDead);
        EXPECT_EQ(c.m_Commander->ValidateCommand(*c.m_Other, c.m_WithSubTree), c.m_Want);
    }
    // A contained unit neither commands nor is commanded.
    auto* carrier = Unit<TCarrierUnit>(0x2605, *m_Avatar, 72, 70);
    CUnitElement* inside = Unit<CUnitElement>(0x2606, *m_Avatar, 72, 71);
    ASSERT_TRUE(carrier->ContainUnit(*inside));
    // The same inside unit is tried in both roles, so containment is checked for the commander as
    // well as for the commanded.
    EXPECT_FALSE(leader->ValidateCommand(*inside, false));
    EXPECT_FALSE(inside->ValidateCommand(*leader, false));
}

TEST_F(CUnitElementCommandsTest, ADyingUnitDropsItsItemsLetsItsPassengersOutAndEndsItsEffects)
{
    auto* carrier = Unit<TCarrierUnit>(0x2701, *m_Avatar, 80, 80);
    CUnitElement* passenger = Unit<CUnitElement>(0x2702, *m_Avatar, 81, 80);
    CUnitElement* follower = Unit<CUnitElement>(0x2703, *m_Avatar, 80, 81);
    // The follower is a child that walks outside, while the passenger is contained. Death has to
    // release both, and each by its own way: one loses its parent, the other gets a place on the
    // map.
    follower->ChangeParent(*carrier, true);
    ASSERT_TRUE(carrier->ContainUnit(*passenger));
    CItemElement* item = CarriedThing(0x2704, *carrier);
    // Fills slot 0 directly with effect type 1 and a timer of 5, so that there is an effect for
    // the death to clear.
    carrier->SetCharAttributeUnchecked(CUnitElement::c_FirstEffectAttribute, 1);
    carrier->SetCharAttributeUnchecked(CUnitElement::c_FirstEffectAttribute + 1, 5);
    carrier->Lock();
    carrier->KillSelf();
    carrier->Unlock();
    EXPECT_EQ(static_cast<int32_t>(carrier->GetElementState()), static_cast<int32_t>(esDead));
    // Not being contained is not enough: the item also needs a position on the map, or nobody
    // could pick it up again. The same goes for the passenger.
    EXPECT_FALSE(item->IsContained());
    EXPECT_EQ(item->GetPosition().Map, m_World);
    EXPECT_FALSE(passenger->IsContained());
    EXPECT_EQ(passenger->GetPosition().Map, m_World);
    EXPECT_NE(follower->GetParent(), carrier);
    for (int32_t slot = 0; slot < CUnitElement::UE_MAX_EFFECTS; ++slot)
        EXPECT_EQ(carrier->GetEffectType(slot), 0);
}

TEST_F(CUnitElementCommandsTest, TheAIOrdersBecomeUnitCommands)
{
    CItemElement* lying = Thing(0x2901, 51, 50);
    CItemElement* carried = CarriedThing(0x2902, *m_Other);
    struct TCase
    {
        const char* m_Name;
        int32_t m_Variable;
        int32_t m_Verb;
        CVariant m_Target;
        bool m_Want;
        uint16_t m_Sent;  // 0: no unit command
    };
    // Pick and wield name the item as the order's value. Drop and transfer use the value for the
    // place or the receiver and take the item from SetAIPickDropItem instead. That is why a drop
    // whose value is an item has no position to work with and yields no unit command.
    const TCase cases[] = {
        {"pick the item underfoot", CUnitElement::c_AIPickDropOrder, 40, CVariant(lying), true, umPickItem},
        {"drop the order's item here", CUnitElement::c_AIPickDropOrder, 41, CVariant(CMapLocation(m_World, 51, 50)),
         true, umDropItem},
        {"wield the carried item", CUnitElement::c_AIPickDropOrder, 36, CVariant(carried), true, umItemUse},
        {"transfer the order's item", CUnitElement::c_AIPickDropOrder, 43, CVariant(m_Unit), true, umGiveItem},
        // These go on to the fighting and moving translation, which answers for them.
        {"trade has no step", CUnitElement::c_AIPickDropOrder, 44, CVariant(m_Unit), true, 0},
        {"a drop order without a position", CUnitElement::c_AIPickDropOrder, 41, CVariant(lying), true, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Empties the capture, so that the count of exactly one below belongs to this case.
        m_Loopback->ClearCaptured();
        TAIVariable& order = m_Other->GetAIVariable(c.m_Variable);
        order.m_Verb = c.m_Verb;
        order.m_Value = c.m_Target;
        // Set for each case, also where it is not needed, so that a drop or a transfer finds its
        // item whatever the case before did.
        m_Other->SetAIPickDropItem(carried);
        m_Other->Lock();
        const bool sent = m_Other->TranslateToLowLevel();
        m_Other->Unlock();
        EXPECT_EQ(sent, c.m_Want);
        if (c.m_Sent != 0)
        {
            const std::vector<TCapturedMsg> commands = SentOfType(c.m_Sent);
            ASSERT_EQ(commands.size(), 1u);
            // The command must carry the id of the unit that has the order, and not that of the
            // item or receiver.
            EXPECT_EQ(ElementOf(commands[0]), m_Other->GetUniqueID().Get64());
        }
        else
            for (uint16_t id = umGiveItem; id <= umActivateItemOnSelf; ++id)
                EXPECT_TRUE(SentOfType(id).empty()) << id;
        // The variable belongs to the unit and outlives the case, so the order is withdrawn.
        order.m_Verb = AI_VERB_NONE;
    }
}

TEST_F(CUnitElementCommandsTest, ADenseAreaHoldsTheUnitOnce)
{
    m_Unit->GetAIVariable(CUnitElement::c_AIGroupingOrder).m_Verb = AI_VERB_UNGROUPED_DUE_TO_DENSE_AREA;
    m_Loopback->ClearCaptured();
    m_Unit->Lock();
    EXPECT_TRUE(m_Unit->TranslateToLowLevel());
    // Stands in for the server's answer. With the hold already the last message received, the
    // second translation sends nothing and returns false, so the same order does not flood the
    // server tick after tick. The single captured command below counts both calls.
    m_Unit->SetLastRecv(mmHoldPositionCommand);
    EXPECT_FALSE(m_Unit->TranslateToLowLevel());
    m_Unit->Unlock();
    EXPECT_EQ(SentOfType(mmHoldPositionCommand).size(), 1u);
}

TEST_F(CUnitElementCommandsTest, MovementOrdersIntoAndOutOfAPlaceBecomeEnterAndLeave)
{
    auto* place = CreateElementInChunk<TOpenPlace>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x5501, 0), false);
    static_cast<CBTreeElement&>(*m_Monsters).InsertChild(*place);
    place->SetOwner(m_Monsters);
    place->ChangeControllerOfSubTree(*m_Monsters, false, false);
    place->SetType(cetWildernessBuilding);
    place->SetElementState(static_cast<TElementState>(psWorking));
    place->SetPositionoffsets(2, 2);
    place->SetTerrainBelowPlace(0x45);
    place->SetPosition(CMapLocation(m_World, 52, 50));
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
    struct TCase
    {
        const char* m_Name;
        CMapLocation m_Standing;
        int32_t m_Verb;
        CVariant m_Target;
        uint16_t m_Sent;
    };
    // Verb 8 is a plain move in two of the rows. Whether it becomes an entry or a leave depends on
    // the map of the unit's position against the map of the target, where a cell inside a place
    // has the place itself as its map. Verb 10 names the place and no cell.
    const TCase cases[] = {
        {"a move to a cell inside the place nearby", CMapLocation(m_World, 50, 50), 8,
         CVariant(CMapLocation(place, 3, 4)), umEnterPlace},
        {"an entry order on the place nearby", CMapLocation(m_World, 50, 50), 10, CVariant(place), umEnterPlace},
        {"a move out onto the map the place stands on", CMapLocation(place, 3, 4), 8,
         CVariant(CMapLocation(m_World, 50, 50)), umLeavePlace},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        m_Loopback->ClearCaptured();
        // Each case sets its own starting point, as the last one has to begin inside the place
        // while the others begin on the world map.
        m_Unit->SetPosition(c.m_Standing);
        m_Core.GetRevPosHT()->ProcessSquareDeactivations();
        TAIVariable& order = m_Unit->GetAIVariable(CUnitElement::c_AIMovementOrder);
        order.m_Verb = c.m_Verb;
        order.m_Value = c.m_Target;
        m_Unit->Lock();
        EXPECT_TRUE(m_Unit->TranslateToLowLevel());
        m_Unit->Unlock();
        EXPECT_EQ(SentOfType(c.m_Sent).size(), 1u);
        order.m_Verb = AI_VERB_NONE;
    }
    // The last case left the unit inside the place. It goes back to the world first and the place
    // is taken off the map after that, so that the unit never stands in a place that has no
    // position.
    m_Unit->SetPosition(CMapLocation(m_World, 50, 50));
    place->SetPosition(NULLPOINT);
    m_Core.GetRevPosHT()->ProcessSquareDeactivations();
}

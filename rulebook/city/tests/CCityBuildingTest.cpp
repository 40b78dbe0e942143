/*
 * Checks how city buildings choose their graphic, pass through construction, death and collection,
 * take level changes from messages, and travel in Create Instance messages. MakeBuilding gives the
 * tests elements with a known normal state, outer flag and life, while Collect drives the engine's
 * garbage collector through one queued request and one tick. The message tests build raw bytes,
 * wrap them with Received, hand them to an element and then delete the message themselves. Errors
 * are counted through a TRecordingLogger, which has to exist before the call whose lines it should
 * catch.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/core/CGarbageCollection.h"
#include "bedrock/frontend/CRecordingMMIHandler.h"
#include "bedrock/messages/ElementMessages.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/city/CCityBuilding.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/city/CMarketPlace.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CResidentialBuilding.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/players/CCountyPlayer.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr TElementState c_Placeholder = static_cast<TElementState>(16);
constexpr TElementState c_Normal = static_cast<TElementState>(26);

// Builds the body of message 297: low id, high id, start flag, level, value. The sizes add up to 4
// + 4 + 1 + 1 + 4 = 14; a field added here needs a larger vector too, because the writer's results
// are discarded and a short buffer would not be noticed at this point.
std::vector<uint8_t> LevelChange(const TUniqueID& id, uint8_t start, uint8_t level, int32_t value)
{
    std::vector<uint8_t> body(14);
    CByteWriter writer(body.data(), body.size());
    (void)writer.WriteU32(id.GetLowPart());
    (void)writer.WriteU32(id.GetHighPart());
    (void)writer.WriteU8(start);
    (void)writer.WriteU8(level);
    (void)writer.WriteI32(value);
    return body;
}
}  // namespace

class CCityBuildingTest : public TContentElementFixture
{
protected:
    // The starting state and the normal state are separate: `state` goes to Make, while c_Normal
    // is what the building should reach once it is finished.
    template <class T>
    T* MakeBuilding(uint32_t low, TElementState state, bool outer = false)
    {
        T* building = Make<T>(low, state);
        building->SetNormalState(c_Normal);
        building->SetOuterBuilding(outer);
        building->SetLife(10);
        return building;
    }
    // One garbage-collection request for `id`, served by the collector's tick.
    void Collect(const TUniqueID& id)
    {
        std::vector<uint8_t> body(8);
        CByteWriter writer(body.data(), body.size());
        // A failed ASSERT leaves just this helper, not the calling test, so the checks that follow
        // Collect still run.
        ASSERT_TRUE(WritePackedUniqueID(writer, id));
        CMsg* msg = Received(33, body);
        CGarbageCollection* collector = m_Engine->GetGarbageCollection();
        ASSERT_NE(collector, nullptr);
        EXPECT_TRUE(collector->QueueRequest(*msg));
        // The message is deleted before the tick, so the collector has to work from what
        // QueueRequest took out of it.
        CMsg_delete(msg);
        collector->Tick(1);
    }
    CEngineElement* Find(const TUniqueID& id) { return m_Core.GetIDToPointerConverter()->FindElement(id); }
};

TEST_F(CCityBuildingTest, PlaceholdersShowASubtypeOfTheirRangeByTheirId)
{
    struct TCase
    {
        uint32_t m_Id;
        uint8_t m_Min;
        uint8_t m_Max;
        uint8_t m_Want;
    };
    const TCase cases[] = {
        {10, 3, 5, 4},  // 3 + 10 mod 3
        {12, 3, 5, 3},
        {11, 7, 7, 7},  // one subtype for every placeholder
        {13, 9, 2, 9},  // a maximum below the minimum is the minimum
    };
    for (const TCase& c : cases)
    {
        auto* building = MakeBuilding<CCityBuilding>(c.m_Id, c_Placeholder);
        building->SetPlaceHolderSubTypes(c.m_Min, c.m_Max);
        uint8_t type = 0, subType = 0;
        // The graphic passed in, 53 and 0, must be replaced. The type becomes 21 and the subtype
        // is the minimum plus the id modulo the size of the range: id 12 in 3 to 5 gives 3 + 12
        // mod 3 = 3.
        building->DecideGraphicType(53, 0, c_Placeholder, type, subType);
        EXPECT_EQ(type, 21) << c.m_Id;
        EXPECT_EQ(subType, c.m_Want) << c.m_Id;
    }
    // A residential building in its normal state keeps the graphic it is given.
    auto* home = MakeBuilding<CResidentialBuilding>(20, c_Normal);
    uint8_t type = 0, subType = 0;
    home->DecideGraphicType(54, 6, c_Normal, type, subType);
    EXPECT_EQ(type, 54);
    EXPECT_EQ(subType, 6);
}

TEST_F(CCityBuildingTest, AnInnerBuildingCyclesBackToAPlaceholderAtCollection)
{
    TRecordingLogger log;
    auto* building = MakeBuilding<CIndustryBuilding>(0x5501, c_Placeholder);
    const TUniqueID id = building->GetUniqueID();
    // The level is set before construction starts and must still be 40 when it ends, so neither
    // StartBuilding nor FinishBuilding may reset it.
    building->SetLevel(40, 7);
    building->StartBuilding();
    EXPECT_EQ(building->GetElementState(), static_cast<TElementState>(psBuilding));
    building->FinishBuilding();
    EXPECT_EQ(building->GetElementState(), c_Normal);
    EXPECT_TRUE(building->IsBuilt());
    EXPECT_EQ(building->GetLevel(), 40);
    EXPECT_EQ(log.Count("Is Being Built"), 1u);

    building->KillSelf();
    EXPECT_EQ(building->GetElementState(), esDead);
    EXPECT_EQ(building->GetLevel(), 0);  // no town hall to tell; the level still goes
    Collect(id);
    // The same object must still answer to the id: collecting an inner building resets it in place
    // instead of removing it, which is why `building` can be used again below.
    ASSERT_EQ(Find(id), building);
    EXPECT_EQ(building->GetElementState(), c_Placeholder);
    EXPECT_FALSE(building->IsBuilt());

    // A second collection finds a placeholder again.
    Collect(id);
    EXPECT_EQ(Find(id), building);
    EXPECT_EQ(building->GetElementState(), c_Placeholder);

    // An outer building is collected as any place: garbage first, then gone.
    auto* outer = MakeBuilding<CCityBuilding>(0x5301, c_Normal, true);
    // The id is taken while the element still exists. After the second collection it can no longer
    // be found, so the last check goes by the id and does not touch `outer`.
    const TUniqueID outerId = outer->GetUniqueID();
    outer->KillSelf();
    Collect(outerId);
    ASSERT_EQ(Find(outerId), outer);
    EXPECT_NE(outer->GetElementState(), c_Placeholder);
    Collect(outerId);
    EXPECT_EQ(Find(outerId), nullptr);
}

TEST_F(CCityBuildingTest, LevelChangesFromTheServer)
{
    auto* placeholder = MakeBuilding<CIndustryBuilding>(0x5511, c_Placeholder);
    auto* built = MakeBuilding<CIndustryBuilding>(0x5512, c_Normal);
    auto* home = MakeBuilding<CResidentialBuilding>(0x5401, c_Normal);
    struct TCase
    {
        const char* m_Name;
        CIndustryBuilding* m_Building;
        uint8_t m_Start;
        uint8_t m_Level;
        TElementState m_State;
        uint8_t m_WantLevel;
    };
    // The order of the cases matters. The first and third share one building, and the first must
    // leave it a placeholder so that the third can start its building phase.
    const TCase cases[] = {
        {"a placeholder without the flag only takes the level", placeholder, 0, 10, c_Placeholder, 10},
        {"a built building ignores the flag", built, 1, 150, c_Normal, 100},
        {"the flag starts a placeholder's building phase", placeholder, 1, 40, static_cast<TElementState>(psBuilding), 40},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        CMsg* msg = Received(297, LevelChange(c.m_Building->GetUniqueID(), c.m_Start, c.m_Level, -5));
        EXPECT_TRUE(c.m_Building->HandleMessage(msg));
        CMsg_delete(msg);
        EXPECT_EQ(c.m_Building->GetElementState(), c.m_State);
        // Levels are capped at 100, so the 150 of the second case is stored as 100. The value has
        // no such limit here: -5 is kept as sent in all three cases.
        EXPECT_EQ(c.m_Building->GetLevel(), c.m_WantLevel);
        EXPECT_EQ(c.m_Building->GetLevelValue(), -5);
    }
    // Unknown and wrong elements: one line each, nothing changes.
    for (const TUniqueID& target : {TUniqueID::FromParts(0x7777, 0), home->GetUniqueID()})
    {
        TRecordingLogger log;
        CMsg* msg = Received(297, LevelChange(target, 1, 50, 1));
        // The static handler finds the target by the id in the message. It returns true even for
        // an unknown id or a residential building, so the log line is the sign that nothing was
        // applied.
        EXPECT_TRUE(CIndustryBuilding::HandleLevelChangeMsg(*msg));
        CMsg_delete(msg);
        EXPECT_EQ(log.Count("Recoverable error."), 1u);
    }
    EXPECT_EQ(home->GetElementState(), c_Normal);
    // The lower end of the level range: -3 is stored as 0.
    built->SetLevel(-3, 0);
    EXPECT_EQ(built->GetLevel(), 0);
}

TEST_F(CCityBuildingTest, CreateInstanceLayersOfTheCityClasses)
{
    auto* industry = MakeBuilding<CIndustryBuilding>(0x5521, c_Normal);
    // The four bytes of the value differ, so the wire check below reveals the byte order:
    // 0x01020304 is sent as 4, 3, 2, 1.
    industry->SetLevel(55, 0x01020304);
    auto* home = MakeBuilding<CResidentialBuilding>(0x5421, c_Normal, true);
    home->SetRace(2);
    auto* market = MakeBuilding<CMarketPlace>(0x5821, c_Normal);
    market->SetLastUpdateTime(0x0A0B0C0D);
    market->SetStock(0, 300);
    market->SetStock(15, -4);
    market->SetCityMFU(-9);
    // Two different values show their order on the wire, where the second argument, 0x2222, comes
    // first.
    market->SetBaseValues(0x1111, 0x2222);
    market->SetCommition(7);
    auto* parnassium = MakeBuilding<CParnassium>(0x6121, c_Normal);
    // Gives race 0 the value -1, race 1 the value 99 and race 6 the value 599, which covers the
    // sign and a number too large for one byte.
    for (int r = 0; r < 7; ++r)
        parnassium->SetPopulationOfRace(r, static_cast<int16_t>(100 * r - 1));
    uint32_t next = 0x9000;
    // Makes an empty element of the class that belongs to the type. The running id keeps the
    // accepted copy and the refused one apart as separate elements.
    auto fresh = [&](uint8_t type) -> CCityBuilding* {
        switch (type)
        {
        case 55: return MakeBuilding<CIndustryBuilding>(next++, c_Normal);
        case 54: return MakeBuilding<CResidentialBuilding>(next++, c_Normal);
        case 58: return MakeBuilding<CMarketPlace>(next++, c_Normal);
        default: return MakeBuilding<CParnassium>(next++, c_Normal);
        }
    };
    struct TCase
    {
        CCityBuilding* m_Building;
        size_t m_Length;  // after the element-specific data
        size_t m_Unread;  // trailing bytes no class reads
    };
    // Lengths count from the start of the element-specific data. The industry's level and value
    // follow 20 bytes: 20 + 1 + 4 = 25. The home has race and outer flag there: 20 + 1 + 1 = 22.
    // The parnassium's seven 16-bit populations begin at 70: 70 + 14 = 84.
    for (const TCase& c : {TCase{industry, 25, 0}, TCase{home, 22, 0}, TCase{market, 71, 1}, TCase{parnassium, 84, 0}})
    {
        CMsg* msg = c.m_Building->BuildCreateInstanceMsg();
        ASSERT_NE(msg, nullptr);
        TCreateInstanceBase part;
        ASSERT_TRUE(LoadElementMsg(*msg, part));
        const size_t start = part.GetElementSpecificData();
        EXPECT_EQ(msg->GetDataLen(), start + c.m_Length) << int{c.m_Building->GetType()};
        const uint8_t* b = msg->GetBody() + start;
        if (c.m_Building == industry)
        {
            EXPECT_EQ(b[20], 55);
            EXPECT_EQ(std::vector<uint8_t>(b + 21, b + 25), (std::vector<uint8_t>{4, 3, 2, 1}));
        }
        if (c.m_Building == home)
        {
            EXPECT_EQ(b[20], 2);
            EXPECT_EQ(b[21], 1);
        }
        if (c.m_Building == market)
        {
            // The update time fills bytes 25 to 28 and the sixteen 16-bit stocks start at 29.
            // Stock 0 is 300, or 0x012C, sent as 0x2C, 0x01.
            EXPECT_EQ(std::vector<uint8_t>(b + 25, b + 31), (std::vector<uint8_t>{0x0D, 0x0C, 0x0B, 0x0A, 0x2C, 0x01}));
            // Stock 15 lies at 29 + 15 * 2 = 59. The 32-bit MFU, the two base values and the
            // commission follow, ending at byte 69; byte 70 is the trailing one that is not read.
            EXPECT_EQ(std::vector<uint8_t>(b + 59, b + 70),
                      (std::vector<uint8_t>{0xFC, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0x22, 0x22, 0x11, 0x11, 7}));
        }
        if (c.m_Building == parnassium)
        {
            EXPECT_EQ(std::vector<uint8_t>(b + 70, b + 74), (std::vector<uint8_t>{0xFF, 0xFF, 99, 0}));
            // Race 6 lies at 70 + 6 * 2 = 82. 599 is 0x0257, so its low byte is 0x57.
            EXPECT_EQ(b[82], (599 & 0xFF));
        }
        // Read back into a fresh element of the class, and refused whole one byte short.
        CCityBuilding* copy = fresh(c.m_Building->GetType());
        CMsg* received = Received(emCreateInstance, std::vector<uint8_t>(msg->GetBody(), msg->GetBody() + msg->GetDataLen()));
        EXPECT_TRUE(copy->InitInstance(*received));
        CMsg_delete(received);
        // Unread trailing bytes are cut as well, otherwise the message would still hold enough
        // data. For the market, 71 - 1 - 1 leaves 69 bytes where 70 are needed.
        CMsg* cut = Received(emCreateInstance, std::vector<uint8_t>(msg->GetBody(), msg->GetBody() + msg->GetDataLen() - 1 - c.m_Unread));
        {
            TRecordingLogger log;
            EXPECT_FALSE(fresh(c.m_Building->GetType())->InitInstance(*cut));
            EXPECT_EQ(log.Count("Recoverable error."), 1u);
        }
        CMsg_delete(cut);
        CMsg_delete(msg);
        // The source is compared too, because a market place or a parnassium also casts to
        // CIndustryBuilding but was not given level 55.
        if (auto* i = dynamic_cast<CIndustryBuilding*>(copy); i && c.m_Building == industry)
        {
            EXPECT_EQ(i->GetLevel(), 55);
            EXPECT_EQ(i->GetLevelValue(), 0x01020304);
        }
        if (auto* r = dynamic_cast<CResidentialBuilding*>(copy))
        {
            EXPECT_EQ(r->GetRace(), 2);
            // `fresh` makes its home with the outer flag off, so the flag must have come from the
            // message.
            EXPECT_TRUE(r->IsOuterBuilding());
        }
        if (auto* p = dynamic_cast<CParnassium*>(copy); p && c.m_Building == parnassium)
        {
            EXPECT_EQ(p->GetPopulationOfRace(6), 599);
        }
        if (auto* m = dynamic_cast<CMarketPlace*>(copy); m && c.m_Building == market)
        {
            EXPECT_EQ(m->GetStock(15), -4);
            EXPECT_EQ(m->GetCityMFU(), -9);
            EXPECT_EQ(m->GetCommition(), 7);
        }
    }
}

TEST_F(CCityBuildingTest, AResidentialRaceFromTheServerMustBeARace)
{
    auto* home = MakeBuilding<CResidentialBuilding>(0x5431, c_Normal);
    home->SetRace(3);
    CMsg* msg = home->BuildCreateInstanceMsg();
    ASSERT_NE(msg, nullptr);
    TCreateInstanceBase part;
    ASSERT_TRUE(LoadElementMsg(*msg, part));
    std::vector<uint8_t> body(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
    // Overwrites the race byte, the first one after the 20 leading bytes. Races run from 0 to 6,
    // so 7 is the first invalid value.
    body[part.GetElementSpecificData() + 20] = 7;
    CMsg_delete(msg);
    auto* target = MakeBuilding<CResidentialBuilding>(0x5432, c_Normal);
    target->SetRace(5);
    TRecordingLogger log;
    CMsg* received = Received(emCreateInstance, body);
    // A bad race does not refuse the message: the call succeeds, the target keeps its race 5 and
    // one line is logged.
    EXPECT_TRUE(target->InitInstance(*received));
    CMsg_delete(received);
    EXPECT_EQ(target->GetRace(), 5);
    EXPECT_EQ(log.Count("Recoverable error."), 1u);
}

TEST_F(CCityBuildingTest, AResidentialBuildingIsNamedAfterItsRace)
{
    CRecordingMMIHandler mmi;
    // The core holds a plain pointer to this local handler, so it is set back to null at the end
    // of the test, before the handler goes out of scope.
    m_Core.m_MMIController = &mmi;
    mmi.SetResourceName(54, 0, 0, u"House");
    auto* home = MakeBuilding<CResidentialBuilding>(0x5441, c_Normal);
    home->SetRace(2);
    EXPECT_EQ(home->GetName(), u"House");  // nobody controls it
    auto* player = Make<CCountyPlayer>(0x2001);
    home->SetSubTreeController(player);
    mmi.SetNamePrefix(54, 0, u"Old");
    // With a controller, the prefix and the race's name go before the resource name. The player's
    // name is added once a suffix is set as well.
    EXPECT_EQ(home->GetName(), u"Old Olligar House");
    mmi.SetNameSuffix(54, 0, u"of");
    EXPECT_EQ(home->GetName(), u"Old Olligar House of" + player->GetName());
    home->SetSubTreeController(nullptr);
    m_Core.m_MMIController = nullptr;
}

/*
 * Applies incoming city messages to town halls, city shops and parnassiums. HandleCityMsg looks up
 * the message's shape, drops bodies that are too short, reads the element ID at the front of the
 * body and finds the element. Messages for a town hall continue under its lock in ApplyCityMsg,
 * which updates the city record, while shops and parnassiums are written directly. The two player
 * requests go through HandleAvatarCityMsg instead. From HandleCityMsg, true means the message is
 * finished with, even if it was dropped, and false that it was not taken. Fields have to be read
 * in the order they lie in the body.
 */
#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "rulebook/city/CCityShop.h"
#include "rulebook/city/CParnassium.h"
#include "rulebook/city/CTownHall.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/market/CMarketSystem.h"
#include "wirebus/CMsg.h"

namespace
{
// Gives 0 when there is no timer, so a 0 may also mean that the time is unknown. The tick is cut
// to 32 bits.
uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<uint32_t>(timer->GetCurrentTimeTick()) : 0;
}

struct TMsgShape
{
    uint16_t m_Id;
    const char* m_Name;
    // The least number of body bytes the message must have, and also the limit given to the
    // reader.
    size_t m_Body;
};

// Each size has to agree with the reads made for that message. The shop cycle's 57 is 8 for the
// ID, 4 for money, 4 for two base values, 4 skipped, 4 for the tick and 1 for the commition, which
// leaves 32 for the stock cells of two bytes each. When a field is added to a handler, its size
// here must grow as well.
constexpr TMsgShape c_Shapes[] = {
    {CTownHall::c_ClearPatronMsg, "CTownHallClearPatronMsg", 8},
    {CTownHall::c_PulseMsg, "CTownHallPulseEffectMsg", 8},
    {CTownHall::c_CycleMsg, "CTownHallCycleMsg", 52},
    {CTownHall::c_ShopCycleMsg, "CTownHallUpdateShopCycleDataMsg", 57},
    {CTownHall::c_ParnassiumCycleMsg, "CTownHallUpdateParnassuimCycleDataMsg", 22},
    {CTownHall::c_ResourceMsg, "CTownHallResourceMsg", 53},
    {CTownHall::c_PopulationMsg, "CTownHallPopulationMsg", 22},
    {CTownHall::c_MoneyMsg, "CTownHallMoneyMsg", 17},
    {CTownHall::c_DevelLevelMsg, "CTownHallUpdateDevelLevelMsg", 13},
    {CTownHall::c_ResidentialDeathMsg, "CTownHallUpdateResidentialDeathBSEffect", 12},
    {CTownHall::c_MilitiaDeathMsg, "CTownHallUpdateMilitiaDeathBSEffect", 8},
    {CTownHall::c_PatronEffectMsg, "CTownHallTakePatronshipEffectMsg", 24},
    {CTownHall::c_ManagementEffectMsg, "CUpdateCityManagementEffectMsg", 19},
    {CTownHall::c_TakePatronshipMsg, "CTownHallTakePatronshipMsg", CTownHall::c_TakePatronshipBody},
    {CTownHall::c_UpdateCityManagementMsg, "CUpdateCityManagementMsg", CTownHall::c_ManagementBody},
};

const TMsgShape* ShapeOf(uint16_t id)
{
    for (const TMsgShape& shape : c_Shapes)
        if (shape.m_Id == id)
            return &shape;
    return nullptr;
}

// Null covers both an unknown ID and an element of another type, so a caller that needs to tell
// them apart must look the element up itself, as the resource, population and money messages do.
template <class T>
T* FindOfType(const TUniqueID& id, uint8_t type)
{
    CEngineElement* element = FindElementByID(id);
    return element && element->IsElementOfType(type) ? dynamic_cast<T*>(element) : nullptr;
}

void ReadStock(CByteReader& reader, int16_t (&stock)[TCityDataRecord::c_StockPileSize])
{
    for (int16_t& cell : stock)
    {
        uint16_t value = 0;
        (void)reader.ReadU16(value);
        // The same 16 bits are taken as signed, so 65535 in the message becomes -1 in the stock.
        cell = static_cast<int16_t>(value);
    }
}

void ReadPopulations(CByteReader& reader, uint16_t (&populations)[TCityDataRecord::c_NumOfRaces])
{
    for (uint16_t& count : populations)
        (void)reader.ReadU16(count);
}

int32_t ReadS32(CByteReader& reader)
{
    int32_t value = 0;
    (void)reader.ReadI32(value);
    return value;
}

void MirrorInto(CCityShop& shop, const int16_t (&stock)[TCityDataRecord::c_StockPileSize])
{
    for (int cell = 0; cell < TCityDataRecord::c_StockPileSize; ++cell)
        shop.SetStock(cell, stock[cell]);
}

// Only writes the log entry; the caller still has to leave the handler.
void DropNotNaming(const TMsgShape& shape, const TUniqueID& id, const char* what)
{
    LogRecoverable(lmContentCity, "%s names %I64X, which is no %s; dropped\n", shape.m_Name, id, what);
}
}  // namespace

bool CTownHall::HandleCityMsg(CMsg& msg)
{
    const TMsgShape* shape = ShapeOf(msg.GetType());
    if (!shape)
        return false;
    // A longer body is accepted and its extra bytes are never read, because the reader stops at
    // m_Body. A short one is reported and counts as handled.
    if (msg.GetDataLen() < shape->m_Body)
    {
        LogRecoverable(lmContentCity, "%s has %d bytes, needs %d; dropped\n", shape->m_Name, int32_t{msg.GetDataLen()},
                       static_cast<int32_t>(shape->m_Body));
        return true;
    }
    CByteReader reader(msg.GetBody(), shape->m_Body);
    // Each listed body begins with this ID, so it is read once for all the cases and the reader
    // then stands at the first field of the message.
    const TUniqueID id = ReadIDParts(reader);
    switch (shape->m_Id)
    {
    case c_PulseMsg:
    case c_CycleMsg:
    case c_MilitiaDeathMsg:
    case c_DevelLevelMsg:
    case c_ResidentialDeathMsg:
    case c_PatronEffectMsg:
    case c_ManagementEffectMsg:
    case c_ClearPatronMsg:
    {
        auto* hall = FindOfType<CTownHall>(id, c_ElementType);
        // A hall without its city record is treated like one that was not found, because
        // ApplyCityMsg uses Data() at once.
        if (!hall || !hall->m_CityData)
        {
            // The server clears a patron of a city the client never saw: nothing to tell.
            if (shape->m_Id != c_ClearPatronMsg && shape->m_Id != c_ManagementEffectMsg)
                DropNotNaming(*shape, id, "town hall");
            return true;
        }
        // Held for the whole of ApplyCityMsg, which takes no lock of its own.
        CElementLock held(*hall);
        hall->ApplyCityMsg(shape->m_Id, reader);
        return true;
    }
    case c_ShopCycleMsg:
    {
        auto* shop = FindOfType<CCityShop>(id, CCityShop::c_ElementType);
        if (!shop)
            return true;
        int16_t stock[TCityDataRecord::c_StockPileSize] = {};
        ReadStock(reader, stock);
        const int32_t money = ReadS32(reader);
        uint16_t commodities = 0, resources = 0;
        (void)reader.ReadU16(commodities);
        (void)reader.ReadU16(resources);
        (void)ReadS32(reader);
        // The read just above throws away four bytes that lie before the tick. Without it the tick
        // would take their value and the commition would come from the wrong place.
        const int32_t tick = ReadS32(reader);
        uint8_t commition = 0;
        (void)reader.ReadU8(commition);
        // The body is already in locals at this point, so the lock covers just the writes to the
        // shop.
        CElementLock held(*shop);
        MirrorInto(*shop, stock);
        shop->SetCityMFU(money);
        shop->SetBaseValues(commodities, resources);
        shop->SetLastUpdateTime(tick);
        shop->SetCommition(commition);
        return true;
    }
    case c_ParnassiumCycleMsg:
    {
        auto* parnassium = FindOfType<CParnassium>(id, CParnassium::c_ElementType);
        if (!parnassium)
            return true;
        uint16_t populations[TCityDataRecord::c_NumOfRaces] = {};
        ReadPopulations(reader, populations);
        CElementLock held(*parnassium);
        for (int race = 0; race < TCityDataRecord::c_NumOfRaces; ++race)
            parnassium->SetPopulationOfRace(race, static_cast<int16_t>(populations[race]));
        return true;
    }
    case c_ResourceMsg:
    {
        // This ID may name a town hall or a city shop, so the element is looked up without a type
        // and sorted out after the fields are read. The field order also differs from the shop
        // cycle: money and account come before the stock.
        CEngineElement* element = FindElementByID(id);
        if (!element)
            return true;
        const int32_t money = ReadS32(reader);
        const int32_t account = ReadS32(reader);
        int16_t stock[TCityDataRecord::c_StockPileSize] = {};
        ReadStock(reader, stock);
        uint8_t commition = 0;
        (void)reader.ReadU8(commition);
        const int32_t tick = ReadS32(reader);
        auto* hall = element->IsElementOfType(c_ElementType) ? dynamic_cast<CTownHall*>(element) : nullptr;
        // A shop is looked for only if the element is no hall, so at most one of the two pointers
        // is set.
        auto* shop = !hall && element->IsElementOfType(CCityShop::c_ElementType) ? dynamic_cast<CCityShop*>(element)
                                                                                 : nullptr;
        if (hall && hall->m_CityData)
        {
            CElementLock held(*hall);
            TCityDataRecord& r = hall->Data();
            std::copy(std::begin(stock), std::end(stock), r.m_ResourceStock);
            r.m_CityMFU = money;
            r.m_PatronAccount = account;
            r.m_CityCommition = commition;
            r.m_LastUpdateTime = tick;
            hall->RefreshShopMirrors();
            return true;
        }
        // A hall that has no city record ends here too, because `shop` is null for it, and the
        // message is reported as not taken.
        if (!shop)
            return false;
        // A shop takes all the values except the account, which only the hall's record has a place
        // for.
        CElementLock held(*shop);
        MirrorInto(*shop, stock);
        shop->SetCityMFU(money);
        shop->SetCommition(commition);
        shop->SetLastUpdateTime(tick);
        return true;
    }
    case c_PopulationMsg:
    {
        CEngineElement* element = FindElementByID(id);
        if (!element)
            return true;
        uint16_t populations[TCityDataRecord::c_NumOfRaces] = {};
        ReadPopulations(reader, populations);
        if (element->IsElementOfType(c_ElementType))
        {
            auto* hall = dynamic_cast<CTownHall*>(element);
            if (!hall || !hall->m_CityData)
                return true;
            CElementLock held(*hall);
            TCityDataRecord& r = hall->Data();
            int sum = 0;
            // Stores each count and adds it in one statement. The sum is an int because the 16-bit
            // counts together can pass 65535: 40000 and 30000 make 70000, which is logged and
            // stored as a total of 65535, while the two races keep their own counts.
            for (int race = 0; race < TCityDataRecord::c_NumOfRaces; ++race)
                sum += r.m_PopulationOfRace[race] = populations[race];
            if (sum > 65535)
                LogRecoverable(lmContentCity, "%s gives town hall %I64X %d inhabitants; counted as 65535\n",
                               shape->m_Name, id, sum);
            r.m_TotalPopulation = static_cast<uint16_t>(std::min(sum, 65535));
            hall->RefreshParnassiumMirror();
            return true;
        }
        auto* parnassium = element->IsElementOfType(CParnassium::c_ElementType) ? dynamic_cast<CParnassium*>(element)
                                                                                : nullptr;
        // An element that is neither hall nor parnassium leaves the message untaken, whereas a
        // hall without its record ended it above with true.
        if (!parnassium)
            return false;
        CElementLock held(*parnassium);
        for (int race = 0; race < TCityDataRecord::c_NumOfRaces; ++race)
            parnassium->SetPopulationOfRace(race, static_cast<int16_t>(populations[race]));
        return true;
    }
    case c_MoneyMsg:
    {
        CEngineElement* element = FindElementByID(id);
        if (!element)
            return true;
        auto* shop = element->IsElementOfType(CCityShop::c_ElementType) ? dynamic_cast<CCityShop*>(element) : nullptr;
        if (!shop)
        {
            DropNotNaming(*shape, id, "city shop");
            return true;
        }
        const int32_t money = ReadS32(reader);
        uint8_t commition = 0;
        (void)reader.ReadU8(commition);
        const int32_t tick = ReadS32(reader);
        CElementLock held(*shop);
        shop->SetCityMFU(money);
        shop->SetCommition(commition);
        shop->SetLastUpdateTime(tick);
        return true;
    }
    case c_TakePatronshipMsg:
    case c_UpdateCityManagementMsg:
    {
        // The header names the player who asked; a request must come from an avatar.
        CEngineElement* player = FindElementByID(GetTargetElementID(msg));
        // The avatar test belongs to c_TakePatronshipMsg alone; a management request passes for
        // whatever element the header names, as long as it is found.
        if (!player || (shape->m_Id == c_TakePatronshipMsg && !player->IsElementOfType(CAvatarPlayer::c_ElementType)))
            return false;
        // The hall's ID is not passed along: HandleAvatarCityMsg opens its own reader on the body
        // and reads it again.
        return HandleAvatarCityMsg(msg, *player);
    }
    default:
        return false;
    }
}

// Expects the hall to be locked, its city record to be present, the body length to be checked and
// the reader to stand just after the ID. HandleCityMsg sees to all four.
void CTownHall::ApplyCityMsg(uint16_t id, CByteReader& reader)
{
    TCityDataRecord& r = Data();
    switch (id)
    {
    case c_PulseMsg:
        Pulse();
        return;
    case c_ClearPatronMsg:
        ClearPatron(false);
        return;
    case c_CycleMsg:
    {
        // This message carries no tick, so the time of arrival is used, unlike the shop cycle and
        // the resource message, which bring their own.
        r.m_LastUpdateTime = static_cast<int32_t>(CurrentTick());
        ReadStock(reader, r.m_ResourceStock);
        (void)reader.ReadU16(r.m_CommodityBaseValue);
        (void)reader.ReadU16(r.m_ResourceBaseValue);
        r.m_CityMFU = ReadS32(reader);
        r.m_PatronAccount = ReadS32(reader);
        RefreshMirrors();
        GLogRecord(lmContentCity, lsDebug, c_RecordCycle, GetUniqueID().Get64());
        return;
    }
    case c_DevelLevelMsg:
    {
        uint8_t level = 0;
        (void)reader.ReadU8(level);
        const int32_t type = ReadS32(reader);
        // The type is used as an index just below, so it must be in range before the record is
        // touched.
        if (type < 0 || type >= TCityDataRecord::c_DevelTypes)
        {
            LogRecoverable(lmContentCity, "CTownHallUpdateDevelLevelMsg for %I64X has development type %d; dropped\n",
                           GetUniqueID(), type);
            return;
        }
        const int current = r.m_CurrentDevelLevel[type];
        const TLocationFlags flags = FlagsOf(*this);
        GLog(lmContentCity, lsStrongDebug,
             "UpdateLevelMsg (dev:%s new level %d)  of %I64X (CurrLevel:%d Total:%d) "
             "(Known:%d,Inner:%d,SingleSquare:%d)\n",
             DevelTypeName(type).c_str(), int{level}, GetUniqueID(), current, int{r.m_TotalDevelLevel}, flags.m_Known,
             flags.m_Inner, flags.m_SingleSquare);
        // The message gives the new level itself, not a difference, and 100 is the most a type can
        // hold.
        int wanted = std::min<int>(level, 100);
        // A rise is reported but still applied.
        if (wanted > current)
            LogRecoverable(lmContentCity, "CTownHallUpdateDevelLevelMsg raises type %d of %I64X from %d to %d\n", type,
                           GetUniqueID(), current, wanted);
        // The total moves by the difference, so it has to be worked out before the old level is
        // overwritten. With a total of 250 and this type at 60, a new level of 40 gives 250 + 40 -
        // 60 = 230.
        r.m_TotalDevelLevel = static_cast<uint16_t>(r.m_TotalDevelLevel + wanted - current);
        r.m_CurrentDevelLevel[type] = static_cast<uint8_t>(wanted);
        RefreshMirrors();
        return;
    }
    case c_ResidentialDeathMsg:
    {
        const int32_t race = ReadS32(reader);
        if (race < 0 || race >= TCityDataRecord::c_NumOfRaces)
        {
            LogRecoverable(lmContentCity, "CTownHallUpdateResidentialDeathBSEffect for %I64X has race %d; dropped\n",
                           GetUniqueID(), race);
            return;
        }
        // A hall that is on no map keeps its population unchanged.
        if (GetPosition().Map == nullptr)
        {
            GLog(lmContentCity, lsMinor, "Town hall %I64X is not placed; its lost inhabitants wait for the server\n",
                 GetUniqueID());
            return;
        }
        RemovePopulationOfRace(race);
        return;
    }
    case c_MilitiaDeathMsg:
        // Worked out as int, so a level below the cost goes negative and is raised to 0 instead of
        // wrapping round in the 16-bit field.
        r.m_MilitiaLevel = static_cast<uint16_t>(std::max(0, r.m_MilitiaLevel - s_MilitiaLevelCost));
        return;
    case c_PatronEffectMsg:
    {
        const TUniqueID patron = ReadIDParts(reader);
        const int32_t account = ReadS32(reader);
        uint32_t mask = 0;
        (void)reader.ReadU32(mask);
        SetNewPatron(patron, account, mask);
        return;
    }
    case c_ManagementEffectMsg:
    {
        const int32_t subtype = ReadS32(reader);
        // All seven payload bytes are read whatever the subtype; each subtype then uses as many as
        // it needs.
        uint8_t data[7] = {};
        for (uint8_t& byte : data)
            (void)reader.ReadU8(byte);
        if (subtype < 0 || subtype > 5)
        {
            LogRecoverable(lmContentCity, "CUpdateCityManagementEffectMsg for %I64X has subtype %d; dropped\n",
                           GetUniqueID(), subtype);
            return;
        }
        // The numbers are those the Send functions write: 0 and 1 replace a whole distribution, 2
        // raises the level, 3 empties the patron's account, 4 carries an upgrade type and 5 the
        // sharing flag. A change to one side must be made on the other.
        if (subtype == 0)
            std::copy(std::begin(data), std::end(data), r.m_DevelDistribution);
        else if (subtype == 1)
            std::copy(std::begin(data), std::end(data), r.m_RaceDistribution);
        else if (subtype == 2)
            ApplyRaiseLevel();
        else if (subtype == 3)
            r.m_PatronAccount = 0;
        else if (subtype == 4)
        {
            // Lowest byte first: 2, 0, 0, 0 gives 2, and four bytes of 255 give -1, which the
            // range test refuses. The top byte is made unsigned before its shift so that it cannot
            // run into the sign bit of an int.
            const int32_t type = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                      static_cast<uint32_t>(data[3]) << 24);
            // Leaving here also skips the post to the interface at the end of the case, so a
            // refused upgrade is not announced.
            if (type < 0 || type >= utUpgradeCount)
            {
                LogRecoverable(lmContentCity, "CUpdateCityManagementEffectMsg for %I64X upgrades type %d; dropped\n",
                               GetUniqueID(), type);
                return;
            }
            ApplyUpgrade(static_cast<TUpgradeType>(type));
        }
        else
        {
            // Prints the new state and then the old one, so it must come before the assignment.
            GLog(lmContentCity, lsMinor, "Sending Shared Control Message %s after message %s\n",
                 data[0] ? "Shared" : "Not shared", r.m_SharedControl ? "Shared" : "Not shared");
            r.m_SharedControl = data[0];
        }
        (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(GetUniqueID().Get64()),
                             static_cast<TMMIParam>(subtype + 8));
        return;
    }
    default:
        return;
    }
}

bool CTownHall::HandleAvatarCityMsg(CMsg& msg, CEngineElement& player)
{
    const bool request = msg.GetType() == c_TakePatronshipMsg;
    // Eight bytes of ID and one flag for a patronship request; eight of ID, four of subtype and
    // seven of payload for a management request.
    const size_t body = request ? 9 : 19;
    if (msg.GetDataLen() < body)
    {
        LogRecoverable(lmContentCity, "%s has %d bytes, needs %d; dropped\n",
                       request ? "CTownHallTakePatronshipMsg" : "CUpdateCityManagementMsg", int32_t{msg.GetDataLen()},
                       static_cast<int32_t>(body));
        return true;
    }
    CByteReader reader(msg.GetBody(), body);
    auto* hall = FindOfType<CTownHall>(ReadIDParts(reader), c_ElementType);
    if (!hall)
        return false;
    return request ? hall->NotifyTakePatronship(player) : hall->HandleUpdateCityManagementMsg(msg, player);
}

// Tells the interface about a request and changes nothing in the city; the patron itself changes
// with c_PatronEffectMsg.
bool CTownHall::NotifyTakePatronship(CEngineElement& player)
{
    const CEngineElement* own = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    // Posted only if the request concerns this client's player, either directly or as the owner of
    // the element. The last parameter is 0 here, while ApplyCityMsg posts the subtype plus 8, that
    // is 8 to 13, so the same event can be told apart.
    if (own && (&player == own || player.GetOwnerPtr() == own))
        (void)MMIPostMessage(mmcTradeEvent, static_cast<TMMIParam>(GetUniqueID().Get64()), 0);
    return true;
}

bool CTownHall::HandleUpdateCityManagementMsg(CMsg&, CEngineElement&)
{
    return true;
}

void CTownHall::RemovePopulationOfRace(int race)
{
    if (!m_CityData || race < 0 || race >= TCityDataRecord::c_NumOfRaces)
        return;
    TCityDataRecord& r = Data();
    // `housed` is capped by the total and `own` by both `housed` and the race's count, so neither
    // subtraction below can fall under zero.
    const int housed = std::min(GetCityLevel() * s_PopulationPerResidentialBuilding, int{r.m_TotalPopulation});
    const int own = std::min<int>(housed, r.m_PopulationOfRace[race]);
    r.m_PopulationOfRace[race] = static_cast<uint16_t>(r.m_PopulationOfRace[race] - own);
    r.m_TotalPopulation = static_cast<uint16_t>(r.m_TotalPopulation - own);
    CheckPopulation();
    // Whatever the race could not cover is passed on as a negative change. If 30 are housed and
    // the race has 20, the race drops to 0, the total falls by 20 and this call gets -10; if the
    // race covers them all it gets 0.
    ChangePopulation(own - housed);
    // Uses the counts as they stand after the loss. The share is that of race 0 in whole percent,
    // 30 of 120 giving 25, and an empty city counts as 0 to avoid dividing by zero. Without a
    // market the old commition stays.
    if (const CMarketSystem* market = ContentGlobals ? ContentGlobals->GetMarketSystem() : nullptr)
        r.m_CityCommition = market->GetCommitionForShare(
            r.m_TotalPopulation ? r.m_PopulationOfRace[0] * 100 / r.m_TotalPopulation : 0);
    // Comes last so that the mirrors are refreshed with both the new population and the new
    // commition in the record.
    RefreshMirrors();
}

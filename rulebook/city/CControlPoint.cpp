/*
 * Runs the seizing of a city's point by a unit, and the change of controller that follows.
 * AttachUnit notes the unit, its player and a countdown; the tick then counts down and checks that
 * the unit is still near and alive. At the end of the count CompleteSeize clears the notes and
 * makes the noted player the controller, while message 243 or a failed check clears them without a
 * change. Message 244 sets a controller directly. The two ids and the countdown also travel in the
 * Create Instance message, so an element made from it takes up a running seize.
 */
#include "rulebook/city/CControlPoint.h"
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/MsgReaders.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementCast.h"
#include "bedrock/identity/TEngineElementType.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/city/TownHallServices.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

// One set of values for the whole class; these hold until ReadConstantsFromFile replaces them.
int32_t CControlPoint::s_TimeToControl = 10;
int32_t CControlPoint::s_DistanceFromControlPoint = 10;
uint8_t CControlPoint::s_TakeControlProjectile = 0;
uint8_t CControlPoint::s_TakeControlExplosion = 0;
uint8_t CControlPoint::s_TakeControlFlightSpeed = 0;
uint8_t CControlPoint::s_TakeControlFlightType = 0;

namespace
{
constexpr const char* c_Section = "CONTROL POINT CLASS CONSTANTS";
constexpr const char* c_ContentStrings = "Strings/ContentStrings.dat";
constexpr uint8_t c_TownHallType = 56;
constexpr uint8_t c_CountyPlayerType = 28;
constexpr int32_t c_LastDeadState = 15;
constexpr int32_t c_FriendlyBelow = 32;
constexpr int32_t c_HostileAbove = 127;
constexpr size_t c_MaxShoutChars = 255;

TUniqueID IdOf(const CMapLocatedElement* element) { return element ? element->GetUniqueID() : NullElementID; }

// A constant that must be present and scan with `format`.
int32_t ReadConstant(CBaseElement& element, const char* fileName, const char* section, const char* key,
                     const char* format, bool nonZero)
{
    char text[255];
    (void)element.GetElementString(section, key, "", text, sizeof(text), fileName, false);
    int value = 0;
    unsigned hex = 0;
    // Only the second character of `format` is looked at, so it has to be "%x" or "%d". The scans
    // use separate variables because %x needs an unsigned target.
    const bool isHex = format[1] == 'x';
    // An empty text counts as 0 fields and fails the test below. The scan stops at the first
    // character that does not fit: "12abc" gives 12 and passes.
    const int rc = *text ? (isHex ? std::sscanf(text, "%x", &hex) : std::sscanf(text, "%d", &value)) : 0;
    if (isHex)
        value = static_cast<int>(hex);
    if (rc != 1 || (nonZero && value == 0))
        GLog(lmContentCity, lsCrash, "%s: [%s] \"%s\" is \"%s\"; it must be a number%s\n", fileName, section, key,
             text, nonZero ? " other than 0" : "");
    QV_ASSERT_TEXT(rc == 1, "rc==1", lmContentCity);
    QV_ASSERT_TEXT(!nonZero || value != 0, "s_TimeToControl != 0", lmContentCity);
    return value;
}
}  // namespace

CControlPoint::CControlPoint(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CControlPoint::CControlPoint(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
}

CControlPoint::~CControlPoint() = default;

// ---- Constants ---------------------------------------------------------------------------

bool CControlPoint::ReadConstantsFromFile(const char* fileName)
{
    // Neither number may be 0. A countdown begun at 0 would go to -1 without passing 1, the value
    // at which RunSeizeCountdown completes, and a distance of 0 would hold the unit to the point's
    // own position.
    s_TimeToControl = ReadConstant(*this, fileName, c_Section, "TimeToControl", "%d", true);
    s_DistanceFromControlPoint = ReadConstant(*this, fileName, c_Section, "DistanceFromControlPoint", "%d", true);
    // The four effect values are hexadecimal and may be 0. The cast keeps the low byte: "1A" gives
    // 26 and "1FF" gives 255.
    s_TakeControlProjectile =
        static_cast<uint8_t>(ReadConstant(*this, fileName, c_Section, "Take Control Effect Projectile", "%x", false));
    s_TakeControlExplosion =
        static_cast<uint8_t>(ReadConstant(*this, fileName, c_Section, "Take Control Effect Explosion", "%x", false));
    s_TakeControlFlightSpeed = static_cast<uint8_t>(
        ReadConstant(*this, fileName, c_Section, "Take Control Effect Flight Speed", "%x", false));
    s_TakeControlFlightType = static_cast<uint8_t>(
        ReadConstant(*this, fileName, c_Section, "Take Control Effect Flight Type", "%x", false));
    return true;
}

int32_t CControlPoint::GetTimeToControl() const { return s_TimeToControl; }

// ---- Layers and copies -------------------------------------------------------------------

void CControlPoint::ReadPart(const uint8_t* part)
{
    CByteReader reader(part, c_PartBytes);
    uint32_t countdown = 0;
    (void)ReadUniqueID(reader, m_AttachedUnitID);
    (void)ReadUniqueID(reader, m_AttachedPlayerID);
    (void)reader.ReadU32(countdown);
    // The wire word is unsigned: an idle point's -1 travels as 0xFFFFFFFF and becomes -1 again
    // here.
    m_SeizeCountdown = static_cast<int32_t>(countdown);
}

void CControlPoint::WritePart(uint8_t* part) const
{
    // The order must match ReadPart: unit, player, countdown.
    CByteWriter writer(part, c_PartBytes);
    (void)WriteUniqueID(writer, m_AttachedUnitID);
    (void)WriteUniqueID(writer, m_AttachedPlayerID);
    (void)writer.WriteU32(static_cast<uint32_t>(m_SeizeCountdown));
}

bool CControlPoint::AcceptsInstanceMsg(CMsg& msg)
{
    return GetContentInstancePart(msg, 0, c_PartBytes, "control point", GetUniqueID()) != nullptr;
}

bool CControlPoint::InitInstance(CMsg& msg)
{
    const uint8_t* part = GetContentInstancePart(msg, 0, c_PartBytes, "control point", GetUniqueID());
    // The part is looked up before the base reads the message, so a message without it is refused
    // before anything changes. The seize fields are set only once the base has succeeded.
    if (!part || !CBaseElement::InitInstance(msg))
        return false;
    ReadPart(part);
    return true;
}

CMsg* CControlPoint::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CBaseElement::BuildAdditionalDataMsg(), c_AdditionalDataLength);
}

CMsg* CControlPoint::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CBaseElement::BuildUpdateInstanceMsg(), c_UpdateInstanceLength);
}

// Lets a derived class append its own data: it asks for `extra` bytes, gets the five words
// written, and fills the rest itself from part + c_PartBytes.
CMsg* CControlPoint::BuildInstanceWithPart(size_t extra, uint8_t*& part)
{
    CMsg* msg = CBaseElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    size_t es = 0;
    part = GetContentInstanceRoom(*msg, 0, c_PartBytes + extra, "control point", GetUniqueID(), &es);
    if (!part)
        return FinishElementMsg(msg, false, 0);
    WritePart(part);
    // The length runs from the start of the body to the end of the extra bytes: a part at offset
    // 40 with 4 extra bytes gives 40 + 20 + 4 = 64.
    return FinishElementMsg(msg, true, static_cast<size_t>(part - msg->GetBody()) + c_PartBytes + extra);
}

CMsg* CControlPoint::BuildCreateInstanceMsg()
{
    uint8_t* part = nullptr;
    return BuildInstanceWithPart(0, part);
}

// m_PreviousControllerID is left out, as it is in ReadPart and WritePart; SetControllingPlayer
// keeps it for this element alone.
void CControlPoint::CopyPartFrom(const CControlPoint& other)
{
    m_AttachedUnitID = other.m_AttachedUnitID;
    m_AttachedPlayerID = other.m_AttachedPlayerID;
    m_SeizeCountdown = other.m_SeizeCountdown;
}

void CControlPoint::CopyFrom(CMapLocatedElement& other, bool instance)
{
    // A state copy passes nothing of the seize here; an instance copy carries it over, provided
    // the source is a control point too.
    if (!instance)
    {
        CBaseElement::CopyStateFrom(other);
        return;
    }
    CBaseElement::CopyInstanceFrom(other);
    if (const auto* point = dynamic_cast<const CControlPoint*>(&other))
        CopyPartFrom(*point);
}

void CControlPoint::CopyStateFrom(CMapLocatedElement& other) { CopyFrom(other, false); }

void CControlPoint::CopyInstanceFrom(CMapLocatedElement& other) { CopyFrom(other, true); }

// ---- Seizes ------------------------------------------------------------------------------

void CControlPoint::ResetSeize()
{
    m_AttachedUnitID = NullElementID;
    m_AttachedPlayerID = NullElementID;
    m_SeizeCountdown = -1;
}

void CControlPoint::AttachUnit(TUniqueID unit, TUniqueID player, int32_t time)
{
    // A seize is kept while its unit can be found. The id of a unit that is gone does not block,
    // so the new seize overwrites it; the other overload refuses until ResetSeize has cleared the
    // id.
    if (FindElementByID(m_AttachedUnitID))
        return;
    m_AttachedUnitID = unit;
    m_AttachedPlayerID = player;
    m_SeizeCountdown = time;
    GLogRecord(lmContentCity, lsDebug2, c_RecordUnitAttached, GetUniqueID().Get64(), IdOf(GetController()).Get64(),
               unit.Get64(), player.Get64());
}

bool CControlPoint::AttachUnit(const CBaseElement* unit, int32_t time)
{
    if (!unit || m_AttachedUnitID != NullElementID)
        return false;
    m_AttachedUnitID = unit->GetUniqueID();
    // The player is fixed now: if the unit changes hands during the countdown, the point still
    // goes to this one.
    m_AttachedPlayerID = IdOf(unit->GetController());
    m_SeizeCountdown = time;
    GLogRecord(lmContentCity, lsDebug2, c_RecordUnitAttached, GetUniqueID().Get64(), IdOf(GetController()).Get64(),
               m_AttachedUnitID.Get64(), m_AttachedPlayerID.Get64());
    return true;
}

bool CControlPoint::ValidatePossibleOwner(const CPlayerElement* player) const
{
    CMapLocatedElement* controller = GetController();
    if (!player || !controller)
        return false;
    if (controller->IsElementOfType(c_CountyPlayerType) || controller == player ||
        controller->GetUniqueID() == player->GetUniqueID())
        return true;
    // The relation is read, not changed.
    const int32_t relation = const_cast<CPlayerElement*>(player)->GetHostilityTo(*controller);
    // The bounds themselves refuse: 31 and 128 pass, 32 and 127 do not.
    return relation < c_FriendlyBelow || relation > c_HostileAbove;
}

void CControlPoint::SetControllingPlayer(TUniqueID id)
{
    CPlayerElement* player = ElementCast<CPlayerElement>(FindElementByID(id));
    if (!player)
    {
        // A player with no element here is stood in for by a dummy made from its id, so the point
        // can still change hands. A null id makes no dummy.
        CPlayerElement* root = CoreGlobals ? CoreGlobals->GetGlobalRoot() : nullptr;
        player = root && id != NullElementID ? root->CreateDummyPlayer(id) : nullptr;
    }
    if (!player)
    {
        LogRecoverable(lmContentCity, "control point %I64X: player %I64X cannot be found or made; control kept\n",
                       GetUniqueID(), id);
        return;
    }
    // Has to be read before ChangeController, after which GetController would give the new player.
    m_PreviousControllerID = IdOf(GetController());
    ChangeController(*player, false, false);
    PostPatronshipHint();
}

void CControlPoint::CompleteSeize()
{
    GLogRecord(lmContentCity, lsDebug2, c_RecordSeizeCompleted, GetUniqueID().Get64(), IdOf(GetController()).Get64(),
               m_AttachedPlayerID.Get64(), m_AttachedUnitID.Get64());
    // Copied first because ResetSeize clears the field. The reset comes before the change of
    // controller, so the point is free again even when the player cannot be found and the
    // controller stays.
    const TUniqueID player = m_AttachedPlayerID;
    ResetSeize();
    SetControllingPlayer(player);
}

void CControlPoint::OverrideControllingPlayer(TUniqueID player) { SetControllingPlayer(player); }

void CControlPoint::PostPatronshipHint()
{
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    if (!client || GetController() != client)
        return;
    auto* hall = ElementCast<CBaseElement>(GetParent());
    if (!hall || !hall->IsElementOfType(c_TownHallType) || !hall->IsInActiveSquare())
        return;
    const TTownHallServices& services = TownHallServices();
    // The services are optional: without m_CanTakePatronship there is no hint, and without
    // m_GetPatronID the hint is posted without asking whether the client is the patron already.
    if (!services.m_CanTakePatronship || !services.m_CanTakePatronship(*hall, *client))
        return;
    if (services.m_GetPatronID && services.m_GetPatronID(*hall) == client->GetUniqueID())
        return;
    (void)MMIPostMessage(c_PatronshipNotice, static_cast<TMMIParam>(c_PatronshipHint), 0);
}

// ---- Messages and the tick ---------------------------------------------------------------

bool CControlPoint::HandleOverride(CMsg& msg)
{
    // The body is two 8-byte ids, the point and then its new controller; bytes after the 16 are
    // ignored.
    if (msg.GetDataLen() < c_OverrideBody)
    {
        LogRecoverable(lmContentCity, "message 244 to %I64X holds %d of %d bytes; dropped\n", GetUniqueID(),
                       msg.GetDataLen(), static_cast<int32_t>(c_OverrideBody));
        return false;
    }
    CByteReader reader(msg.GetBody(), c_OverrideBody);
    TUniqueID pointId, player;
    (void)ReadUniqueID(reader, pointId);
    (void)ReadUniqueID(reader, player);
    // The message may reach one point and name another; the lookup is needed only in that case.
    CControlPoint* point = pointId == GetUniqueID() ? this : dynamic_cast<CControlPoint*>(FindElementByID(pointId));
    if (!point || !point->IsElementOfType(c_ElementType))
    {
        LogRecoverable(lmContentCity, "message 244 names %I64X, which is no control point; dropped\n", pointId);
        return false;
    }
    GLogRecord(lmContentCity, lsDebug2, c_RecordOverridden, point->GetUniqueID().Get64(),
               IdOf(point->GetController()).Get64(), player.Get64());
    if (point != this)
        point->Lock();
    point->OverrideControllingPlayer(player);
    if (point != this)
        point->Unlock();
    return true;
}

bool CControlPoint::HandleMessage(CMsg* msg)
{
    if (!msg)
        return false;
    switch (msg->GetType())
    {
    case c_AbortSeizeMsg:
        // Recorded before the reset, which clears the unit id.
        GLogRecord(lmContentCity, lsDebug2, c_RecordSeizeAborted, GetUniqueID().Get64(),
                   IdOf(GetController()).Get64(), m_AttachedUnitID.Get64());
        ResetSeize();
        return true;
    case c_OverrideControllingPlayerMsg: return HandleOverride(*msg);
    default: return CBaseElement::HandleMessage(msg);
    }
}

void CControlPoint::RunSeizeCountdown()
{
    // Started at 3, the ticks leave 2, 1 and 0: the first two shout the number left, the third
    // completes the seize and shouts nothing.
    const int32_t c = m_SeizeCountdown;
    if (c < 0)
        return;
    m_SeizeCountdown = c - 1;
    if (c == 1)
    {
        CompleteSeize();
        return;
    }
    auto* unit = ElementCast<CMapLocatedElement>(FindElementByID(m_AttachedUnitID));
    // The count has already gone down, so a unit that cannot be found costs the effect and the
    // shout, not the seize.
    if (!unit)
        return;
    AddTemporaryGraphicEffect(*unit, s_TakeControlProjectile, s_TakeControlExplosion, s_TakeControlFlightSpeed,
                              s_TakeControlFlightType);
    const std::u16string format = CoreGlobals->GetStringFromStringTable("GENERAL", "Control Point time", u"",
                                                                        c_ContentStrings);
    std::u16string text = StrPrintfW(format.c_str(), m_SeizeCountdown);
    if (text.size() > c_MaxShoutChars)
        text.resize(c_MaxShoutChars);
    MMIShout(text, false, false, c_ShoutMs, 0);
}

void CControlPoint::CheckAttachedUnit()
{
    auto* unit = ElementCast<CMapLocatedElement>(FindElementByID(m_AttachedUnitID));
    // An unknown unit does not end the seize; one that is found too far away or dead does.
    if (!unit)
        return;
    const CMapLocation here = GetPosition();
    const CMapLocation there = unit->GetPosition();
    // Squared in 64 bits; a unit on another map is out of range.
    const int64_t dx = static_cast<int64_t>(here.x) - there.x;
    const int64_t dy = static_cast<int64_t>(here.y) - there.y;
    const int64_t range = s_DistanceFromControlPoint;
    // The limit is a circle that includes its edge: with 10, a unit 6 and 8 away gives 36 + 64 =
    // 100 and is near, while 7 and 8 gives 113 and is not.
    const bool near = here.Map == there.Map && dx * dx + dy * dy <= range * range;
    if (near && static_cast<int32_t>(unit->GetElementState()) > c_LastDeadState)
        return;
    GLogRecord(lmContentCity, lsDebug2, c_RecordSeizeAborted, GetUniqueID().Get64(), IdOf(GetController()).Get64(),
               m_AttachedUnitID.Get64());
    ResetSeize();
}

bool CControlPoint::ProcessTick()
{
    // The casts rely on RunTickStep handing back the element it was called on; which of the two
    // steps runs is left to it.
    const TTickAction independent = [](CLowLevelElement& element) {
        static_cast<CControlPoint&>(element).RunSeizeCountdown();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        static_cast<CControlPoint&>(element).CheckAttachedUnit();
        return true;
    };
    return RunTickStep(independent, dependent);
}

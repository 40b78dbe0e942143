/*
 * Runs a map place that regenerates, asks for targets and changes form by copying another
 * prototype into itself. Its settings sit in inherited char attributes 21 to 26 and short
 * attributes 6 and 7; the create-prototype message and the copy methods carry that same set, so
 * they have to change together. The target id is kept apart: HandleContentReply stores it,
 * SendRequestDummyTargetMsg sends it on, and an instance copy takes it along while a state copy
 * does not. Order verbs trigger the requests, the tick drives regeneration, and KillSelf may turn
 * a death into a change of form.
 */
#include "rulebook/place/CKPocket.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/CTerrainModifier.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/world/CSunElement.h"
#include "wirebus/CMsg.h"

using namespace ContentMsgLayout;

namespace
{
constexpr const char* c_PocketSection = "KPOCKET CLASS PARAMETERS";
constexpr uint32_t c_RecordRegenerated = 1;
constexpr uint32_t c_RecordContentRequest = 6;
constexpr uint32_t c_RecordDummyTarget = 9;
constexpr uint32_t c_RecordDied = 16;
// Char attributes 21 to 26 are packed, unpacked and copied as one run. With the two 16-bit shorts
// behind them they take 6 + 2 * 2 = 10 bytes, which is c_PrototypeLayerSize, so widening the range
// means changing that size too.
constexpr int32_t c_FirstPocketChar = 21;
constexpr int32_t c_LastPocketChar = 26;
constexpr size_t c_AdditionalLength = 20;
// The content reply carries the target id at body offset 9.
constexpr size_t c_ReplyTargetAt = 9;
// One past the last byte of the id: 9 + 8 = 17, the shortest reply body that can hold a target.
constexpr size_t c_ReplyTargetEnd = c_ReplyTargetAt + 8;
constexpr int32_t c_Colours = 7;

// Makes room for the header plus `body` bytes and addresses the message to `target`. Null when no
// message could be had, so callers test the result before touching the body.
CMsg* NewPocketMsg(uint16_t id, uint16_t body, const TUniqueID& target)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, id, 1);
    if (!msg)
        return nullptr;
    SetTargetElementID(*CheckNullElementID(msg), target);
    return msg;
}
}  // namespace

CKPocket::CKPocket(TUniqueID id, bool aiWorld) : CPlaceElement(id, aiWorld)
{
    SetType(c_ElementType);
}

CKPocket::CKPocket(TElementSnapshot& kept) : CPlaceElement(kept)
{
    SetType(c_ElementType);
}

CKPocket::~CKPocket() = default;

bool CKPocket::ReadFromFile(const char* fileName)
{
    if (!CPlaceElement::ReadFromFile(fileName))
        return false;
    const int32_t group = GetElementInt(c_PocketSection, "Treasure Group", -1, fileName, false);
    QV_ASSERT_TEXT(group != -1, "value!=-1", lmContent);
    SetTreasureGroup(static_cast<uint8_t>(group));
    const int32_t karma = GetElementInt(c_PocketSection, "Karma Reward", -1, fileName, false);
    QV_ASSERT_TEXT(karma >= 0, "value>=0", lmContent);
    SetKarmaReward(static_cast<uint8_t>(karma));
    // The default of 255 equals c_NoSubType, so a file without this key gives a place with no
    // big-boss form and KillSelf skips the form change. A missing normal form is marked the same
    // way.
    SetBigBossSubType(static_cast<uint8_t>(GetElementInt(c_PocketSection, "BigBossSubtype", 255, fileName, false)));
    SetNormalSubType(static_cast<uint8_t>(GetElementInt(c_PocketSection, "NormalSubtype", 255, fileName, false)));
    SetTerrainModifierSubType(
        static_cast<uint8_t>(GetElementInt(c_PocketSection, "TerrainModifierSubType", 255, fileName, false)));
    return true;
}

CMsg* CKPocket::BuildCreatePrototypeMsg()
{
    return BuildPrototypeMsgOfLength(c_PrototypeLayerAt + c_PrototypeLayerSize);
}

// Adds this class's ten bytes after the base has written its part: one byte per char attribute in
// ascending order, then shorts 6 and 7. InitPrototype reads in exactly this order, so a change
// here must be mirrored there.
bool CKPocket::CreatePrototypeMessage(CMsg& msg)
{
    if (!CPlaceElement::CreatePrototypeMessage(msg))
        return false;
    uint8_t* part =
        GetContentPrototypePart(msg, c_PrototypeLayerAt, c_PrototypeLayerSize, false, "KPocket", GetUniqueID());
    if (!part)
        return false;
    CByteWriter writer(part, c_PrototypeLayerSize);
    for (int32_t place = c_FirstPocketChar; place <= c_LastPocketChar; ++place)
        writer.WriteU8(GetCharAttribute(place));
    writer.WriteI16(GetShortAttribute(6));
    writer.WriteI16(GetShortAttribute(7));
    return !writer.Failed();
}

bool CKPocket::InitPrototype(CMsg& msg)
{
    // The part is looked up before the base reads anything, so a message without this layer is
    // refused before any attribute is set.
    const uint8_t* part =
        GetContentPrototypePart(msg, c_PrototypeLayerAt, c_PrototypeLayerSize, true, "KPocket", GetUniqueID());
    if (!part || !CPlaceElement::InitPrototype(msg))
        return false;
    // The loop takes six bytes and the two shorts four, which uses up the ten-byte part exactly;
    // the single reads therefore go untested.
    CByteReader reader(part, c_PrototypeLayerSize);
    for (int32_t place = c_FirstPocketChar; place <= c_LastPocketChar; ++place)
    {
        uint8_t value = 0;
        (void)reader.ReadU8(value);
        SetCharAttributeUnchecked(place, value);
    }
    int16_t six = 0, seven = 0;
    (void)reader.ReadI16(six);
    (void)reader.ReadI16(seven);
    StoreShortAttribute(6, six);
    StoreShortAttribute(7, seven);
    return true;
}

CMsg* CKPocket::BuildCreateInstanceMsg()
{
    // Only the length is adjusted here; neither the pocket's attributes nor its target id are
    // added to the instance message.
    return WithInstanceLength(CPlaceElement::BuildCreateInstanceMsg(), c_PlaceSpareInstanceEnd, GetUniqueID());
}

CMsg* CKPocket::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildUpdateInstanceMsg(), c_PlaceSpareUpdateLength);
}

CMsg* CKPocket::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CPlaceElement::BuildAdditionalDataMsg(), c_AdditionalLength);
}

// Shared tail of both copy methods. Nothing is copied when `other` does not qualify as a source.
// `instance` decides whether the target id comes along, so a change of form, which uses the state
// copy, leaves the current target in place.
void CKPocket::CopyPocketFields(CMapLocatedElement& other, bool instance)
{
    CKPocket* pocket = ContentCopySourceAs<CKPocket, CPlaceElement>(*this, other);
    if (!pocket)
        return;
    for (int32_t place = c_FirstPocketChar; place <= c_LastPocketChar; ++place)
        SetCharAttributeUnchecked(place, pocket->GetCharAttribute(place));
    StoreShortAttribute(6, pocket->GetShortAttribute(6));
    StoreShortAttribute(7, pocket->GetShortAttribute(7));
    if (instance)
        m_TargetID = pocket->m_TargetID;
}

void CKPocket::CopyStateFrom(CMapLocatedElement& other)
{
    // Held across the base copy and the pocket fields, so both halves are taken from the source
    // under one lock.
    CElementLock held(other);
    CPlaceElement::CopyStateFrom(other);
    CopyPocketFields(other, false);
}

void CKPocket::CopyInstanceFrom(CMapLocatedElement& other)
{
    CElementLock held(other);
    CPlaceElement::CopyInstanceFrom(other);
    CopyPocketFields(other, true);
}

// Asks about the stored target, addressing the client's player element, or the null id when there
// is none. The result is true even if no message could be made, so it does not tell whether
// anything was sent.
bool CKPocket::SendRequestDummyTargetMsg()
{
    GLogRecord(lmContent, lsDebug, c_RecordDummyTarget, GetUniqueID().Get64(), m_TargetID.Get64());
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    CMsg* msg = NewPocketMsg(c_QueryServerMsg, c_QueryServerBody, client ? client->GetUniqueID() : NullElementID);
    if (!msg)
        return true;
    CByteWriter writer(msg->GetBody(), c_QueryServerBody);
    // The id goes out as two 32-bit halves, low half first, then the query kind: 12 bytes at the
    // front of the 28-byte body.
    writer.WriteU32(m_TargetID.GetLowPart());
    writer.WriteU32(m_TargetID.GetHighPart());
    writer.WriteI32(c_DummyTargetQuery);
    (void)CMsg_Send(msg, 1);
    return true;
}

bool CKPocket::SendReturnToNormalMsg()
{
    if (GetNormalSubType() == c_NoSubType)
        return false;
    CMsg* msg = NewPocketMsg(c_ReturnToNormalMsg, c_ReturnToNormalBody, GetUniqueID());
    if (!msg)
        return true;
    (void)CMsg_Send(msg, 0);
    return true;
}

bool CKPocket::SendTargetRequestMsg()
{
    CMsg* msg = NewPocketMsg(fmContentRequest, c_ContentRequestBody, GetUniqueID());
    if (!msg)
        return true;
    msg->GetBody()[0] = 0;
    (void)CMsg_Send(msg, 0);
    return true;
}

// Swaps a request verb for c_RequestedVerb before the base sees it. The send result is ignored, so
// a request that could not be built is not repeated unless the verb is set again.
bool CKPocket::TranslateToLowLevel()
{
    const int32_t verb = GetCurrentOrderVerb();
    if (verb == c_RequestTargetVerb)
    {
        (void)SendTargetRequestMsg();
        SetCurrentOrderVerb(c_RequestedVerb);
    }
    else if (verb == c_RequestDummyTargetVerb)
    {
        (void)SendRequestDummyTargetMsg();
        SetCurrentOrderVerb(c_RequestedVerb);
    }
    return CPlaceElement::TranslateToLowLevel();
}

bool CKPocket::HandleContentRequest(CMsg&)
{
    GLogRecord(lmContent, lsDebug, c_RecordContentRequest, GetUniqueID().Get64());
    return true;
}

bool CKPocket::HandleContentReply(CMsg& msg)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint32_t low = 0, high = 0;
    // Both halves must be readable before the target is touched; a short body leaves the previous
    // target standing.
    if (!reader.Seek(c_ReplyTargetAt) || !reader.ReadU32(low) || !reader.ReadU32(high))
    {
        LogRecoverable(lmContent, "Content reply to KPocket %I64X has a body of %d bytes, the target needs %d; dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(c_ReplyTargetEnd));
        return false;
    }
    // Only the lowest byte of the high half is kept, so the id has 32 + 8 = 40 significant bits: a
    // high half of 0x00000102 contributes 0x02.
    m_TargetID = TUniqueID::FromParts(low, static_cast<uint8_t>(high));
    GLog(lmContent, lsDebug5, "KPocket recieved New target %I64X\n", m_TargetID);
    return true;
}

bool CKPocket::ChangeForm(uint8_t subType)
{
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // The bound is checked before the lookup, so with three prototypes only subtypes 0 to 2 are
    // looked up.
    auto* prototype = classes && subType < classes->GetNumOfPrototypes(c_ElementType)
                          ? ElementCast<CMapLocatedElement>(classes->GetPrototype(c_ElementType, subType))
                          : nullptr;
    if (!prototype)
    {
        GLog(lmContent, lsDebug, "KPocket %I64X has no form %d; it stays as it is\n", GetUniqueID(),
             static_cast<int32_t>(subType));
        return false;
    }
    SetSubType(subType);
    // This also replaces the big-boss and normal subtypes with those of the new form. What a later
    // KillSelf or return to normal does therefore depends on the prototype just taken.
    CopyStateFrom(*prototype);
    AddUpdateGraphicTypeAction();
    return true;
}

// Acts on the pocket named in the message body, which need not be the element that received it. A
// pocket without a normal form is left alone and still counts as handled.
bool CKPocket::HandleReturnToNormal(CMsg& msg)
{
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->GetIDToPointerConverter() : nullptr;
    CEngineElement* named = GetBodyElement(msg, table);
    auto* pocket = named && named->IsElementOfType(cetKPocket)
                       ? static_cast<CKPocket*>(ElementCast<CPlaceElement>(named))
                       : nullptr;
    if (!pocket)
    {
        LogRecoverable(lmContent, "%s to %I64X names no KPocket; dropped\n", msg.GetName(), GetUniqueID());
        return false;
    }
    CElementLock held(*pocket);
    if (pocket->GetNormalSubType() != c_NoSubType)
        (void)pocket->ChangeForm(pocket->GetNormalSubType());
    return true;
}

bool CKPocket::HandleMessage(CMsg* msg)
{
    // SendReturnToNormalMsg addresses this message to the pocket itself, so it is swallowed here
    // without effect; the form changes on the effect message below.
    if (msg && msg->GetType() == c_ReturnToNormalMsg)
        return true;
    if (msg && msg->GetType() == c_ReturnToNormalEffectMsg)
        return HandleReturnToNormal(*msg);
    return CFightingElement::HandleMessage(msg);
}

void CKPocket::RegenerateLife()
{
    const CSunElement* sun = ContentGlobals ? ContentGlobals->GetSunElement() : nullptr;
    const int32_t affinity = GetColorAffinity();
    // The affinity is the server's: outside the matrix nothing is regained.
    if (!sun || affinity >= c_Colours || sun->GetColor() < 0 || sun->GetColor() >= c_Colours)
        return;
    // The row is the pocket's affinity and the column the sun's colour: affinity 2 under colour 5
    // uses entry [2][5].
    const int32_t amount = s_LifeRegenerationMatrix[affinity][sun->GetColor()];
    Lock();
    (void)ChangeLife(GetUniqueID(), amount);
    Unlock();
    GLogRecord(lmContent, lsDebug, c_RecordRegenerated, GetUniqueID().Get64(), static_cast<int64_t>(amount),
               static_cast<int64_t>(GetLife()), static_cast<int64_t>(GetMaxLife()));
}

bool CKPocket::ProcessTick()
{
    const TTickAction independent = [](CLowLevelElement& element) {
        CKPocket& pocket = static_cast<CKPocket&>(element);
        // States up to and including esDead get no life back, but their tick state is still
        // updated.
        if (static_cast<int32_t>(pocket.GetElementState()) > esDead)
            pocket.RegenerateLife();
        pocket.UpdateTickState();
        return true;
    };
    const TTickAction dependent = [](CLowLevelElement& element) {
        return static_cast<CKPocket&>(element).MakePlaceDependentTickAction();
    };
    return RunTickStep(independent, dependent);
}

// A successful change to the big-boss form ends the call before anything is killed. If that form's
// prototype has no big-boss subtype itself, the next call goes through to the real death; a failed
// change falls through at once.
void CKPocket::KillSelf()
{
    if (GetBigBossSubType() != c_NoSubType && ChangeForm(GetBigBossSubType()))
        return;
    CMapLocatedElement* controller = GetController();
    while (CBaseElement* child = GetFirstChildOfType(CTerrainModifier::c_ElementType, esDead))
    {
        child->KillSelf();
        // Without a controller to take it the modifier would be found again.
        if (!controller || controller == this)
            break;
        // Moving the killed modifier to the controller takes it out of this pocket's children, so
        // the next search finds another one and the loop can end.
        child->ChangeParent(*controller, true);
    }
    GLogRecord(lmContent, lsDebug, c_RecordDied, GetUniqueID().Get64());
    CPlaceElement::KillSelf();
}

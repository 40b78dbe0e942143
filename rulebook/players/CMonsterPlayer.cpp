/*
 * Carries three byte attributes that state a monster player's KPocket needs through files,
 * prototype messages and copies. ReadFromFile fills them from the class parameters,
 * CreatePrototypeMessage appends them behind the base parts, and InitPrototype reads them back
 * from the same offset, which PrototypePartAt computes for both. CopyMonsterPart serves both kinds
 * of copy. When an instance arrives, InitPlayerInstance enters the player with the regional system
 * at its home location. The default hostilities are set for the class as a whole, not for one
 * player.
 */
#include "rulebook/players/CMonsterPlayer.h"
#include <algorithm>
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/ClassLayerByte.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/players/CCountyPlayer.h"
#include "rulebook/world/CRegionalSystem.h"
#include "rulebook/world/ElementNames.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_ClassSection = "MONSTERPLAYER CLASS PARAMETERS";
constexpr int32_t c_HostilityTypes = 96;

// After the player's part come the basic and content players' unwritten bytes.
size_t PrototypePartAt(const TCreatePrototypeBase& part)
{
    // The offset depends on the size of the parsed base part, so it has to be worked out per
    // message. Writer, reader and builder share this sum; a change to it moves the three bytes for
    // all of them.
    return part.GetSize() + CAttributeElement::GetCreatePrototypeOffset() + ElementMsgLayout::c_PlayerPrototypeSize +
           2;
}

bool ParseDecimal(const char* text, int32_t& value)
{
    int parsed = 0;
    char rest = 0;
    // The extra %c catches trailing text: "12" converts one item and passes, "12x" converts two
    // and fails, and "Wolf" converts none. On failure the caller's value is left untouched.
    if (std::sscanf(text, "%d%c", &parsed, &rest) != 1)
        return false;
    value = parsed;
    return true;
}
}  // namespace

CMonsterPlayer::CMonsterPlayer(TUniqueID id, bool aiWorld) : CContentPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CMonsterPlayer::CMonsterPlayer(TElementSnapshot& kept) : CContentPlayer(kept)
{
    SetType(c_ElementType);
}

CMonsterPlayer::~CMonsterPlayer() = default;

CMsg* CMonsterPlayer::BuildCreatePrototypeMsg()
{
    CMsg* msg = CContentPlayer::BuildCreatePrototypeMsg();
    TCreatePrototypeBase part;
    // The base part is loaded back from the finished message because its size is needed to find
    // where the monster bytes end.
    if (!msg || !LoadElementMsg(*msg, part))
        return FinishElementMsg(msg, false, 0);
    return FinishElementMsg(msg, true, PrototypePartAt(part) + c_PrototypePartBytes);
}

CMsg* CMonsterPlayer::BuildAdditionalDataMsg() { return AddClassLayerByte(CContentPlayer::BuildAdditionalDataMsg()); }

CMsg* CMonsterPlayer::BuildCreateInstanceMsg() { return AddClassLayerByte(CContentPlayer::BuildCreateInstanceMsg()); }

CMsg* CMonsterPlayer::BuildUpdateInstanceMsg() { return AddClassLayerByte(CContentPlayer::BuildUpdateInstanceMsg()); }

void CMonsterPlayer::CopyMonsterPart(CMapLocatedElement& other, bool instance)
{
    // Held over the base copy and the monster fields, so both are read under one lock. An early
    // return added in between would have to release it.
    other.Lock();
    if (instance)
        CContentPlayer::CopyInstanceFrom(other);
    else
        CContentPlayer::CopyStateFrom(other);
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    auto* monster = dynamic_cast<CMonsterPlayer*>(&other);
    // The location and KPocket attributes are taken only from a source that passes both the cast
    // and the type check; other sources give just what the base copies.
    if (monster && types && types->IsElementOfType(other.GetType(), GetType()))
    {
        SetPlayerLocation(monster->GetPlayerLocation());
        for (int32_t place : {c_MinReqKPocketsAttribute, c_MinKPocketSubTypeAttribute, c_MaxKPocketSubTypeAttribute})
            SetCharAttributeUnchecked(place, monster->GetCharAttribute(place));
    }
    other.Unlock();
}

void CMonsterPlayer::CopyStateFrom(CMapLocatedElement& other) { CopyMonsterPart(other, false); }

void CMonsterPlayer::CopyInstanceFrom(CMapLocatedElement& other) { CopyMonsterPart(other, true); }

bool CMonsterPlayer::InitPrototype(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = PrototypePartAt(part);
    // Checked before the base applies anything, so a short message leaves the element unchanged.
    // With the part at offset 100, the body must hold at least 103 bytes.
    if (at + c_PrototypePartBytes > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Prototype of monster player %I64X lacks its part (%d of %d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(at + c_PrototypePartBytes));
        return false;
    }
    if (!CContentPlayer::InitPrototype(msg))
        return false;
    // Byte i goes to attribute i, which works because the attribute numbers 0, 1 and 2 follow the
    // order in which CreatePrototypeMessage writes them.
    for (size_t i = 0; i < c_PrototypePartBytes; ++i)
        SetCharAttributeUnchecked(static_cast<int32_t>(i), msg.GetBody()[at + i]);
    return true;
}

bool CMonsterPlayer::CreatePrototypeMessage(CMsg& msg)
{
    TCreatePrototypeBase part;
    if (!CContentPlayer::CreatePrototypeMessage(msg) || !LoadElementMsg(msg, part))
        return false;
    const size_t at = PrototypePartAt(part);
    // Compares with the buffer's capacity, not its data length, because these bytes are about to
    // be added.
    if (at + c_PrototypePartBytes > msg.GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Prototype of monster player %I64X has no room for its part\n",
             GetUniqueID());
        return false;
    }
    CByteWriter writer(msg.GetBody() + at, c_PrototypePartBytes);
    // The order is part of the message layout: required count, lowest subtype, highest subtype.
    writer.WriteU8(GetMinReqKPockets());
    writer.WriteU8(GetMinKPocketSubType());
    writer.WriteU8(GetMaxKPocketSubType());
    return !writer.Failed();
}

void CMonsterPlayer::KillSelf() { KillChildrenAndSelf("Mosnter Player"); }

int32_t CMonsterPlayer::ReadKPocketSubType(const char* fileName, const char* key)
{
    char text[255];
    (void)GetElementString(c_ClassSection, key, "", text, sizeof(text), fileName, false);
    if (!*text)
        GLog(lmContent, lsCrash, "%s: [%s] \"%s\" is missing\n", fileName, c_ClassSection, key);
    QV_ASSERT_TEXT(*text, "the value is not empty", lmContent);
    int32_t value = 0;
    // A number is taken as the subtype itself; other text is looked up as a prototype name. A
    // prototype whose name is all digits can therefore not be reached by name.
    if (!ParseDecimal(text, value))
    {
        const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
        // A missing type manager gives -1, the same result as an unknown name, so both end in the
        // error below.
        value = types ? types->GetSubTypeByName(c_KPocketType, text) : -1;
        if (value == -1)
            GLog(lmContent, lsCrash, "%s: [%s] \"%s\" names no KPocket prototype \"%s\"\n", fileName, c_ClassSection,
                 key, text);
        QV_ASSERT(value != -1, lmContent);
    }
    // Keeps the result within a byte attribute: 300 becomes 255, and a decimal -5 becomes 0.
    return std::clamp(value, 0, 255);
}

bool CMonsterPlayer::ReadFromFile(const char* fileName)
{
    // Calls the attribute element's reading directly, so a ReadFromFile added to a class in
    // between would not run here.
    if (!CAttributeElement::ReadFromFile(fileName))
        return false;
    char text[255];
    (void)GetElementString(c_ClassSection, "MinReqKpockets", "", text, sizeof(text), fileName, false);
    if (!*text)
        GLog(lmContent, lsCrash, "%s: [%s] \"MinReqKpockets\" is missing\n", fileName, c_ClassSection);
    QV_ASSERT_TEXT(*text, "the value is not empty", lmContent);
    int32_t value = 0;
    const int rc = ParseDecimal(text, value) ? 1 : 0;
    QV_ASSERT(rc == 1, lmContent);
    // The largest count accepted is 254; a negative one passes and is stored as 0 below.
    QV_ASSERT(value < 255, lmContent);
    SetCharAttributeUnchecked(c_MinReqKPocketsAttribute, static_cast<uint8_t>(std::max(value, 0)));
    SetCharAttributeUnchecked(c_MinKPocketSubTypeAttribute,
                              static_cast<uint8_t>(ReadKPocketSubType(fileName, "MinKPocketSubType")));
    SetCharAttributeUnchecked(c_MaxKPocketSubTypeAttribute,
                              static_cast<uint8_t>(ReadKPocketSubType(fileName, "MaxKPocketSubType")));
    return true;
}

void CMonsterPlayer::SetDefaultHostilities()
{
    // Covers types 0 to 95 in both directions, including monsters and counties. The neutral pairs
    // must be set after the loop, or it would overwrite them. The 96 here counts types and is
    // unrelated to c_Neutral, which has the same number.
    for (int32_t type = 0; type < c_HostilityTypes; ++type)
    {
        CPlayerElement::SetDefaultHostility(c_ElementType, static_cast<uint8_t>(type), c_HostileToAll);
        CPlayerElement::SetDefaultHostility(static_cast<uint8_t>(type), c_ElementType, c_HostileToAll);
    }
    CPlayerElement::SetDefaultHostility(c_ElementType, c_ElementType, c_Neutral);
    CPlayerElement::SetDefaultHostility(CCountyPlayer::c_ElementType, c_ElementType, c_Neutral);
    CPlayerElement::SetDefaultHostility(c_ElementType, CCountyPlayer::c_ElementType, c_Neutral);
}

// The file name is unused, as the hostilities are fixed in code.
bool CMonsterPlayer::ReadConstantsFromFile(const char*)
{
    SetDefaultHostilities();
    return true;
}

std::u16string CMonsterPlayer::GetName() { return WrapFullName(GetBaseName(), GetUniqueID(), GetType(), GetSubType(), 0); }

bool CMonsterPlayer::HasDiplomacy() const { return false; }

bool CMonsterPlayer::InitPlayerInstance(CMsg& msg)
{
    if (!CContentPlayer::InitPlayerInstance(msg))
        return false;
    // The base must have applied the message first, because the home location is read here. The
    // result of AddMonster is dropped, so a failed entry does not fail the instance.
    if (CRegionalSystem* regions = ContentGlobals ? ContentGlobals->GetRegionalSystem() : nullptr)
        (void)regions->AddMonster(GetUniqueID(), GetPlayerLocation());
    return true;
}

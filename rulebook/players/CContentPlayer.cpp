/*
 * Checks and completes the set-up of a player from its create-instance message, and offers derived
 * players a common way to die along with their children. A message too short for the whole home
 * location is refused before the base class reads it. After the base has set the player up, one
 * that still has its default name is given a name made from its position. The length check and the
 * map lookup share one offset calculation, so they agree on where the location starts.
 */
#include "rulebook/players/CContentPlayer.h"
#include <string>
#include "bedrock/elements/ClassLayerByte.h"
#include "bedrock/messages/ElementMessages.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/world/CNameGenerator.h"
#include "wirebus/CMsg.h"

// Ties the offset to the layout of the parts before it, so a size change stops the build instead
// of shifting the reads.
static_assert(CContentPlayer::HomeLocationAt(0) ==
                  CAttributeElement::GetCreateInstanceOffset() + ElementMsgLayout::c_PlayerInstanceSize,
              "the home location follows the attribute and player parts");

CContentPlayer::CContentPlayer(TUniqueID id, bool aiWorld) : CBasicPlayer(id, aiWorld)
{
    SetType(c_ElementType);
}

CContentPlayer::CContentPlayer(TElementSnapshot& kept) : CBasicPlayer(kept)
{
    SetType(c_ElementType);
}

CContentPlayer::~CContentPlayer() = default;

// Works out where the location ends from the parsed header; a message ending exactly there still
// passes.
bool CContentPlayer::HasHomeLocation(CMsg& msg)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t end = HomeLocationAt(part.GetElementSpecificData()) + CBasicPlayer::c_LocationInstanceBytes;
    if (end <= msg.GetDataLen())
        return true;
    LogRecoverable(lmContent, "Create Instance of player %I64X ends inside its player part (%d of %d bytes); dropped\n",
                   part.m_ID, msg.GetDataLen(), static_cast<int32_t>(end));
    return false;
}

TUniqueID CContentPlayer::HomeMapID(CMsg& msg)
{
    TCreateInstanceBase part;
    TUniqueID map;
    if (!ParseElementMsg(msg, part, NullElementID))
        return map;
    const size_t at = HomeLocationAt(part.GetElementSpecificData());
    // The reader gets a raw pointer, so the bounds are checked first. A location at offset 100
    // needs at least 108 bytes; anything shorter returns the default id.
    if (at + 8 > msg.GetDataLen())
        return map;
    CByteReader reader(msg.GetBody() + at, 8);
    (void)ReadUniqueID(reader, map);
    return map;
}

bool CContentPlayer::AcceptsInstanceMsg(CMsg& msg) { return HasHomeLocation(msg); }

// The length check must stay on the left, so that the base never starts on a truncated message.
bool CContentPlayer::InitInstance(CMsg& msg) { return HasHomeLocation(msg) && CBasicPlayer::InitInstance(msg); }

CMsg* CContentPlayer::BuildCreatePrototypeMsg() { return AddClassLayerByte(CBasicPlayer::BuildCreatePrototypeMsg()); }

CMsg* CContentPlayer::BuildAdditionalDataMsg() { return AddClassLayerByte(CBasicPlayer::BuildAdditionalDataMsg()); }

CMsg* CContentPlayer::BuildCreateInstanceMsg() { return AddClassLayerByte(CBasicPlayer::BuildCreateInstanceMsg()); }

CMsg* CContentPlayer::BuildUpdateInstanceMsg() { return AddClassLayerByte(CBasicPlayer::BuildUpdateInstanceMsg()); }

// Reads nothing and reports success.
bool CContentPlayer::ReadConstantsFromFile(const char*) { return true; }

bool CContentPlayer::HasDiplomacy() const { return true; }

bool CContentPlayer::InitPlayerInstance(CMsg& msg)
{
    if (!CBasicPlayer::InitPlayerInstance(msg))
        return false;
    const CNameGenerator* names = ContentGlobals ? ContentGlobals->GetNameGenerator() : nullptr;
    // Without a name generator the default name simply stays.
    if (HasDefaultName() && names)
    {
        std::u16string name;
        (void)names->GetPositionName(name, GetPlayerLocation());
        SetElementName(name.c_str());
        // Made here, not given by the server: messages this player builds still carry none.
        SetDefaultName(true);
    }
    return true;
}

void CContentPlayer::KillChildrenAndSelf(const char* what)
{
    CBTreeElement* child = GetFirstChild();
    while (child)
    {
        // Fetched before the kill, which may unlink the child from its siblings.
        CBTreeElement* next = child->GetNextSibling();
        // As the engine's own walk does: what is dead already is not killed again.
        CBaseElement* element = ElementCast<CBaseElement>(child);
        if (element && element->GetElementState() > esDead)
            KillElement(*element);
        child = next;
    }
    GLog(lmContent, lsDebug, "%s %I64X has been destroyed\n", what, GetUniqueID());
    // Names the base version explicitly. A virtual call would land in an override such as the city
    // player's, which calls this method again without end.
    CPlayerElement::KillSelf();
}

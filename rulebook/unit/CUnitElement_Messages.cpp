#include <algorithm>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/messages/MsgHelpers.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/unit/CUnitElement.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr uint16_t c_ChatBody = 256;
constexpr size_t c_MaxChatCharacters = 127;
constexpr uint32_t c_ChatShowMs = 5000;
constexpr uint32_t c_RecordOutOfView = 0;

// The chat text of a body: up to 127 characters, ending at the terminator or the body's end.
std::u16string ChatText(const CMsg& msg)
{
    std::u16string text;
    const uint8_t* body = msg.GetBody();
    const size_t characters = std::min<size_t>(msg.GetDataLen() / 2, c_MaxChatCharacters);
    for (size_t i = 0; i < characters; ++i)
    {
        const char16_t c = static_cast<char16_t>(body[2 * i] | (body[2 * i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? static_cast<uint32_t>(timer->GetCurrentTimeTick()) : 0;
}
}  // namespace

bool CUnitElement::HandleMessage(CMsg* msg)
{
    if (!msg)
        return CFightingElement::HandleMessage(msg);
    const uint16_t id = msg->GetType();
    if (IsSkillMessage(id))
        return HandleSkillMessage(*msg);
    switch (id)
    {
    case umCommandBonus:
    {
        CUnitElement* unit = ElementCast<CUnitElement>(GetAddressedElement(*msg));
        return unit && unit->IsElementOfType(cetUnit) && unit->ApplyCommandBonus(*msg);
    }
    case umUnitChat:
    case umUnitChatBS:
        if (id == umUnitChat && !IsInMySoldierSquare())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordOutOfView, GetUniqueID().Get64());
            return true;
        }
        MMIShout(ChatText(*msg), true, true, c_ChatShowMs, -1);
        return true;
    case umSacrificeUnit:
    case umSacrificeUnitBS:
        if (id == umSacrificeUnit && !IsInMySoldierSquare())
        {
            GLogRecord(lmContent, lsDebug3, c_RecordOutOfView, GetUniqueID().Get64());
            return true;
        }
        SetAttackerID(GetOwnerPtr() ? GetOwnerPtr()->GetUniqueID() : NullElementID);
        KillSelf();
        return true;
    case umLoadUnitBSAction:
        return HandleLoadUnit(*msg);
    case umLoadUnitBSEffect:
        return HandleUnloadedUnit(*msg);
    default:
        return CFightingElement::HandleMessage(msg);
    }
}

CUnitElement* CUnitElement::NamedUnit(const CMsg& msg)
{
    CUnitElement* unit = ElementCast<CUnitElement>(GetAddressedElement(msg));
    if (unit && unit->IsElementOfType(cetUnit))
        return unit;
    LogRecoverable(lmContent8, "message %d to unit %I64X names no unit (body of %d bytes); dropped\n",
                   static_cast<int32_t>(msg.GetType()), GetUniqueID(), static_cast<int32_t>(msg.GetDataLen()));
    return nullptr;
}

bool CUnitElement::HandleLoadUnit(CMsg& msg)
{
    CUnitElement* unit = NamedUnit(msg);
    if (!unit)
        return true;
    if (!unit->IsContained() && (!unit->IsInActiveSquare() || unit == this))
    {
        LogRecoverable(lmContent8, "unit %I64X cannot load unit %I64X from where it stands; dropped\n", GetUniqueID(),
                       unit->GetUniqueID());
        return true;
    }
    if (unit->IsContained())
    {
        GLog(lmContent8, lsSevere, "element %I64X is ordered by server to Load a unit out of view range %I64X\n",
             GetUniqueID(), unit->GetUniqueID());
        return true;
    }
    m_CommandItemID = NullElementID;
    ResetWalkLoop();
    if (!ContainUnit(*unit))
        return true;
    GLog(lmContent8, lsDebug, "(%d)element %I64X is ordered by server to Load unit %I64X\n",
         static_cast<int32_t>(CurrentTick()), GetUniqueID(), unit->GetUniqueID());
    return true;
}

bool CUnitElement::HandleUnloadedUnit(CMsg& msg)
{
    CUnitElement* unit = NamedUnit(msg);
    if (!unit)
        return true;
    if (unit->IsContained())
    {
        if (!unit->GetOwnerPtr())
        {
            LogRecoverable(lmContent8, "loaded unit %I64X has no owner to go back to; dropped\n", unit->GetUniqueID());
            return true;
        }
        (void)unit->Decontain(false, NULLPOINT, nullptr);
    }
    unit->SetPosition(NULLPOINT);
    return true;
}

bool CUnitElement::ContainUnit(CUnitElement& unit)
{
    // Server data decides who loads whom: nothing that would break the tree or the squares.
    if (unit.IsContained() || &unit == this || IsBigElement() || unit.IsBigElement() ||
        (unit.IsInRevPos() && !IsNeighbor(unit)))
        return false;
    for (CBTreeElement* up = GetParent(); up; up = up->GetParent())
        if (up == &unit)
            return false;
    ContainElement(unit);
    return true;
}

namespace
{
CMsg* NewUnitCommand(uint16_t id, uint16_t body, const TUniqueID& self)
{
    CMsg* msg = CMsg_new(CMsg::c_HeaderSize + body, id, 1);
    if (msg)
        SetTargetElementID(*CheckNullElementID(msg), self);
    return msg;
}
}  // namespace

bool CUnitElement::SendSacrificeUnitMsg()
{
    CMsg* msg = NewUnitCommand(umSacrificeUnit, 0, GetUniqueID());
    return msg && CMsg_Send(msg, 0);
}

bool CUnitElement::SendUnitChatMsg(const std::u16string& text)
{
    // Interface input: too long a text is refused, not a reason to stop.
    if (text.size() > c_MaxChatCharacters)
    {
        GLog(lmContent, lsMinor, "unit %I64X: chat text of %d characters is longer than %d; not sent\n",
             GetUniqueID(), static_cast<int32_t>(text.size()), static_cast<int32_t>(c_MaxChatCharacters));
        return false;
    }
    CMsg* msg = NewUnitCommand(umUnitChat, c_ChatBody, GetUniqueID());
    if (!msg)
        return false;
    uint8_t* body = msg->GetBody();
    std::fill(body, body + c_ChatBody, 0);
    for (size_t i = 0; i < text.size(); ++i)
    {
        body[2 * i] = static_cast<uint8_t>(text[i]);
        body[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return CMsg_Send(msg, 1);
}

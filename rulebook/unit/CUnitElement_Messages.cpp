#include <algorithm>
#include "bedrock/messages/MsgHelpers.h"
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
    default:
        return CFightingElement::HandleMessage(msg);
    }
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

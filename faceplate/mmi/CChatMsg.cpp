/*
 * Builds the chat message field by field, ids and kind first and then the cut text with its
 * closing zero, and sends it. Build hands back a finished message or null, and Send passes that on
 * as false.
 */
#include "faceplate/mmi/CChatMsg.h"
#include <algorithm>
#include "platform/bytes/CByteWriter.h"
#include "wirebus/CMsg.h"

CMsg* CChatMsg::Build(const TUniqueID& sender, const TUniqueID& recipient, int32_t kind, std::u16string_view text)
{
    CMsg* msg = CMsg_new(c_Size, c_Type, 1);
    if (!msg)
        return nullptr;
    msg->SetElementID(sender.Get64());
    const size_t chars = std::min(text.size(), c_MaxChars);
    CByteWriter writer(msg->GetBody(), c_Size - CMsg::c_HeaderSize);
    bool written = writer.WriteU32(sender.GetLowPart()) && writer.WriteU32(sender.GetHighPart()) &&
                   writer.WriteU32(recipient.GetLowPart()) && writer.WriteU32(recipient.GetHighPart()) &&
                   writer.WriteI32(kind);
    for (size_t i = 0; written && i < chars; ++i)
        written = writer.WriteU16(uint16_t(text[i]));
    written = written && writer.WriteU16(0);
    if (!written)
    {
        CMsg_delete(msg);
        return nullptr;
    }
    // Only the used part counts: two characters give 22 + 4 = 26 bytes, and the full 117 give 256.
    msg->SetDataLen(uint16_t(c_FixedBody + 2 * chars));
    return msg;
}

bool CChatMsg::Send(const TUniqueID& sender, const TUniqueID& recipient, int32_t kind, std::u16string_view text)
{
    CMsg* msg = Build(sender, recipient, kind, text);
    return msg && CMsg_Send(msg, 1);
}

/*
 * Reads fields at fixed offsets from received message bodies and looks up the elements they name.
 * Each reader builds its own CByteReader, so calls do not depend on one another's position. A
 * field beyond the body is logged and refused with false, while an unknown element is no error and
 * shows up as a null pointer.
 */
#include "rulebook/skills/SkillMessages.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/elements/ElementCast.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "wirebus/CMsg.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
bool Short(const CMsg& msg, size_t at, size_t width)
{
    LogRecoverable(lmContent, "message %d has a body of %d bytes; %d bytes at %d lie beyond it; dropped\n",
                   static_cast<int32_t>(msg.GetType()), static_cast<int32_t>(msg.GetDataLen()),
                   static_cast<int32_t>(width), static_cast<int32_t>(at));
    // Returning false lets a reader end in "|| Short(...)", which runs only if the seek or read
    // failed. A word at 8 in a 10-byte body, for example, needs 12 bytes and is refused.
    return false;
}
}  // namespace

bool ReadSkillMsgByte(const CMsg& msg, size_t at, uint8_t& out)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    return (reader.Seek(at) && reader.ReadU8(out)) || Short(msg, at, 1);
}

bool ReadSkillMsgWord(const CMsg& msg, size_t at, TSkillWord& out)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    uint32_t word = 0;
    if (!reader.Seek(at) || !reader.ReadU32(word))
        return Short(msg, at, 4);
    out = DecodeSkillWord(word);
    return true;
}

bool ReadSkillMsgID(const CMsg& msg, size_t at, TUniqueID& out)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    return (reader.Seek(at) && ReadUniqueID(reader, out)) || Short(msg, at, 8);
}

bool ReadSkillMsgLocation(const CMsg& msg, size_t at, CMapLocation& out)
{
    CByteReader reader(msg.GetBody(), msg.GetDataLen());
    TUniqueID map;
    int32_t x = 0, y = 0;
    // The width is 8 bytes of map ID plus 4 each for x and y.
    if (!reader.Seek(at) || !ReadUniqueID(reader, map) || !reader.ReadI32(x) || !reader.ReadI32(y))
        return Short(msg, at, 16);
    out = CMapLocation(map == NullElementID ? nullptr : FindSkillMsgElement(map), x, y);
    return true;
}

CMapLocatedElement* FindSkillMsgElement(const TUniqueID& id)
{
    return ElementCast<CMapLocatedElement>(FindElementByID(id));
}

bool ReadSkillActionOnElement(const CMsg& msg, TSkillWord& word, CMapLocatedElement*& visible, TUniqueID& target)
{
    visible = nullptr;
    // The ID fills bytes 0 to 7 and the word bytes 8 to 11, so 12 bytes are enough.
    if (!ReadSkillMsgID(msg, 0, target) || !ReadSkillMsgWord(msg, SkillMsg::c_ActionElementWord, word))
        return false;
    CMapLocatedElement* element = FindSkillMsgElement(target);
    if (element && element->IsInActiveSquare())
        visible = element;
    return true;
}

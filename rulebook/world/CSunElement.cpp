/*
 * Runs the day cycle: a countdown that drops by one per tick, steps the colour round a ring when
 * it reaches 0 and posts the change to the interface. A sun starts from defaults, then takes its
 * state from the part of a create-instance message that follows the base element's data; only then
 * does it register with the content globals. The constants for the phase length and the time text
 * are static and shared by all suns.
 */
#include "rulebook/world/CSunElement.h"
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/frontend/DMMIHandlerInterface.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/text/SNPrintf.h"
#include "rulebook/framework/CContentGlobals.h"
#include "wirebus/CMsg.h"

// Ticks per minute, then minutes per hour and hours per day, as GetTimeName divides by them: the
// defaults make a day of 60 * 60 * 24 = 86400 ticks.
int32_t CSunElement::s_SunMinute = 60;
int32_t CSunElement::s_SunHour = 60;
int32_t CSunElement::s_SunDay = 24;
int32_t CSunElement::s_SunPhase = 600;

namespace
{
// Text that does not begin with a number fails the rc check, but sscanf ignores what follows one,
// so "600 ticks" reads as 600.
int32_t ReadSunConstant(CBaseElement& sun, const char* fileName, const char* key)
{
    char text[255];
    (void)sun.GetElementString("SUN CONSTANTS", key, "", text, sizeof(text), fileName, false);
    if (!*text)
        GLog(lmContent, lsCrash, "%s: [SUN CONSTANTS] \"%s\" is missing\n", fileName, key);
    QV_ASSERT_TEXT(*text, "the value is not empty", lmContent);
    int value = 0;
    const int rc = std::sscanf(text, "%d", &value);
    QV_ASSERT_TEXT(rc == 1, "rc==1", lmContent);
    // The time text divides by every constant and the clock counts down from the phase.
    if (value <= 0)
        GLog(lmContent, lsCrash, "%s: [SUN CONSTANTS] \"%s\" is %d; it must be above 0\n", fileName, key, value);
    QV_ASSERT_TEXT(value > 0, "value > 0", lmContent);
    return value;
}

uint32_t CurrentTick()
{
    const CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
    return timer ? timer->GetCurrentTimeTick() : 0;
}
}  // namespace

CSunElement::CSunElement(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
    SetDefaults();
}

CSunElement::CSunElement(TElementSnapshot& kept) : CBaseElement(kept)
{
    SetType(c_ElementType);
    SetDefaults();
}

// The comparison with `this` keeps a dying sun from withdrawing another one that has registered
// since.
CSunElement::~CSunElement()
{
    // The day cycle's readers must not reach a sun that is gone.
    if (ContentGlobals && ContentGlobals->GetSunElement() == this)
        ContentGlobals->SetSunElement(nullptr);
}

void CSunElement::SetDefaults()
{
    m_Color = 0;
    m_NextColor = 1;
    m_TicksLeft = s_SunPhase;
    m_ValueOne = 1;
    m_ValueTwo = 9997;
}

// Fills only `sun` and leaves the element's state alone, so a message can be checked before it is
// applied. On false, `sun` may be partly filled.
bool CSunElement::ReadSunPart(CMsg& msg, TSunPart& sun)
{
    TCreateInstanceBase part;
    if (!ParseElementMsg(msg, part, GetUniqueID()))
        return false;
    const size_t at = part.GetElementSpecificData();
    if (at + c_InstancePartBytes > msg.GetDataLen())
    {
        LogRecoverable(lmContent, "Create Instance of sun %I64X lacks the sun's part (%d of %d bytes); dropped\n",
                       GetUniqueID(), msg.GetDataLen(), static_cast<int32_t>(at + c_InstancePartBytes));
        return false;
    }
    CByteReader reader(msg.GetBody() + at, c_InstancePartBytes);
    reader.ReadI32(sun.m_Color);
    reader.ReadI16(sun.m_TicksLeft);
    reader.ReadI16(sun.m_ValueOne);
    reader.ReadI16(sun.m_ValueTwo);
    if (reader.Failed())
        return false;
    if (sun.m_Color < 0 || sun.m_Color >= c_Colors)
    {
        LogRecoverable(lmContent, "Create Instance of sun %I64X names colour %d; colour %d kept\n", GetUniqueID(),
                       sun.m_Color, m_Color);
        return false;
    }
    return true;
}

bool CSunElement::AcceptsInstanceMsg(CMsg& msg)
{
    TSunPart sun;
    return ReadSunPart(msg, sun);
}

// The sun's part is checked before the base class is initialised, so a short message or bad colour
// changes neither. The next colour is not in the message and is derived: c_Colors - 1 is followed
// by 0.
bool CSunElement::InitInstance(CMsg& msg)
{
    TSunPart sun;
    if (!ReadSunPart(msg, sun) || !CBaseElement::InitInstance(msg))
        return false;
    m_Color = sun.m_Color;
    m_TicksLeft = sun.m_TicksLeft;
    m_ValueOne = sun.m_ValueOne;
    m_ValueTwo = sun.m_ValueTwo;
    m_NextColor = (m_Color + 1) % c_Colors;
    if (ContentGlobals)
        ContentGlobals->SetSunElement(this);
    return true;
}

CMsg* CSunElement::BuildCreateInstanceMsg()
{
    CMsg* msg = CBaseElement::BuildCreateInstanceMsg();
    if (!msg)
        return nullptr;
    // The part is appended in the order and widths that ReadSunPart expects; change the two
    // together. A message without room is deleted here, so the caller has nothing to release.
    const size_t at = msg->GetDataLen();
    if (!msg->IsVariableSize() || at + c_InstancePartBytes > msg->GetMaxDataLen())
    {
        GLog(lmContent, lsSevere, "Create Instance of sun %I64X has no room for the sun's part\n", GetUniqueID());
        CMsg_delete(msg);
        return nullptr;
    }
    CByteWriter writer(msg->GetBody() + at, c_InstancePartBytes);
    writer.WriteI32(m_Color);
    writer.WriteI16(static_cast<int16_t>(m_TicksLeft));
    writer.WriteI16(static_cast<int16_t>(m_ValueOne));
    writer.WriteI16(static_cast<int16_t>(m_ValueTwo));
    msg->SetDataLen(static_cast<uint16_t>(at + c_InstancePartBytes));
    return msg;
}

bool CSunElement::InitPrototype(CMsg&)
{
    LogRecoverable(lmContent, "Create Prototype for the sun, which has none; dropped\n");
    return false;
}

bool CSunElement::CreatePrototypeMessage(CMsg&)
{
    GLog(lmContent, lsSevere, "The sun has no prototype to send\n");
    return false;
}

bool CSunElement::ProcessTick()
{
    AdvanceClock();
    return CBaseElement::ProcessTick();
}

// Does not destroy the element but asks the host to end the whole process.
void CSunElement::KillSelf()
{
    if (CoreGlobals)
        CoreGlobals->RequestProcessEnd(c_KillExitCode, "the sun element was killed");
    else
        GLog(lmContent, lsSevere, "The sun element was killed without a host to end\n");
}

// The colour changes on the call that brings the count to 0, so a phase of 600 lasts 600 calls.
void CSunElement::AdvanceClock()
{
    // Wraps instead of overflowing when a message left the count at or below 0.
    m_TicksLeft = static_cast<int32_t>(static_cast<uint32_t>(m_TicksLeft) - 1u);
    if (m_TicksLeft == 0)
    {
        // Set before the notices go out, because the second notice's number is built from the new
        // colour.
        m_Color = (m_Color + 1) % c_Colors;
        m_NextColor = (m_Color + 1) % c_Colors;
        m_TicksLeft = s_SunPhase;
        (void)MMIPostMessage(mmcElementSound, c_ColorChangeSound,
                             reinterpret_cast<TMMIParam>(CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr));
        (void)MMIPostMessage(mmcGameNotice, c_FirstColorNotice + static_cast<uint32_t>(m_Color), 0);
        GLog(lmContent, lsDebug, "(%d)Sun Changed Color to %ld\n", CurrentTick(), m_Color);
    }
    GLog(lmContent, lsDebug6, "Current Time %S\n",
         GetTimeName(static_cast<int32_t>(CurrentTick()), true, true, false).c_str());
}

// With the default constants, 90061 ticks are 1501 minutes, or 25 hours and 1 minute: "Day 1,
// 01:01" with the day, "25:01" without.
std::u16string CSunElement::GetTimeName(int32_t ticks, bool showTicks, bool showDay, bool ceilMinute)
{
    // Adding a minute less one tick rounds up: 61 ticks become 120 and show minute 2, while 60
    // still show minute 1. The tick suffix keeps the unrounded value.
    const int32_t t = ceilMinute ? static_cast<int32_t>(static_cast<uint32_t>(ticks) + static_cast<uint32_t>(s_SunMinute) - 1u)
                                 : ticks;
    const int32_t minutes = t / s_SunMinute;
    const int32_t hours = minutes / s_SunHour;
    const int32_t minute = minutes % s_SunHour;
    char16_t text[c_TimeNameChars];
    if (showDay)
        SNPrintfW(text, c_TimeNameChars, u"Day %d, %02d:%02d", hours / s_SunDay, hours % s_SunDay, minute);
    else
        SNPrintfW(text, c_TimeNameChars, u"%02d:%02d", hours, minute);
    std::u16string name = text;
    if (showTicks)
    {
        char16_t suffix[c_TimeNameChars];
        SNPrintfW(suffix, c_TimeNameChars, u" (%d)", ticks);
        name += suffix;
    }
    if (name.size() >= c_TimeNameChars)
        name.resize(c_TimeNameChars - 1);
    return name;
}

// A countdown under way keeps its count; a new phase length applies from the next colour change.
// Bad values are caught in ReadSunConstant and not reported by the return value.
bool CSunElement::ReadConstantsFromFile(const char* fileName)
{
    s_SunMinute = ReadSunConstant(*this, fileName, "Sun Minute");
    s_SunHour = ReadSunConstant(*this, fileName, "Sun Hour");
    s_SunDay = ReadSunConstant(*this, fileName, "Sun Day");
    s_SunPhase = ReadSunConstant(*this, fileName, "Sun Phase");
    return true;
}

/*
 * Gives a control point its own seize time and a countdown tied to the sun's phases. The countdown
 * falls by one in each ProcessTick and is reloaded by RunCounterStep at zero or by CompleteSeize
 * after a seizure. It travels as four bytes behind the control point's part of a create-instance
 * message, written by BuildCreateInstanceMsg and read back by InitInstance. The seize time is
 * shared by all monuments and comes from the constants file.
 */
#include "rulebook/city/CMonument.h"
#include <cstdio>
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "rulebook/world/CSunElement.h"
#include "wirebus/CMsg.h"

int32_t CMonument::s_TimeToControl = 10;

CMonument::CMonument(TUniqueID id, bool aiWorld) : CControlPoint(id, aiWorld)
{
    SetType(c_ElementType);
}

CMonument::CMonument(TElementSnapshot& kept) : CControlPoint(kept)
{
    SetType(c_ElementType);
}

CMonument::~CMonument() = default;

// Called on one monument but sets the value for the whole class. A missing key leaves the text
// empty and rc at 0, so it is reported in the same way as text that is no number.
bool CMonument::ReadConstantsFromFile(const char* fileName)
{
    char text[255];
    (void)GetElementString("MONUMENT CLASS CONSTANTS", "TimeToControl", "", text, sizeof(text), fileName, false);
    int value = 0;
    const int rc = *text ? std::sscanf(text, "%d", &value) : 0;
    if (rc != 1 || value == 0)
        GLog(lmContentCity, lsCrash, "%s: [MONUMENT CLASS CONSTANTS] \"TimeToControl\" is \"%s\"; it must be a "
                                     "number other than 0\n",
             fileName, text);
    QV_ASSERT_TEXT(rc == 1, "rc==1", lmContentCity);
    QV_ASSERT_TEXT(value != 0, "s_TimeToControl != 0", lmContentCity);
    s_TimeToControl = value;
    return true;
}

int32_t CMonument::GetTimeToControl() const { return s_TimeToControl; }

bool CMonument::AcceptsInstanceMsg(CMsg& msg)
{
    // Asks for the same range as InitInstance, inherited part plus counter, but changes nothing in
    // the monument.
    return GetContentInstancePart(msg, 0, c_PartBytes + c_CounterBytes, "monument", GetUniqueID()) != nullptr;
}

bool CMonument::InitInstance(CMsg& msg)
{
    const uint8_t* part = GetContentInstancePart(msg, 0, c_PartBytes + c_CounterBytes, "monument", GetUniqueID());
    // The length is checked before the base reads anything, so a message that ends too early
    // leaves the monument as it was.
    if (!part || !CControlPoint::InitInstance(msg))
        return false;
    CByteReader reader(part + c_PartBytes, c_CounterBytes);
    uint32_t counter = 0;
    (void)reader.ReadU32(counter);
    m_MonumentCounter = static_cast<int32_t>(counter);
    return true;
}

CMsg* CMonument::BuildCreatePrototypeMsg()
{
    CMsg* msg = CControlPoint::BuildCreatePrototypeMsg();
    return msg ? WithElementMsgLength(msg, msg->GetDataLen() + c_PrototypeSpare) : nullptr;
}

CMsg* CMonument::BuildAdditionalDataMsg()
{
    return WithElementMsgLength(CBaseElement::BuildAdditionalDataMsg(), c_AdditionalDataLength);
}

CMsg* CMonument::BuildUpdateInstanceMsg()
{
    return WithElementMsgLength(CBaseElement::BuildUpdateInstanceMsg(), c_UpdateInstanceLength);
}

CMsg* CMonument::BuildCreateInstanceMsg()
{
    uint8_t* part = nullptr;
    CMsg* msg = BuildInstanceWithPart(c_CounterBytes, part);
    if (msg && part)
    {
        CByteWriter writer(part + c_PartBytes, c_CounterBytes);
        (void)writer.WriteU32(static_cast<uint32_t>(m_MonumentCounter));
    }
    return msg;
}

void CMonument::CopyInstanceFrom(CMapLocatedElement& other)
{
    CControlPoint::CopyInstanceFrom(other);
    if (const auto* monument = dynamic_cast<const CMonument*>(&other))
        m_MonumentCounter = monument->m_MonumentCounter;
}

void CMonument::RunCounterStep()
{
    // The reload and the decrement share a tick: with a phase of 100, a counter of 0 becomes 600
    // and then 599, which makes a full round 600 ticks.
    if (m_MonumentCounter == 0)
        m_MonumentCounter = 6 * CSunElement::s_SunPhase;
    --m_MonumentCounter;
}

void CMonument::CompleteSeize()
{
    const CSunElement* sun = ContentGlobals ? ContentGlobals->GetSunElement() : nullptr;
    // Five phases plus what the sun reports as left: with a phase of 100 and 40 ticks left the
    // counter becomes 540. Without a sun element the remainder counts as 0. It is set before the
    // base completes the seizure, so code run from there finds the new value.
    m_MonumentCounter = 5 * CSunElement::s_SunPhase + (sun ? sun->GetTicksLeft() : 0);
    CControlPoint::CompleteSeize();
}

bool CMonument::ProcessTick()
{
    RunCounterStep();
    return CControlPoint::ProcessTick();
}

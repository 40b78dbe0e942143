/*
 * Keeps the type and subtype of a deploy unit's target place in two byte attributes and carries
 * them through file, prototype message and copies. ReadFromFile turns the type name into a number
 * through the registry, the two message methods write and read the same two bytes at c_TargetAt,
 * and both copies end in CopyTarget. GetUnitSlotCost follows the bytes to the place prototype and
 * checks them against the registry on each call.
 */
#include "rulebook/unit/CDeployUnit.h"
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_DeploySection = "DEPLOY UNIT CLASS PARAMETERS";
// Behind the machine's unwritten byte.
constexpr size_t c_TargetAt = CUnitElement::c_PrototypePartEnd + 1;
constexpr size_t c_ValueSize = 259;
}  // namespace

CDeployUnit::CDeployUnit(TUniqueID id, bool aiWorld) : CArtificialUnit(id, aiWorld)
{
    SetType(c_ElementType);
}

CDeployUnit::CDeployUnit(TElementSnapshot& kept) : CArtificialUnit(kept)
{
    SetType(c_ElementType);
}

CDeployUnit::~CDeployUnit() = default;

bool CDeployUnit::ReadFromFile(const char* fileName)
{
    if (!CArtificialUnit::ReadFromFile(fileName))
        return false;
    char text[c_ValueSize] = {};
    (void)CoreGlobals->GetConfigString(c_DeploySection, "Target Type", "", text, sizeof(text), fileName);
    QV_ASSERT_TEXT(text[0] != '\0', "strlen(Value) > 0", lmContent);
    const EngineElementTypeMngr* classes = CoreGlobals->GetEngineElementTypeMngr();
    // Without a registry the type is -1, which the cast to a byte turns into 255, the value of
    // c_NoTargetType.
    const int type = classes ? classes->GetTypeByName(text) : -1;
    SetTargetType(static_cast<uint8_t>(type));
    (void)CoreGlobals->GetConfigString(c_DeploySection, "Target SubType", "", text, sizeof(text), fileName);
    int subType = 0;
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &subType) == 1, "rc == 1", lmContent);
    SetTargetSubType(static_cast<uint8_t>(subType));
    return true;
}

int32_t CDeployUnit::GetUnitSlotCost()
{
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    const uint8_t type = GetTargetType();
    const uint8_t subType = GetTargetSubType();
    // The target bytes are the server's: a type or subtype the registry does not hold is no place.
    if (!classes || !classes->IsRegistered(type) || subType >= classes->GetNumOfPrototypes(type))
        return 1;
    auto* place = ElementCast<CFightingElement>(classes->GetPrototype(type, subType));
    if (!place || !place->IsElementOfType(cetPlaceElement))
        return 1;
    return place->GetUnitSlotCost();
}

bool CDeployUnit::CreatePrototypeMessage(CMsg& msg)
{
    if (!CArtificialUnit::CreatePrototypeMessage(msg))
        return false;
    // Runs after the machine layer has built its message, because these two bytes lie behind that
    // layer's part.
    uint8_t* part = GetContentPrototypePart(msg, c_TargetAt, 2, false, "deploy", GetUniqueID());
    if (!part)
        return false;
    part[0] = GetTargetType();
    part[1] = GetTargetSubType();
    return true;
}

bool CDeployUnit::InitPrototype(CMsg& msg)
{
    // The target bytes are looked up before the machine layer reads the message, so a message
    // without them is refused while the element is still unchanged.
    const uint8_t* part = GetContentPrototypePart(msg, c_TargetAt, 2, true, "deploy", GetUniqueID());
    if (!part || !CArtificialUnit::InitPrototype(msg))
        return false;
    SetTargetType(part[0]);
    SetTargetSubType(part[1]);
    return true;
}

void CDeployUnit::CopyTarget(CMapLocatedElement& other)
{
    // Without a fitting source the present target bytes stay as they are.
    if (CDeployUnit* deploy = ContentCopySourceAs<CDeployUnit, CUnitElement>(*this, other))
    {
        SetTargetType(deploy->GetTargetType());
        SetTargetSubType(deploy->GetTargetSubType());
    }
}

void CDeployUnit::CopyStateFrom(CMapLocatedElement& other)
{
    // One lock spans both steps, so the machine's state and the target bytes are read from the
    // source together.
    other.Lock();
    CArtificialUnit::CopyStateFrom(other);
    CopyTarget(other);
    other.Unlock();
}

void CDeployUnit::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CArtificialUnit::CopyInstanceFrom(other);
    CopyTarget(other);
    other.Unlock();
}

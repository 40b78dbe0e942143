/*
 * Builds, queries and resolves the typed operands of the AI language. Type decides how value0 is
 * read: as a pointer for elements, prototypes and the map of a position, or as a 32-bit word for
 * the other kinds that use it. Resolve turns a reference kind into a value in place, after which
 * the getters branch on the kind. An operand that holds an id is looked up in the element table at
 * the time of the call, so its element can be missing.
 */
#include "bedrock/ai/CVariant.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/ai/TALElementServices.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "bedrock/messages/MsgReaders.h"

namespace
{
CMapLocatedElement* FindElement(const TUniqueID& id)
{
    // Every element in the table is at least map-located.
    return static_cast<CMapLocatedElement*>(FindElementByID(id));
}

// Null covers a missing engine or registry, a type outside the table and a subtype beyond that
// type's prototypes, so operand bytes can be passed in unchecked. The type is tested before it is
// used to ask for the prototype count.
CEngineElement* FindPrototype(uint8_t type, uint8_t subType)
{
    const EngineElementTypeMngr* registry = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!registry || type >= MaxElementType || subType >= registry->GetNumOfPrototypes(type))
        return nullptr;
    return registry->GetPrototype(type, subType);
}

template <class T>
T* AsPointer(uintptr_t word)
{
    return reinterpret_cast<T*>(word);
}
}  // namespace

CVariant::CVariant(CMapLocatedElement* element)
{
    SetElement(element);
}

CVariant::CVariant(const CMapLocation& location)
    : value0(reinterpret_cast<uintptr_t>(location.Map)), value1(location.x), value2(location.y), Type(alvtPosition)
{
}

CVariant CVariant::MakeWord(TALVariantType type, uint32_t word)
{
    CVariant variant;
    variant.Type = type;
    variant.value0 = word;
    return variant;
}

// The id is split, its low 32 bits into value0 and its high word into value1, and GetElementID
// joins them again. That leaves value2 and aux2 free for the auxiliary data.
CVariant CVariant::MakeElementID(const TUniqueID& id, uint8_t type, uint8_t subType, int32_t aux1, int16_t aux2)
{
    CVariant variant;
    variant.Type = alvtElementID;
    variant.value0 = id.GetLowPart();
    variant.value1 = static_cast<int32_t>(id.GetHighWord());
    variant.elementType = type;
    variant.elementSubtype = subType;
    variant.SetAuxData(aux1, aux2);
    return variant;
}

CVariant CVariant::MakeRelativePosition(int32_t dx, int32_t dy)
{
    CVariant variant;
    variant.Type = alvtRelativePosition;
    variant.value1 = dx;
    variant.value2 = dy;
    return variant;
}

void CVariant::SetElement(CMapLocatedElement* element)
{
    if (!element)
    {
        Type = alvtNone;
        return;
    }
    Type = alvtElement;
    value0 = reinterpret_cast<uintptr_t>(element);
    // value2 and aux2 double as auxiliary data, so what an earlier kind stored there is cleared.
    value2 = 0;
    aux2 = 0;
    elementType = element->GetType();
    elementSubtype = element->GetSubType();
}

CMapLocation CVariant::GetPosition() const
{
    switch (Type)
    {
    case alvtPosition:
        return CMapLocation(AsPointer<CMapLocatedElement>(value0), value1, value2);
    case alvtElement:
        return AsPointer<CMapLocatedElement>(value0)->GetPosition();
    case alvtElementID:
        // An id that is no longer in the table gives NULLPOINT without a log line, unlike an
        // operand of the wrong kind.
        if (CMapLocatedElement* element = FindElement(GetElementID()))
            return element->GetPosition();
        return NULLPOINT;
    default:
        GLog(lmAI, lsSevere, "Recoverable error. Requested position from AI variable , but it is of wrong type (%d)\n",
             static_cast<int32_t>(Type));
        return NULLPOINT;
    }
}

CMapLocatedElement* CVariant::GetElement() const
{
    switch (Type)
    {
    case alvtElement:
        return AsPointer<CMapLocatedElement>(value0);
    case alvtElementID:
        return FindElement(GetElementID());
    default:
        GLog(lmAI, lsSevere, "Recoverable error. Requested an element from AI variable , but it is of wrong type\n");
        return nullptr;
    }
}

// A pointer operand asks the element itself, so the pointer must still be valid. Kinds that name
// no element give NullElementID without logging.
TUniqueID CVariant::GetElementID() const
{
    if (Type == alvtElement)
        return AsPointer<CMapLocatedElement>(value0)->GetUniqueID();
    if (Type == alvtElementID)
        return TUniqueID(static_cast<uint32_t>(value0), static_cast<uint32_t>(value1));
    return NullElementID;
}

CEngineElement* CVariant::GetPrototype() const
{
    switch (Type)
    {
    case alvtPrototype:
        return AsPointer<CEngineElement>(value0);
    case alvtElement:
    {
        const CMapLocatedElement* element = AsPointer<CMapLocatedElement>(value0);
        // The element is asked for its present type and subtype; the bytes stored in the operand
        // serve only the id kind, which has no element at hand.
        return FindPrototype(element->GetType(), element->GetSubType());
    }
    case alvtElementID:
        return FindPrototype(elementType, elementSubtype);
    default:
        return nullptr;
    }
}

bool CVariant::IsOfElementType(uint8_t type) const
{
    if (Type != alvtElement && Type != alvtElementID && Type != alvtPrototype)
        return false;
    const EngineElementTypeMngr* registry = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!registry || type >= MaxElementType)
        return false;
    // The stored byte is the fallback. A prototype's own type replaces it, and an element without
    // a registered prototype is asked directly, so an id with no prototype keeps the byte.
    uint8_t ownType = elementType;
    if (const CEngineElement* prototype = GetPrototype())
        ownType = prototype->GetType();
    else if (Type == alvtElement)
        ownType = AsPointer<CMapLocatedElement>(value0)->GetType();
    // ownType may still be an unchecked operand byte, so it is bounded before it reaches the
    // registry.
    return ownType < MaxElementType && registry->IsElementOfType(ownType, type);
}

bool CVariant::IsTargetAlive() const
{
    const CMapLocatedElement* element = nullptr;
    if (Type == alvtElement)
        element = AsPointer<CMapLocatedElement>(value0);
    else if (Type == alvtElementID)
        element = FindElement(GetElementID());
    else
        return true;
    return element && element->GetElementState() > esGarbage;
}

// Resolves one step only: a variable that itself holds a reference kind leaves that kind here
// until Resolve is called again. Kinds that are already values pass through unchanged.
void CVariant::Resolve(CMapLocatedElement& element)
{
    const TALElementServices& services = GetALElementServices();
    switch (Type)
    {
    case alvtRelativePosition:
    {
        const CMapLocation at = element.GetPosition().Offset(value1, value2);
        *this = CVariant(at);
        break;
    }
    case alvtAIVariable:
    {
        // The word is read as signed, so 0xFFFFFFFF becomes -1 and fails the lower bound, while 0
        // to 15 pass.
        const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(value0));
        // A number from a message is outside data: refused here rather than asserted below.
        if (number < 0 || number >= _NUMBER_OF_AI_VARIABLES_)
        {
            LogRecoverable(lmAI, "AI variable %d out of range 0 to %d in an operand\n", number,
                           _NUMBER_OF_AI_VARIABLES_ - 1);
            *this = CVariant();
            break;
        }
        // The service fills a local operand. When it answers false, whatever it left there is
        // dropped, and the result is alvtNone, the same as with no service at all.
        CVariant value;
        if (!services.m_GetAIVariable || !services.m_GetAIVariable(element, number, value))
            value = CVariant();
        *this = value;
        break;
    }
    case alvtAIDataElement:
    {
        // The index is not checked here; the service answers null beyond the array, and the
        // constructor turns null into alvtNone.
        CMapLocatedElement* entry =
            services.m_GetAIDataElement ? services.m_GetAIDataElement(element, static_cast<uint32_t>(value0)) : nullptr;
        *this = CVariant(entry);
        break;
    }
    case alvtParent:
        // This case edits the operand in place, so with no parent only Type changes and the other
        // members stay.
        SetElement(static_cast<CMapLocatedElement*>(static_cast<CEngineElement*>(element.GetParent())));
        break;
    default:
        break;
    }
}

std::string CVariant::Print() const
{
    switch (Type)
    {
    case alvtNone:
        return "none";
    case alvtTime:
        return StrPrintf("tick %u", GetWord());
    case alvtInteger:
    case alvtUnused3:
        return StrPrintf("int %d", static_cast<int32_t>(GetWord()));
    case alvtPosition:
    {
        const CMapLocatedElement* map = AsPointer<CMapLocatedElement>(value0);
        return StrPrintf("%d,%d,%I64X", value1, value2, map ? map->GetUniqueID() : NullElementID);
    }
    case alvtElement:
    case alvtElementID:
        return StrPrintf("#%I64X", GetElementID());
    case alvtPrototype:
        return StrPrintf("prototype %u/%u", static_cast<uint32_t>(elementType), static_cast<uint32_t>(elementSubtype));
    case alvtRelativePosition:
        // A first number of zero or more gets an explicit plus: 3,-2 prints as +3,-2, while -3,2
        // already carries its sign.
        return StrPrintf(value1 < 0 ? "%d,%d" : "+%d,%d", value1, value2);
    case alvtAIVariable:
        return StrPrintf("variable %u", GetWord());
    case alvtAIDataElement:
        return StrPrintf("*%u", GetWord());
    case alvtParent:
        return "*parent";
    }
    // Reached only by a Type outside the enumeration; 12 prints as "kind 12".
    return StrPrintf("kind %d", static_cast<int32_t>(Type));
}

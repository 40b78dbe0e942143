/*
 * Adds a one-byte unit capacity to the artificial unit and decides which units may board. The
 * capacity comes from the content file, travels as one extra byte of the prototype message, and is
 * carried over by both copy operations. The load is not stored: it is counted from the child
 * elements on each query, so it follows the tree without a counter to maintain.
 */
#include "rulebook/unit/CTransportUnit.h"
#include <cstdio>
#include "groundwork/logger/Assert.h"
#include "rulebook/framework/ContentMessageParts.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr const char* c_TransportSection = "TRANSPORT UNIT CLASS PARAMETERS";
constexpr uint8_t cetTransportUnit = CTransportUnit::c_ElementType;
// Behind the machine's unwritten byte.
constexpr size_t c_CapacityAt = CUnitElement::c_PrototypePartEnd + 1;
}  // namespace

CTransportUnit::CTransportUnit(TUniqueID id, bool aiWorld) : CArtificialUnit(id, aiWorld)
{
    // Runs after the base constructor, so this type replaces whatever type the base set.
    SetType(c_ElementType);
}

CTransportUnit::CTransportUnit(TElementSnapshot& kept) : CArtificialUnit(kept)
{
    SetType(c_ElementType);
}

CTransportUnit::~CTransportUnit() = default;

bool CTransportUnit::ReadFromFile(const char* fileName)
{
    if (!CArtificialUnit::ReadFromFile(fileName))
        return false;
    char text[259] = {};
    (void)GetElementString(c_TransportSection, "Capacity", "", text, sizeof(text), fileName, false);
    int capacity = 0;
    // If no number can be parsed, capacity keeps its initial 0, and such a transport takes no
    // units.
    QV_ASSERT_TEXT(std::sscanf(text, "%d", &capacity) == 1, "rc == 1", lmContent);
    // The attribute is one byte, so only 0 to 255 survive the cast unchanged.
    SetCapacity(static_cast<uint8_t>(capacity));
    return true;
}

void CTransportUnit::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    CUnitElement::GetMetaData(table, count, capacity);
    // count is both the rows filled so far and the next free index; a full table is left as it is.
    if (count >= capacity)
        return;
    TMetaData& out = table[count++];
    out = TMetaData();
    out.m_Key = "Capacity";
    out.m_Section = c_TransportSection;
    out.m_Label = "Capacity";
    out.m_Kind = 2;
    out.m_Minimum = 1;
    out.m_AttributeStorage = 3;
    out.m_AttributeIndex = c_CapacityAttribute;
}

bool CTransportUnit::CreatePrototypeMessage(CMsg& msg)
{
    if (!CArtificialUnit::CreatePrototypeMessage(msg))
        return false;
    uint8_t* part = GetContentPrototypePart(msg, c_CapacityAt, 1, false, "transport", GetUniqueID());
    if (!part)
        return false;
    part[0] = GetCapacity();
    return true;
}

bool CTransportUnit::InitPrototype(CMsg& msg)
{
    // Fetched before the base initialises, so a message without the capacity byte is refused
    // before this element changes.
    const uint8_t* part = GetContentPrototypePart(msg, c_CapacityAt, 1, true, "transport", GetUniqueID());
    if (!part || !CArtificialUnit::InitPrototype(msg))
        return false;
    SetCapacity(part[0]);
    return true;
}

void CTransportUnit::CopyStateFrom(CMapLocatedElement& other)
{
    // The lock spans the base copy and the capacity read, so both see the source in one locked
    // state.
    other.Lock();
    CArtificialUnit::CopyStateFrom(other);
    if (CTransportUnit* transport = ContentCopySourceAs<CTransportUnit, CUnitElement>(*this, other))
        SetCapacity(transport->GetCapacity());
    other.Unlock();
}

void CTransportUnit::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    CArtificialUnit::CopyInstanceFrom(other);
    if (CTransportUnit* transport = ContentCopySourceAs<CTransportUnit, CUnitElement>(*this, other))
        SetCapacity(transport->GetCapacity());
    other.Unlock();
}

int32_t CTransportUnit::GetLoadedUnitCount() const
{
    int32_t count = 0;
    for (CBTreeElement* child = GetFirstChild(); child; child = child->GetNextSibling())
    {
        const auto* unit = ElementCast<CMapLocatedElement>(child);
        // Children that are attached but not contained take up no capacity.
        if (unit && unit->IsElementOfType(cetUnit) && unit->IsContained())
            ++count;
    }
    return count;
}

bool CTransportUnit::CanLoadUnit(CUnitElement& unit)
{
    if (!unit.IsElementOfType(cetUnit) || static_cast<int32_t>(unit.GetElementState()) <= esDead ||
        unit.IsElementOfType(cetTransportUnit) || unit.IsContained() || unit.GetOwnerPtr() != GetOwnerPtr())
        return false;
    for (CBTreeElement* child = unit.GetFirstChild(); child; child = child->GetNextSibling())
    {
        // A unit with an uncontained child cannot board; contained children do not hinder it.
        const auto* located = ElementCast<CMapLocatedElement>(child);
        if (located && !located->IsContained())
            return false;
    }
    // With capacity 4, a count of 3 admits one more and a count of 4 refuses.
    return GetLoadedUnitCount() != GetCapacity();
}

#pragma once
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/map/CMapLocation.h"

class CEngineElement;
class CMapLocatedElement;

// Kinds of an AI operand; 8 to 11 only mean something after Resolve against an element.
enum TALVariantType : int32_t
{
    alvtNone = 0,
    alvtTime = 1,
    alvtInteger = 2,
    alvtUnused3 = 3,  // carried like an integer, produced by nobody
    alvtPosition = 4,
    alvtElement = 5,
    alvtElementID = 6,
    alvtPrototype = 7,
    alvtRelativePosition = 8,
    alvtAIVariable = 9,
    alvtAIDataElement = 10,
    alvtParent = 11,
};

inline constexpr int32_t c_ALVariantTypeCount = 12;
inline constexpr int32_t _NUMBER_OF_AI_VARIABLES_ = 16;

// The typed operand of the AI language, a plain value copied freely. value0 holds a pointer
// (element, map or prototype) or a 32-bit word, so it is pointer-sized; the other members
// are as the message form carries them. No lock: callers hold the resolving element's lock.
class BEDROCK_API CVariant
{
public:
    CVariant() = default;
    // alvtElement with the element's type and subtype; alvtNone for null.
    explicit CVariant(CMapLocatedElement* element);
    // alvtPosition on the location's map.
    explicit CVariant(const CMapLocation& location);
    static CVariant MakeWord(TALVariantType type, uint32_t word);
    static CVariant MakeElementID(const TUniqueID& id, uint8_t type, uint8_t subType, int32_t aux1 = 0,
                                  int16_t aux2 = 0);
    static CVariant MakeRelativePosition(int32_t dx, int32_t dy);

    // A null element gives alvtNone and leaves the other members as they were.
    void SetElement(CMapLocatedElement* element);
    // alvtPosition as the location constructor makes it, whatever the operand held before.
    void SetPosition(const CMapLocation& location) { *this = CVariant(location); }

    int32_t GetAuxData1() const { return value2; }
    int16_t GetAuxData2() const { return aux2; }
    void SetAuxData(int32_t aux1, int16_t aux2Value)
    {
        value2 = aux1;
        aux2 = aux2Value;
    }
    TALVariantType GetType() const { return Type; }
    uint32_t GetWord() const { return static_cast<uint32_t>(value0); }
    void SetWord(uint32_t word) { value0 = word; }

    // NULLPOINT (and a "Recoverable error." line) for a kind that has no position.
    CMapLocation GetPosition() const;
    // Null (and a "Recoverable error." line) for a kind that names no element.
    CMapLocatedElement* GetElement() const;
    TUniqueID GetElementID() const;
    CEngineElement* GetPrototype() const;
    bool IsOfElementType(uint8_t type) const;
    // False only for an element reference (pointer or id) whose element is missing, not
    // found in the main element-ID table, or at esGarbage or below; other kinds are alive.
    bool IsTargetAlive() const;

    // Turns a reference kind into a value for `element`, in place.
    void Resolve(CMapLocatedElement& element);

    // The operand text form (what CSerializedVariant::ParseFromText reads back for the kinds
    // it knows), and a readable form for the others.
    std::string Print() const;

    bool operator==(const CVariant& other) const = default;

    uintptr_t value0 = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int16_t aux2 = 0;
    uint8_t elementType = 0;
    uint8_t elementSubtype = 0;
    TALVariantType Type = alvtNone;
};

inline const CVariant NullVariant{};

/*
 * Stores attributes in fixed arrays and reaches them either by place within one array or by a
 * combined index that spans shorts and chars. Place-based access asserts its range, while a
 * combined index outside both arrays is logged and otherwise ignored. Additions differ by width:
 * shorts saturate, chars must stay in range. Copying from another element locks that element,
 * checks that its type fits, lets the base class copy first and then takes over the name and
 * flags, not the attribute values. Names and attribute labels come from virtual methods that
 * subclasses can replace.
 */
#include "bedrock/elements/CAttributeElement.h"
#include <algorithm>
#include <cstring>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"

namespace
{
constexpr int16_t c_ShortMax = 32767;
constexpr int16_t c_ShortMin = -32767;  // -32768 is never produced

// The question is whether the other element's type counts as this one's, not the reverse. Without
// the globals or the type manager the answer is no, and the copy methods then change nothing.
bool CanCopyAttributesFrom(const CMapLocatedElement& self, const CMapLocatedElement& other)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return types && types->IsElementOfType(other.GetType(), self.GetType());
}
}  // namespace

// The attribute arrays and the name have no initializers in the class, so both constructors must
// call ClearAttributes before anything reads them.
CAttributeElement::CAttributeElement(TUniqueID id, bool aiWorld) : CBaseElement(id, aiWorld)
{
    SetType(c_ElementType);
    SetSubType(0);
    ClearAttributes();
}

// Only the base class takes data from the snapshot; the attributes start again at zero.
CAttributeElement::CAttributeElement(TElementSnapshot& kept) : CBaseElement(kept) { ClearAttributes(); }

CAttributeElement::~CAttributeElement() = default;

// Leaves m_UsesProtoName as it is.
void CAttributeElement::ClearAttributes()
{
    std::fill(std::begin(m_CharAttributes), std::end(m_CharAttributes), uint8_t(0));
    std::fill(std::begin(m_ShortAttributes), std::end(m_ShortAttributes), int16_t(0));
    std::fill(std::begin(m_LongAttributes), std::end(m_LongAttributes), int16_t(0));
    std::fill(std::begin(m_ElementName), std::end(m_ElementName), u'\0');
    m_DefaultName = true;
}

// A null name gives an empty one but still counts as set, since the default flag is cleared first.
// Longer names are cut silently. The buffer is wiped before copying, so `name` must not point into
// m_ElementName.
void CAttributeElement::SetElementName(const char16_t* name)
{
    m_DefaultName = false;
    std::fill(std::begin(m_ElementName), std::end(m_ElementName), u'\0');
    for (size_t i = 0; name && name[i] && i + 1 < c_ElementNameChars; ++i)
        m_ElementName[i] = name[i];
    m_ElementName[c_ElementNameChars - 1] = u'\0';
}

// Hook for subclasses, called once after a whole Change Attribute message has been applied. The
// setters below do not call it.
void CAttributeElement::OnAttributesChanged() {}

void CAttributeElement::SetShortAttribute(int32_t place, int16_t value)
{
    QV_ASSERT_TEXT(place >= 0 && place < NUM_OF_SHORT_ATTRIBUTE, "Place<NUM_OF_SHORT_ATTRIBUTE", lmCore);
    m_ShortAttributes[place] = value;
}

void CAttributeElement::SetShortAttributeLong(int32_t place, int32_t value)
{
    // Place 15 would write past the shorts: refused as well.
    QV_ASSERT_TEXT(place >= 0 && place + 1 < NUM_OF_SHORT_ATTRIBUTE, "Place<NUM_OF_SHORT_ATTRIBUTE", lmCore);
    // Splitting goes through unsigned bits, so negative values keep their pattern: -2 is
    // 0xFFFFFFFE, stored as -2 in the low short and -1 in the high one.
    const uint32_t bits = static_cast<uint32_t>(value);
    m_ShortAttributes[place] = static_cast<int16_t>(bits & 0xFFFFu);
    m_ShortAttributes[place + 1] = static_cast<int16_t>(bits >> 16);
}

void CAttributeElement::SetCharAttribute(int32_t place, uint8_t value)
{
    QV_ASSERT_TEXT(place >= 0 && place < NUM_OF_CHAR_ATTRIBUTE, "Place<NUM_OF_CHAR_ATTRIBUTE", lmCore);
    m_CharAttributes[place] = value;
}

int32_t CAttributeElement::GetShortAttributeLong(int32_t place)
{
    QV_ASSERT_TEXT(place >= 0 && place + 1 < NUM_OF_SHORT_ATTRIBUTE, "Place<NUM_OF_SHORT_ATTRIBUTE", lmCore);
    // The casts to uint16_t stop sign extension. A low short of -2 with a high short of 0 must
    // give 65534; widened with its sign, it would overwrite the high half with ones.
    const uint32_t low = static_cast<uint16_t>(m_ShortAttributes[place]);
    const uint32_t high = static_cast<uint16_t>(m_ShortAttributes[place + 1]);
    return static_cast<int32_t>(low | (high << 16));
}

int16_t CAttributeElement::GetShortAttribute(int32_t place)
{
    QV_ASSERT_TEXT(place >= 0 && place < NUM_OF_SHORT_ATTRIBUTE, "Place<NUM_OF_SHORT_ATTRIBUTE", lmCore);
    return m_ShortAttributes[place];
}

uint8_t CAttributeElement::GetCharAttribute(int32_t place)
{
    QV_ASSERT_TEXT(place >= 0 && place < NUM_OF_CHAR_ATTRIBUTE, "Place<NUM_OF_CHAR_ATTRIBUTE", lmCore);
    return m_CharAttributes[place];
}

int32_t CAttributeElement::GetNumOfShortAttributes() { return NUM_OF_SHORT_ATTRIBUTE; }
int32_t CAttributeElement::UnnamedSlot93() { return NUM_OF_SHORT_ATTRIBUTE; }
int32_t CAttributeElement::GetNumOfCharAttributes() { return NUM_OF_CHAR_ATTRIBUTE; }
// These three answer true for any index, without a range check; a subclass that allows editing has
// to override them.
bool CAttributeElement::AdminIsLongAttributeReadOnly(int32_t) { return true; }
bool CAttributeElement::AdminIsShortAttributeReadOnly(int32_t) { return true; }
bool CAttributeElement::AdminIsCharAttributeReadOnly(int32_t) { return true; }

void CAttributeElement::SetShortAttributeUnchecked(int32_t place, int16_t value)
{
    // Unchecked in name only: an index past the array would corrupt the element.
    QV_ASSERT(place >= 0 && place < NUM_OF_SHORT_ATTRIBUTE, lmCore);
    m_ShortAttributes[place] = value;
}

void CAttributeElement::SetCharAttributeUnchecked(int32_t place, uint8_t value)
{
    QV_ASSERT(place >= 0 && place < NUM_OF_CHAR_ATTRIBUTE, lmCore);
    m_CharAttributes[place] = value;
}

void CAttributeElement::AddToCharAttributeChecked(int32_t place, int32_t amount) { AddToCharAttribute(place, amount); }

void CAttributeElement::AddToShortAttribute(uint8_t place, int32_t amount)
{
    QV_ASSERT_TEXT(place < NUM_OF_SHORT_ATTRIBUTE, "Place<NUM_OF_SHORT_ATTRIBUTE", lmCore);
    // The sum is formed in 64 bits, so even an extreme amount cannot overflow before the clamp.
    // 32000 plus 1000 gives 33000, which is stored as 32767.
    const int64_t sum = static_cast<int64_t>(m_ShortAttributes[place]) + amount;
    m_ShortAttributes[place] = static_cast<int16_t>(std::clamp<int64_t>(sum, c_ShortMin, c_ShortMax));
}

// Writes m_LongAttributes, a separate array. The 32-bit values of SetShortAttributeLong, and so
// the long entries of a Change Attribute message, go into two shorts instead.
void CAttributeElement::SetLongAttribute(int32_t index, int16_t value)
{
    QV_ASSERT(index >= 0 && index < NUM_OF_LONG_ATTRIBUTE_HALVES, lmCore);
    m_LongAttributes[index] = value;
}

int16_t CAttributeElement::GetLongAttribute(int32_t index) const
{
    QV_ASSERT(index >= 0 && index < NUM_OF_LONG_ATTRIBUTE_HALVES, lmCore);
    return m_LongAttributes[index];
}

void CAttributeElement::AddToAttribute(uint8_t combinedIndex, int32_t amount)
{
    // Indices 0 to 15 are shorts; 20 becomes char attribute 4. From 76 up, including the "none"
    // value 255, nothing changes but the log.
    if (combinedIndex < c_FirstCharCombinedIndex)
    {
        AddToShortAttribute(combinedIndex, amount);
        return;
    }
    // Indices come from item bonus words: one beyond the char attributes is skipped.
    if (combinedIndex >= c_FirstCharCombinedIndex + NUM_OF_CHAR_ATTRIBUTE)
    {
        GLog(lmCore, lsMinor, "Element %I64X: no attribute of combined index %d\n", GetUniqueID(), combinedIndex);
        return;
    }
    AddToCharAttribute(combinedIndex - c_FirstCharCombinedIndex, amount);
}

// Reads the arrays directly, so a subclass override of GetShortAttribute or GetCharAttribute has
// no effect here. The index is signed, and a negative one ends in the logged case as well.
int32_t CAttributeElement::GetAttribute(int32_t combinedIndex)
{
    if (combinedIndex >= 0 && combinedIndex < c_FirstCharCombinedIndex)
        return m_ShortAttributes[combinedIndex];
    if (combinedIndex >= c_FirstCharCombinedIndex && combinedIndex < c_FirstCharCombinedIndex + NUM_OF_CHAR_ATTRIBUTE)
        return m_CharAttributes[combinedIndex - c_FirstCharCombinedIndex];
    GLog(lmCore, lsMinor, "Element %I64X: no attribute of combined index %d\n", GetUniqueID(), combinedIndex);
    return 0;
}

void CAttributeElement::AddToCharAttribute(int32_t place, int32_t amount)
{
    QV_ASSERT_TEXT(place >= 0 && place < NUM_OF_CHAR_ATTRIBUTE, "Place<NUM_OF_CHAR_ATTRIBUTE", lmCore);
    // There is no saturation as there is for shorts: 250 plus 10 makes 260 and fails the assert
    // below. The wide sum keeps the range test exact for any amount.
    const int64_t tmp = static_cast<int64_t>(m_CharAttributes[place]) + amount;
    QV_ASSERT_TEXT(tmp >= 0 && tmp <= 255, "(tmp >= 0) && (tmp <= 255)", lmContent);
    m_CharAttributes[place] = static_cast<uint8_t>(tmp);
}

// This layer knows no attribute names, so both parsers report -1, "not found", until a subclass
// overrides them.
int32_t CAttributeElement::ParseCharAttributeName(const char*) { return -1; }
int32_t CAttributeElement::ParseShortAttributeName(const char*) { return -1; }

// Shorts are tried first, so a name known to both parsers yields the short attribute. Char
// attribute 4 comes back as 20, ready for GetAttribute or AddToAttribute. Callers must test for -1
// before using the result as an index.
int32_t CAttributeElement::ParseAttributeName(const char* name)
{
    const int32_t shortIndex = ParseShortAttributeName(name);
    if (shortIndex != -1)
        return shortIndex;
    const int32_t charIndex = ParseCharAttributeName(name);
    if (charIndex != -1)
        return charIndex + c_FirstCharCombinedIndex;
    return -1;
}

const char* CAttributeElement::GetCharAttributeName(int32_t) { return "<Unknown>"; }
const char* CAttributeElement::GetShortAttributeName(int32_t) { return "<Unknown>"; }

bool CAttributeElement::UsesProtoName() { return m_UsesProtoName; }
std::u16string CAttributeElement::GetName() { return std::u16string(m_ElementName); }
std::u16string CAttributeElement::GetBaseName() { return std::u16string(m_ElementName); }
// Goes through the virtual GetName, so overriding that changes the short name too, whereas
// GetBaseName keeps reading the stored name.
std::u16string CAttributeElement::GetShortName() { return GetName(); }

// Locks only the source; this element's own lock is the caller's business. Lock and Unlock are
// paired by hand, so a return added between them must unlock first.
void CAttributeElement::CopyStateFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CanCopyAttributesFrom(*this, other))
    {
        CBaseElement::CopyStateFrom(other);
        // The name is not taken over at this level: the element counts as having its default name
        // again, and m_ElementName is not written here.
        m_DefaultName = true;
        if (const CAttributeElement* attributes = ElementCast<const CAttributeElement>(&other))
            m_UsesProtoName = attributes->m_UsesProtoName;
    }
    other.Unlock();
}

void CAttributeElement::CopyInstanceFrom(CMapLocatedElement& other)
{
    other.Lock();
    if (CanCopyAttributesFrom(*this, other))
    {
        // The base part is copied before this layer's, and a source that does not cast to
        // CAttributeElement supplies the base part alone.
        CBaseElement::CopyInstanceFrom(other);
        if (const CAttributeElement* attributes = ElementCast<const CAttributeElement>(&other))
            CopyAttributeInstanceFrom(*attributes);
    }
    other.Unlock();
}

void CAttributeElement::CopyAttributeInstanceFrom(const CAttributeElement& other)
{
    m_DefaultName = other.m_DefaultName;
    // When the source has its default name, only the flag is copied and the old characters stay in
    // m_ElementName. HasDefaultName therefore tells whether the buffer holds a name of the
    // instance's own.
    if (!m_DefaultName)
    {
        std::copy(std::begin(other.m_ElementName), std::end(other.m_ElementName), m_ElementName);
        m_ElementName[c_ElementNameChars - 1] = u'\0';
    }
    m_UsesProtoName = other.m_UsesProtoName;
}

bool CAttributeElement::ReadFromFile(const char* fileName)
{
    if (!CBaseElement::ReadFromFile(fileName))
        return false;
    (void)GetElementStringW("BASE CLASS PARAMETERS", "Name", u"", m_ElementName, c_ElementNameChars, fileName, false);
    // The result of the read is ignored, so the terminator is forced here before the buffer is
    // used as a string. The assert after it requires a name that is not empty.
    m_ElementName[c_ElementNameChars - 1] = u'\0';
    QV_ASSERT_TEXT(m_ElementName[0] != u'\0', "zq_strcmp(mbe_Name, zq_L(\"\"))", lmCore);
    m_UsesProtoName = GetElementInt("MMI", "Uses Prototype Name", 1, fileName, true) != 0;
    return true;
}

bool CAttributeElement::RegisterMMIResources(const char* fileName) { return CBaseElement::RegisterMMIResources(fileName); }

// Appends one row at `count`, advances it, and lets the base class continue from there: with count
// 3, row 3 is filled and the base starts at 4. A full table returns before the base is called.
void CAttributeElement::GetMetaData(TMetaData* table, int32_t& count, int32_t capacity)
{
    if (count >= capacity)
        return;
    TMetaData& row = table[count++];
    // Resets the whole row first, so fields not set below hold defaults and not what the caller's
    // table contained.
    row = TMetaData();
    row.m_Key = "Name";
    row.m_Section = "BASE CLASS PARAMETERS";
    row.m_Label = "Name";
    row.m_Kind = 1;
    row.m_Minimum = 30;
    row.m_AttributeStorage = 0;
    CBaseElement::GetMetaData(table, count, capacity);
}

// The labels come from virtual methods; a subclass that overrides them gets its own names in this
// dump without replacing it.
void CAttributeElement::LogElement(bool controlledByMe, int32_t severity)
{
    CBaseElement::LogElement(controlledByMe, severity);
    GLog(lmCore, severity, "BYTE Attributes for %I64X\n", GetUniqueID());
    for (int32_t i = 0; i < NUM_OF_CHAR_ATTRIBUTE; ++i)
        GLog(lmCore, severity, "BYTE Attribute %d = %d (%s)\n", i, static_cast<int32_t>(m_CharAttributes[i]),
             GetCharAttributeName(i));
    GLog(lmCore, severity, "SHORT Attributes for %I64X\n", GetUniqueID());
    for (int32_t i = 0; i < NUM_OF_SHORT_ATTRIBUTE; ++i)
        GLog(lmCore, severity, "SHORT Attribute %d = %d (%s)\n", i, static_cast<int32_t>(m_ShortAttributes[i]),
             GetShortAttributeName(i));
}

#pragma once
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/messages/ElementMessages.h"
#include "bedrock/elements/ElementCast.h"

class CMsg;

inline constexpr int32_t NUM_OF_CHAR_ATTRIBUTE = 60;
inline constexpr int32_t NUM_OF_SHORT_ATTRIBUTE = 16;
inline constexpr int32_t NUM_OF_LONG_ATTRIBUTE_HALVES = 4;
// Combined attribute index: 0-15 short attributes, 16-75 char attributes (index - 16).
inline constexpr int32_t c_FirstCharCombinedIndex = NUM_OF_SHORT_ATTRIBUTE;
inline constexpr int32_t c_NoCombinedAttribute = 255;

// Entry kinds of a "Change Attribute" message (bits 0-1 of each entry's first byte).
enum TChangeAttribKind : uint8_t
{
    CHAR_ATTRIB = 0,
    SHORT_ATTRIB = 1,
    LONG_ATTRIB = 2,
    LONG_CONT_ATTRIB = 3,
};

// "Change Attribute" (id 28): body 0-7 target id, 8 required type, 9 entry count, then the
// 4-byte entries.
inline constexpr uint16_t c_ChangeAttributeMsgId = 28;
inline constexpr size_t c_ChangeAttributeFixedSize = 10;
inline constexpr size_t c_ChangeAttributeEntrySize = 4;

// Element type 11 and the base of maps, moving elements, players and every content class: a
// store of 60 byte, 16 short and four 16-bit long attributes whose meaning the subclasses
// give, the element's own name (23 characters at most) and the attribute part of the element
// messages. Accessors take no lock: callers hold the element's lock where other threads may
// touch it. Virtual operations 84 to 108; subclasses go on from 109.
class BEDROCK_API CAttributeElement : public CBaseElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CAttributeElement, CBaseElement, eclAttribute)
    static constexpr uint8_t c_ElementType = 11;

    CAttributeElement(TUniqueID id, bool aiWorld);
    explicit CAttributeElement(TElementSnapshot& kept);
    ~CAttributeElement() override;

    bool InitInstance(CMsg& msg) override;                            // 3
    CMsg* BuildCreatePrototypeMsg() override;                         // 6
    CMsg* BuildAdditionalDataMsg() override;                          // 7
    CMsg* BuildCreateInstanceMsg() override;                          // 8
    CMsg* BuildUpdateInstanceMsg() override;                          // 9
    void CopyStateFrom(CMapLocatedElement& other) override;           // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;        // 11
    bool InitPrototype(CMsg& msg) override;                           // 16
    bool CreatePrototypeMessage(CMsg& msg) override;                  // 18
    void LogElement(bool controlledByMe, int32_t severity) override;  // 52
    bool ReadFromFile(const char* fileName) override;                 // 56
    using CBaseElement::ReadFromFile;
    bool RegisterMMIResources(const char* fileName) override;  // 66
    using CBaseElement::RegisterMMIResources;
    bool UsesProtoName() override;                                                  // 71
    std::u16string GetName() override;                                              // 72
    std::u16string GetBaseName() override;                                          // 73
    std::u16string GetShortName() override;                                         // 74
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75

    // Clears the default-name flag; keeps at most 23 characters.
    virtual void SetElementName(const char16_t* name);             // 84
    virtual void OnAttributesChanged();                            // 85
    virtual void SetShortAttribute(int32_t place, int16_t value);  // 86
    // The 32-bit value over shorts place (low half) and place + 1 (high half).
    virtual void SetShortAttributeLong(int32_t place, int32_t value);       // 87
    virtual void SetCharAttribute(int32_t place, uint8_t value);            // 88
    virtual int32_t GetShortAttributeLong(int32_t place);                   // 89
    virtual int16_t GetShortAttribute(int32_t place);                       // 90
    virtual uint8_t GetCharAttribute(int32_t place);                        // 91
    virtual int32_t GetNumOfShortAttributes();                              // 92
    virtual int32_t UnnamedSlot93();                                        // 93
    virtual int32_t GetNumOfCharAttributes();                               // 94
    virtual bool AdminIsLongAttributeReadOnly(int32_t index);               // 95
    virtual bool AdminIsShortAttributeReadOnly(int32_t index);              // 96
    virtual bool AdminIsCharAttributeReadOnly(int32_t index);               // 97
    virtual void SetShortAttributeUnchecked(int32_t place, int16_t value);  // 98
    virtual void SetCharAttributeUnchecked(int32_t place, uint8_t value);   // 99
    virtual void AddToCharAttributeChecked(int32_t place, int32_t amount);  // 100
    // Saturates at -32767 and 32767.
    virtual void AddToShortAttribute(uint8_t place, int32_t amount);  // 101
    // Half `index` (0 to 3) of the long attributes.
    virtual void SetLongAttribute(int32_t index, int16_t value);         // 102
    virtual void AddToAttribute(uint8_t combinedIndex, int32_t amount);  // 103
    virtual int32_t ParseCharAttributeName(const char* name);            // 104
    virtual int32_t ParseShortAttributeName(const char* name);           // 105
    // The combined index of a short or char attribute name, or -1.
    virtual int32_t ParseAttributeName(const char* name);      // 106
    virtual const char* GetCharAttributeName(int32_t place);   // 107
    virtual const char* GetShortAttributeName(int32_t place);  // 108

    // Short attributes sign-extended, char attributes zero-extended; 0 (logged) for an
    // index beyond both.
    int32_t GetAttribute(int32_t combinedIndex);
    // The sum must stay within 0 .. 255 (asserts).
    void AddToCharAttribute(int32_t place, int32_t amount);
    int16_t GetLongAttribute(int32_t index) const;
    // Applies a "Change Attribute" message; false (nothing changed) for an unknown target,
    // a wrong type or a malformed body.
    [[nodiscard]] bool ApplyChangeAttributeMsg(CMsg& msg);

    const char16_t* GetElementName() const { return m_ElementName; }
    bool HasDefaultName() const { return m_DefaultName; }
    void SetDefaultName(bool value) { m_DefaultName = value; }
    bool GetUsesProtoName() const { return m_UsesProtoName; }
    void SetUsesProtoName(bool value) { m_UsesProtoName = value; }

    // Where the next class's part starts, counted from the end of the base element's part
    // (Create Prototype: body 47 + n; Create Instance: the element-specific data; Update
    // Instance: body 12; Additional Data: body 9). This class's own part is one byte.
    static constexpr size_t GetCreatePrototypeOffset() { return 1; }
    static constexpr size_t GetCreateInstanceOffset() { return 1; }
    static constexpr size_t GetUpdateInstanceOffset() { return 1; }
    static constexpr size_t GetAdditionalDataOfInstanceOffset() { return 1; }

protected:
    // Copies the attribute layer (name and flags, not the attributes) from `other`.
    void CopyAttributeInstanceFrom(const CAttributeElement& other);
    // Writes the parts of Create Instance up to this class's into `msg` and sets the body
    // length to end after this class's byte; `part` returns the base part written.
    [[nodiscard]] bool WriteAttributeInstanceParts(CMsg& msg, TCreateInstanceBase& part);

private:
    void ClearAttributes();
    // Checked form of ApplyChangeAttributeMsg on the target itself.
    bool ApplyChangeAttributeEntries(CMsg& msg);

    uint8_t m_CharAttributes[NUM_OF_CHAR_ATTRIBUTE];
    int16_t m_ShortAttributes[NUM_OF_SHORT_ATTRIBUTE];
    int16_t m_LongAttributes[NUM_OF_LONG_ATTRIBUTE_HALVES];
    char16_t m_ElementName[c_ElementNameChars];
    bool m_DefaultName = true;
    bool m_UsesProtoName = false;
};

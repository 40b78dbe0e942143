#pragma once
#include <cstddef>
#include <cstdint>
#include "bedrock/BedrockExport.h"
#include "bedrock/ai/CSerializedVariant.h"

class CALSentence;
class CByteReader;
class CByteWriter;

// The 42-byte message form of a sentence: 0 u8 condition kind, 1 Var1 (20 bytes), 21 u8
// verb, 22 Var2 (20 bytes). The importance is not carried. A plain byte image; no lock.
class BEDROCK_API CSerializedALSentence
{
public:
    static constexpr size_t c_Size = 42;
    static constexpr size_t c_DictionaryRowSize = 100;
    static constexpr size_t c_MaxVerbWord = 43;

    void Serialize(const CALSentence& sentence);
    // False (a "Recoverable error." line) for a verb outside the vocabulary or an operand
    // Unserialize refuses; `sentence` is then the null sentence.
    [[nodiscard]] bool Unserialize(CALSentence& sentence, bool resolve) const;

    // Reads "[if] VERB operand" with a dictionary of `size` rows of 100 characters, each a
    // zero-terminated verb name (row i names verb i). Returns the position after the
    // sentence, or null (logged) when the text holds no verb word or one that is too long.
    const char* ParseFromBuffer(const char* text, const char (*dictionary)[c_DictionaryRowSize], size_t size);

    bool ReadFrom(CByteReader& reader);
    bool WriteTo(CByteWriter& writer) const;

    uint8_t GetConditionKind() const { return m_ConditionKind; }
    uint8_t GetVerb() const { return m_Verb; }
    const CSerializedVariant& GetVar1() const { return m_Var1; }
    const CSerializedVariant& GetVar2() const { return m_Var2; }

private:
    uint8_t m_ConditionKind = 0;
    CSerializedVariant m_Var1;
    uint8_t m_Verb = 0;
    CSerializedVariant m_Var2;
};

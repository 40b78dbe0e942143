/*
 * Converts a sentence between its live form, its byte image and its text. Serialize and
 * Unserialize translate to and from CALSentence, ReadFrom and WriteTo move the image through byte
 * streams, and ParseFromBuffer fills it from text. In each case the two operands are left to
 * CSerializedVariant. Unserialize checks the verb, so an image that was just read should pass
 * through it before its values are used.
 */
#include "bedrock/ai/CSerializedALSentence.h"
#include <cstring>
#include <string>
#include "bedrock/ai/CALSentence.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"

namespace
{
constexpr const char* c_VerbPrefix = "AI_VERB_";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* SkipSpace(const char* text)
{
    // The terminating zero is not a space, so the loop stops at the end of the text.
    while (IsSpace(*text))
        ++text;
    return text;
}

const char* WordEnd(const char* text)
{
    while (*text && !IsSpace(*text))
        ++text;
    return text;
}

bool IsIfKeyword(const char* word, size_t length)
{
    // The length test comes first so that a word such as "iffy" is not taken for the keyword.
    return length == 2 && (word[0] == 'i' || word[0] == 'I') && (word[1] == 'f' || word[1] == 'F');
}
}  // namespace

void CSerializedALSentence::Serialize(const CALSentence& sentence)
{
    m_ConditionKind = static_cast<uint8_t>(sentence.ConditionKind);
    m_Var1.Serialize(sentence.Var1);
    m_Verb = static_cast<uint8_t>(sentence.Verb);
    m_Var2.Serialize(sentence.Var2);
}

bool CSerializedALSentence::Unserialize(CALSentence& sentence, bool resolve) const
{
    sentence = CALSentence();
    if (m_Verb >= c_ALVerbCount)
    {
        LogRecoverable(lmAI, "AI sentence with unknown verb %u refused\n", static_cast<uint32_t>(m_Verb));
        return false;
    }
    // Built aside and copied at the end, so a refused second operand cannot leave the caller a
    // half-filled sentence.
    CALSentence read;
    read.ConditionKind = m_ConditionKind;
    read.Verb = m_Verb;
    if (!m_Var1.Unserialize(read.Var1, resolve) || !m_Var2.Unserialize(read.Var2, resolve))
        return false;
    sentence = read;
    return true;
}

const char* CSerializedALSentence::ParseFromBuffer(const char* text, const char (*dictionary)[c_DictionaryRowSize],
                                                   size_t size)
{
    if (!text)
        return nullptr;
    const char* at = SkipSpace(text);
    // Reset first, because a sentence without "if" writes neither of these fields.
    m_ConditionKind = alcAlways;
    m_Var1 = CSerializedVariant();

    const char* word = at;
    const char* end = WordEnd(word);
    // "if <operand>" ahead of the verb gives the condition's subject operand.
    if (IsIfKeyword(word, static_cast<size_t>(end - word)))
    {
        // For "if #1F MOVE 3,4" the first operand takes "#1F", the word becomes "MOVE", and "3,4"
        // is left for the second operand.
        at = m_Var1.ParseFromText(SkipSpace(end));
        word = SkipSpace(at);
        end = WordEnd(word);
    }
    const size_t length = static_cast<size_t>(end - word);
    // The 8-character prefix and at most 43 more make 51, which fits a 100-character row with its
    // terminator.
    if (length == 0 || length > c_MaxVerbWord)
    {
        LogRecoverable(lmAI, "AI sentence text without a verb word of 1 to %u characters: %s\n",
                       static_cast<uint32_t>(c_MaxVerbWord), text);
        return nullptr;
    }
    const std::string name = std::string(c_VerbPrefix) + std::string(word, length);
    size_t verb = 0;
    // The row index is the verb number. A null dictionary matches nothing, so the search runs to
    // size and ends in the branch below.
    while (verb < size && (!dictionary || std::strncmp(dictionary[verb], name.c_str(), c_DictionaryRowSize) != 0))
        ++verb;
    if (verb >= size)
    {
        // The sentence is still read, with verb 0.
        LogRecoverable(lmAI, "Condition i<DictionarySize failed: no verb %s in the dictionary\n", name);
        verb = AI_VERB_NONE;
    }
    m_Verb = static_cast<uint8_t>(verb);
    return m_Var2.ParseFromText(SkipSpace(end));
}

bool CSerializedALSentence::ReadFrom(CByteReader& reader)
{
    uint8_t kind = 0;
    uint8_t verb = 0;
    CSerializedVariant var1;
    CSerializedVariant var2;
    // Everything is read into locals, so a stream that ends early leaves this sentence unchanged.
    if (!reader.ReadU8(kind) || !var1.ReadFrom(reader) || !reader.ReadU8(verb) || !var2.ReadFrom(reader))
        return false;
    m_ConditionKind = kind;
    m_Var1 = var1;
    m_Verb = verb;
    m_Var2 = var2;
    return true;
}

bool CSerializedALSentence::WriteTo(CByteWriter& writer) const
{
    // The order must match ReadFrom: 1 + 20 + 1 + 20 = 42 bytes. The first failing write stops the
    // rest.
    return writer.WriteU8(m_ConditionKind) && m_Var1.WriteTo(writer) && writer.WriteU8(m_Verb) && m_Var2.WriteTo(writer);
}

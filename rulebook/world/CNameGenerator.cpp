#include "rulebook/world/CNameGenerator.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/EngineElementTypeMngr.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/TContentElementType.h"

namespace
{
constexpr int32_t c_ColourAffinityAttribute = 13;

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// The blank-separated tokens of `text` from `from` on.
std::vector<std::u16string> Tokens(const std::u16string& text, size_t from)
{
    std::vector<std::u16string> tokens;
    size_t at = from;
    while (at < text.size())
    {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        if (at > start)
            tokens.push_back(text.substr(start, at - start));
    }
    return tokens;
}

bool ParseNumber(const std::u16string& token, uint32_t& value)
{
    if (token.empty() || token.size() > 9)
        return false;
    value = 0;
    for (char16_t c : token)
    {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - u'0');
    }
    return true;
}
}  // namespace

CNameGenerator::CNameGenerator() = default;
CNameGenerator::~CNameGenerator() = default;

void CNameGenerator::Init(const char* fileName)
{
    m_FileName = fileName ? fileName : "";
    QV_ASSERT(CoreGlobals, lmContent);
    const bool capital = CoreGlobals->GetIntFromStringTable("GENERAL", "FirstLetterCapital", 0, fileName) != 0;
    const int32_t m_no_rules = CoreGlobals->GetIntFromStringTable("GENERAL", "NumOfRules", 0, fileName);
    if (m_no_rules <= 0)
        GLog(lmContent, lsCrash, "%s: [GENERAL] \"NumOfRules\" is %d; it must be above 0\n", m_FileName, m_no_rules);
    QV_ASSERT(m_no_rules>0, lmContent);
    std::vector<std::u16string> texts;
    for (int32_t rule = 0; rule < m_no_rules; ++rule)
        texts.push_back(
            CoreGlobals->GetStringFromStringTable("RULES", std::to_string(rule).c_str(), u"", fileName));
    SetRules(texts, capital);
}

void CNameGenerator::SetRules(const std::vector<std::u16string>& texts, bool firstLetterCapital)
{
    m_FirstLetterCapital = firstLetterCapital;
    m_Rules.assign(texts.size(), TNameRule());
    for (uint32_t rule = 0; rule < texts.size(); ++rule)
        ParseRule(rule, texts[rule]);
}

void CNameGenerator::ParseRule(uint32_t index, const std::u16string& text)
{
    TNameRule& rule = m_Rules[index];
    rule.m_Text = text;
    const std::vector<std::u16string> first = Tokens(text, 0);
    if (first.empty())
        return;
    const char16_t op = first[0][0];
    if (op == u'&' || op == u'|')
    {
        std::vector<uint32_t> parts;
        for (const std::u16string& token : Tokens(text, 1))
        {
            uint32_t number = 0;
            if (parts.size() == c_MaxRuleParts || !ParseNumber(token, number))
                break;
            parts.push_back(number);
        }
        for (uint32_t part : parts)
            if (part >= m_Rules.size())
            {
                GLog(lmContent, lsSevere, "%s: rule %u names rule %u, beyond the %u rules; it generates nothing\n",
                     m_FileName, index, part, static_cast<uint32_t>(m_Rules.size()));
                return;
            }
        if (parts.empty())
        {
            GLog(lmContent, lsSevere, "%s: rule %u names no rules; it generates nothing\n", m_FileName, index);
            return;
        }
        rule.m_Kind = op == u'&' ? TNameRule::nrkConcatenation : TNameRule::nrkChoice;
        rule.m_Parts = parts;
        return;
    }
    if (op == u'*')
    {
        const std::vector<std::u16string> words = Tokens(text, 1);
        std::u16string literal = words.empty() ? u"" : words[0].substr(0, c_MaxLiteral);
        for (char16_t& c : literal)
            if (c == u'_')
                c = u' ';
        rule.m_Kind = TNameRule::nrkLiteral;
        rule.m_Literal = literal;
    }
}

void CNameGenerator::Generate(uint32_t index, TRandomState& state, uint32_t depth, std::u16string& out) const
{
    if (index >= m_Rules.size() || depth > c_MaxDepth)
        return;
    const TNameRule& rule = m_Rules[index];
    switch (rule.m_Kind)
    {
    case TNameRule::nrkConcatenation:
        for (uint32_t part : rule.m_Parts)
            Generate(part, state, depth + 1, out);
        break;
    case TNameRule::nrkChoice:
    {
        // Unsigned 32-bit arithmetic, so every client draws the same sequence.
        state.m_S1 = 1054635323u - state.m_S1 * 1240342699u;
        state.m_S0 = (1055888245u - state.m_S0 * 1243638565u) ^ (state.m_S1 >> 19);
        const uint32_t chosen = (state.m_S0 >> 13) % static_cast<uint32_t>(rule.m_Parts.size());
        Generate(rule.m_Parts[chosen], state, depth + 1, out);
        break;
    }
    case TNameRule::nrkLiteral:
        out += rule.m_Literal;
        break;
    case TNameRule::nrkNothing:
        break;
    }
}

std::u16string CNameGenerator::GenerateFromRule(uint32_t rule, uint32_t seedLow, uint32_t seedHigh) const
{
    TRandomState state{seedLow, seedHigh};
    std::u16string name;
    Generate(rule, state, 0, name);
    if (m_FirstLetterCapital && !name.empty() && name[0] >= u'a' && name[0] <= u'z')
        name[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
    return name;
}

std::u16string& CNameGenerator::GenerateName(std::u16string& out, uint8_t type, uint8_t subType, uint32_t seedLow,
                                             uint32_t seedHigh) const
{
    uint32_t rule = 0;
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // A fighting prototype's colour affinity (a race unit's race) picks the rule.
    if (classes && type < MaxElementType && classes->IsRegistered(type))
        if (auto* prototype = dynamic_cast<CAttributeElement*>(classes->GetPrototype(type, subType)))
            if (classes->IsElementOfType(prototype->GetType(), cetFightingElement))
                rule = prototype->GetCharAttribute(c_ColourAffinityAttribute);
    out = GenerateFromRule(rule, seedLow, seedHigh);
    return out;
}

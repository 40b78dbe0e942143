/*
 * Turns numbers into names by walking a grammar of numbered rules with a random sequence seeded by
 * the caller, so equal seeds and equal rules give equal names. Init reads the table file and
 * passes the texts to SetRules, which parses them and then disables loops, and to
 * SetPositionHeights, which sizes the decorations. GenerateName takes its seed from the caller,
 * while GetPositionName and GetPlaceName derive theirs from the map cell. Generating changes no
 * member, so both setters must have finished before names are asked for.
 */
#include "rulebook/world/CNameGenerator.h"
#include <climits>
#include <cstdlib>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CMapLocation.h"
#include "bedrock/map/CRevPosHTCachedSquare.h"
#include "bedrock/map/CRevPosHTQueries.h"
#include "platform/text/SNPrintf.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "rulebook/framework/CContentGlobals.h"
#include "rulebook/framework/TContentElementType.h"
#include "rulebook/world/CRegionalSystem.h"

namespace
{
constexpr int32_t c_ColourAffinityAttribute = 13;
// Marks an absent key, so that 0 or a negative number in the file still counts as a limit.
constexpr int32_t c_MissingKey = INT32_MIN;
// Height classes beyond this are not looked for (the ground height is one byte).
constexpr int32_t c_MaxHeightClasses = 257;
constexpr const char16_t* c_Nowhere = u"Nowhere";

std::string Key(const char* format, int32_t value)
{
    // The longest key, "NonSepPrefix" with a ten-digit number, takes 23 characters with its
    // terminator.
    char key[32];
    SNPrintf(key, sizeof(key), format, value);
    return key;
}

// 32-bit products, as the server makes them.
int32_t Mul32(int32_t a, int32_t b)
{
    // The product is taken unsigned because signed overflow is undefined. 50000 times 98763 is
    // 4938150000, which wraps to 643182704.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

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
        // After trailing blanks `start` equals `at`, so no empty token is added and callers may
        // read a token's first character.
        if (at > start)
            tokens.push_back(text.substr(start, at - start));
    }
    return tokens;
}

bool ParseNumber(const std::u16string& token, uint32_t& value)
{
    // Nine digits at most keep the value at or below 999999999, so the sum below cannot overflow
    // 32 bits.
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
    // A local count despite its prefix; the lasting count is the size of m_Rules.
    const int32_t m_no_rules = CoreGlobals->GetIntFromStringTable("GENERAL", "NumOfRules", 0, fileName);
    if (m_no_rules <= 0)
        GLog(lmContent, lsCrash, "%s: [GENERAL] \"NumOfRules\" is %d; it must be above 0\n", m_FileName, m_no_rules);
    QV_ASSERT(m_no_rules>0, lmContent);
    std::vector<std::u16string> texts;
    // An absent rule is read as empty text: it generates nothing but keeps its place, so the
    // numbers of later rules do not shift.
    for (int32_t rule = 0; rule < m_no_rules; ++rule)
        texts.push_back(
            CoreGlobals->GetStringFromStringTable("RULES", std::to_string(rule).c_str(), u"", fileName));
    SetRules(texts, capital);
    ReadPositionHeights(fileName);
}

void CNameGenerator::ReadPositionHeights(const char* fileName)
{
    const int32_t quantize = CoreGlobals->GetIntFromStringTable("PositionHeights", "BaseQuanitize", 0, fileName);
    std::vector<int32_t> limits;
    // Reading stops at the first gap: with Height0 and Height2 present but Height1 absent, one
    // limit is kept.
    for (int32_t k = 0; k < c_MaxHeightClasses - 1; ++k)
    {
        const int32_t limit =
            CoreGlobals->GetIntFromStringTable("PositionHeights", Key("Height%d", k).c_str(), c_MissingKey, fileName);
        if (limit == c_MissingKey)
            break;
        limits.push_back(limit);
    }
    // One class more than there are limits, for heights above the last limit. The name "Height%d"
    // serves twice: as a key holding the limit, and as the section holding that class's texts.
    std::vector<THeightClass> classes(limits.size() + 1);
    for (size_t k = 0; k < classes.size(); ++k)
    {
        const std::string section = Key("Height%d", static_cast<int32_t>(k));
        THeightClass& heightClass = classes[k];
        heightClass.m_Num = CoreGlobals->GetIntFromStringTable(section.c_str(), "Num", 0, fileName);
        for (int32_t i = 0; i < heightClass.m_Num; ++i)
        {
            auto text = [&](const char* format) {
                return CoreGlobals->GetStringFromStringTable(section.c_str(), Key(format, i).c_str(), u"", fileName);
            };
            heightClass.m_Prefix.push_back(text("Prefix%d"));
            heightClass.m_NonSepPrefix.push_back(text("NonSepPrefix%d"));
            heightClass.m_Suffix.push_back(text("Suffix%d"));
            heightClass.m_NonSepSuffix.push_back(text("NonSepSuffix%d"));
        }
    }
    SetPositionHeights(quantize, limits, classes);
}

void CNameGenerator::SetPositionHeights(int32_t baseQuantize, const std::vector<int32_t>& limits,
                                        const std::vector<THeightClass>& classes)
{
    m_BaseQuantize = baseQuantize;
    m_HeightLimits = limits;
    m_HeightClasses = classes;
    // GetHeightClass can return any index up to the number of limits, so exactly that many classes
    // plus one must exist whatever the caller passed.
    m_HeightClasses.resize(limits.size() + 1);
    // All four lists get m_Num entries because GetPlaceName reads them with one shared index;
    // missing texts become empty and a negative count becomes zero.
    for (THeightClass& heightClass : m_HeightClasses)
        for (auto* texts : {&heightClass.m_Prefix, &heightClass.m_NonSepPrefix, &heightClass.m_Suffix,
                            &heightClass.m_NonSepSuffix})
            texts->resize(heightClass.m_Num > 0 ? static_cast<size_t>(heightClass.m_Num) : 0);
}

uint32_t CNameGenerator::GetHeightClass(uint32_t height) const
{
    // A limit belongs to its own class: with limits 50 and 100, height 50 gives class 0, 51 gives
    // class 1 and 101 gives class 2. The comparison is 64-bit so that a negative limit is not
    // turned into a large unsigned one.
    uint32_t k = 0;
    while (k < m_HeightLimits.size() && m_HeightLimits[k] < static_cast<int64_t>(height))
        ++k;
    return k;
}

void CNameGenerator::SetRules(const std::vector<std::u16string>& texts, bool firstLetterCapital)
{
    m_FirstLetterCapital = firstLetterCapital;
    // All rules must exist before the first is parsed, since ParseRule checks rule numbers against
    // the full count and a rule may name a later one.
    m_Rules.assign(texts.size(), TNameRule());
    for (uint32_t rule = 0; rule < texts.size(); ++rule)
        ParseRule(rule, texts[rule]);
    RefuseSelfReachingRules();
}

bool CNameGenerator::ReachesItself(uint32_t start) const
{
    std::vector<bool> seen(m_Rules.size(), false);
    // The search begins with the parts of `start` rather than `start` itself, so meeting `start`
    // proves a loop. `seen` ends the search when it enters a loop that does not contain `start`.
    std::vector<uint32_t> pending(m_Rules[start].m_Parts.begin(), m_Rules[start].m_Parts.end());
    while (!pending.empty())
    {
        const uint32_t rule = pending.back();
        pending.pop_back();
        if (rule == start)
            return true;
        if (seen[rule])
            continue;
        seen[rule] = true;
        pending.insert(pending.end(), m_Rules[rule].m_Parts.begin(), m_Rules[rule].m_Parts.end());
    }
    return false;
}

void CNameGenerator::RefuseSelfReachingRules()
{
    // Decided on the rules as written, so every rule of a loop is refused, not just one.
    std::vector<uint32_t> refused;
    for (uint32_t rule = 0; rule < m_Rules.size(); ++rule)
        if (ReachesItself(rule))
            refused.push_back(rule);
    // With no loops left, the recursion in Generate must end. A rule that merely leads into a loop
    // stays: if 0 names 1, and 1 and 2 name each other, 1 and 2 are emptied and 0 generates an
    // empty text.
    for (uint32_t rule : refused)
    {
        GLog(lmContent, lsSevere, "%s: rule %u can reach itself; it generates nothing\n", m_FileName, rule);
        m_Rules[rule].m_Kind = TNameRule::nrkNothing;
        m_Rules[rule].m_Parts.clear();
    }
}

void CNameGenerator::ParseRule(uint32_t index, const std::u16string& text)
{
    TNameRule& rule = m_Rules[index];
    rule.m_Text = text;
    // The rule starts as nrkNothing, so each early return and each unknown operator leaves it
    // generating nothing.
    const std::vector<std::u16string> first = Tokens(text, 0);
    if (first.empty())
        return;
    const char16_t op = first[0][0];
    if (op == u'&' || op == u'|')
    {
        std::vector<uint32_t> parts;
        // Scanning from the second character lets "&1 2" and "& 1 2" mean the same. The list ends
        // at the first token that is not a number, so "& 3 x 4" names rule 3 alone, and numbers
        // past c_MaxRuleParts are dropped.
        for (const std::u16string& token : Tokens(text, 1))
        {
            uint32_t number = 0;
            if (parts.size() == c_MaxRuleParts || !ParseNumber(token, number))
                break;
            parts.push_back(number);
        }
        // One number out of range refuses the whole rule, which lets ReachesItself and Generate
        // index m_Rules by part without a check.
        for (uint32_t part : parts)
            if (part >= m_Rules.size())
            {
                GLog(lmContent, lsSevere, "%s: rule %u names rule %u, beyond the %u rules; it generates nothing\n",
                     m_FileName, index, part, static_cast<uint32_t>(m_Rules.size()));
                return;
            }
        // An empty choice would make Generate take a remainder by zero.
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
        // Blanks end the literal, so a space inside it is written as an underscore: "*_of_the_"
        // yields " of the ". Further words are ignored, and a lone "*" gives an empty literal.
        const std::vector<std::u16string> words = Tokens(text, 1);
        std::u16string literal = words.empty() ? u"" : words[0].substr(0, c_MaxLiteral);
        for (char16_t& c : literal)
            if (c == u'_')
                c = u' ';
        rule.m_Kind = TNameRule::nrkLiteral;
        rule.m_Literal = literal;
    }
}

// Appends to `out` and passes one state by reference through the whole recursion, so each choice
// continues the sequence where the previous one left it. The order of visiting the parts therefore
// affects the name.
void CNameGenerator::Generate(uint32_t index, TRandomState& state, std::u16string& out) const
{
    if (index >= m_Rules.size())
        return;
    const TNameRule& rule = m_Rules[index];
    switch (rule.m_Kind)
    {
    case TNameRule::nrkConcatenation:
        for (uint32_t part : rule.m_Parts)
            Generate(part, state, out);
        break;
    case TNameRule::nrkChoice:
    {
        // Unsigned 32-bit arithmetic, so every client draws the same sequence.
        state.m_S1 = 1054635323u - state.m_S1 * 1240342699u;
        // Uses the m_S1 just advanced above; swapping the two steps would change the names. Its
        // top 13 bits are mixed into the low bits of m_S0.
        state.m_S0 = (1055888245u - state.m_S0 * 1243638565u) ^ (state.m_S1 >> 19);
        // The low 13 bits are dropped before the remainder. If the shifted value is 10 and the
        // rule has 4 parts, part 2 is chosen.
        const uint32_t chosen = (state.m_S0 >> 13) % static_cast<uint32_t>(rule.m_Parts.size());
        Generate(rule.m_Parts[chosen], state, out);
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
    Generate(rule, state, name);
    // Just the letters a to z are raised; a name that starts with another character, such as an
    // accented letter or a space, stays as generated.
    if (m_FirstLetterCapital && !name.empty() && name[0] >= u'a' && name[0] <= u'z')
        name[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
    return name;
}

std::u16string& CNameGenerator::GenerateName(std::u16string& out, uint8_t type, uint8_t subType, uint32_t seedLow,
                                             uint32_t seedHigh) const
{
    // Rule 0 serves whenever the type is out of range or unregistered, or its prototype is not a
    // fighting element.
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

uint64_t CNameGenerator::PositionSeed(const CMapLocation& where) const
{
    // The side of one naming cell in map units; locations in the same cell share a seed. It must
    // be positive because both coordinates are divided by it.
    const int32_t Divider = m_BaseQuantize * _SIZE_OF_SQUARE_;
    if (Divider <= 0)
        GLog(lmContent, lsCrash, "%s: [PositionHeights] \"BaseQuanitize\" is %d; it must be above 0\n", m_FileName,
             m_BaseQuantize);
    QV_ASSERT(Divider > 0, lmContent);
    // With a Divider of 100, x 250 falls in cell 2 and contributes 8642.
    const int32_t a = Mul32(where.x / Divider, 4321);
    const int32_t b = Mul32(where.y / Divider, 98763);
    const CEngineElement* map = dynamic_cast<const CEngineElement*>(where.Map);
    const uint64_t mapID = map ? map->GetUniqueID().Get64() : 0;
    // Both products are widened with their sign before the 64-bit sum, so a negative one also
    // changes the upper half of the seed. Zero-extending them would give other names.
    return static_cast<uint64_t>(static_cast<int64_t>(a)) + static_cast<uint64_t>(static_cast<int64_t>(b)) + mapID;
}

std::u16string& CNameGenerator::GetPositionName(std::u16string& out, const CMapLocation& where) const
{
    if (!where.Map)
    {
        out = c_Nowhere;
        return out;
    }
    const uint64_t seed = PositionSeed(where);
    // The fixed type 1 and subtype 0 make all position names start from the same rule, leaving the
    // seed as the sole difference between cells.
    return GenerateName(out, 1, 0, static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32));
}

std::u16string& CNameGenerator::GetPlaceName(std::u16string& out, const CMapLocation& where, bool withOffset) const
{
    if (!where.Map)
    {
        out = c_Nowhere;
        return out;
    }
    const uint64_t seed = PositionSeed(where);
    std::u16string base;
    (void)GetPositionName(base, where);

    // Height stays 0 when the square cannot be had as a cached one, and the place is then
    // decorated by the class for height 0.
    uint32_t height = 0;
    if (CRevPosHTQueries* hash = CoreGlobals ? CoreGlobals->GetRevPosHT() : nullptr)
        if (auto* square = dynamic_cast<CRevPosHTCachedSquare*>(hash->GetSquare(where, false)))
            height = square->GetCellWord(where) & 0xFFu;
    // Requires SetPositionHeights to have run, since before that there is no class to index.
    const THeightClass& heightClass = m_HeightClasses[GetHeightClass(height)];
    const int32_t Num = heightClass.m_Num;
    if (Num <= 0)
        GLog(lmContent, lsCrash, "%s: [Height%u] \"Num\" is %d; it must be above 0\n", m_FileName,
             GetHeightClass(height), Num);
    QV_ASSERT(Num > 0, lmContent);
    // The position seed also picks the decoration, so a cell keeps its decoration while its height
    // class stays the same. Seed 17 with 5 entries gives index 2 in all four lists.
    const size_t i = static_cast<size_t>(seed % static_cast<uint64_t>(Num));
    const std::u16string& P = heightClass.m_Prefix[i];
    const std::u16string& S = heightClass.m_Suffix[i];

    std::u16string offset;
    if (withOffset && ContentGlobals && ContentGlobals->GetRegionalSystem())
    {
        const CMapLocation c = ContentGlobals->GetRegionalSystem()->GetMapCenter();
        const int64_t dx = std::llabs(static_cast<int64_t>(where.x) - c.x);
        const int64_t dy = std::llabs(static_cast<int64_t>(where.y) - c.y);
        // A difference of zero gets no letter. Larger x is east and larger y is south, so a place
        // 100 above the centre in both is E and S.
        const char16_t* eastWest = dx == 0 ? u"" : where.x >= c.x ? u" E"
                                                                  : u" W";
        const char16_t* northSouth = dy == 0 ? u"" : where.y >= c.y ? u" S"
                                                                    : u" N";
        char16_t text[c_OffsetChars];
        SNPrintfW(text, c_OffsetChars, u" (%ld%s,%ld%s)", dx, eastWest, dy, northSouth);
        offset = text;
    }
    // Prefix and suffix are set off by a space, the other two join the base directly: "Old",
    // "Aron", "dale" and "Ridge" give "Old Arondale Ridge".
    out = P;
    if (!P.empty())
        out += u' ';
    out += heightClass.m_NonSepPrefix[i];
    out += base;
    out += heightClass.m_NonSepSuffix[i];
    if (!S.empty())
        out += u' ';
    out += S;
    out += offset;
    // The cut takes characters from the end, so an overlong name loses its offset first.
    if (out.size() > c_MaxPlaceName)
        out.resize(c_MaxPlaceName);
    return out;
}

#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "rulebook/RulebookExport.h"

struct CMapLocation;

// One numbered rule of the name grammar: a concatenation ("&") or a random choice ("|")
// of other rules by number, a literal ("*"), or nothing.
struct TNameRule
{
    enum TKind : int32_t
    {
        nrkConcatenation = 0,
        nrkChoice = 1,
        nrkLiteral = 2,
        nrkNothing = 3,
    };
    std::u16string m_Text;
    TKind m_Kind = nrkNothing;
    std::vector<uint32_t> m_Parts;  // rule numbers, in the order written
    std::u16string m_Literal;
};

// Makes names that every client derives alike from numbers: numbered rules read from a
// string-table file, driven by a deterministic random sequence seeded per name. Created by
// the content globals object, read once at start-up on the host thread; names are then
// generated on any thread (each generation keeps its random state on the stack).
class RULEBOOK_API CNameGenerator
{
public:
    static constexpr uint32_t c_MaxRuleParts = 32;
    static constexpr uint32_t c_MaxLiteral = 99;

    CNameGenerator();
    virtual ~CNameGenerator();  // 0
    // Reads "GENERAL" and "RULES" of the string-table file `fileName`.
    virtual void Init(const char* fileName);  // 1
    // The name of the element (type, subtype) with the seed (the element id's parts).
    virtual std::u16string& GenerateName(std::u16string& out, uint8_t type, uint8_t subType, uint32_t seedLow,
                                         uint32_t seedHigh) const;  // 2
    // The name of the place around a location (one per quantum of squares); "Nowhere"
    // without a map.
    virtual std::u16string& GetPositionName(std::u16string& out, const CMapLocation& where) const;  // 3
    // The position name decorated by the ground's height class and, on request, by the
    // distance from the map centre.
    virtual std::u16string& GetPlaceName(std::u16string& out, const CMapLocation& where,
                                         bool withOffset) const;  // 4

    // Rules from texts, as Init reads them (tests give them directly).
    void SetRules(const std::vector<std::u16string>& texts, bool firstLetterCapital);
    std::u16string GenerateFromRule(uint32_t rule, uint32_t seedLow, uint32_t seedHigh) const;
    uint32_t GetRuleCount() const { return static_cast<uint32_t>(m_Rules.size()); }
    const TNameRule& GetRule(uint32_t rule) const { return m_Rules[rule]; }

    // One height class of the place names: its decorations, by index.
    struct THeightClass
    {
        int32_t m_Num = 0;
        std::vector<std::u16string> m_Prefix, m_NonSepPrefix, m_Suffix, m_NonSepSuffix;
    };
    // "PositionHeights" and the "Height%d" sections, as Init reads them.
    void SetPositionHeights(int32_t baseQuantize, const std::vector<int32_t>& limits,
                            const std::vector<THeightClass>& classes);
    // The first height class whose limit is missing or not below `height`.
    uint32_t GetHeightClass(uint32_t height) const;
    static constexpr size_t c_MaxPlaceName = 255;
    static constexpr size_t c_OffsetChars = 100;

private:
    struct TRandomState
    {
        uint32_t m_S0;
        uint32_t m_S1;
    };
    // Parses one rule; a rule naming numbers outside the rules, or an operator without
    // numbers, is refused (logged) and generates nothing.
    void ParseRule(uint32_t index, const std::u16string& text);
    // Rules that can reach themselves are refused (logged once each) after every rule is read.
    void RefuseSelfReachingRules();
    bool ReachesItself(uint32_t rule) const;
    void ReadPositionHeights(const char* fileName);
    // The seed of a position: its quantum cell mixed with the map's id.
    uint64_t PositionSeed(const CMapLocation& where) const;
    void Generate(uint32_t rule, TRandomState& state, std::u16string& out) const;

    std::vector<TNameRule> m_Rules;
    bool m_FirstLetterCapital = false;
    int32_t m_BaseQuantize = 0;
    std::vector<int32_t> m_HeightLimits;
    std::vector<THeightClass> m_HeightClasses;
    std::string m_FileName;
};

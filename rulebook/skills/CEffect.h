#pragma once
#include <cstdint>
#include <string>
#include "rulebook/RulebookExport.h"
#include "rulebook/skills/SkillTypes.h"

class CAttributeElement;
class CUnitElement;

// One effect of Effects.dat: a timed state a unit carries by index in one of its four effect
// slots. Read once by the skill system; immutable afterwards, so any thread may read it.
class RULEBOOK_API CEffect
{
public:
    static constexpr uint32_t c_NameSize = 260;

    explicit CEffect(uint32_t index);
    CEffect(uint32_t index, const char* file, const char* section);
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    virtual bool Reload();                                             // 0
    virtual bool ReadFromFile(const char* file, const char* section);  // 1
    // Run by the bearer's effect slots with the decoded parameter, under the bearer's lock.
    virtual bool Apply(CUnitElement& unit, int32_t parameter);             // 2
    virtual bool Expire(CUnitElement& unit, int32_t parameter);            // 3
    virtual bool Tick(CUnitElement& unit, int32_t parameter);              // 4
    virtual bool Remove(CUnitElement& unit, int32_t parameter);            // 5
    virtual int32_t GetCharBonus(int32_t attribute, CUnitElement& unit);   // 6
    virtual int32_t GetShortBonus(int32_t attribute, CUnitElement& unit);  // 7
    // A short attribute 0..15, a char attribute + 16, or 255 for none.
    virtual int32_t GetAffectedAttribute();        // 8
    virtual int32_t GetAIValue(int32_t strength);  // 9

    const char* GetFileName() const { return m_FileName; }
    const char* GetSectionName() const { return m_SectionName; }
    uint32_t GetIndex() const { return m_Index; }
    int32_t GetEffectType() const { return m_EffectType; }
    bool IsBadEffect() const { return m_BadEffect; }
    bool IsSystemEffect() const { return m_SystemEffect; }
    int32_t GetTickingInterval() const { return m_TickingInterval; }
    int32_t GetGraphicEffect() const { return m_GraphicEffect; }
    int32_t GetIconIndex() const { return m_IconIndex; }
    const std::u16string& GetName() const { return m_Name; }
    const std::u16string& GetTooltip() const { return m_Tooltip; }

protected:
    // A plain kind: the names, then its kind and the common keys.
    CEffect(uint32_t index, const char* file, const char* section, int32_t kind);
    [[noreturn]] void NotAnOperation(const char* operation, const char* condition, int module) const;

    char m_FileName[c_NameSize] = {};
    char m_SectionName[c_NameSize] = {};
    uint32_t m_Index = 0;
    int32_t m_TickingInterval = 0;
    int32_t m_EffectType = 0;
    bool m_BadEffect = false;
    bool m_SystemEffect = false;
    std::u16string m_Name;
    std::u16string m_Tooltip;
    int32_t m_GraphicEffect = 5;
    int32_t m_IconIndex = 0;
};

// Attribute bonuses, in four groups of up to four entries.
class RULEBOOK_API BonusEffect : public CEffect
{
public:
    static constexpr uint32_t c_MaxEntries = 4;
    enum TGroup : uint32_t
    {
        bgChar,
        bgShort,
        bgTickingChar,
        bgTickingShort,
        bgCount,
    };
    struct TBonusEntry
    {
        uint8_t m_Attribute = 0;
        int32_t m_Base = 0;
        float m_Factor = 0.0f;
        // trunc(factor x s + base), in single precision.
        int32_t ValueAt(int32_t s) const
        {
            return static_cast<int32_t>(m_Factor * static_cast<float>(s) + static_cast<float>(m_Base));
        }
    };

    BonusEffect(uint32_t index, const char* file, const char* section);
    ~BonusEffect() override;

    bool ReadFromFile(const char* file, const char* section) override;
    bool Apply(CUnitElement& unit, int32_t parameter) override;
    bool Expire(CUnitElement& unit, int32_t parameter) override;
    // The ticking bonuses are never taken back.
    bool Tick(CUnitElement& unit, int32_t parameter) override;
    int32_t GetCharBonus(int32_t attribute, CUnitElement& unit) override;
    int32_t GetShortBonus(int32_t attribute, CUnitElement& unit) override;
    int32_t GetAffectedAttribute() override;
    int32_t GetAIValue(int32_t strength) override;

    uint8_t GetCount(TGroup group) const { return m_Counts[group]; }
    const TBonusEntry& GetEntry(TGroup group, uint32_t i) const { return m_Entries[group][i % c_MaxEntries]; }
    CAttributeElement* GetValidTargetClass() const { return m_ValidTargetClassPtr; }

protected:
    // A bonus kind: the bonus reading, then its kind and the bonus reading again.
    BonusEffect(uint32_t index, const char* file, const char* section, int32_t kind);
    // Adds the entries of a char and a short group at s, times `sign`.
    void AddGroups(CUnitElement& unit, TGroup charGroup, TGroup shortGroup, int32_t s, int32_t sign);
    // The value at the bearer's parameter of the first entry for `attribute` in `ticking`, then
    // in `plain`; 0 when neither names it.
    int32_t LookUpBonus(int32_t attribute, CUnitElement& unit, TGroup ticking, TGroup plain);

    TBonusEntry m_Entries[bgCount][c_MaxEntries];
    CAttributeElement* m_ValidTargetClassPtr = nullptr;  // not owned: the class's default element
    uint8_t m_Counts[bgCount] = {};
};

class RULEBOOK_API CLOSIncreaseEffect : public BonusEffect
{
public:
    CLOSIncreaseEffect(uint32_t index, const char* file, const char* section);
    // Refuses a ticking interval: the sight effect has no periodic step.
    bool ReadFromFile(const char* file, const char* section) override;
    bool Apply(CUnitElement& unit, int32_t parameter) override;
    bool Expire(CUnitElement& unit, int32_t parameter) override;
    bool Tick(CUnitElement& unit, int32_t parameter) override;
    int32_t GetAffectedAttribute() override { return 0; }
    int32_t GetAIValue(int32_t) override { return 0; }

private:
    void RefuseTicking() const;
};

class RULEBOOK_API CStormEffect : public BonusEffect
{
public:
    CStormEffect(uint32_t index, const char* file, const char* section);
    bool Apply(CUnitElement&, int32_t) override { return true; }
    bool Expire(CUnitElement&, int32_t) override { return true; }
    // The movement drag, then the ticking bonuses.
    bool Tick(CUnitElement& unit, int32_t parameter) override;
    int32_t GetAffectedAttribute() override { return 2; }
};

class RULEBOOK_API CRegenerationEffect : public CEffect
{
public:
    CRegenerationEffect(uint32_t index, const char* file, const char* section);
    bool Apply(CUnitElement&, int32_t) override { return true; }
    bool Expire(CUnitElement&, int32_t) override { return true; }
    bool Tick(CUnitElement& unit, int32_t parameter) override;
    int32_t GetAffectedAttribute() override { return 2; }
    int32_t GetAIValue(int32_t) override { return 10; }
};

class RULEBOOK_API CParalyzeEffect : public CEffect
{
public:
    CParalyzeEffect(uint32_t index, const char* file, const char* section);
    bool Apply(CUnitElement&, int32_t) override { return true; }
    bool Expire(CUnitElement&, int32_t) override { return true; }
    bool Tick(CUnitElement& unit, int32_t parameter) override;
    int32_t GetAffectedAttribute() override { return 17; }
    int32_t GetAIValue(int32_t) override { return -255; }
};

class RULEBOOK_API CInvulnerabilityEffect : public CEffect
{
public:
    CInvulnerabilityEffect(uint32_t index, const char* file, const char* section);
    bool Apply(CUnitElement& unit, int32_t parameter) override;
    bool Expire(CUnitElement& unit, int32_t parameter) override;
    bool Tick(CUnitElement&, int32_t) override { return true; }
    int32_t GetAffectedAttribute() override { return 26; }
    int32_t GetAIValue(int32_t) override { return 255; }
};

class RULEBOOK_API CPromoteEffect : public CEffect
{
public:
    CPromoteEffect(uint32_t index, const char* file, const char* section);
    bool Apply(CUnitElement&, int32_t) override { return true; }
    bool Expire(CUnitElement&, int32_t) override { return true; }
    // Holds a race unit in place; any other bearer (the server's choice) is refused.
    bool Tick(CUnitElement& unit, int32_t parameter) override;
};

class RULEBOOK_API CSelfDestructEffect : public CEffect
{
public:
    CSelfDestructEffect(uint32_t index, const char* file, const char* section);
    bool ReadFromFile(const char* file, const char* section) override;
    bool Apply(CUnitElement&, int32_t) override { return true; }
    // The timer ran out: the bearer dies as its own killer.
    bool Expire(CUnitElement& unit, int32_t parameter) override;
    bool Tick(CUnitElement&, int32_t) override { return false; }
    // Taken off early, it kills nobody.
    bool Remove(CUnitElement&, int32_t) override { return true; }
};

class RULEBOOK_API CSummonedUnitTimerEffect : public CSelfDestructEffect
{
public:
    CSummonedUnitTimerEffect(uint32_t index, const char* file, const char* section);
    bool ReadFromFile(const char* file, const char* section) override;
};

// The upgrade effects read nothing: their numbers come from the equipment. They have no
// operation on a unit; a slot the server fills with one is refused at each step.
class RULEBOOK_API CUpgradeEffect : public CEffect
{
public:
    bool Apply(CUnitElement& unit, int32_t parameter) override;
    bool Expire(CUnitElement& unit, int32_t parameter) override;
    bool Tick(CUnitElement& unit, int32_t parameter) override;

protected:
    CUpgradeEffect(uint32_t index, int32_t kind);

private:
    bool Refuse(CUnitElement& unit, const char* operation) const;
};

class RULEBOOK_API CWeaponUpgradeEffect : public CUpgradeEffect
{
public:
    explicit CWeaponUpgradeEffect(uint32_t index);
    int32_t GetAffectedAttribute() override { return 3; }
    int32_t GetAIValue(int32_t) override { return 1; }
};

class RULEBOOK_API CArmorUpgradeEffect : public CUpgradeEffect
{
public:
    explicit CArmorUpgradeEffect(uint32_t index);
    int32_t GetAffectedAttribute() override { return 26; }
    int32_t GetAIValue(int32_t) override { return 1; }
};

class RULEBOOK_API CShieldUpgradeEffect : public CUpgradeEffect
{
public:
    explicit CShieldUpgradeEffect(uint32_t index);
    int32_t GetAffectedAttribute() override { return 26; }
    int32_t GetAIValue(int32_t) override { return 1; }
};

// The object of effect kind `kind` read from `section`; null for a kind without a class.
RULEBOOK_API CEffect* CreateEffectOfKind(int32_t kind, uint32_t index, const char* file, const char* section);

#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include "bedrock/identity/TUniqueID.h"
#include "rulebook/RulebookExport.h"
#include "rulebook/skills/SkillMessages.h"
#include "rulebook/skills/SkillTypes.h"

class CDrawableElement;
class CMapLocatedElement;
class CMsg;
class CPlayerElement;
class CSkillSystem;
class CUnitElement;
class CVariant;

// One skill of Skills.dat (or, through CAvatarPower, one power of AvatarPowers.dat). Read
// once by the skill system and read-only afterwards, except the cost (message 275, the
// distributor thread) and the description parts (rebuilt by GetDescription on any thread,
// published under the skill's own lock).
class RULEBOOK_API CSkill
{
public:
    static constexpr uint32_t c_NameSize = 260;

    // A placeholder: names from the index, nothing read.
    explicit CSkill(uint8_t index);
    // Common defaults, then the common keys of `section` in `file`.
    CSkill(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    virtual ~CSkill();  // 0
    CSkill(const CSkill&) = delete;
    CSkill& operator=(const CSkill&) = delete;

    virtual bool Reload();                                                                   // 1
    virtual bool ReadFromFile(CSkillSystem* system, const char* file, const char* section);  // 2
    virtual void SetDefaults();                                                              // 3
    virtual std::u16string GetDescription();                                                 // 4
    virtual int32_t GetAIBonus(uint8_t strength);                                            // 5
    virtual bool IsRanged();                                                                 // 6
    virtual bool CanAffect(CUnitElement& unit, CMapLocatedElement& element);                 // 7
    virtual void LogAIInfo();                                                                // 8
    // The run-time operations of the kinds; nothing calls them before the kinds build them.
    virtual int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target);      // 9
    virtual bool MoveToTarget(CUnitElement& unit, uint8_t strength, const CVariant& target);        // 10
    virtual bool Perform(CUnitElement& unit, uint8_t strength, bool flag);                          // 11
    virtual bool OnActionOnSelf(CUnitElement& unit, CMsg& msg);                                     // 12
    virtual bool OnActionOnAbsPosition(CUnitElement& unit, CMsg& msg);                              // 13
    virtual bool OnActionOnElement(CUnitElement& unit, CMsg& msg);                                  // 14
    virtual bool ApplyOnPosition(CUnitElement& unit, const CMapLocation& where, uint8_t strength);  // 15
    virtual bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                                uint8_t strength);  // 16

    int32_t GetRange(uint8_t s) const { return LinearAtStrength(m_RangeBase, m_RangeFactor, s); }
    int32_t GetDamage(uint8_t s) const { return LinearAtStrength(m_DamageBase, m_DamageFactor, s); }
    int32_t GetDuration(uint8_t s) const { return LinearAtStrength(m_DurationBase, m_DurationFactor, s); }
    int32_t GetParameter(uint8_t s) const { return LinearAtStrength(m_ParameterBase, m_ParameterFactor, s); }
    int32_t GetRadius(uint8_t s) const { return LinearAtStrength(m_RadiusBase, m_RadiusFactor, s); }

    bool IsValidTarget(CMapLocatedElement& element) const;
    bool IsValidTargetFor(CUnitElement& unit, CMapLocatedElement& element) const;
    // The hostility between the two elements' players, or -103 outside the skill's window
    // and -102 when either has no player.
    int32_t GetTargetHostility(CMapLocatedElement& caster, CMapLocatedElement& target) const;
    bool PaySunpowerCost(CUnitElement& unit) const;

    // A hit on `target`: its sun power with m_SunPowerDamage, else its life change. The caller
    // holds the target's lock. False (a "Recoverable error." line) for a target of the wrong
    // class, which a server message can name.
    bool ApplySkillDamage(const TUniqueID& source, CMapLocatedElement& target, int32_t amount) const;
    // The same under the target's lock.
    bool ApplySkillDamageLocked(const TUniqueID& source, CMapLocatedElement& target, int32_t amount) const;
    // A message's use pays the sun power only when the unit could pay it now; the message is
    // carried out either way.
    void PayOnMessage(CUnitElement& caster) const;
    // -102 unless the target names an element that passes IsValidTargetFor (a unit's skill)
    // or IsValidTarget; then a negative hostility, else 0.
    int32_t CheckElementTarget(CMapLocatedElement& caster, const CVariant& target, CUnitElement* unit) const;
    // The skill order is done: the walk stops, the unit no longer acts on it.
    static void EndSkillOrder(CUnitElement& caster);
    // The same, with the walk left running.
    static void ClearSkillOrder(CUnitElement& caster);
    // What the unit's current order aims at: the walk's destination element, else position.
    static CMapLocatedElement* GetCommandTargetElement(CUnitElement& caster);
    static CMapLocation GetCommandTargetPosition(CUnitElement& caster);
    // The unit's skill order (its prepared slot and command target) carried out this tick:
    // owner, range, target, action points, sun power, then the cooldown and Perform.
    bool Activate(CUnitElement& unit, uint8_t strength, const CVariant& target);
    // Activate on the command target: the destination element, else the destination.
    bool ActivateOnDestination(CUnitElement& unit, uint8_t strength);

    // The skill's animations. The caller holds the caster's lock; the target's and the
    // effect element's are taken here, one at a time. A null position or target id (which
    // a server message can name) skips the animation with a "Recoverable error." line;
    // without a graphics core's effect element its actions are skipped.
    void AddProjectileAnimation(CDrawableElement& caster, CDrawableElement& target) const;
    void AddProjectileToPosition(CDrawableElement& caster, const CMapLocation& where) const;
    void AddTargetEffect(CDrawableElement& target) const;
    void AddTargetEffectAt(const CMapLocation& where) const;
    // No running skill cooldown and sun power for the cost: the interface's usability test.
    bool CanUnitActivate(CUnitElement& unit) const;

    const char* GetFileName() const { return m_FileName; }
    const char* GetSectionName() const { return m_SectionName; }
    uint8_t GetIndex() const { return m_Index; }
    void SetIndex(uint8_t index) { m_Index = index; }
    int32_t GetSkillType() const { return m_SkillType; }
    int32_t GetDiscipline() const { return m_Discipline; }
    uint8_t GetCost() const { return m_Cost.load(std::memory_order_relaxed); }
    void SetCost(uint8_t cost) { m_Cost.store(cost, std::memory_order_relaxed); }
    uint32_t GetFlags() const { return m_Flags; }
    int32_t GetAffectedAttribute() const { return m_AffectedAttribute; }
    int32_t GetSunpower() const { return m_Sunpower; }
    int32_t GetActionPoints() const { return m_ActionPoints; }
    int32_t GetCooldown() const { return m_Cooldown; }
    uint8_t GetEffect() const { return m_Effect; }
    bool IsSunPowerDamage() const { return m_SunPowerDamage; }
    const std::u16string& GetName() const { return m_Name; }
    const std::u16string& GetTooltip() const { return m_Tooltip; }
    const std::u16string& GetEventString() const { return m_EventString; }
    // The three parts as GetDescription last published them.
    std::u16string GetDescriptionPart(uint32_t part) const;

    // Fields in the order of the data model.
    char m_FileName[c_NameSize] = {};
    char m_SectionName[c_NameSize] = {};
    uint8_t m_Index = 0;
    int32_t m_ValidTargets = 32;
    int32_t m_InvalidTargets = 254;
    int32_t m_ValidOwner = 33;
    int32_t m_InvalidOwner = 254;
    int32_t m_ValidBuyPlace = 254;
    int32_t m_InvalidBuyPlace = 254;
    int32_t m_MinValidState = 16;
    int32_t m_MaxValidState = 254;
    int32_t m_SkillType = 0;
    int32_t m_Discipline = sdEnlightment;
    std::atomic<uint8_t> m_Cost{0};
    int32_t m_ActionPoints = 4;
    int32_t m_Cooldown = 1;
    int32_t m_Sunpower = 0;
    int32_t m_MinHostility = 0;
    int32_t m_MaxHostility = 191;
    int32_t m_DurationBase = 0, m_DamageBase = 0, m_RadiusBase = 0, m_RangeBase = 0, m_ParameterBase = 0;
    float m_DurationFactor = 0, m_DamageFactor = 0, m_RadiusFactor = 0, m_RangeFactor = 0, m_ParameterFactor = 0;
    uint8_t m_Effect = 0;
    bool m_SunPowerDamage = false;
    CSkillSystem* m_SkillSystem = nullptr;  // not owned
    int32_t m_ProjectileObject = 0;
    int32_t m_TargetEffectObject = 0;
    int32_t m_TargetInstantEffectObject = 0;
    int32_t m_FlightSpeed = 0;
    int32_t m_CasterEffect = 0;
    std::u16string m_Name;
    std::u16string m_Tooltip;
    std::u16string m_EventString;
    std::u16string m_Description[3];  // under m_DescriptionLock
    int32_t m_IconIndex = 0;
    char m_CastEffect[c_NameSize] = {};
    char m_TargetEffect[c_NameSize] = {};
    uint32_t m_Flags = sfInstant | sfAutoCast;
    int32_t m_AffectedAttribute = -1;
    int32_t m_AIMinHostility = 0;
    int32_t m_AIMaxHostility = 191;

protected:
    // Sets both hostility windows.
    void SetWindows(int32_t minHostility, int32_t maxHostility, int32_t aiMin, int32_t aiMax);
    // Publishes freshly built parts.
    void PublishDescription(std::u16string part0, std::u16string part1, std::u16string part2);
    // The projectile action on the caster, carrying this skill's four graphic numbers.
    void QueueProjectile(CDrawableElement& caster, const CMapLocation& to, TUniqueID element) const;
    // Whether class `type` is-a `queried` in the class registry (false for no type).
    static bool IsTypeOf(int32_t type, int32_t queried);
    // A data error of this skill's section: a line naming file, section and key, then the stop.
    [[noreturn]] void LoadFails(const char* key, const char* what, const char* condition, int module) const;
    // The kinds' "res" stop when their reading step refused.
    void CheckKindRead(bool res, bool power) const;
    // The "false" stop of an operation this kind does not have.
    [[noreturn]] void NotAnOperation(const char* operation) const;
    // An operation this kind does not have, asked for by a server message: false and a line.
    bool RefusedByKind(const char* operation, const CMsg* msg) const;
    // 269's word and its target when the client holds it in an active square (else null),
    // then the sun power paid; false (nothing paid) for a short body.
    struct TElementAction
    {
        TSkillWord m_Word;
        CMapLocatedElement* m_Visible = nullptr;
        TUniqueID m_Target;
    };
    bool BeginActionOnElement(CUnitElement& caster, CMsg& msg, TElementAction& action) const;
    // The area kinds' 270: the projectile to the message's position, the sun power taken
    // without a check, the order ended.
    bool ProjectileToMessagePosition(CUnitElement& caster, CMsg& msg) const;

    mutable std::mutex m_DescriptionLock;
};

// One avatar power; slots 9 to 16 are the unit operations that no power has.
class RULEBOOK_API CAvatarPower : public CSkill
{
public:
    explicit CAvatarPower(uint8_t index);
    CAvatarPower(CSkillSystem* system, uint8_t index, const char* file, const char* section);
    ~CAvatarPower() override;

    int32_t CanActivate(CUnitElement& unit, uint8_t strength, const CVariant& target) override;      // 9
    bool MoveToTarget(CUnitElement& unit, uint8_t strength, const CVariant& target) override;        // 10
    bool Perform(CUnitElement& unit, uint8_t strength, bool flag) override;                          // 11
    bool OnActionOnSelf(CUnitElement& unit, CMsg& msg) override;                                     // 12
    bool OnActionOnAbsPosition(CUnitElement& unit, CMsg& msg) override;                              // 13
    bool OnActionOnElement(CUnitElement& unit, CMsg& msg) override;                                  // 14
    bool ApplyOnPosition(CUnitElement& unit, const CMapLocation& where, uint8_t strength) override;  // 15
    bool ApplyToElement(CUnitElement& caster, CPlayerElement* player, CMapLocatedElement& affected,
                        uint8_t strength) override;                                                // 16
    virtual int32_t CanPerform(CPlayerElement& avatar, uint8_t strength, const CVariant& target);  // 17
    // The server's orders; false when the message was dropped (nothing done, nothing to pay).
    virtual bool PerformPower(CPlayerElement& avatar, CMsg& msg);   // 18
    virtual bool OnPowerEffect(CPlayerElement& avatar, CMsg& msg);  // 19
    // The avatar's own checks before the power's: -2 (cooldown, flux), -107 (off the world
    // map), -102 (invalid element target), then CanPerform.
    int32_t CanActivate(CPlayerElement& avatar, uint8_t strength, const CVariant& target);
    using CSkill::CanActivate;
    // No running power cooldown and enough flux.
    bool CanActivateNow(CPlayerElement& avatar) const;
    virtual void UnusedPowerOperation(int32_t, int32_t);  // 20
};

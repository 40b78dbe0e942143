#pragma once
#include <cstdint>
#include "bedrock/elements/CMovingElement.h"
#include "rulebook/RulebookExport.h"

// Commands of the fighting element that the shared tick step reads.
enum TFightingCommand : uint16_t
{
    fcAttackElement = 192,
    fcAttackPosition = 195,
    fcAttackAbsPosition = 197,
};

// Type 32: the root of every unit and every place; a moving element that fights.
class RULEBOOK_API CFightingElement : public CMovingElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CFightingElement, CMovingElement, eclFighting)
    static constexpr uint8_t c_ElementType = 32;
    static constexpr size_t c_DisplayBytes = 6;
    static constexpr int32_t c_MinActionPoints = -120;

    // One rank of the advancement table; row 0 stays empty.
    struct TRankTableEntry
    {
        int32_t m_Experience = 0;
        int32_t m_LifePercent = 0;
        int32_t m_SunpowerPercent = 0;
        int32_t m_HeroValue = 0;
        int32_t m_Unused = 0;
        int32_t m_FifthValue = 0;
        int32_t m_SixthValue = 0;
    };

    // Shared by the fighting classes; set from the fighting constants, defaults here.
    static uint8_t s_InjuredThreshHoldPer;
    static TRankTableEntry s_RankTable[14];
    static int32_t s_MinSurfaceToAirRange;
    static uint32_t s_RedTextColor;
    static uint32_t s_Red2TextColor;
    static uint32_t s_WhiteTextColor;
    static uint32_t s_BlueTextColor;
    // Life regeneration percent by colour affinity (row) and the sun's colour (column).
    static int32_t s_LifeRegenerationMatrix[7][7];

    CFightingElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CFightingElement(TElementSnapshot& kept);
    ~CFightingElement() override;

    bool InitInstance(CMsg& msg) override;                                         // 3
    CMsg* BuildCreateInstanceMsg() override;                                       // 8
    void CopyStateFrom(CMapLocatedElement& other) override;                        // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                     // 11
    // The fighting tick: UpdateTickState first, the queue, then the moving layer's walk.
    bool ProcessTick() override;                                                   // 34
    std::string GetClientExtraInfo(uint8_t number) override;                       // 64
    void MergeElement(CBaseElement& other, uint32_t scale) override;               // 81
    int32_t UpdateDerivedValues(uint32_t scale) override;                          // 82
    // The editor names of the fighting attributes (bytes 3-16, shorts 1-5).
    int32_t ParseCharAttributeName(const char* name) override;                     // 104
    int32_t ParseShortAttributeName(const char* name) override;                    // 105
    const char* GetCharAttributeName(int32_t place) override;                      // 107
    const char* GetShortAttributeName(int32_t place) override;                     // 108

    // The operations this class adds, in slot order (the command and attack messages
    // between them come with the fighting element's own issue).
    virtual bool HandleContentRequest(CMsg& msg);
    virtual bool HandleContentReply(CMsg& msg);
    virtual void SetExperience(int32_t experience);
    virtual int32_t GetUnitSlotCost();                                             // 121
    virtual void OnCommandStateChange(uint16_t oldCommand, uint16_t newCommand);
    // One attack step on the command's target element or position; false when the attack
    // cannot go on. The fighting step itself comes later: the base cannot go on.
    virtual bool PerformAttackOnElement();
    virtual bool PerformAttackOnPosition();

    // The fighting part of Create Instance, written into a message the moving layer built
    // (its body ends after the moving part); the body then ends after the fighting part.
    [[nodiscard]] bool FillCreateInstanceMessage(CMsg& msg);
    // The moving layer's apply, then the fighting part. False (logged, nothing changed) when
    // the body does not hold the whole fighting part.
    [[nodiscard]] bool ApplyCreateInstanceMessage(CMsg& msg);
    void CopyStateFields(CFightingElement& other);
    void CopyInstanceFields(CFightingElement& other);
    // The start-of-tick update: action points earned, the attacker forgotten outside an
    // attack, the movement points.
    void UpdateTickState();

    // Adds `amount` to Life within 0..MaxLife, shows it and tells the owner; at 0 the element
    // dies with `source` as its killer. False when it was dead, was not changed (invulnerable
    // to harm) or dies now. The caller holds the element's lock.
    bool ChangeLife(const TUniqueID& source, int32_t amount);
    // Life below this share of MaxLife counts as injured.
    int32_t GetInjuredThreshold() { return GetMaxLife() * s_InjuredThreshHoldPer / 100; }

    int8_t GetMaxActionPoints() { return static_cast<int8_t>(GetCharAttribute(3)); }
    int8_t GetCurrentActionPoints() { return static_cast<int8_t>(GetCharAttribute(4)); }
    uint8_t GetAttackRadius() { return GetCharAttribute(5); }
    uint8_t GetAttackRange() { return GetCharAttribute(6); }
    uint8_t GetAttackType() { return GetCharAttribute(7); }
    uint8_t GetAttack() { return GetCharAttribute(8); }
    uint8_t GetDamageType() { return GetCharAttribute(9); }
    uint8_t GetDefense() { return GetCharAttribute(10); }
    uint8_t GetVulnerability() { return GetCharAttribute(11); }
    uint8_t GetRank() { return GetCharAttribute(12); }
    uint8_t GetColorAffinity() { return GetCharAttribute(13); }
    uint8_t GetAttackSpeed() { return GetCharAttribute(14); }
    uint8_t GetDefenseType() { return GetCharAttribute(15); }
    uint8_t GetAttackCorporeality() { return GetCharAttribute(16); }
    int16_t GetMaxLife() { return GetShortAttribute(1); }
    int16_t GetLife() { return GetShortAttribute(2); }
    int16_t GetAttackDamage() { return GetShortAttribute(3); }
    int32_t GetExperience();

    void SetMaxActionPoints(int8_t v) { SetCharAttributeUnchecked(3, static_cast<uint8_t>(v)); }
    void SetCurrentActionPoints(int8_t v) { SetCharAttributeUnchecked(4, static_cast<uint8_t>(v)); }
    void SetAttackRadius(uint8_t v) { SetCharAttributeUnchecked(5, v); }
    void SetAttackRange(uint8_t v) { SetCharAttributeUnchecked(6, v); }
    void SetAttackType(uint8_t v) { SetCharAttributeUnchecked(7, v); }
    void SetAttack(uint8_t v) { SetCharAttributeUnchecked(8, v); }
    void SetDamageType(uint8_t v) { SetCharAttributeUnchecked(9, v); }
    void SetDefense(uint8_t v) { SetCharAttributeUnchecked(10, v); }
    void SetVulnerability(uint8_t v) { SetCharAttributeUnchecked(11, v); }
    void SetRank(uint8_t v) { SetCharAttributeUnchecked(12, v); }
    void SetColorAffinity(uint8_t v) { SetCharAttributeUnchecked(13, v); }
    void SetAttackSpeed(uint8_t v) { SetCharAttributeUnchecked(14, v); }
    void SetDefenseType(uint8_t v) { SetCharAttributeUnchecked(15, v); }
    void SetAttackCorporeality(uint8_t v) { SetCharAttributeUnchecked(16, v); }
    void SetMaxLife(int16_t v) { SetShortAttributeUnchecked(1, v); }
    void SetLife(int16_t v) { SetShortAttributeUnchecked(2, v); }
    void SetAttackDamage(int16_t v) { SetShortAttributeUnchecked(3, v); }

    const TUniqueID& GetAttackerID() const { return m_AttackerID; }
    void SetAttackerID(const TUniqueID& id) { m_AttackerID = id; }
    uint32_t GetFormationWord() const { return m_FormationWord; }
    void SetFormationWord(uint32_t word) { m_FormationWord = word; }
    uint8_t GetFormation() const { return static_cast<uint8_t>((m_FormationWord >> 24) & 0xF); }
    uint8_t GetGroupDuty() const { return static_cast<uint8_t>((m_FormationWord >> 28) & 0xF); }
    // "Attack Projectile", "Attack Explosion", "Projectile Flight Speed", "Projectile Flight
    // Type", "Corpse Model", "Death Effect".
    const uint8_t* GetDisplayBytes() const { return m_DisplayBytes; }
    void SetDisplayBytes(const uint8_t bytes[c_DisplayBytes]);

protected:
    // The layer-48-style copy of a prototype's display record: `count` bytes of the client
    // extra information `layer` of `other`'s prototype, or nothing when it has none.
    static bool ReadPrototypeDisplayBytes(CBaseElement& other, uint8_t layer, uint8_t* out, size_t count);

private:
    void CopyFightingAttributes(CFightingElement& other);

    TUniqueID m_AttackerID = NullElementID;
    uint32_t m_FormationWord = 0;
    uint8_t m_DisplayBytes[c_DisplayBytes] = {};
};

// The fighting layer of `other` when the registry lets its type stand for `self`'s, else null.
template <class T>
T* ContentCopySource(const CEngineElement& self, CMapLocatedElement& other)
{
    T* source = ElementCast<T>(&other);
    if (!source || !other.IsElementOfType(self.GetType()))
        return nullptr;
    return source;
}

#pragma once
#include <cstdint>
#include "bedrock/elements/CMovingElement.h"
#include "rulebook/RulebookExport.h"
#include "rulebook/framework/TContentElementType.h"

class CALSentence;

// Commands of the fighting element that the shared tick step reads.
enum TFightingCommand : uint16_t
{
    fcAttackElement = 192,
    fcAttackPosition = 195,
    fcAttackAbsPosition = 197,
};

// The fighting messages, by id.
enum TFightingMsgId : uint16_t
{
    fmAttackElement = 192,
    fmAttackElementBSAction = 193,
    fmAttackElementBSEffect = 194,
    fmAttackPosition = 195,
    fmAttackPositionBSAction = 196,
    fmAttackAbsPosition = 197,
    fmAttackAbsPositionBSAction = 198,
    fmAttackEffect = 199,
    fmSetKillerEffect = 200,
    fmTakeCommand = 216,
    fmGainEXPEffect = 222,
    fmContentRequest = 264,
    fmContentReply = 265,
    fmKamikazeCommand = 318,
    fmKamikazeEffect = 319,
};

// Derived from range, radius and Attack, never read.
enum TAttackType : uint8_t
{
    atNone = 0,
    atClose = 1,
    atRanged = 2,
    atArea = 3,
};
inline constexpr int32_t atNumDamageTypes = 10;
inline constexpr int32_t atNumArmorTypes = 7;
// Formation styles; tfsMax names none.
inline constexpr int32_t tfsMax = 8;
// Group duties; MaxGroupDutyType names none.
inline constexpr int32_t MaxGroupDutyType = 9;
// The families the fighting rules test, by the names those rules use.
inline constexpr uint8_t cetFighting = cetFightingElement;
inline constexpr uint8_t cetUnit = cetUnitElement;
// Element states of the kamikaze switch.
inline constexpr int32_t c_KamikazeOff = 32;
inline constexpr int32_t c_KamikazeOn = 33;

// Case-sensitive names of the damage and armour types; case-blind formation and duty names.
// Each lookup gives the index, or the count (none) for an unknown name.
RULEBOOK_API const char* GetDamageTypeName(int32_t type);
RULEBOOK_API const char* GetArmorTypeName(int32_t type);
RULEBOOK_API int32_t FindDamageType(const char* name);
RULEBOOK_API int32_t FindArmorType(const char* name);
RULEBOOK_API int32_t FindFormationStyle(const char* name);
RULEBOOK_API int32_t FindGroupDuty(const char* name);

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
    // Damage factor x 128 by damage type (row) and armour type (column 7 is never named).
    static int32_t DAMAGE_FACTORS[atNumDamageTypes][8];
    static int32_t s_DefaultLOS;
    static int32_t GetInjuredThreshHoldPer() { return s_InjuredThreshHoldPer; }
    // The options window's setter: kept within 0..90.
    static void SetInjuredThreshHoldPer(int32_t value);
    // The attack type that range, radius and Attack give.
    static uint8_t DeriveAttackType(int32_t range, int32_t radius, int32_t attack);
    // The corporeal states an element in `state` can hit with its range (and radius, which
    // the prototype read considers and the AI's recomputation does not).
    static uint8_t DefaultAttackCorporeality(uint8_t state, int32_t range, int32_t radius, bool withRadius);

    CFightingElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CFightingElement(TElementSnapshot& kept);
    ~CFightingElement() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    bool UpdateInstance(CMsg& msg) override;                    // 4
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool InitAdditionalDataOfInstance(CMsg& msg) override;      // 17
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool CreateAdditionalDataOfInstance(CMsg& msg) override;    // 19
    // The fighting messages (bodies checked against their sizes first); the rest to the
    // moving layer.
    bool HandleMessage(CMsg* msg) override;  // 33
    // The fighting tick: UpdateTickState first, the queue, then the attack or the walk.
    bool ProcessTick() override;                                                           // 34
    float EstimateChangeInDesiresFulfilment(int32_t kind, int32_t amount) const override;  // 39
    int32_t RecalculateDesiresFulfilment() override;                                       // 46
    // AI attack orders (verb 16) become attack commands; AI loop thread, lock held.
    bool TranslateToLowLevel() override;  // 47
    void DecideGraphicType(uint8_t type, uint8_t subType, TElementState state, uint8_t& graphicType,
                           uint8_t& graphicSubtype) override;  // 48
    using CDrawableElement::DecideGraphicType;
    void CleanBeforeRecycling(bool keep) override;     // 50
    void KillSelf() override;                          // 51
    bool ReadFromFile(const char* fileName) override;  // 56
    using CMovingElement::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CMovingElement::ReadConstantsFromFile;
    std::string GetClientExtraInfo(uint8_t number) override;   // 64
    bool RegisterMMIResources(const char* fileName) override;  // 66
    using CMovingElement::RegisterMMIResources;
    std::u16string GetName() override;                                              // 72
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    void MergeElement(CBaseElement& other, uint32_t scale) override;                // 81
    int32_t UpdateDerivedValues(uint32_t scale) override;                           // 82
    // MaxLife only positive; Life through ChangeLife while alive.
    void SetShortAttribute(int32_t place, int16_t value) override;  // 86
    bool AdminIsShortAttributeReadOnly(int32_t index) override;     // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;      // 97
    // The unchecked and adding operations take only what this class allows of them: life
    // stored as it stands (98), the current movement points as an 8-bit wrap-around sum
    // (100), life through ChangeLife without a source (101). Any other index comes from
    // data (an item's bonus, a server's layer): refused with a recoverable error, nothing
    // changed. The class's own setters store through StoreShortAttribute.
    void SetShortAttributeUnchecked(int32_t place, int16_t value) override;  // 98
    void AddToCharAttributeChecked(int32_t place, int32_t amount) override;  // 100
    void AddToShortAttribute(uint8_t place, int32_t amount) override;        // 101
    // The editor names of the fighting attributes (bytes 3-16, shorts 1-5).
    int32_t ParseCharAttributeName(const char* name) override;   // 104
    int32_t ParseShortAttributeName(const char* name) override;  // 105
    const char* GetCharAttributeName(int32_t place) override;    // 107
    const char* GetShortAttributeName(int32_t place) override;   // 108

    // The operations this class adds, in slot order.
    virtual bool HandleContentRequest(CMsg& msg);
    virtual bool HandleContentReply(CMsg& msg);
    // Whether this element may take `element` under its command.
    virtual bool ValidateCommand(CFightingElement& element, bool withSubTree);
    // The player's attack commands to the server; true also when nothing needed sending.
    virtual bool SendAttackPositionMsg(const CMapLocation& where, uint8_t walkSteps);
    // False (nothing sent) for a target that cannot be hit, or this element itself.
    virtual bool SendAttackElementMsg(const TUniqueID& target, uint8_t walkSteps);
    // The children's messages first when only the element alone may move.
    virtual bool SendTakeCommandMsg(CFightingElement& element, bool withSubTree);
    // False when the switch is already where asked.
    virtual bool SendKamikazeCommandMsg(bool on);
    // Kept within 0..the experience of rank 13.
    virtual void SetExperience(int32_t experience);
    virtual int32_t GetUnitSlotCost();  // 121
    virtual void OnCommandStateChange(uint16_t oldCommand, uint16_t newCommand);
    virtual bool TakeCommandFromMsg(CMsg& msg);
    virtual bool CheckCommandMsg(CMsg& msg);
    virtual bool TakeCommand(CFightingElement& element, bool withSubTree);
    // One attack step on the command's target element or position; false when the attack
    // cannot go on (the walk then takes the tick).
    virtual bool PerformAttackOnElement();
    virtual bool PerformAttackOnPosition();

    // The client's attack or walk of one tick; false when the element does not act.
    bool MakeFightingDependentTickAction();
    // One blow on `target`: its answer, the damage rolled and shown, the life change.
    int32_t PerformSingleAttack(CFightingElement& target);
    // 0 or negative: the deterministic roll scaled by the damage factor and attack damage.
    int32_t ComputeDamage(CFightingElement& target);
    // `attacker` struck this element: an idle fighter strikes back.
    void RespondToAttack(CFightingElement& attacker);
    // The greatest id among the enemy's fighters nearby that this element can hit, or null.
    CFightingElement* FindNewTarget();
    bool ValidateTarget(CFightingElement& target);
    bool CanDamage(CFightingElement& target);
    // The interface's test of a picked element: ValidateTarget for a fighting element,
    // false for null and for every other class.
    bool CanAttack(CMapLocatedElement* target);
    int32_t GetInjuredLife() { return GetMaxLife() * s_InjuredThreshHoldPer / 100; }
    void UpdateKiller();
    void ShowAttackOnElement(CFightingElement& target);
    void ShowAttackOnPosition(const CMapLocation& where);
    void ShowAttackInDirection(int32_t direction);
    // The avatar's cease-hostilities effect.
    void CeaseAttack(CFightingElement& other);
    // Message 264 asking for content data about `id`.
    bool SendContentRequestMsg(uint8_t requestType, const TUniqueID& id);
    // The element named at body offset 0, or null.
    static CBaseElement* GetAddressedElement(const CMsg& msg);
    int32_t GetKillTime() const { return m_KillTick; }
    void SetKillTime(int32_t tick) { m_KillTick = tick; }
    // The radius of the AI's desire table, set with it.
    int32_t GetDesireRadius() const { return m_DesireRadius; }
    void SetDesireRadius(int32_t radius) { m_DesireRadius = radius; }
    // The damage die's faces for Attack against defence, and a roll scaled to the life change
    // (32-bit wrapping product, arithmetic shift).
    static int32_t DamageDieFaces(int32_t attack, int32_t defense);
    static int32_t ScaleDamage(int32_t roll, int32_t factor, int32_t attackDamage);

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
    void SetMaxLife(int16_t v) { StoreShortAttribute(1, v); }
    void SetLife(int16_t v) { StoreShortAttribute(2, v); }
    void SetAttackDamage(int16_t v) { StoreShortAttribute(3, v); }
    // The short attribute itself, for the setters of this class and of the classes below.
    void StoreShortAttribute(int32_t place, int16_t value) { CAttributeElement::SetShortAttributeUnchecked(place, value); }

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
    // The fighting state the interface reads (its readiness for a diplomatic step, its
    // under-attack notices). Nothing in the element's own rules changes them.
    uint8_t GetFightingStateFlag() const { return m_FightingStateFlag; }
    void SetFightingStateFlag(uint8_t flag) { m_FightingStateFlag = flag; }
    int32_t GetFightingStateCounter() const { return m_FightingStateCounter; }
    void SetFightingStateCounter(int32_t counter) { m_FightingStateCounter = counter; }
    float GetUnderAttackTimer() const { return m_UnderAttackTimer; }
    void SetUnderAttackTimer(float timer) { m_UnderAttackTimer = timer; }

protected:
    // The layer-48-style copy of a prototype's display record: `count` bytes of the client
    // extra information `layer` of `other`'s prototype, or nothing when it has none.
    static bool ReadPrototypeDisplayBytes(CBaseElement& other, uint8_t layer, uint8_t* out, size_t count);

private:
    void CopyFightingAttributes(CFightingElement& other);
    void PayAttackSpeed();
    void QueueAttackAction(const TUniqueID& element, const CMapLocation& to);
    bool HandleFightingMessage(CMsg& msg, bool& handled);
    bool IsNeighbourTarget(const TUniqueID& id, CFightingElement*& target);

    // Experience from a message or file: at 0 or more, not capped, not logged.
    void StoreExperience(int32_t experience);

    int32_t m_KillTick = 0;
    int32_t m_DesireRadius = 0;
    TUniqueID m_AttackerID = NullElementID;
    uint32_t m_FormationWord = 0;
    uint8_t m_DisplayBytes[c_DisplayBytes] = {};
    uint8_t m_FightingStateFlag = 0;
    int32_t m_FightingStateCounter = 0;
    float m_UnderAttackTimer = 0.0f;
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

// The same for a class T without a layer bit of its own, through its layer TLayer: the
// registry builds every type of `self`'s family from T or a class below it.
template <class T, class TLayer>
T* ContentCopySourceAs(const CEngineElement& self, CMapLocatedElement& other)
{
    static_assert(std::is_base_of_v<TLayer, T>, "T is built on TLayer");
    return static_cast<T*>(ContentCopySource<TLayer>(self, other));
}

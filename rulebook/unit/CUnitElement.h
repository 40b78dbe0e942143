#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include "rulebook/unit/CFightingElement.h"
#include "rulebook/unit/TBoundedValue.h"
#include "rulebook/RulebookExport.h"

class CMsg;

// The unit messages, by id. The command forms (202, 205, 206, 229, 232, 235, 238) only take
// the order: the current command (LastRecv) becomes the message id, wants-to-act is set, the
// walk chases the destination and the command item id names the item or unit; the tick's
// command step carries it out when the unit arrives.
enum TUnitMsgId : uint16_t
{
    umGiveItem = 202,
    umGiveBSAction = 203,
    umGiveBSEffect = 204,
    umPickItem = 205,
    umDropItem = 206,
    umPickItemBSAction = 207,
    umDropItemBSAction = 208,
    umItemUse = 209,
    umActivateItemOnElement = 210,
    umActivateItemOnAbsPosition = 212,
    umActivateItemOnSelf = 213,
    umCommandBonus = 219,
    umUnitChat = 225,
    umUnitChatBS = 226,
    umSacrificeUnit = 227,
    umSacrificeUnitBS = 228,
    umEnterPlace = 229,
    umEnterPlaceEffect = 230,
    umEnterPlaceBSEffect = 231,
    umLeavePlace = 232,
    umLeavePlaceEffect = 233,
    umLeavePlaceBSEffect = 234,
    umLoadUnit = 235,
    umLoadUnitBSAction = 236,
    umLoadUnitBSEffect = 237,
    umUnloadUnit = 238,
    umUnloadUnitBSAction = 239,
};
class CSkillSystem;
class CEquipmentSystem;
class CEffect;
class CSkill;
class CVariant;
class CItemElement;
class CPlaceElement;
struct CAnimationEffect;

// Type 33: a unit; the base of every unit kind. The skill and equipment statics are set
// once by the content start-up and cleared when the content globals object goes.
class RULEBOOK_API CUnitElement : public CFightingElement
{
public:
    QV_ELEMENT_CLASS_LAYER(CUnitElement, CFightingElement, eclUnit)
    static constexpr uint8_t c_ElementType = 33;
    // Effect slots: three char attributes each (effect index, ticks left, parameter) from 20;
    // slot 3 holds system effects, slot 2 bad ones, slots 0 and 1 the others.
    static constexpr int32_t UE_MAX_EFFECTS = 4;
    static constexpr int32_t c_FirstEffectAttribute = 20;
    static constexpr int32_t c_SystemSlot = 3;
    static constexpr int32_t c_BadSlot = 2;
    static constexpr int32_t c_CooldownAttribute = 39;
    static constexpr uint16_t c_UpdateSkillCostsMsg = 275;
    // Where the unit's Create Prototype part ends, after the base part.
    static constexpr size_t c_PrototypePartEnd = 69;

    CUnitElement(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CUnitElement(TElementSnapshot& kept);
    ~CUnitElement() override;

    bool InitInstance(CMsg& msg) override;                      // 3
    bool UpdateInstance(CMsg& msg) override;                    // 4
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18

    // The skill messages, 219, the chat, the sacrifice and the load; the rest to the lower
    // layers.
    bool HandleMessage(CMsg* msg) override;  // 33
    // The unit's tick: the fighting update and the effects, the queue, then the walk.
    bool ProcessTick() override;  // 34
    // The editor names of the unit attributes (bytes 17-48, shorts 6-7).
    // Movement points as the fighting element adds them; Attack, Defense and Vulnerability
    // kept within 0..255; bytes above 48 ignored; others refused (logged).
    void AddToCharAttributeChecked(int32_t place, int32_t amount) override;  // 100
    // Sun power within 0..its maximum; other shorts as the fighting element takes them.
    // Effects add to shorts through the attribute element's own add.
    void AddToShortAttribute(uint8_t place, int32_t amount) override;  // 101
    // "UNIT CLASS PARAMETERS" after the fighting keys: colour, sun power, the skills.
    bool ReadFromFile(const char* fileName) override;  // 56
    using CFightingElement::ReadFromFile;
    // "UNIT CLASS CONSTANTS" and the three tables by racial trait score.
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CFightingElement::ReadConstantsFromFile;
    // Kind 0: the subtype's description text; kind 1: eight lines of combat values.
    std::u16string GetDescription(int32_t kind) override;                           // 70
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    int32_t ParseCharAttributeName(const char* name) override;                      // 104
    int32_t ParseShortAttributeName(const char* name) override;                     // 105
    const char* GetCharAttributeName(int32_t place) override;                       // 107
    const char* GetShortAttributeName(int32_t place) override;                      // 108

    // The bonus on a combined attribute index (a short 0..15, a char + 16) that the effects
    // in the four slots and the carried items in use give.
    virtual int32_t GetAttributeBonus(int32_t attribute);  // 141

    // The operations this class adds, in slot order.
    virtual bool IsHeroUnit() { return false; }
    // The item and place commands to the server. False when a precondition refuses (nothing
    // sent); "already" (the same command on the same element is under way) sends nothing.
    virtual bool SendItemUseMsg(CItemElement& item);
    virtual bool SendItemUnuseMsg(CItemElement& item);
    virtual bool SendPickItemMsg(CItemElement& item, uint8_t walkSteps);
    virtual bool SendDropItemMsg(CItemElement& item, const CMapLocation& where, uint8_t walkSteps);
    virtual bool SendDropItemMsg(CItemElement& item);
    virtual bool SendGiveItemMsg(CItemElement& item, CUnitElement& receiver, int32_t sendFlag, uint8_t walkSteps);
    virtual bool SendEnterPlaceMsg(CPlaceElement& place, uint8_t walkSteps);
    virtual bool SendLeavePlaceMsg(CBaseElement& place);
    virtual bool SendLoadUnitMsg(CUnitElement& unit, uint8_t walkSteps);
    // `unit` NullElementID: every loaded unit.
    virtual bool SendUnloadUnitMsg(const TUniqueID& unit, const CMapLocation& where);
    // Message 267, 268 or 266 for the slot's skill on a location, this unit or another
    // element; false (nothing sent) for an empty slot, a cooldown, too little sun power or a
    // target the skill refuses.
    virtual bool SendActivateSkillOnAbsPositionMsg(int32_t slot, const CVariant& target, uint8_t walkSteps);
    // Items are not activated here: always false (logged).
    virtual bool SendActivateItemMsg(CItemElement& item, const CVariant& target, uint8_t walkSteps);
    virtual bool SendSacrificeUnitMsg();
    // False (logged, nothing sent) for a text of 128 characters or more.
    virtual bool SendUnitChatMsg(const std::u16string& text);
    // A racial trait score (0-6) without what the effects, the carried items and the command
    // bonus add to it.
    virtual int32_t GetBaseTraitScore(int32_t trait);
    virtual int32_t GetMaxItems() { return s_MaxItems; }
    // Resource items never; a contained item only when given; then room below GetMaxItems.
    virtual bool CanTakeItem(CItemElement& item, bool given);
    virtual bool CanLoadUnit(CUnitElement&) { return false; }
    // A unit standing next to this one goes inside it; false for one already inside, this
    // unit itself or one of its leaders.
    virtual bool ContainUnit(CUnitElement& unit);
    // Out at the free cell nearest `where` (radius 15); with none: killed with `kill`, else
    // false and the unit stays inside.
    virtual bool UnloadUnit(CUnitElement& unit, const CMapLocation& where, bool kill);
    // Message 219: only race units take a command bonus.
    virtual bool ApplyCommandBonus(CMsg&) { return false; }

    // A known, live item that CanTakeItem accepts.
    bool IsItemTakable(CBaseElement* element, bool given);
    // The number of items this unit carries.
    int32_t GetCarriedItemCount();
    // The place whose map the unit stands on, or null.
    CPlaceElement* GetCurrentPlace();

    // The unit parts of Create Instance and Update Instance; false (logged, nothing changed)
    // when the body does not hold the whole part.
    [[nodiscard]] bool ApplyCreateInstanceMessage(CMsg& msg);
    [[nodiscard]] bool FillCreateInstanceMessage(CMsg& msg);
    void CopyStateFields(CUnitElement& other);
    void CopyInstanceFields(CUnitElement& other);
    const TUniqueID& GetCommandItemID() const { return m_CommandItemID; }
    void SetCommandItemID(const TUniqueID& id) { m_CommandItemID = id; }
    uint8_t GetCommandBonus() { return GetCharAttribute(17); }
    uint8_t GetControlDifficulty() { return GetCharAttribute(18); }
    uint8_t GetPreparedSkill() { return GetCharAttribute(c_PreparedSkillAttribute); }

    uint8_t GetEffectType(int32_t slot);
    uint8_t GetEffectTimer(int32_t slot);
    uint8_t GetEffectParameter(int32_t slot);
    // The slot's effect; null for an empty slot and for an index the skill system does not
    // have (slots travel in the attributes), which is logged.
    CEffect* GetEffect(int32_t slot);
    // Puts the effect in a slot of its range and starts it. False (logged) for a dead unit or
    // an effect the skill system does not have.
    bool SetEffect(CBaseElement* source, uint8_t effect, int32_t timer, uint8_t parameter);
    // Undoes the slot's effect while its timer runs, then empties it.
    void RemoveEffect(int32_t slot);
    // The cooldown and the effect timers of one tick: expiry, or the effect's periodic step.
    void UpdateEffects();
    // A self-destruct or summoning timer holds the system slot.
    bool IsSummoned();
    uint8_t GetCooldown() { return GetCharAttribute(c_CooldownAttribute); }
    void SetCooldown(uint8_t ticks) { SetCharAttributeUnchecked(c_CooldownAttribute, ticks); }
    // An effect's change of a char attribute. Server data can push it outside 0..255 (a
    // bonus taken back after the server lowered the attribute, a drag beyond the points
    // left): it saturates there, logged once per unit.
    void AddEffectCharBonus(int32_t place, int32_t amount);
    // The attribute element's adds: a byte kept within 0..255, a short saturated.
    void AddCharWithin(int32_t place, int32_t amount);
    void AddShortSaturated(int32_t place, int32_t amount) { CAttributeElement::AddToShortAttribute(uint8_t(place), amount); }
    // Parameters travel as a byte: bit 7 set means minus bits 0-6.
    static int32_t DecodeEffectParameter(uint8_t parameter);

    // Sun power and life regained this tick by the racial traits, the colour affinity and
    // the sun's colour; nothing without a sun element.
    void RegenerateSunpower();
    void RegenerateLife();
    int16_t GetMaxSunpower() { return GetShortAttribute(6); }
    int16_t GetSunpower() { return GetShortAttribute(7); }
    void SetMaxSunpower(int16_t v) { StoreShortAttribute(6, v); }
    void SetSunpower(int16_t v) { StoreShortAttribute(7, v); }
    // Sun power as one bounded value, read from and written back to short attributes 6 and 7.
    TBoundedValue GetSunpowerValue() { return {GetMaxSunpower(), GetSunpower()}; }
    void SetSunpowerValue(const TBoundedValue& value)
    {
        SetMaxSunpower(value.m_Max);
        SetSunpower(value.m_Current);
    }
    void AddSunpower(int32_t amount)
    {
        TBoundedValue value = GetSunpowerValue();
        value.Add(amount);
        SetSunpower(value.m_Current);
    }
    uint8_t GetEnlightment() { return GetCharAttribute(c_EnlightmentAttribute); }
    uint8_t GetEnvironmentalism() { return GetCharAttribute(c_EnvironmentalismAttribute); }
    static int32_t GetRacialTraitEffect(int32_t value);
    static constexpr int32_t c_EnlightmentAttribute = 35;
    static constexpr int32_t c_EnvironmentalismAttribute = 37;
    static constexpr int32_t MAX_RACIAL_TRAIT = 255;
    // Percent by racial trait score; the default until the unit constants are read.
    static int32_t s_RacialTraitEffectTable[MAX_RACIAL_TRAIT + 1];
    // Sun power regained, percent by colour affinity (row) and the sun's colour (column).
    static int32_t s_SunPowerRegenerationMatix[7][7];
    static CSkillSystem* s_SkillSystem;          // not owned
    static CEquipmentSystem* s_EquipmentSystem;  // not owned

    // Skill slots: index and level pairs from char attribute 41; the count is attribute 19.
    static constexpr int32_t UE_MAX_SKILLS = 4;
    static constexpr int32_t c_NumSkillsAttribute = 19;
    static constexpr int32_t c_FirstTraitAttribute = 32;
    static constexpr int32_t c_PreparedSkillAttribute = 40;
    static constexpr int32_t c_FirstSkillAttribute = 41;
    uint8_t GetNumSkills() { return GetCharAttribute(c_NumSkillsAttribute); }
    CSkill* GetSkill(int32_t slot);
    // The governing racial trait's most effective level times the slot's level, over 4.
    int32_t GetSkillStrength(int32_t slot);
    static uint8_t GetRacialTraitMaxESL(int32_t value);
    // Takes the skill order: the walk into range starts; false (nothing kept) when the slot
    // holds no skill or the skill cannot approach the target.
    bool ActivateSkill(int32_t slot, const CVariant& target);
    // The skill and effect messages (266 to 275, 280); false when the message was refused.
    bool HandleSkillMessage(CMsg& msg);
    static bool IsSkillMessage(uint16_t id);
    // The skill commands' step of a dependent tick: the prepared skill on the destination.
    void MakeSkillCommandStep();

    // The tick's action once the unit wants to act: the step of the current command (give,
    // pick, drop, enter, leave, load, unload; skills), else the fighting step.
    virtual bool MakeUnitDependentTickAction();
    // A unit commands units only: none under another unit, none that lead units themselves
    // when the sub-tree comes along.
    bool ValidateCommand(CFightingElement& element, bool withSubTree) override;
    // Items dropped, passengers out (or killed when there is no room), effects removed.
    void KillSelf() override;  // 51
    // The AI orders (dense-area hold, pick and drop, places, skills) become unit commands.
    // AI loop thread, lock held; other elements are read under their locks.
    bool TranslateToLowLevel() override;              // 47
    int32_t RecalculateDesiresFulfilment() override;  // 46
    void CleanBeforeRecycling(bool keep) override;    // 50

    // The unit's AI orders, by AI variable: 0 the current movement or attack order, then the
    // grouping state, the pick-and-drop order (its item beside it) and the skill order.
    static constexpr int32_t c_AIMovementOrder = 0;
    static constexpr int32_t c_AIGroupingOrder = 1;
    static constexpr int32_t c_AIPickDropOrder = 2;
    static constexpr int32_t c_AISkillOrder = 3;
    CMapLocatedElement* GetAIPickDropItem() const { return m_AIPickDropItem; }
    void SetAIPickDropItem(CMapLocatedElement* item) { m_AIPickDropItem = item; }
    // The slot's effect record: made when the effect starts and shown as the slot's
    // persistent effect (the unit's effect lists own it); null for an empty slot.
    CAnimationEffect* GetEffectRecord(int32_t slot) const;
    // Bonus the carried items in use give to a combined attribute index.
    int32_t GetItemsAttributeBonus(int32_t attribute);
    // Most effective skill level by racial trait score; the default until the constants are read.
    static uint8_t s_RacialTraitMaxESL[MAX_RACIAL_TRAIT + 1];
    // Items and child units go to a commander standing where this unit stands; false (a
    // "Recoverable error." line, nothing moved) when it stands elsewhere or a child unit is
    // contained, which a server message can bring about.
    bool MoveChildrenToCommander(CUnitElement& commander);
    // The Materialism trait (byte 32), or a live leader's when it is larger and stands within
    // one square of `original`, which trades.
    int32_t GetTradeMaterialism(CUnitElement& original);

    static int32_t s_MaxItems;
    // Command bonus by racial trait score; the default until the constants are read.
    static uint8_t s_RacialTraitCommandBonusTable[MAX_RACIAL_TRAIT + 1];
    // The defaults of the three trait tables, as a constants file without them gives.
    static constexpr int32_t DefaultCommandBonus(int32_t value)
    {
        return value < 50 ? value / 5 : std::min((value + 50) / 10, 15);
    }
    static constexpr int32_t DefaultTraitEffect(int32_t value) { return value <= 40 ? 50 + 5 * value : 250; }
    static constexpr int32_t DefaultMaxESL(int32_t value) { return std::clamp((3 * value - 30) / 13 + 4, 4, 12); }

protected:
    // 236 and 237: the server's load of a unit and its way out; unknown units are logged and
    // dropped.
    bool HandleLoadUnit(CMsg& msg);
    bool HandleUnloadedUnit(CMsg& msg);
    CUnitElement* NamedUnit(const CMsg& msg);
    // 202 to 213 and 229 to 235, 238, 239; malformed ones are logged and dropped (true).
    bool HandleItemMessage(CMsg& msg);
    bool HandlePlaceMessage(CMsg& msg);
    bool HandleUnloadMessage(CMsg& msg);
    // The unit already wants to act on that command, chasing that element, for that item.
    bool IsAlreadyCommanded(uint16_t command, const TUniqueID& destination, const TUniqueID& item);
    // Message lengths of the unit layers; the classes below may count spare bytes.
    virtual size_t GetUnitPrototypeSpare() const { return 0; }
    virtual size_t GetUnitInstanceSpare() const { return 0; }

private:
    bool m_EffectBonusClipLogged = false;
    TUniqueID m_CommandItemID = NullElementID;
    // The effect record leaves the slot; its display fades out.
    void DropEffectRecord(int32_t slot);
    void MakeEffectRecord(CBaseElement* source, int32_t slot, uint8_t kind);
    bool MakeGiveStep();
    bool MakePickStep();
    bool MakeDropStep();
    bool MakeLoadStep();
    bool MakeUnloadStep();
    // The walk toward the destination; true once the unit is within `range` of it.
    bool WalkUntilArrived(int32_t range);
    // The command's item, or null with a line and the command ended.
    CItemElement* CommandItem(const char* step);
    // "CantPick" over a unit of the client player.
    void ShowCantPick();
    // Steps of TranslateToLowLevel; -1 when the order is not theirs.
    int32_t TranslatePickDropOrder();
    int32_t TranslateMovementOrder();
    int32_t TranslateSkillOrder();
    CAnimationEffect* m_EffectRecords[UE_MAX_EFFECTS] = {};  // owned by the effect lists
    CMapLocatedElement* m_AIPickDropItem = nullptr;          // not owned
};

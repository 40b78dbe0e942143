#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

class CMsg;
class CCityShop;
class CItemElement;

// Type 34: a unit of one of the seven races, bought in cities. Its seven racial traits give
// its statistics through its race's row and its rank's row; it wears a weapon, an armour
// and a shield of the equipment catalogue.
class RULEBOOK_API CRaceUnit : public CUnitElement
{
public:
    static constexpr uint8_t c_ElementType = 34;
    static constexpr int32_t NUM_OF_RACES = 7;
    static constexpr uint8_t c_NoEquipment = 255;
    static constexpr int32_t c_WeaponAttribute = 49;
    static constexpr int32_t c_ArmorAttribute = 50;
    static constexpr int32_t c_ShieldAttribute = 51;
    static constexpr uint16_t c_ChangeEquipmentMsg = 220;
    static constexpr uint16_t c_ChangeEquipmentEffectMsg = 221;
    static constexpr uint16_t c_SeizeControlMsg = 240;
    static constexpr uint16_t c_SeizeControlBSActionMsg = 241;
    static constexpr uint16_t c_BuyUnitMsg = 292;
    enum TRacialTrait : int32_t
    {
        YELLOW_SUN = 0,  // Materialism
        POLEMICS = 1,
        INDUSTRIALISM = 2,
        LIGHT_ENGINEERING = 3,
        POLITICS = 4,
        ENVIRONMENTALISM = 5,
        BLACK_SUN = 6,  // Existentialism
    };
    // One race's row of "RACE BASE TABLE".
    struct TRaceRow
    {
        int32_t m_LifeFactor = 100;
        int32_t m_Unused = 0;
        int32_t m_AttackFactor = 100;
        int32_t m_DefenceFactor = 100;
        int32_t m_MovementPoints = 6;
        int32_t m_ActionPoints = 10;
        int32_t m_MoveType = 1;
        int32_t m_EquipmentAllowed = 1;
    };

    CRaceUnit(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CRaceUnit(TElementSnapshot& kept);
    ~CRaceUnit() override;

    // The unit part, then the race part: maximum sun power, damage, command bonus, weapon.
    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool HandleMessage(CMsg* msg) override;                     // 33
    // "RACE UNIT CLASS PARAMETERS" after the unit's keys: traits, next rank, equipment, and
    // the statistics they derive.
    bool ReadFromFile(const char* fileName) override;  // 56
    using CUnitElement::ReadFromFile;
    // "RACE UNIT CONSTANTS" and "RACE BASE TABLE".
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CUnitElement::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    // Experience (4) stays within 0 and the last rank's threshold.
    void SetShortAttributeLong(int32_t place, int32_t value) override;  // 87
    // A weapon (49) is worn only by a race that wears equipment.
    void SetCharAttribute(int32_t place, uint8_t value) override;  // 88
    bool AdminIsShortAttributeReadOnly(int32_t index) override;    // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;     // 97
    // 1 adds to the signed current movement points; the others as the unit adds them.
    // Movement points clamped; Rank kept within 0..255 besides the unit's bytes.
    void AddToCharAttributeChecked(int32_t place, int32_t amount) override;  // 100
    // Attack damage saturated besides the unit's shorts.
    void AddToShortAttribute(uint8_t place, int32_t amount) override;  // 101
    int32_t ParseCharAttributeName(const char* name) override;         // 104
    const char* GetCharAttributeName(int32_t place) override;          // 107
    // Capped at the last rank's experience; a unit of the client player shouts the gain.
    void SetExperience(int32_t experience) override;  // 120
    int32_t GetMaxItems() override;                   // 142
    // A resource item only while its byte attribute 4 is 0.
    bool CanTakeItem(CItemElement& item, bool given) override;  // 143
    // Message 219: the old bonus off the primary trait, the new one on.
    bool ApplyCommandBonus(CMsg& msg) override;  // 147

    // Control time adjusted by the Politics trait.
    virtual int32_t GetSeizeTime(int32_t time);  // 148
    // Below the class's highest rank with the experience of the next rank's row.
    virtual bool CanAdvanceRank();  // 149
    // One rank up: the next rank's prototype, keeping experience, formation, weapon and the
    // items in use; without that prototype (logged) the unit stays.
    virtual void AdvanceRank();  // 150
    // Kind 78 armour, 79 weapon, 80 shield: `index` and the piece worn share a base item.
    virtual bool IsSameBaseEquipment(int32_t kind, int32_t index);  // 151
    virtual int32_t GetMaxAttribute(int32_t trait);                 // 152
    // Message 220; false (nothing sent) for a race that wears nothing, a smithium out of
    // reach or an index beyond its table.
    virtual bool SendChangeUnitEquipmentMsg(CCityShop& smithium, uint8_t weapon, uint8_t armor, uint8_t shield);  // 153
    // Message 292 for the market's race-unit or artificial-unit row; false (nothing sent)
    // for a row beyond the market or a purchase the owning avatar cannot make.
    virtual bool SendBuyRaceUnitMsg(CCityShop& shop, int32_t row);        // 154
    virtual bool SendBuyArtificialUnitMsg(CCityShop& shop, int32_t row);  // 155
    // Message 240; false (nothing sent) unless `point` is a control point the owner may take.
    virtual bool SendSeizeControlMsg(CBaseElement& point, uint8_t range);  // 156

    // Applies a weapon, an armour and a shield by the differences to what is worn now, so a
    // later change takes the same difference back; `prototype` null: the unit's prototype.
    void SetEquipment(uint8_t weapon, uint8_t armor, uint8_t shield, CRaceUnit* prototype);
    void UpdateWeaponDisplay();
    // Changes a trait (0..6) and the statistics it drives.
    void AddToRacialTrait(int32_t trait, int32_t delta);
    // The tick's action: the seize step while command 240 runs, else the unit's.
    bool MakeUnitDependentTickAction() override;
    // Walks to the remembered control point and attaches to it once beside it.
    bool MakeSeizeStep();
    const TUniqueID& GetSeizeTargetID() const { return m_SeizeTargetID; }

    uint8_t GetRace() { return static_cast<uint8_t>(GetColorAffinity() % NUM_OF_RACES); }
    const TRaceRow& GetRaceRow() { return s_RaceBaseTable[GetRace()]; }
    bool CanWearEquipment() { return GetRaceRow().m_EquipmentAllowed > 0; }
    uint8_t GetWeaponIndex() { return GetCharAttribute(c_WeaponAttribute); }
    uint8_t GetArmorIndex() { return GetCharAttribute(c_ArmorAttribute); }
    uint8_t GetShieldIndex() { return GetCharAttribute(c_ShieldAttribute); }
    uint8_t GetNextRankSubtype() const { return m_NextRankSubtype; }
    void SetNextRankSubtype(uint8_t subType) { m_NextRankSubtype = subType; }
    uint8_t GetTrait(int32_t trait) { return GetCharAttribute(c_FirstTraitAttribute + trait); }

    // The highest rank a race unit reaches; the constants may raise it.
    static int32_t s_MaxRaceUnitRank;
    static int32_t s_MaxPrimaryAttribute;
    static int32_t s_MaxAttribute;
    static TRaceRow s_RaceBaseTable[NUM_OF_RACES];
    static constexpr int32_t c_MaxRank = 63;
    static constexpr uint16_t c_ServerRejectionMsg = 9;

protected:
    // 221: the server's equipment change; 241: the server's start of a seizure.
    bool HandleEquipmentEffect(CMsg& msg);
    bool HandleSeizeAction(CMsg& msg);
    bool HandleChangeEquipment(CMsg& msg);
    bool HandleSeizeCommand(CMsg& msg);
    bool HandleBuyUnit(CMsg& msg);
    bool HandleRejection(CMsg& msg);
    // The race part of Create Instance starts behind the unit part; the hero's behind it.
    static constexpr size_t c_RaceInstanceOffset = 33;
    static constexpr size_t c_RaceInstanceSize = 10;
    static constexpr size_t c_RacePrototypeSize = 4;
    size_t GetUnitPrototypeSpare() const override { return c_RacePrototypeSize; }
    size_t GetUnitInstanceSpare() const override { return 1; }
    void CopyStateFields(CRaceUnit& other);
    void CopyInstanceFields(CRaceUnit& other);
    // One editor entry whose key is its label, bound to `index` of `storage`.
    static void AppendMetaData(TMetaData* table, int32_t& count, int32_t capacity, const char* key,
                               const char* section, int32_t kind, int32_t storage, int32_t index);

private:
    bool SendBuyUnitMsg(CCityShop& shop, int32_t row, uint8_t type, uint8_t subType);
    uint8_t m_NextRankSubtype = 0;
    TUniqueID m_SeizeTargetID = NullElementID;
};

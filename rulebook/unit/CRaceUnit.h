#pragma once
#include <cstdint>
#include "rulebook/unit/CUnitElement.h"
#include "rulebook/RulebookExport.h"

class CMsg;
class CCityShop;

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

    bool HandleMessage(CMsg* msg) override;                                        // 33
    // "RACE UNIT CLASS PARAMETERS" after the unit's keys: traits, next rank, equipment, and
    // the statistics they derive.
    bool ReadFromFile(const char* fileName) override;                              // 56
    using CUnitElement::ReadFromFile;
    // "RACE UNIT CONSTANTS" and "RACE BASE TABLE".
    bool ReadConstantsFromFile(const char* fileName) override;                     // 60
    using CUnitElement::ReadConstantsFromFile;
    // Capped at the last rank's experience; a unit of the client player shouts the gain.
    void SetExperience(int32_t experience) override;                               // 120
    int32_t GetMaxItems() override;                                                // 142

    // Control time adjusted by the Politics trait.
    virtual int32_t GetSeizeTime(int32_t time);                                    // 148
    // Below the class's highest rank with the experience of the next rank's row.
    virtual bool CanAdvanceRank();                                                 // 149
    // One rank up.
    virtual void AdvanceRank();                                                    // 150
    // Kind 78 armour, 79 weapon, 80 shield: `index` and the piece worn share a base item.
    virtual bool IsSameBaseEquipment(int32_t kind, int32_t index);                 // 151
    virtual int32_t GetMaxAttribute(int32_t trait);                                // 152
    // Message 220; false (nothing sent) for a race that wears nothing, a smithium out of
    // reach or an index beyond its table.
    virtual bool SendChangeUnitEquipmentMsg(CCityShop& smithium, uint8_t weapon, uint8_t armor, uint8_t shield); // 153

    // Applies a weapon, an armour and a shield by the differences to what is worn now, so a
    // later change takes the same difference back; `prototype` null: the unit's prototype.
    void SetEquipment(uint8_t weapon, uint8_t armor, uint8_t shield, CRaceUnit* prototype);
    void UpdateWeaponDisplay();
    // Changes a trait (0..6) and the statistics it drives.
    void AddToRacialTrait(int32_t trait, int32_t delta);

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

protected:
    // 221: the server's equipment change; 241: the server's start of a seizure.
    bool HandleEquipmentEffect(CMsg& msg);
    bool HandleSeizeAction(CMsg& msg);
    bool HandleChangeEquipment(CMsg& msg);

private:
    uint8_t m_NextRankSubtype = 0;
};

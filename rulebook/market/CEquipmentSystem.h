#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "rulebook/RulebookExport.h"

class CMarketSystem;

// One piece of equipment at one masterwork level, read from its section of an equipment
// file. Entries are built and bound to the market while the catalogue loads, and never
// change afterwards.
class RULEBOOK_API CWearable
{
public:
    static constexpr int c_NumCosts = 16;
    static constexpr int c_DescriptionLines = 3;
    static constexpr int32_t c_WeaponKind = 79;
    static constexpr int32_t c_ArmorKind = 78;
    static constexpr int32_t c_ShieldKind = 80;

    // The none entry of a table (nothing read).
    CWearable(int32_t kind, int32_t tableIndex);
    virtual ~CWearable();

    virtual bool ReadCommonKeys(const char* dataFile, const char* stringFile, const char* section);  // 0
    virtual void BuildDescriptions();                                                                // 1
    virtual void BindToMarket(CMarketSystem& market);                                                // 2
    virtual void RegisterMMIResources() const;                                                       // 3
    virtual bool ReadOwnKeys(const char* dataFile);                                                  // 4

    const std::string& GetSectionName() const { return m_SectionName; }
    const std::u16string& GetName() const { return m_Name; }
    // Line 0 general text, 1 weapon statistics, 2 resource costs; empty for another line.
    const std::u16string& GetDescription(int line) const;
    const std::string& GetModelName() const { return m_ModelName; }
    int32_t GetIcon() const { return m_Icon; }
    int32_t GetImage() const { return m_Image; }
    int32_t GetKind() const { return m_Kind; }
    int32_t GetTableIndex() const { return m_TableIndex; }
    int32_t GetMasterworkLevel() const { return m_MasterworkLevel; }
    int16_t GetCost(int resource) const { return resource >= 0 && resource < c_NumCosts ? m_Costs[resource] : 0; }
    int32_t GetMarketSystemEquipmentIndex() const { return m_MarketSystemEquipmentIndex; }

protected:
    // Builds and reads an entry: the common keys, then the class's own (asserts on failure).
    void Load(CMarketSystem& market, const char* dataFile, const char* stringFile, const char* section, int level);
    void BuildCommonDescriptions();

    CMarketSystem* m_Market = nullptr;  // not owned
    std::string m_SectionName = "NO_NAME_WEARABLE";
    std::u16string m_Name = u"No Name";
    std::u16string m_Descriptions[c_DescriptionLines];
    std::string m_ModelName;
    int32_t m_Icon = 0;
    int32_t m_Image = 0;
    int32_t m_Kind = 0;
    int32_t m_TableIndex = 0;
    int32_t m_MasterworkLevel = 0;
    int16_t m_Costs[c_NumCosts] = {};
    int32_t m_MarketSystemEquipmentIndex = -1;
};

class RULEBOOK_API CWeapon : public CWearable
{
public:
    explicit CWeapon(int32_t tableIndex);
    CWeapon(CMarketSystem& market, const char* dataFile, const char* stringFile, const char* section,
            int32_t tableIndex, int level);
    ~CWeapon() override;

    void BuildDescriptions() override;
    void RegisterMMIResources() const override;
    bool ReadOwnKeys(const char* dataFile) override;

    int32_t GetDamage() const { return m_Damage; }
    bool IsDoubleHanded() const { return m_DoubleHanded; }
    int32_t GetAttackType() const { return m_AttackType; }
    int32_t GetActionPoints() const { return m_ActionPoints; }
    int32_t GetRange() const { return m_Range; }
    int32_t GetRadius() const { return m_Radius; }
    int32_t GetColor() const { return m_Color; }
    int32_t GetDamageType() const { return m_DamageType; }
    int32_t GetAttackBonus() const { return m_AttackBonus; }
    // Mask 0 to 5 (the race unit uses the second); 0 for another index.
    int32_t GetAttackCorporeality(int mask) const { return mask >= 0 && mask < 6 ? m_Corporeality[mask] : 0; }
    const std::string& GetSoundName() const { return m_SoundName; }
    int32_t GetProjectile() const { return m_Projectile; }
    int32_t GetExplosion() const { return m_Explosion; }
    int32_t GetProjectileFlightSpeed() const { return m_ProjectileFlightSpeed; }
    int32_t GetProjectileFlightType() const { return m_ProjectileFlightType; }

private:
    int32_t m_Damage = 0;
    bool m_DoubleHanded = false;
    int32_t m_AttackType = 0;
    int32_t m_ActionPoints = 0;
    int32_t m_Range = 0;
    int32_t m_Radius = 0;
    int32_t m_Color = 6;
    int32_t m_DamageType = 0;
    int32_t m_AttackBonus = 0;
    int32_t m_Corporeality[6] = {};
    std::string m_SoundName;
    int32_t m_Projectile = 0;
    int32_t m_Explosion = 0;
    int32_t m_ProjectileFlightSpeed = 0;
    int32_t m_ProjectileFlightType = 0;
};

// Armour and shield entries.
class RULEBOOK_API CArmor : public CWearable
{
public:
    CArmor(int32_t kind, int32_t tableIndex);
    CArmor(CMarketSystem& market, const char* dataFile, const char* stringFile, const char* section,
           int32_t tableIndex, int level);
    ~CArmor() override;

    int32_t GetDefence() const { return m_Defence; }

private:
    int32_t m_Defence = 0;
};

// The catalogue of the equipment race units wear: weapons, armours and shields, 256 slots
// each, loaded entries from 0 in file order (one per masterwork level of each section), a
// none entry at 255. Every entry is bound to the market while loading. Fault of the local
// files stop the process with their assertion line. Built once at start-up by the content
// city economy, which owns it; read-only afterwards, so any thread may read it.
class RULEBOOK_API CEquipmentSystem
{
public:
    static constexpr const char* c_DataDirectory = "../DataFiles/Content/Equipment/";
    static constexpr const char* c_StringFile = "Strings/Equipment/EquipmentStrings.dat";
    static constexpr int c_TableSize = 256;
    static constexpr int c_NoneIndex = 255;
    static constexpr int c_SizeOfSquare = 16;

    static float s_MasterworkWorldQuantityFactor;
    static int32_t s_MaxMasterworkLevel;
    static int32_t s_WeaponLevelDamageMultiplier;
    static int32_t s_WeaponBaseSold;
    static float s_LevelCostIncreaseFactor;

    CEquipmentSystem(std::string dataDirectory, CMarketSystem* market);
    virtual ~CEquipmentSystem();

    // Assert on an index beyond the table or an empty slot.
    const CWeapon& GetWeapon(int index) const;
    const CArmor& GetArmor(int index) const;
    const CArmor& GetShield(int index) const;
    // Null for an index beyond the table or an empty slot.
    const CWeapon* FindWeapon(int index) const;
    const CArmor* FindArmor(int index) const;
    // Whether GetWeapon may be called with `index` (a byte the server sent, say).
    bool HasWeapon(int index) const { return index >= 0 && index < c_TableSize && m_Weapons[index]; }
    int GetMaxWeapon() const { return m_WeaponsRead - 1; }
    int GetMaxArmor() const { return m_ArmorsRead - 1; }
    int GetMaxShield() const { return m_ShieldsRead - 1; }
    int GetWeaponIndex(const char* name) const;
    int GetArmorIndex(const char* name) const;
    int GetShieldIndex(const char* name) const;
    int GetNumOfEntries() const { return m_WeaponsRead + m_ArmorsRead + m_ShieldsRead; }
    bool RegisterMMIResources() const;
    const std::string& GetDataDirectory() const { return m_DataDirectory; }

private:
    void ReadConstants();
    // One table's file: each section's entries, `make` building the entry of (section, index, level).
    template <class TEntry, class TMake>
    void LoadTable(const char* fileName, std::unique_ptr<TEntry> (&table)[c_TableSize], int32_t& read,
                   const char* condition, TMake make);
    template <class TEntry>
    static int FindIndex(const std::unique_ptr<TEntry> (&table)[c_TableSize], const char* name);

    std::string m_DataDirectory;
    CMarketSystem* m_Market = nullptr;  // not owned
    std::unique_ptr<CWeapon> m_Weapons[c_TableSize];
    int32_t m_WeaponsRead = 0;
    std::unique_ptr<CArmor> m_Armors[c_TableSize];
    int32_t m_ArmorsRead = 0;
    std::unique_ptr<CArmor> m_Shields[c_TableSize];
    int32_t m_ShieldsRead = 0;
};

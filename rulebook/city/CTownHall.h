#pragma once
#include <cstdint>
#include <string>
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

class CByteReader;
class CMarketSystem;

enum TUpgradeType : int32_t
{
    utUpgrade0 = 0,
    utUpgrade1,
    utUpgrade2,
    utUpgrade3,
    utUpgrade4,
    utUpgrade5,
    utUpgradeCount
};

struct TUpgradeCost
{
    int32_t m_MaxLevel = 0;
    int32_t m_CostPerLevel = 0;
    int32_t m_ResourceIndex = -1;
    std::string m_ResourceName;
};

// Type 56: the centre of a city. Owns the city's data record, knows the city's patron and
// runs the city's economy on the server's pulse message.
class RULEBOOK_API CTownHall : public CIndustryBuilding
{
public:
    static constexpr uint8_t c_ElementType = 56;
    static constexpr uint16_t c_ClearPatronMsg = 245;
    static constexpr uint16_t c_PulseMsg = 282;
    static constexpr uint16_t c_CycleMsg = 283;
    static constexpr uint16_t c_ShopCycleMsg = 284;
    static constexpr uint16_t c_ParnassiumCycleMsg = 285;
    static constexpr uint16_t c_DevelLevelMsg = 286;
    static constexpr uint16_t c_ResourceMsg = 287;
    static constexpr uint16_t c_PopulationMsg = 288;
    static constexpr uint16_t c_MoneyMsg = 289;
    static constexpr uint16_t c_ResidentialDeathMsg = 290;
    static constexpr uint16_t c_MilitiaDeathMsg = 291;
    static constexpr uint16_t c_PatronEffectMsg = 294;
    static constexpr uint16_t c_ManagementEffectMsg = 296;
    static constexpr size_t c_PulseBody = 8;
    static constexpr const char* c_ConstantsSection = "Town Hall CONSTANTS";
    static constexpr const char* c_UpgradeSection = "Upgrade Costs";
    static constexpr const char* c_CitySection = "CITY PARAMETERS";
    static constexpr size_t c_PrototypePartSize = TCityDataRecord::c_Bytes;
    static constexpr size_t c_InstancePartEnd = CIndustryBuilding::c_InstancePartEnd + 8;
    static constexpr int c_LevelAttribute = 12;
    static constexpr int32_t c_FirstStockAttribute = 16;
    static constexpr int32_t c_CommodityValueAttribute = 32;
    static constexpr int32_t c_ResourceValueAttribute = 33;
    static constexpr int32_t c_PopulationAttribute = 34;
    static constexpr int32_t c_MFUAttribute = 16;
    static constexpr int32_t c_PatronAccountAttribute = 17;
    static constexpr int32_t c_ForcePulseAttribute = 60;
    static constexpr int32_t c_ForceCycleAttribute = 61;
    // Binary records: the server's cycle taken, a pulse begun (with its tick) and ended.
    static constexpr uint32_t c_RecordCycle = 4;
    static constexpr uint32_t c_RecordPulse = 5;
    static constexpr uint32_t c_RecordPulseDone = 6;

    CTownHall(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CTownHall(TElementSnapshot& kept);
    ~CTownHall() override;

    bool InitInstance(CMsg& msg) override;                                         // 3
    CMsg* BuildCreatePrototypeMsg() override;                                      // 6
    CMsg* BuildAdditionalDataMsg() override;                                       // 7
    CMsg* BuildCreateInstanceMsg() override;                                       // 8
    CMsg* BuildUpdateInstanceMsg() override;                                       // 9
    void CopyStateFrom(CMapLocatedElement& other) override;                        // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;                     // 11
    bool InitPrototype(CMsg& msg) override;                                        // 16
    bool CreatePrototypeMessage(CMsg& msg) override;                               // 18
    bool HandleMessage(CMsg* msg) override;                                        // 33
    // The place's tick step, with the town hall's own dependent action.
    bool ProcessTick() override;                                                   // 34
    // The mirror checks, then the place's attack step.
    void MakeDependentTickAction() override;                                       // 35
    void KillSelf() override;                                                      // 51
    bool ReadFromFile(const char* fileName) override;                              // 56
    using CIndustryBuilding::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;                     // 60
    using CIndustryBuilding::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override; // 75
    void OnAttributesChanged() override;                                           // 85
    void SetShortAttribute(int32_t place, int16_t value) override;                 // 86
    void SetShortAttributeLong(int32_t place, int32_t value) override;             // 87
    void SetCharAttribute(int32_t place, uint8_t value) override;                  // 88
    int32_t GetShortAttributeLong(int32_t place) override;                         // 89
    int16_t GetShortAttribute(int32_t place) override;                             // 90
    uint8_t GetCharAttribute(int32_t place) override;                              // 91
    int32_t GetNumOfShortAttributes() override;                                    // 92
    int32_t UnnamedSlot93() override;                                              // 93
    int32_t GetNumOfCharAttributes() override;                                     // 94
    bool AdminIsLongAttributeReadOnly(int32_t index) override;                     // 95
    bool AdminIsShortAttributeReadOnly(int32_t index) override;                    // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;                     // 97
    void BeginConstruction() override;
    virtual int CanUpgrade(TUpgradeType type);

    // The city's messages from the server, by the element each names; a body too short or
    // naming the wrong kind of element is logged and dropped. False: not a city message.
    static bool HandleCityMsg(CMsg& msg);

    // Message 282: the pulse of the town hall the body names. Unknown or short: logged, dropped.
    static bool HandlePulseMsg(CMsg& msg) { return HandleCityMsg(msg); }
    static constexpr uint16_t c_TakePatronshipMsg = 293;
    static constexpr uint16_t c_UpdateCityManagementMsg = 295;
    // 293 and 295 as the avatar player named in the header receives them: handled when
    // the town hall the body names is known.
    static bool HandleAvatarCityMsg(CMsg& msg, CEngineElement& player);
    // A patronship request seen here: the client's own avatar's is shown to the player.
    bool NotifyTakePatronship(CEngineElement& player);
    bool HandleUpdateCityManagementMsg(CMsg& msg, CEngineElement& player);

    // Class-wide constants.
    static int32_t s_PulseLength;
    static int32_t s_CycleLength;
    static uint32_t s_MaxModifier;
    static int32_t s_MinDevelDistribution;
    static int32_t s_MaxDevelDistribution;
    static int32_t s_MinRaceDistribution;
    static int32_t s_MaxRaceDistribution;
    static int32_t s_LevelResourceCost;
    static int32_t s_PopulationBalancer;
    static int32_t s_PopulationPerResidentialBuilding;
    static int32_t s_TakeOverLeftOver;
    static int32_t s_AllyTakeOverLeftOver;
    static int32_t s_MinControlPoints;
    static int32_t s_MinAlliedControlPoints;
    static float s_PlayerCommition;
    static float s_BankIntrest;
    static int32_t s_MilitiaLevelCost;
    static uint16_t s_MaxMilitiaLevel;
    static uint16_t s_MaxLuxuryLevel;
    static uint16_t s_MaxKnowledgeLevel;
    static uint16_t s_MaxPopulationLevel;
    static uint16_t s_MaxCityLevel;
    static int32_t s_MaxMFULevel;
    static int32_t s_MaxPatronAccount;
    static TUpgradeCost s_UpgradeCost[utUpgradeCount];

    static int GetCycleLen() { return s_CycleLength; }
    int GetTimeUntilNextCycle() const;
    int GetNextCycleTime() const;
    int GetTimeUntilNextPulse() const;
    static int GetMinControlPointsForPatron() { return s_MinControlPoints; }
    static int GetMinAlliedControlPointsForPatron() { return s_MinAlliedControlPoints; }
    bool Withdrawl();

    CCityData* GetCityData() const { return m_CityData; }
    TCityDataRecord& Data() { return m_CityData->GetRecord(); }
    const TUniqueID& GetPatronId() const { return m_Patron; }
    void SetPatronId(const TUniqueID& patron) { m_Patron = patron; }
    uint8_t GetCityLevel() { return CIndustryBuilding::GetCharAttribute(c_LevelAttribute); }
    void SetCityLevel(uint8_t level) { SetCharAttributeUnchecked(c_LevelAttribute, level); }
    int GetUpgradeLevel(TUpgradeType type);
    // One level more of `type`, unless at its maximum.
    void ApplyUpgrade(TUpgradeType type);
    int GetMaxPopulation();
    int GetMaxPatronAccount();
    static int GetMaxCityStock(int cell);

    // The city's economy on the server's pulse, with its tick, position and id.
    void Pulse();
    // Adds (n > 0) or removes (n < 0) inhabitants, by race distribution or population share.
    void ChangePopulation(int n);
    // Logs the race counts; a total that differs from their sum is logged and set to it.
    void CheckPopulation();
    int PickRace(uint32_t seed);
    int PickPopulatedRace(uint32_t seed);
    int PickDevelType(uint32_t seed);
    // A lost residential building's inhabitants: its race's first, the rest from the others.
    void RemovePopulationOfRace(int race);
    // The city's records into its shops' and parnassium's mirrors.
    void RefreshMirrors();
    void RefreshShopMirrors();
    void RefreshParnassiumMirror();
    // Mirrors that differ from the city data are logged and written again.
    void CheckMirrors();

private:
    void BindCityData();
    void ApplyCityMsg(uint16_t id, CByteReader& reader);
    void CopyTownHallFrom(CMapLocatedElement& other, bool state);
    void SetTotalPopulation(int value);
    void StepDevelopment(int n);
    static void ClampAdd(uint16_t& level, int n, int cap);
    uint32_t Phase() const;
    int32_t Hash(uint32_t seed);

    CCityData* m_CityData = nullptr;
    TUniqueID m_Patron = NullElementID;
    uint8_t m_Flag = 0;
};

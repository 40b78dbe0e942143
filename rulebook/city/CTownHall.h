#pragma once
#include <cstdint>
#include <string>
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CIndustryBuilding.h"
#include "rulebook/RulebookExport.h"

class CBastilium;
class CByteReader;
class CFightingElement;
class CMarketSystem;
class CResidentialBuilding;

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

class CCityPlayer;
class CPlayerElement;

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

    bool InitInstance(CMsg& msg) override;                      // 3
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    CMsg* BuildUpdateInstanceMsg() override;                    // 9
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool HandleMessage(CMsg* msg) override;                     // 33
    // The place's tick step, with the town hall's own dependent action.
    bool ProcessTick() override;  // 34
    // The mirror checks, then the place's attack step.
    void MakeDependentTickAction() override;           // 35
    void KillSelf() override;                          // 51
    bool ReadFromFile(const char* fileName) override;  // 56
    using CIndustryBuilding::ReadFromFile;
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CIndustryBuilding::ReadConstantsFromFile;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;  // 75
    void OnAttributesChanged() override;                                            // 85
    void SetShortAttribute(int32_t place, int16_t value) override;                  // 86
    void SetShortAttributeLong(int32_t place, int32_t value) override;              // 87
    void SetCharAttribute(int32_t place, uint8_t value) override;                   // 88
    int32_t GetShortAttributeLong(int32_t place) override;                          // 89
    int16_t GetShortAttribute(int32_t place) override;                              // 90
    uint8_t GetCharAttribute(int32_t place) override;                               // 91
    int32_t GetNumOfShortAttributes() override;                                     // 92
    int32_t UnnamedSlot93() override;                                               // 93
    int32_t GetNumOfCharAttributes() override;                                      // 94
    bool AdminIsLongAttributeReadOnly(int32_t index) override;                      // 95
    bool AdminIsShortAttributeReadOnly(int32_t index) override;                     // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;                      // 97
    void BeginConstruction() override;
    // `partial`: one step of the interface's editing; clear: whether the patron may send it.
    virtual bool IsValidDevelopmentDistribution(const uint8_t (&shares)[TCityDataRecord::c_DevelTypes], bool partial);
    virtual bool IsValidRaceDistribution(const uint8_t (&shares)[TCityDataRecord::c_NumOfRaces], bool partial);
    virtual bool CanRaiseLevel();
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
    // The city's stock cell of a resource; an index outside the 16 cells stops (the callers
    // walk the cells or a type they checked).
    int16_t mResourceStock(int resourceIndex);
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
    // The picks for a draw q (0 to 99): the first race whose running sum of distribution, or of
    // population share in percent, reaches q; the last race when none does.
    static int RaceByDistribution(const TCityDataRecord& r, int q);
    static int RaceByShare(const TCityDataRecord& r, int q);
    int PickDevelType(uint32_t seed);
    // A lost residential building's inhabitants: its race's first, the rest from the others.
    void RemovePopulationOfRace(int race);
    // The city's records into its shops' and parnassium's mirrors.
    void RefreshMirrors();
    void RefreshShopMirrors();
    void RefreshParnassiumMirror();
    // Mirrors that differ from the city data are logged and written again.
    void CheckMirrors();

    // ---- Control and patronship
    enum TControlLevel : int32_t
    {
        clNone = 0,
        clShared = 1,
        clFull = 2
    };
    static constexpr uint16_t c_TakePatronshipBody = 9;
    static constexpr uint16_t c_ManagementBody = 19;
    static constexpr uint8_t c_TakePatronshipFlag = 0x06;
    static constexpr int32_t c_SharedControlRelation = 16;
    static constexpr uint32_t c_ContractShoutMs = 5000;

    TControlLevel GetControlLevelForPlayer(const CPlayerElement* player);
    bool CanTakePatronship(const CPlayerElement* player);
    // Control points of this city held by avatars friendly enough to `player`: itself only,
    // or with `allies` also those below relation 32.
    int GetNumberOfSiezedControlPoints(const CPlayerElement* player, bool allies);
    // The points `player` holds go back to the city.
    void ClearControlPoints(TUniqueID player);
    void ClearPatron(bool);
    // The patron when it is a known avatar player, else null.
    CPlayerElement* GetPatron();
    // The controlling player when it is a city player, else null.
    CCityPlayer* GetCityPlayer();
    // Message 294's effect: the old patron loses the city, the new one gains it.
    void SetNewPatron(const TUniqueID& patron, int32_t account, uint32_t mask);

    // The interface's city commands; each goes out only when the actor's player may give it.
    void SendUpdateDevelopmentDistMsg(const CBaseElement* actor, const unsigned char distribution[7]);
    void SendUpdateRaceDistMsg(const CBaseElement* actor, const unsigned char distribution[7]);
    void SendRaiseLevelMsg(const CBaseElement* actor);
    void SendWithdrawlMsg(const CBaseElement* actor);
    void SendUpgradeCityMsg(const CBaseElement* actor, TUpgradeType type);
    void SendShareControlMsg(const CBaseElement* actor, bool shared);
    void SendTakePatronshipMsg(const CBaseElement* actor);

private:
    void BindCityData();
    void ApplyCityMsg(uint16_t id, CByteReader& reader);
    void CopyTownHallFrom(CMapLocatedElement& other, bool state);
    void SetTotalPopulation(int value);
    void StepDevelopment(int n);
    void AnnouncePatron(CPlayerElement& patron);
    // 295 of `subtype` with `size` bytes of data, from `player`.
    void SendManagementMsg(const CPlayerElement& player, int32_t subtype, const uint8_t* data, size_t size);
    static void ClampAdd(uint16_t& level, int n, int cap);
    uint32_t Phase() const;
    int32_t Hash(uint32_t seed);

    CCityData* m_CityData = nullptr;
    TUniqueID m_Patron = NullElementID;
    uint8_t m_Flag = 0;

public:
    // ---- Accounts, levels and the shortage ----
    // One level more, unless at the top; then the shops' mirrors.
    void ApplyRaiseLevel();
    int GetNextTaxAmount() const;
    int GetAccountAlliesCut() const;
    int GetAccountPatronCut() const;
    // A commodity the city runs short of, drawn from the content library's generator; -1 for none.
    int FindResourceShortage() const;

    // ---- Militia and losses ----
    static constexpr int c_MilitiaCap = 20;
    // The first live bastilium among the children; null without one.
    CBastilium* GetBastilium() const;
    int GetMaxMilitia() const;
    int GetCurrentMilitia();
    // Militia units on the bastilium's inner map; -1 when the bastilium is not in a placed town hall.
    int GetCurrentContainedMilitia();
    int GetCurrentNotContainedMilitia();
    void NotifyAboutMilitiaDeath(const CFightingElement* unit);
    void NotifyAboutIndustryBuildiningDestruct(CIndustryBuilding* building);
    void NotifyAboutResidentialBuildiningDestruct(CResidentialBuilding* building);
    // Hands the city player's notices, the shout's shortage, the militia's death and the
    // control points' patronship questions to the town hall. Done once by the first town
    // hall built; tests put them back with it.
    static void InstallNoticeHooks();

private:
    CTownHall& Self() const { return const_cast<CTownHall&>(*this); }
    // Known, in an active soldier square, on a single square: the flags every loss logs.
    struct TLocationFlags
    {
        int m_Known, m_Inner, m_SingleSquare;
    };
    static TLocationFlags FlagsOf(const CMapLocatedElement& element);
    static void InstallNoticeHooksOnce();
    // The content strings' name of a development type; its number when out of range.
    static std::string DevelTypeName(int type);
};

#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "bedrock/ai/CVariant.h"
#include "rulebook/players/CContentPlayer.h"
#include "rulebook/RulebookExport.h"

class CAvatarPlayerExtraData;
class CAvatarPower;
class CMsg;
class CSkillSystem;

// Type 30: a user's avatar, the player a client most often plays. Karma sets its levels,
// the levels its flux and unit slots; it spends flux on powers and MFU on elements. Its
// companion element, the extra data (type 31), is its child and holds its bank accounts.
class RULEBOOK_API CAvatarPlayer : public CContentPlayer
{
public:
    static constexpr uint8_t c_ElementType = 30;

    CAvatarPlayer(TUniqueID id, bool aiWorld);
    // Re-typing in place (the class factory).
    explicit CAvatarPlayer(TElementSnapshot& kept);
    ~CAvatarPlayer() override;

    // Role 0 only: shows the "NewAvatar" text over the avatar and tells the interface.
    void ShoutNewAvatar();

    // A body that ends inside the avatar's part is refused before any layer applies it.
    bool InitInstance(CMsg& msg) override;                      // 3
    bool InitPrototype(CMsg& msg) override;                     // 16
    bool InitAdditionalDataOfInstance(CMsg& msg) override;      // 17
    bool CreatePrototypeMessage(CMsg& msg) override;            // 18
    bool CreateAdditionalDataOfInstance(CMsg& msg) override;    // 19
    CMsg* BuildCreatePrototypeMsg() override;                   // 6
    CMsg* BuildAdditionalDataMsg() override;                    // 7
    CMsg* BuildCreateInstanceMsg() override;                    // 8
    void CopyStateFrom(CMapLocatedElement& other) override;     // 10
    void CopyInstanceFrom(CMapLocatedElement& other) override;  // 11
    // Power orders, money, karma, purchases, accounts, releases and chat signals; the rest
    // to the player. A body that names no avatar, unit or player is dropped, logged.
    bool HandleMessage(CMsg* msg) override;  // 33
    // Cooldown, flux regeneration, then the player's tick.
    bool ProcessTick() override;  // 34
    // Verbs 63 to 95 are power slots 0 to 32; the rest to the high-level layer.
    bool TranslateToLowLevel() override;  // 47
    void KillSelf() override;             // 51
    // The attribute layer's reading, then "AVATAR CLASS PARAMETERS".
    bool ReadFromFile(const char* fileName) override;  // 56
    using CContentPlayer::ReadFromFile;
    // The class constants, the level table, the general powers and the starting assets.
    bool ReadConstantsFromFile(const char* fileName) override;  // 60
    using CContentPlayer::ReadConstantsFromFile;
    std::u16string GetName() override;                                                                       // 72
    std::u16string GetBaseName() override;                                                                   // 73
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override;                           // 75
    void OnAttributesChanged() override;                                                                     // 85
    void SetShortAttribute(int32_t place, int16_t value) override;                                           // 86
    void SetShortAttributeLong(int32_t place, int32_t value) override;                                       // 87
    bool AdminIsLongAttributeReadOnly(int32_t index) override;                                               // 95
    bool AdminIsShortAttributeReadOnly(int32_t index) override;                                              // 96
    bool AdminIsCharAttributeReadOnly(int32_t index) override;                                               // 97
    int32_t ParseCharAttributeName(const char* name) override;                                               // 104
    int32_t ParseShortAttributeName(const char* name) override;                                              // 105
    const char* GetCharAttributeName(int32_t place) override;                                                // 107
    const char* GetShortAttributeName(int32_t place) override;                                               // 108
    bool InitPlayerInstance(CMsg& msg) override;                                                             // 116
    void DiplomacyChangeNotify(CPlayerElement& other, int32_t value, int32_t oldValue, bool flag) override;  // 118
    bool AcceptsInstanceMsg(CMsg& msg) override;

    // The county players owning the positions of the avatar's live elements, each once.
    virtual void CollectCountyPlayers(std::list<CEngineElement*>& counties);       // 119
    virtual bool SendReleaseUnitsMsg(int32_t a, int32_t b, int32_t c, int32_t d);  // 120
    // False (nothing sent) for a slot beyond the avatar's powers, a power avatars may not
    // use, a failed check or a target that is neither a position nor an element.
    virtual bool ActivatePower(int32_t slot, const CVariant& target);                  // 121
    virtual bool SendProduceMarkerMsg(CEngineElement* element, int32_t a, int32_t b);  // 122
    virtual bool SpendMFU(int32_t amount);                                             // 123
    virtual int16_t* GetChatFilter();                                                  // 124
    // Stores the filter and tells the server (Additional Data, 58).
    virtual void SetChatFilter(const int16_t* filter);       // 125
    virtual bool CanBuyUnit(uint8_t type, uint8_t subType);  // 126
    // Living heroes of the sub-tree below the maximum.
    virtual bool CanHaveMoreHeroes();  // 127
    virtual int32_t GetMaxHeroes();    // 128
    virtual int32_t GetMaxFlux();      // 129
    virtual int32_t GetUnitSlots();    // 130
    // Counted once a tick (cached in the extra data); any thread, under the avatar's lock.
    virtual int32_t GetUsedUnitSlots();  // 131
    // Kinds 0-4 are the level bytes; kind 5 the karma level (the highest row the karma reaches).
    virtual int32_t GetLevel(int32_t kind);  // 132
    virtual bool IsKarmaProtected();         // 133
    virtual bool CanTakeCity();              // 134
    // Promotions are possible: one of the avatar's power slots holds a promotion power, its
    // powers are not cooling down and it may lead one more hero.
    virtual bool CanPromote();  // 135

    // Any thread (the interface's): builds and sends message 134; touches no avatar state.
    bool SendChatSignal(const TUniqueID& player, const CMapLocation& first, const CMapLocation& second, int32_t kind);

    // Flux is short attribute 2, the power cooldown char attribute 0.
    int16_t GetFlux() { return GetShortAttribute(c_FluxAttribute); }
    void SetFlux(int16_t flux) { SetShortAttributeUnchecked(c_FluxAttribute, flux); }
    uint8_t GetPowerCooldown() { return GetCharAttribute(c_PowerCooldownAttribute); }
    void SetPowerCooldown(uint8_t ticks) { SetCharAttributeUnchecked(c_PowerCooldownAttribute, ticks); }
    // False (nothing taken) when the flux is below `amount`.
    bool SpendFlux(int16_t amount);
    void AddFlux(int32_t amount, bool ignoreCap);
    // Clamped to 0..MaxKarma; losing the protection tells the interface; then the levels.
    void AddKarma(int32_t amount);
    void AddMFU(int32_t amount);
    int32_t GetMFU() { return GetShortAttributeLong(c_MFUAttribute); }
    int32_t GetKarma() { return GetShortAttributeLong(c_KarmaAttribute); }
    uint8_t GetRaceAffiliation() { return GetCharAttribute(c_RaceAffiliationAttribute); }
    uint8_t GetNumOfPowers() { return GetCharAttribute(c_NumPowersAttribute); }
    // The level bytes from the karma.
    void UpdateLevels();

    // Slots 0-3 are the own powers, 4-11 the general ones; false for a slot that holds none.
    bool IsPowerSlot(int32_t slot);
    uint8_t GetPowerIndex(int32_t slot);
    uint8_t GetPowerStrength(int32_t slot);
    // Null for a slot that holds no power.
    CAvatarPower* GetPowerSkill(int32_t slot);

    CAvatarPlayerExtraData* GetExtraData();
    static TUniqueID ExtraDataIDOf(TUniqueID id);
    static int32_t GetMaxMFU() { return s_MaxMFU; }

    static constexpr int32_t c_PowerCooldownAttribute = 0;
    static constexpr int32_t c_NumPowersAttribute = 1;
    static constexpr int32_t c_RaceAffiliationAttribute = 2;
    static constexpr int32_t c_AssetTypeAttribute = 3;
    static constexpr int32_t c_FirstLevelAttribute = 6;
    static constexpr int32_t c_FirstPowerAttribute = 12;
    static constexpr int32_t c_MFUAttribute = 0;  // 32 bits over shorts 0 and 1
    static constexpr int32_t c_FluxAttribute = 2;
    static constexpr int32_t c_KarmaAttribute = 3;  // 32 bits over shorts 3 and 4
    static constexpr int32_t c_MaxOwnPowers = 4;
    static constexpr int32_t c_MaxGeneralPowers = 8;
    static constexpr int32_t c_FirstPowerVerb = 63;
    static constexpr int32_t c_LastPowerVerb = 95;
    static constexpr size_t c_PrototypePartBytes = 137;
    static constexpr size_t c_InstancePartBytes = 36;  // from E+28 to E+64
    static constexpr size_t c_ChatFilterAt = 23;       // Additional Data body offset
    static constexpr size_t c_AdditionalDataLength = 26;
    static constexpr int16_t c_RelayedChat = 0x20;
    static constexpr int16_t c_DirectChat = 0x40;

    struct TLevelRow
    {
        int32_t m_Threshold = 0;
        int32_t m_UnitLevel = 0;
        int32_t m_FluxLevel = 0;
    };
    static constexpr int32_t c_NumLevels = 150;
    static TLevelRow s_Levels[c_NumLevels + 1];  // rows 1..150
    static int32_t s_KarmaProtectionLevel;
    static int32_t s_UnitSlotsOfCity;
    static int32_t s_MinUnits;
    static int32_t s_MinFlux;
    static int32_t s_MaxUnits;
    static int32_t s_MaxFlux;
    static int32_t s_MaxMFU;
    static int32_t s_HeroPerUnitRatio;
    static int32_t s_TicksBetweenFluxReg;
    static int32_t s_TicksBetweenUpdateHistory;
    static int32_t s_TicksBetweenOfflineUpdateHistory;
    static int32_t s_MaxKarma;

    static uint8_t s_GeneralPowers[c_MaxGeneralPowers];
    static uint8_t s_GeneralPowersStrength[c_MaxGeneralPowers];
    static int32_t s_GeneralPowersCount;
    static constexpr int32_t c_Races = 7;
    static constexpr int32_t c_SunColumns = 7;
    static int32_t s_FluxRegeneration[c_Races][c_SunColumns];

    static constexpr int32_t MAX_ASSETS = 20;
    static constexpr int32_t MAX_ASSET_TYPES = 60;
    struct TAssetRow
    {
        std::string m_TypeName;
        std::string m_SubTypeName;
        int32_t m_Count = 0;
    };
    static TAssetRow STARTING_PLAYER_ELEMENTS_TABLE[MAX_ASSET_TYPES][MAX_ASSETS];

    static CSkillSystem* map_SkillSystem;  // not owned

private:
    void BindExtraData();
    void CopyAvatarPart(CMapLocatedElement& other, bool instance);
    bool HandleChatSignal(CMsg& msg);
    bool HandleBuyElement(CMsg& msg);
    bool HandleBankAccount(CMsg& msg);
    bool HandleReleaseUnitEffect(CMsg& msg);
    bool HandleCeaseHostilities(CMsg& msg);
    // The avatar a 299, 302, 303 or 305 body names at offset 0; null (logged) for none.
    CAvatarPlayer* AddressedAvatar(CMsg& msg, size_t needed);
    // Reads "<name>(<n>)" power texts of `section` keys `format` % k into the slot pair
    // arrays; returns how many were stored.
    int32_t ReadPowerList(const char* fileName, const char* section, const char* format, int32_t count,
                          uint8_t* indexes, uint8_t* strengths, bool clampStrength);
    void ReadStartingAssets(const char* fileName);

    TUniqueID m_ExtraDataID;
    int16_t m_ChatFilter = -1;
};

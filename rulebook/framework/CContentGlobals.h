#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>
#include "bedrock/core/CBaseGlobal.h"
#include "rulebook/RulebookExport.h"

class C3DUnitServices;
class CCityEconomyServices;
class CEngineCoreGlobals;
class CMarketSystem;
class CNameGenerator;
class CRegionalSystem;
class CSkillSystem;
class CSunElement;
struct TBackupSubSystem;

// The eight compass directions, North first, clockwise.
enum TDirectionEnumeration : int32_t
{
    tdeNorth,
    tdeNorthEast,
    tdeEast,
    tdeSouthEast,
    tdeSouth,
    tdeSouthWest,
    tdeWest,
    tdeNorthWest,
    tdeMaxDirection,
};

// One record of the content record table: 256 bytes its caller fills, and its two keys.
struct TContentRecord
{
    uint8_t m_Data[256] = {};
    int32_t m_KeyA = 0;
    int32_t m_KeyB = 0;
};

// The content library's globals object: built by ContentGlobalsCreate, which registers the
// content classes and messages and creates the content services; owned by the host (core
// object member 23), deleted before the engine's. The host drives it through CBaseGlobal;
// content code calls slots 17 to 21. Start-up, PostLoad and the destructor run on the host
// thread; the connection hooks on the distributor thread; the record table takes its lock.
class RULEBOOK_API CContentGlobals : public CBaseGlobal
{
public:
    static constexpr uint32_t c_RecordBuckets = 512;

    explicit CContentGlobals(CCoreGlobals* core);
    ~CContentGlobals() override;  // 0

    // The start-up steps in order, with `economy` as the city and economy services (the
    // content library's own in ContentGlobalsCreate). Stops the process on a failed service.
    static CContentGlobals* Create(CCoreGlobals* core, std::unique_ptr<CCityEconomyServices> economy);
    // Tells the core object of the largest content element class, before the engine starts:
    // the engine's element chunk then fits it whatever "MaxElementSize" says.
    static void AnnounceElementClasses(CCoreGlobals& core);

    // Refuses what the content rules forbid; see the .cpp for the rules.
    bool CheckElementPair(uint8_t type, int32_t, CBaseElement* target, CPlayerElement* player, int32_t, int32_t,
                          int32_t) override;                // 4
    void OnElementCreated(CBaseElement* element) override;  // 5
    // Client role only: the timed "History" subsystem.
    void RegisterBackup() override;                                     // 6
    void OnConnectionStage6(CPlayerElement* player) override;           // 15
    int32_t GetAIMachineIndex(const char* name, bool& found) override;  // 16
    virtual void ReloadMarketData();                                    // 17
    virtual void LoadNameGenerator();                                   // 18
    virtual void PostLoad();                                            // 19
    virtual void RegisterSounds();                                      // 20
    virtual TContentRecord* FindOrCreateRecord(int32_t a, int32_t b);   // 21
    // (a x 35 + b x 7) in unsigned 32-bit arithmetic, low 9 bits.
    static uint32_t RecordBucket(int32_t a, int32_t b)
    {
        return (static_cast<uint32_t>(a) * 35u + static_cast<uint32_t>(b) * 7u) & 0x1ffu;
    }

    void SetSunElement(CSunElement* sun) { m_SunElement = sun; }
    CSunElement* GetSunElement() const { return m_SunElement; }
    // The description of the prototype (type, subtype), else of the default race unit,
    // else "<ERROR>".
    void GetPrototypeDescription(std::u16string& out, uint8_t type, uint8_t subType, int32_t mode) const;

    // The user's texts of the content enumerations, from "Strings/ContentStrings.dat" (the
    // commodities from the market). By value: the string table hands out copies. A value
    // outside its range stops the process.
    std::u16string GetDirectionName(TDirectionEnumeration direction) const;
    std::u16string GetSunColorName(int color) const;
    std::u16string GetAttributeName(unsigned int attribute) const;
    std::u16string GetAttributeTooltip(unsigned int attribute) const;
    std::u16string GetCommodityName(unsigned int commodity);
    std::u16string GetRaceName(unsigned int race) const;
    std::u16string GetRaceDesc(unsigned int race) const;
    std::u16string GetDevelName(unsigned int devel) const;
    std::u16string GetCityTypeName(int level) const;

    CSkillSystem* GetSkillSystem() const { return m_SkillSystem.get(); }
    CCityEconomyServices* GetCityEconomy() const { return m_CityEconomy.get(); }
    // The market behind the content library's own city economy; null behind another.
    CMarketSystem* GetMarketSystem() const;
    CRegionalSystem* GetRegionalSystem() const { return m_RegionalSystem.get(); }
    CNameGenerator* GetNameGenerator() const { return m_NameGenerator.get(); }
    // The content library's one general random generator: every draw goes through it, so a
    // test fixes the seed and threads take turns. Any thread.
    uint32_t NextRandom();
    void SeedRandom(uint32_t seed);
    // Classes the registration table registered (62 with every class).
    uint32_t GetRegisteredClassCount() const { return m_RegisteredClasses; }

    // History records: the largest registered Create Instance body at registration, and the
    // 24 header bytes before it.
    uint32_t GetHistoryDataLength() const { return m_HistoryDataLength; }
    uint32_t GetHistoryRecordSize() const { return m_HistoryDataLength + c_HistoryHeaderBytes; }
    uint32_t WriteHistoryDump(TBackupSubSystem& record);
    bool ReadHistoryDump(TBackupSubSystem& record);
    uint32_t GetHistoryMaxRecords() const;

    static constexpr uint32_t c_HistoryChunkCount = 21000;
    static constexpr uint32_t c_HistoryHeaderBytes = 24;

private:
    void CreateSkillSystem();
    void CreateMarketSystem();
    void CreateEquipmentSystem();
    void CreateRegionalSystem();
    // The [Types] walk of Gfx.ini and Sound.ini: (type, subtype, text) for each entry.
    template <class TEntry>
    void WalkResourceFile(const char* file, int module, TEntry entry);
    // Minerals, monuments and content players: what the History dump keeps.
    bool IsHistoryElement(uint8_t type) const;

    // Fields in the order the services are reached; the market and equipment systems sit
    // behind the city and economy services.
    std::unique_ptr<CSkillSystem> m_SkillSystem;
    std::unique_ptr<CCityEconomyServices> m_CityEconomy;
    bool m_EquipmentCreated = false;
    bool m_MarketCreated = false;
    std::unique_ptr<CRegionalSystem> m_RegionalSystem;
    std::unique_ptr<CNameGenerator> m_NameGenerator;
    // Handed to the graphics core (client roles) while this object lives.
    std::unique_ptr<C3DUnitServices> m_UnitServices;
    CSunElement* m_SunElement = nullptr;  // not owned
    std::vector<std::unique_ptr<TContentRecord>> m_Records[c_RecordBuckets];
    std::mutex m_RecordLock;

    CEngineCoreGlobals* m_EngineGlobals = nullptr;  // not owned
    uint32_t m_RegisteredClasses = 0;
    uint32_t m_HistoryDataLength = 0;
    bool m_HistoryRegistered = false;
    std::minstd_rand m_GreetingRandom{std::random_device{}()};  // under m_RandomLock
    std::mutex m_RandomLock;
};

// This library's globals object (null outside ContentGlobalsCreate ... delete).
extern CContentGlobals* ContentGlobals;

// Exported factory: runs the start-up for `core` (whose member 24 must be set) and hands the
// object back through `out`.
extern "C" RULEBOOK_API void ContentGlobalsCreate(CCoreGlobals* core, CContentGlobals** out);

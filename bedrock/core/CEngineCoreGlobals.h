#pragma once
#include <cstdint>
#include <memory>
#include "bedrock/BedrockExport.h"
#include "bedrock/core/CBaseGlobal.h"
#include "bedrock/core/ProcessRole.h"
#include "bedrock/identity/TUniqueID.h"

class CEngineElement;
class CGarbageCollection;
class CMapLocatedElement;
class CLowLevelDummyElement;
class CMsg;

// The engine's globals object. Create() builds every engine service in the fixed order and
// stores each in its core object member; the destructor deletes them in the fixed tear-down
// order, one "Deleted ..." line each. A service that cannot be created stops Create() with
// a log line; the destructor then takes down what was built. Host thread only; the content
// library calls LoadConstants and LoadAIPrototypes through core object member 24.
class BEDROCK_API CEngineCoreGlobals : public CBaseGlobal
{
public:
    explicit CEngineCoreGlobals(CCoreGlobals* core);
    ~CEngineCoreGlobals() override;

    // Runs the construction order. False (after one log line) when a service failed.
    [[nodiscard]] bool Create();

    void Start() override;
    void Poll() override;
    void OnPlayerIdKnown(CPlayerElement* player) override;
    // The log file takes the player's id once it is known.
    void RenameLogForPlayer(TUniqueID playerId);
    bool CheckElementPair(uint8_t type, int32_t, CBaseElement* element, CPlayerElement* player, int32_t, int32_t,
                          int32_t) override;
    // The creation check on the element layer: false for a missing element or one in state
    // 8 or below, a missing player or one that is no player; true when `type` is no player
    // type; else true exactly when the element is a player.
    static bool CheckElementPairOf(uint8_t type, const CEngineElement* element, const CEngineElement* player);
    // Registers "Prototype" and, in roles 0 and 1, "MapCache"; a second call does nothing.
    void RegisterBackup() override;
    void StopAI() override;
    void OnNetworkDisconnected(int32_t reason) override;
    void OnClientPlayerSet(CPlayerElement* player) override;
    // The client player is set: spatial-hash controllers, the timer (and AI threads) start,
    // the back-up system takes the player and restores, the default elements hear of it.
    // `player` must already control the main spatial hash.
    void ClientPlayerSet(CMapLocatedElement& player);
    void Shutdown() override;
    // Poll found the service broken: it is kept (other threads may still hold it) but no
    // longer polled; communication is stopped.
    bool IsCommFailed() const { return m_CommFailed; }
    bool IsLoggerFailed() const { return m_LoggerFailed; }
    virtual void LoadConstants();     // 17
    virtual void LoadAIPrototypes();  // 18

    CLowLevelDummyElement* GetDummyElement() const { return m_DummyElement; }
    CGarbageCollection* GetGarbageCollection() const { return m_GarbageCollection.get(); }
    const TProcessRoleSetup& GetRoleSetup() const { return m_RoleSetup; }
    const TAllocationSettings& GetAllocationSettings() const { return m_Allocation; }

    // Distributor handler of the disconnection message (low-level type 3).
    static bool OnDisconnectionMsg(CMsg* msg);
    // Message 133 for the host settings record's operation (installed with the players' services).
    static bool HandAITransferToHost(CMsg& msg);

    // The tree check registered with ValidTree or ValidElements (a tick callback): an element
    // of state 24 or more with queued messages must not be in a tick list.
    static void TreeCheckCallback(void* engine, uint32_t tick);
    // "ValidTree" and "ValidElements" of Debug.ini, read by CoreGlobalsCreate before anything.
    static void ReadDebugSwitches();
    static bool s_ValidTree;
    static bool s_ValidElements;

private:
    // Construction steps, in order.
    bool CreateLogger();
    bool ChooseRoleSettings();
    bool CreateMathLib();
    bool CreateComm();
    bool CreateElementsAllocator();
    bool ReferenceListNodeAllocator();
    bool CreateConfiguration();
    bool CreateTimer();
    bool CreateElementTypeMngr();
    bool CreateIDToPointerConverter();
    bool CreateRevPosHT();
    bool CreateCountyRevPos();
    bool CreateDistributor();
    bool CreateAIIDToPointerConverter();
    bool RegisterDistributorHandlers();
    bool CreateGarbageCollection();
    bool CreateDummyElement();
    bool CreateMapTableRepository();
    bool CreateBackUpSystem();
    bool CreateGraphicCore();
    bool CreatePathAllocator();
    bool CreateAIServices();
    bool RegisterEngineTypes();
    bool CreateWorldRoot();
    bool CreateAIWorldRoot();
    bool CreateDiplomacy();
    // Fills the AI conditions' table from the high-level, attribute and diplomacy layers.
    bool InstallALElementServices();
    bool SetRevPosDebugSwitches();
    bool RegisterTreeCheck();

    // Tear-down steps, in order.
    void UnregisterDebugCallbacks();
    void DeleteDiplomacy();
    void DeleteWorldTree();
    void DeleteBackUpSystem();
    void DeleteAIWorldTree();
    void DeletePathAllocator();
    void DeleteGraphicCore();
    void DeleteAIKnowledgeDB();
    void UnregisterAILevelTick();
    void DeleteConfiguration();
    void DeleteMapTableRepository();
    void DeleteDummyElement();
    void DeleteGarbageCollection();
    void DeleteDistributor();
    void DeleteTimer();
    void DeleteElementTypeMngr();
    void DeleteRevPosLevels();
    void DeleteIDToPointerConverters();
    void ReleaseListNodeAllocator();
    void DeleteElementsAllocator();
    void DeleteMathLib();
    void DeleteComm();
    void DeleteLogger();

    static bool StartupFailed(const char* what);
    template <class TAction>
    void ForEachDefaultElement(TAction action);

    TProcessRoleSetup m_RoleSetup;
    TAllocationSettings m_Allocation;
    std::unique_ptr<CGarbageCollection> m_GarbageCollection;
    CLowLevelDummyElement* m_DummyElement = nullptr;  // in an element allocator chunk
    bool m_ListNodeAllocatorReferenced = false;
    bool m_AILevelTickRegistered = false;
    bool m_RevPosDebugTickRegistered = false;
    bool m_TreeCheckRegistered = false;
    bool m_BackupRegistered = false;
    bool m_ALServicesInstalled = false;
    bool m_CommFailed = false;
    bool m_LoggerFailed = false;
};

// The engine library's globals object (null outside CoreGlobalsCreate ... delete).
extern CEngineCoreGlobals* pEngineCoreGlobals;

// Exported factory: reads the debug switches, builds the engine for `core`, stores it in
// *out and returns it; null (and *out null) when start-up failed.
extern "C" BEDROCK_API CEngineCoreGlobals* CoreGlobalsCreate(CCoreGlobals* core, CEngineCoreGlobals** out);

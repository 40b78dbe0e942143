#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include "bedrock/BedrockExport.h"
#include "bedrock/core/THostSettings.h"
#include "bedrock/identity/TUniqueID.h"

class CComm;
class CDistributor;
class CHighLevelTimer;
class CMathLib;
class CLogger;
class EngineElementTypeMngr;
class CAllocator;
class CRevPosHTQueries;
class CRevPosHTAI;
class CIDToPointerConverter;
class CConnectionManagerElement;
class CBaseElement;
class CDiplomacy;
class CMapTableRepository;
class CBackUpSystem;
class CContentGlobals;
class CEngineCoreGlobals;
class CPlayerElement;
class CAIKnowledgeDB;
class CGraphicCore;
class DMMIHandlerInterface;
class CConfiguration;
class CCountyRevPos;

// Process roles (member 2); the host chooses one.
enum TProcessRole : int32_t
{
    prClient = 0,
    prOfflineClient = 1,
    prHistoryClient = 2,
    prWizardClient = 3,
    prWizardClient2 = 4,
    prServer = 5,
    prPrototypeDump = 7,
    prNoCommClient = 8,
    prServer2 = 9,
};

// The shared core object: built and owned by the host, handed to every library's factory.
// The engine fills the service members at start-up and clears them at tear-down; the host
// writes role, flags, host settings and the globals objects. Members keep their order.
// Service pointers are read from every thread once start-up is over; only the configuration
// and string-table members below are meant for concurrent callers.
// The virtual operations are the host's; the bodies here are no-ops a host overrides.
class BEDROCK_API CCoreGlobals
{
public:
    CCoreGlobals();
    CCoreGlobals(const CCoreGlobals&) = delete;
    CCoreGlobals& operator=(const CCoreGlobals&) = delete;

    // Host-implemented operations in slot order (1: the table itself).
    virtual ~CCoreGlobals();  // 0
    virtual void Attach();    // 1
    virtual void Release();   // 2
    // The front end's globals object passes the client player element it was told of.
    virtual void OnPlayerIdKnown(CPlayerElement* player);                // 3
    virtual void UnusedSlot4();                                          // 4
    virtual void UnusedSlot5();                                          // 5
    virtual void UnusedSlot6();                                          // 6
    virtual void UnusedSlot7();                                          // 7
    virtual void OnMMIThreadEnded();                                     // 8
    virtual void UnusedSlot9();                                          // 9
    virtual void OnDisconnected(CPlayerElement* player);                 // 10
    virtual void OnConnectionStage3(CPlayerElement* player);             // 11
    virtual void UnusedSlot12();                                         // 12
    virtual void OnConnectionStage5(CPlayerElement* player);             // 13
    virtual void OnConnectionStage4(CPlayerElement* player, int count);  // 14
    virtual void OnConnectionStage6(CPlayerElement* player);             // 15
    // The class number of an AI machine; found = false (and 0) for an unknown name.
    virtual int GetAIMachineClass(const char* name, bool& found);  // 16

    // Accessors by member number. Services are pointers (null while absent).
    int32_t GetProcessRole() const { return m_ProcessRole; }          // 2
    uint8_t GetConnectionStage() const { return m_ConnectionStage; }  // 3
    void SetConnectionStage(uint8_t stage) { m_ConnectionStage = stage; }
    CComm* GetComm() const { return m_Comm; }                                                      // 4
    CDistributor* GetDistributor() const { return m_Distributor; }                                 // 5
    CHighLevelTimer* GetTimer() const { return m_Timer; }                                          // 6
    CMathLib* GetMathLib() const { return m_MathLib; }                                             // 7
    CLogger* GetLogger() const { return m_Logger; }                                                // 8
    EngineElementTypeMngr* GetEngineElementTypeMngr() const { return m_EngineElementTypeMngr; }    // 9
    CAllocator* GetElementsAllocator() const { return m_ElementsAllocator; }                       // 10
    CRevPosHTQueries* GetRevPosHT() const { return m_RevPosHT; }                                   // 11
    CRevPosHTAI* GetRevPosHTAI() const { return m_RevPosHTAI; }                                    // 12
    CRevPosHTQueries* GetRevPosHTZoomed() const { return m_RevPosHTZoomed; }                       // 13
    CIDToPointerConverter* GetIDToPointerConverter() const { return m_IDToPointerConverter; }      // 14
    CConnectionManagerElement* GetGlobalRoot() const { return m_GlobalRoot; }                      // 15
    CBaseElement* GetDefaultUnitElement() const { return m_DefaultUnitElement; }                   // 16
    bool IsMMIActive() const { return m_MMIActive; }                                               // 17
    bool IsSoundEnabled() const { return m_SoundEnabled; }                                         // 18
    bool IsAIActive() const { return m_AIActive; }                                                 // 19
    CDiplomacy* GetDiplomacy() const { return m_Diplomacy; }                                       // 20
    CMapTableRepository* GetMapTableRepository() const { return m_MapTableRepository; }            // 21
    CBackUpSystem* GetBackUpSystem() const { return m_BackUpSystem; }                              // 22
    CContentGlobals* GetContentGlobals() const { return m_ContentGlobals; }                        // 23
    CEngineCoreGlobals* GetEngineGlobals() const { return m_EngineGlobals; }                       // 24
    CPlayerElement* GetClientPlayerElement() const { return m_ClientPlayerElement; }               // 25
    CAIKnowledgeDB* GetAIKnowledgeDB() const { return m_AIKnowledgeDB; }                           // 26
    CAllocator* GetPathAllocator() const { return m_PathAllocator; }                               // 27
    CIDToPointerConverter* GetAIIDToPointerConverter() const { return m_AIIDToPointerConverter; }  // 28
    // The host's record, or a default one when the host gave none (never null).
    const THostSettings* GetHostSettings() const;                                  // 29
    CGraphicCore* GetGraphicCore() const { return m_GraphicCore; }                 // 30
    DMMIHandlerInterface* GetMMIController() const { return m_MMIController; }     // 31
    CConnectionManagerElement* GetAIGlobalRoot() const { return m_AIGlobalRoot; }  // 32
    CConfiguration* GetConfiguration() const { return m_Configuration; }           // 33
    CCountyRevPos* GetCountyRevPos() const { return m_CountyRevPos; }              // 34
    uint32_t GetDataSignature() const { return m_DataSignature; }                  // 35
    uint32_t GetPrototypeChecksum() const { return m_PrototypeChecksum; }          // 36
    // The host's value the login and the server status reply are checked against.
    uint32_t GetCompatibilityValue() const { return m_CompatibilityValue; }
    // The client's own server element (the admin messages' target); null until it is known.
    TUniqueID GetServerElementID() const { return TUniqueID::From64(m_ServerElementID.load(std::memory_order_acquire)); }
    void SetServerElementID(const TUniqueID& id) { m_ServerElementID.store(id.Get64(), std::memory_order_release); }

    // Configuration and string tables. Null file, section or key pointers read as "".
    // Safe from any thread once ReadConfiguration has run; results are owned by the caller.
    // Value length (0 when missing or empty); out holds the value or the default, cut to
    // size - 1 characters. Size 0 writes nothing.
    uint32_t GetConfigStringW(const char* section, const char* key, const char16_t* defaultValue,
                              char16_t* out, uint32_t size, const char* file) const;
    uint32_t GetConfigString(const char* section, const char* key, const char* defaultValue,
                             char* out, uint32_t size, const char* file) const;
    // Decimal or "0x" hexadecimal; empty gives the default; text that is no number asserts.
    int32_t GetConfigInt(const char* section, const char* key, int32_t defaultValue, const char* file) const;
    std::u16string GetStringFromStringTable(const char* key, const char16_t* defaultText) const;
    std::u16string GetStringFromStringTable(const char* section, const char* key, const char16_t* defaultText,
                                            const char* file) const;
    std::u16string GetRandomStringFromStringTable(const char* section, const char16_t* defaultText,
                                                  const char* file) const;
    int32_t GetIntFromStringTable(const char* section, const char* key, int32_t defaultValue,
                                  const char* file) const;
    void AddConfigFile(const char* name);
    // Tells the configuration object which files to read; once, before other threads start.
    void ReadConfiguration();

    // A rule that ends the client (the sun's death): logs the reason, flushes the log and
    // notes the request, on which the host's loop shuts the libraries down in order and
    // exits with `exitCode`. The first request wins. Any thread.
    void RequestProcessEnd(int32_t exitCode, const char* reason);
    bool IsProcessEndRequested() const { return m_EndRequested.load(std::memory_order_acquire); }
    // Meaningful once IsProcessEndRequested is true.
    int32_t GetRequestedExitCode() const { return m_RequestedExitCode; }
    const char* GetProcessEndReason() const { return m_EndReason; }

    // Members in declaration order; 1 is the operation table above.
    int32_t m_ProcessRole = prClient;                           // 2
    uint8_t m_ConnectionStage = 0;                              // 3
    CComm* m_Comm = nullptr;                                    // 4
    CDistributor* m_Distributor = nullptr;                      // 5
    CHighLevelTimer* m_Timer = nullptr;                         // 6
    CMathLib* m_MathLib = nullptr;                              // 7
    CLogger* m_Logger = nullptr;                                // 8
    EngineElementTypeMngr* m_EngineElementTypeMngr = nullptr;   // 9
    CAllocator* m_ElementsAllocator = nullptr;                  // 10
    CRevPosHTQueries* m_RevPosHT = nullptr;                     // 11
    CRevPosHTAI* m_RevPosHTAI = nullptr;                        // 12
    CRevPosHTQueries* m_RevPosHTZoomed = nullptr;               // 13
    CIDToPointerConverter* m_IDToPointerConverter = nullptr;    // 14
    CConnectionManagerElement* m_GlobalRoot = nullptr;          // 15
    CBaseElement* m_DefaultUnitElement = nullptr;               // 16
    bool m_MMIActive = false;                                   // 17
    bool m_SoundEnabled = false;                                // 18
    bool m_AIActive = false;                                    // 19
    CDiplomacy* m_Diplomacy = nullptr;                          // 20
    CMapTableRepository* m_MapTableRepository = nullptr;        // 21
    CBackUpSystem* m_BackUpSystem = nullptr;                    // 22
    CContentGlobals* m_ContentGlobals = nullptr;                // 23
    CEngineCoreGlobals* m_EngineGlobals = nullptr;              // 24
    CPlayerElement* m_ClientPlayerElement = nullptr;            // 25
    CAIKnowledgeDB* m_AIKnowledgeDB = nullptr;                  // 26
    CAllocator* m_PathAllocator = nullptr;                      // 27
    CIDToPointerConverter* m_AIIDToPointerConverter = nullptr;  // 28
    const THostSettings* m_HostSettings = nullptr;              // 29, not owned
    CGraphicCore* m_GraphicCore = nullptr;                      // 30
    DMMIHandlerInterface* m_MMIController = nullptr;            // 31
    CConnectionManagerElement* m_AIGlobalRoot = nullptr;        // 32
    CConfiguration* m_Configuration = nullptr;                  // 33
    CCountyRevPos* m_CountyRevPos = nullptr;                    // 34
    uint32_t m_DataSignature = 0;                               // 35
    uint32_t m_PrototypeChecksum = 0;                           // 36
    // The largest element class the libraries above the engine will register, told by the
    // host before the engine starts, so the element chunk fits it (0 and null: none told).
    size_t m_LargestLibraryClassSize = 0;
    const char* m_LargestLibraryClassName = nullptr;
    uint32_t m_CompatibilityValue = 0;
    // Set by the server element on the distributor thread, read by the interface.
    // As 64 bits: the id's two halves are only 4-aligned, which is not lock-free everywhere.
    std::atomic<uint64_t> m_ServerElementID{NullElementID.Get64()};

private:
    // The process-end request: written once by its first caller, then published.
    std::atomic<bool> m_EndClaimed{false};
    std::atomic<bool> m_EndRequested{false};
    int32_t m_RequestedExitCode = 0;
    char m_EndReason[128] = {};
};

// Copies at most size - 1 characters, keeping the low byte of each, and terminates; leaves
// the buffer alone when size is 0 or 1. Returns out.
BEDROCK_API char* CopyWideToNarrow(char* out, const char16_t* text, uint32_t size);

// This library's core object (each library keeps its own, hidden).
extern CCoreGlobals* CoreGlobals;

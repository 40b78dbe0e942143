/*
 * Builds the engine's services in dependency order, runs them and takes them down again.
 * CoreGlobalsCreate makes the object and calls Create, whose steps fill the members of the shared
 * CoreGlobals; the first step that fails ends start-up, and the destructor then removes whatever
 * exists. Later calls start and poll communication and logger, react to the client player and to a
 * lost connection, and load content constants. Shutdown stops the running parts and must come
 * before destruction, which frees them. The class itself keeps the role settings, the allocation
 * sizes and flags that say which callbacks and references have to be undone.
 */
#include "bedrock/core/CEngineCoreGlobals.h"
#include <algorithm>
#include <new>
#include "bedrock/ai/CAIKnowledgeDB.h"
#include "bedrock/ai/CALSentence.h"
#include "bedrock/ai/TALElementServices.h"
#include "bedrock/containers/CChunkBasedList.h"
#include "bedrock/core/CBackUpSystem.h"
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/core/CGarbageCollection.h"
#include "bedrock/core/CGraphicCore.h"
#include "bedrock/core/EngineRegistrations.h"
#include "bedrock/core/PrototypeBackup.h"
#include "bedrock/distributor/CDistributor.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/CHighLevelElement.h"
#include "bedrock/identity/CIDToPointerConverter.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "bedrock/elements/CLowLevelDummyElement.h"
#include "bedrock/elements/CPath.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/map/CCountyRevPos.h"
#include "bedrock/map/CMapTableRepository.h"
#include "bedrock/map/CRevPosHTAI.h"
#include "bedrock/map/CRevPosHTCached.h"
#include "bedrock/math/CMathLib.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/process/Process.h"
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CNullTransport.h"

// Set by CoreGlobalsCreate before Create runs, so start-up steps can already reach the engine
// through it. The destructor clears it only while it still points at the object being destroyed.
CEngineCoreGlobals* pEngineCoreGlobals = nullptr;
// Both switches are static because they are read before the engine object exists.
// RegisterTreeCheck looks at them once, so a change after start-up does not add or remove the tick
// callback.
bool CEngineCoreGlobals::s_ValidTree = false;
bool CEngineCoreGlobals::s_ValidElements = false;

namespace
{
const char* c_DebugIni = "../DataFiles/Debug.ini";
const char* c_QuelvarisIni = "../DataFiles/Quelvaris.ini";
constexpr uint32_t c_TimerHaltWaitMs = 2000;
constexpr uint32_t c_ServerTickMsgType = 16;
constexpr uint32_t c_DisconnectionMsgType = 3;
constexpr uint8_t c_DisconnectedByServer = 3;
constexpr uint8_t c_PlayerElementType = 2;
const char* c_ClientIni = "../DataFiles/Client.ini";
constexpr uint32_t c_CreatePrototypeTotalSize = 104;
constexpr uint16_t c_CreatePrototypeMsgType = 18;
constexpr uint32_t c_PrototypeBackupChunks = 10000;
constexpr uint32_t c_TransferMapInfoTotalSize = 1101;
constexpr uint16_t c_TransferMapInfoMsgType = 39;
// A back-up record is the message image from the type word on.
constexpr uint32_t c_BackupRecordHeaderSize = CMsg::c_HeaderSize - CMsg::c_OffTypeWord;
}  // namespace

CEngineCoreGlobals::CEngineCoreGlobals(CCoreGlobals* core) : CBaseGlobal(core) {}

void CEngineCoreGlobals::ReadDebugSwitches()
{
    // A missing key gives 0, so both checks are off unless Debug.ini turns them on.
    s_ValidTree = GetPrivateProfileInt("Debug", "ValidTree", 0, c_DebugIni) != 0;
    s_ValidElements = GetPrivateProfileInt("Debug", "ValidElements", 0, c_DebugIni) != 0;
}

bool CEngineCoreGlobals::StartupFailed(const char* what)
{
    // Returns false in every case, which lets a creation step log its reason and fail in a single
    // return statement.
    GLog(lmCore, lsCrash, "Engine start-up stopped: %s could not be created\n", what);
    return false;
}

// The construction order: later services use earlier ones.
bool CEngineCoreGlobals::Create()
{
    QV_ASSERT(CoreGlobals, lmCore);
    // The && chain stops at the first step that returns false, so later steps may rely on the
    // members that earlier ones set. Moving a step up can hand a service a null pointer: the
    // element class registry, for example, receives the element allocator and the configuration in
    // its constructor.
    return CreateLogger()                     // logger, member 8
           && ChooseRoleSettings()            // log file name, allocation keys
           && CreateMathLib()                 // member 7
           && CreateComm()                    // member 4
           && CreateElementsAllocator()       // member 10
           && ReferenceListNodeAllocator()    // shared list-node allocator
           && CreateConfiguration()           // member 33, then ReadConfiguration
           && CreateTimer()                   // member 6
           && CreateElementTypeMngr()         // member 9
           && CreateIDToPointerConverter()    // member 14
           && CreateRevPosHT()                // member 11
           && CreateCountyRevPos()            // member 34
           && CreateDistributor()             // member 5
           && CreateAIIDToPointerConverter()  // member 28
           && RegisterDistributorHandlers()   // types 16 and 3
           && CreateGarbageCollection()       // started: tick callback, type 33
           && CreateDummyElement()            // in an element chunk
           && CreateMapTableRepository()      // member 21
           && CreateBackUpSystem()            // member 22
           && CreateGraphicCore()             // member 30, role 0
           && CreatePathAllocator()           // member 27
           && CreateAIServices()              // members 26, 19, 12, 13: roles 0, 1, 8
           && RegisterEngineTypes()           // engine message types and element classes
           && CreateWorldRoot()               // member 15
           && CreateAIWorldRoot()             // member 32
           && CreateDiplomacy()               // member 20
           && InstallALElementServices()      // what AI conditions ask of the layers
           && SetRevPosDebugSwitches() && RegisterTreeCheck();
}

// The tear-down order; each step runs only for a service that exists.
CEngineCoreGlobals::~CEngineCoreGlobals()
{
    // Works for a half-built engine too, since CoreGlobalsCreate deletes the object when Create
    // fails. The steps test their member or flag first, or delete a pointer that may be null. The
    // order is not a plain reversal of Create: trees go while the timer, registry, spatial hash
    // and element allocator they use are still alive.
    if (!CoreGlobals)
        return;
    // The AI loops walk the element tree; a host that skipped StopAI must not have them
    // running while the trees below are deleted.
    StopAI();
    UnregisterDebugCallbacks();
    DeleteDiplomacy();
    DeleteWorldTree();
    DeleteBackUpSystem();
    DeleteAIWorldTree();
    DeletePathAllocator();
    DeleteGraphicCore();
    DeleteAIKnowledgeDB();
    UnregisterAILevelTick();
    DeleteConfiguration();
    DeleteMapTableRepository();
    DeleteDummyElement();
    DeleteGarbageCollection();
    DeleteDistributor();
    DeleteTimer();
    DeleteElementTypeMngr();
    DeleteRevPosLevels();
    DeleteIDToPointerConverters();
    ReleaseListNodeAllocator();
    DeleteElementsAllocator();
    DeleteMathLib();
    // One last round for communication and logger, after the deletion lines above have been queued
    // and before both services go.
    CEngineCoreGlobals::Poll();
    // Communication and logger are the engine's too; they go last so the lines above are
    // written and sent.
    DeleteComm();
    DeleteLogger();
    if (pEngineCoreGlobals == this)
        pEngineCoreGlobals = nullptr;
}

bool CEngineCoreGlobals::CreateLogger()
{
    // Success needs both a true result and a pointer. The member is reset on failure so the
    // destructor does not delete something half made.
    if (!LoggerCreate(&CoreGlobals->m_Logger) || !CoreGlobals->m_Logger)
    {
        CoreGlobals->m_Logger = nullptr;
        return StartupFailed("the logger");
    }
    return true;
}

bool CEngineCoreGlobals::ChooseRoleSettings()
{
    const bool smallOffline = GetPrivateProfileInt("Debug", "SmallOffline", 0, c_DebugIni) != 0;
    const bool smallServer = GetPrivateProfileInt("Debug", "SmallServer", 0, c_DebugIni) != 0;
    // The role decides the log file name, the allocation section to read and which optional
    // services are built. The two debug switches are passed in as well, so they can influence that
    // choice.
    m_RoleSetup = DescribeProcessRole(CoreGlobals->m_ProcessRole, GetCurrentProcessId(), smallOffline, smallServer);
    m_Allocation = ReadAllocationSettings(m_RoleSetup.m_AllocationSection, m_RoleSetup.m_AllocationFile);
    // This is why the logger is created first: lines written from here on go under the name chosen
    // for the role.
    CoreGlobals->m_Logger->SetLogFileName(m_RoleSetup.m_LogFileName.c_str());
    // Every key has a default: a settings file that is missing or that does not parse
    // still starts the client, with one line that names it.
    switch (CheckSettingsFile(m_RoleSetup.m_AllocationFile, m_RoleSetup.m_AllocationSection))
    {
    case sfMissing:
        GLog(lmCore, lsSevere, "Settings file %s not found; the defaults are used\n", m_RoleSetup.m_AllocationFile);
        break;
    case sfUnreadable:
        GLog(lmCore, lsSevere, "Settings file %s does not parse (no [section] read); the defaults are used\n",
             m_RoleSetup.m_AllocationFile);
        break;
    case sfNoSection:
        GLog(lmCore, lsSevere, "Settings file %s has no [%s]; the defaults are used\n", m_RoleSetup.m_AllocationFile,
             m_RoleSetup.m_AllocationSection);
        break;
    case sfRead: break;
    }
    // Later steps cast these sizes to uint32_t, where -1 would turn into 4294967295 and ask for an
    // enormous table. A negative value therefore ends start-up here. The maximum element size is
    // not in this test because CreateElementsAllocator corrects it instead.
    if (m_Allocation.m_EstimatedNoElements < 0 ||
        m_Allocation.m_NoElementsGrowth < 0 || m_Allocation.m_SizeOfRevPosDataTable < 0 ||
        m_Allocation.m_SizeOfRevPosZoomedDataTable < 0 || m_Allocation.m_SizeOfRevPosCountyDataTable < 0)
    {
        GLog(lmCore, lsCrash, "Allocation section %s of %s has a negative size\n",
             m_RoleSetup.m_AllocationSection, m_RoleSetup.m_AllocationFile);
        return false;
    }
    return true;
}

bool CEngineCoreGlobals::CreateMathLib()
{
    CoreGlobals->m_MathLib = new (std::nothrow) CMathLib();
    if (!CoreGlobals->m_MathLib)
        return StartupFailed("the math library");
    // The tables are built before the creation step returns, so later services find them ready.
    CoreGlobals->m_MathLib->BuildTables();
    GLog(lmCore, lsSevere, "MathLib Created\n");
    return true;
}

bool CEngineCoreGlobals::CreateComm()
{
    // The new object gets the logger, so this step has to follow CreateLogger.
    if (!CommCreate(CoreGlobals->m_Logger, &CoreGlobals->m_Comm) || !CoreGlobals->m_Comm)
    {
        CoreGlobals->m_Comm = nullptr;
        return StartupFailed("the communication object");
    }
    // The client without communication talks to nobody: the null transport in place of TCP.
    if (CoreGlobals->m_ProcessRole == prNoCommClient &&
        !CoreGlobals->m_Comm->SetTransport(std::unique_ptr<CTransport>(new (std::nothrow) CNullTransport())))
        return StartupFailed("the null transport");
    return true;
}

void CEngineCoreGlobals::DeleteComm()
{
    if (!CoreGlobals->m_Comm)
        return;
    // Communication is stopped before its object is freed, even if Poll has stopped it already
    // after a failure.
    CoreGlobals->m_Comm->Stop();
    delete CoreGlobals->m_Comm;
    CoreGlobals->m_Comm = nullptr;
}

void CEngineCoreGlobals::DeleteLogger()
{
    // No deletion line is logged here, because the logger that would write it is the object being
    // deleted. Clearing the member lets code that tests it see that the logger is gone.
    delete CoreGlobals->m_Logger;
    CoreGlobals->m_Logger = nullptr;
}

bool CEngineCoreGlobals::CreateElementsAllocator()
{
    // Every engine class, the dummy element and the largest class the host told of (the
    // content library's) must fit. Not given (or not a number): the largest class; given
    // too small: raised to it, since no element of that class could be built otherwise.
    size_t largest = sizeof(CLowLevelDummyElement);
    const char* largestName = "LowLevelDummyElement";
    // Finds the largest class among the engine's rows, starting from the dummy element. The name
    // is kept only for the log line below.
    for (const TEngineTypeRow& row : GetEngineTypeRows())
        if (row.m_ClassSize > largest)
        {
            largest = row.m_ClassSize;
            largestName = row.m_Name;
        }
    if (CoreGlobals->m_LargestLibraryClassSize > largest)
    {
        largest = CoreGlobals->m_LargestLibraryClassSize;
        largestName = CoreGlobals->m_LargestLibraryClassName ? CoreGlobals->m_LargestLibraryClassName : "?";
    }
    // With a largest class of 700 bytes, a setting of 0 gives 700 silently, 512 is raised to 700
    // with a log line, and 1024 stays as it is. Negative values take the raising path as well.
    int32_t chunkSize = m_Allocation.m_MaxElementSize;
    if (chunkSize == 0)
        chunkSize = static_cast<int32_t>(largest);
    else if (chunkSize < 0 || static_cast<size_t>(chunkSize) < largest)
    {
        GLog(lmCore, lsSevere,
             "MaxElementSize %d of section %s is below the largest element class, %s of %u bytes; raised to %u\n",
             chunkSize, m_RoleSetup.m_AllocationSection, largestName, static_cast<uint32_t>(largest),
             static_cast<uint32_t>(largest));
        chunkSize = static_cast<int32_t>(largest);
    }
    // The corrected size is written back, so later readers of the settings see the chunk size in
    // use and not the one from the file.
    m_Allocation.m_MaxElementSize = chunkSize;
    const uint32_t initial = static_cast<uint32_t>(m_Allocation.m_EstimatedNoElements);
    CoreGlobals->m_ElementsAllocator =
        new (std::nothrow) CAllocator(static_cast<uint32_t>(chunkSize), initial,
                                      static_cast<uint32_t>(m_Allocation.m_NoElementsGrowth), 0, 0, "Element Allocator");
    // An allocator that could not get its first chunks still exists as an object, so the chunk
    // count is compared with the request. The pointer stays in its member, and the destructor
    // frees it.
    if (!CoreGlobals->m_ElementsAllocator || CoreGlobals->m_ElementsAllocator->GetTotalChunks() < initial)
        return StartupFailed("the element allocator");
    return true;
}

bool CEngineCoreGlobals::ReferenceListNodeAllocator()
{
    // Allows three list nodes per expected element and six per entry of the main spatial table.
    // With 1000 elements and 500 entries that is 3 * 1000 + 6 * 500 = 6000 nodes; a growth of 200
    // elements adds 600 nodes at a time.
    const uint32_t initial = 3 * static_cast<uint32_t>(m_Allocation.m_EstimatedNoElements) +
                             6 * static_cast<uint32_t>(m_Allocation.m_SizeOfRevPosDataTable);
    const uint32_t growth = 3 * static_cast<uint32_t>(m_Allocation.m_NoElementsGrowth);
    if (!TChunkBasedListData<CBaseElement*>::CreateOrReference(initial, growth))
        return StartupFailed("the list-node allocator");
    // Recorded only after success, so that ReleaseListNodeAllocator gives back exactly one
    // reference, and none when this step failed or was never reached.
    m_ListNodeAllocatorReferenced = true;
    return true;
}

bool CEngineCoreGlobals::CreateConfiguration()
{
    if (!ConfigurationCreate(&CoreGlobals->m_Configuration) || !CoreGlobals->m_Configuration)
    {
        CoreGlobals->m_Configuration = nullptr;
        return StartupFailed("the configuration");
    }
    // Must follow the assignment of m_Configuration above, since CoreGlobals reads its values
    // through its own member.
    CoreGlobals->ReadConfiguration();
    return true;
}

bool CEngineCoreGlobals::CreateTimer()
{
    CoreGlobals->m_Timer = new (std::nothrow) CHighLevelTimer();
    if (!CoreGlobals->m_Timer)
        return StartupFailed("the timer");
    // Elements find the tick lists through this static pointer. It is set right after the timer is
    // made, before the dummy element and the two World roots are built. DeleteTimer takes it back.
    CLowLevelElement::SetTickingList(CoreGlobals->m_Timer);
    return true;
}

bool CEngineCoreGlobals::CreateElementTypeMngr()
{
    // The registry is handed the allocator and the configuration, so both must have been created
    // by now.
    CoreGlobals->m_EngineElementTypeMngr =
        new (std::nothrow) EngineElementTypeMngr(CoreGlobals->m_ElementsAllocator, CoreGlobals->m_Configuration);
    return CoreGlobals->m_EngineElementTypeMngr ? true : StartupFailed("the element class registry");
}

bool CEngineCoreGlobals::CreateIDToPointerConverter()
{
    // Elements are looked up by ID here; GetHostilityOf, for one, turns owner IDs into elements
    // through this table. The AI world has a table of its own, made later.
    CoreGlobals->m_IDToPointerConverter = new (std::nothrow) CIDToPointerConverter();
    return CoreGlobals->m_IDToPointerConverter ? true : StartupFailed("the element-ID table");
}

bool CEngineCoreGlobals::CreateRevPosHT()
{
    CRevPosHTCached* level = new (std::nothrow)
        CRevPosHTCached(static_cast<uint32_t>(m_Allocation.m_SizeOfRevPosDataTable),
                        static_cast<uint32_t>(m_Allocation.m_LogSizeOfRevPosHT), nullptr, 0,
                        CRevPosHTCached::c_CachedSquareSize);
    // Stored before it is checked and before the squares are set up. If InitSquares fails, the
    // destructor still finds the hash in its member and deletes it.
    CoreGlobals->m_RevPosHT = level;
    if (!level)
        return StartupFailed("the main spatial hash");
    if (!level->InitSquares())
        return StartupFailed("the main spatial hash's squares");
    // What a high-level element perceives comes from the hash it stands in.
    CHighLevelElement::SetPerceptionQuery(&CRevPosHTQueries::PerceiveAround);
    return true;
}

bool CEngineCoreGlobals::CreateCountyRevPos()
{
    CoreGlobals->m_CountyRevPos = new (std::nothrow)
        CCountyRevPos(static_cast<uint32_t>(m_Allocation.m_SizeOfRevPosCountyDataTable),
                      static_cast<uint32_t>(m_Allocation.m_LogSizeOfCountyRevPosHT), CCountyRevPos::c_CountySquareSize);
    if (!CoreGlobals->m_CountyRevPos)
        return StartupFailed("the county spatial hash");
    // The object is already in its member at this point, so a failed set-up leaves nothing behind
    // for this step to free.
    return CoreGlobals->m_CountyRevPos->InitSquares() ? true : StartupFailed("the county spatial hash's squares");
}

bool CEngineCoreGlobals::CreateDistributor()
{
    CoreGlobals->m_Distributor = new (std::nothrow) CDistributor();
    return CoreGlobals->m_Distributor ? true : StartupFailed("the distributor");
}

bool CEngineCoreGlobals::CreateAIIDToPointerConverter()
{
    CoreGlobals->m_AIIDToPointerConverter = new (std::nothrow) CIDToPointerConverter();
    return CoreGlobals->m_AIIDToPointerConverter ? true : StartupFailed("the AI element-ID table");
}

bool CEngineCoreGlobals::RegisterDistributorHandlers()
{
    // Handlers are static functions, so the distributor needs no engine object to call them. The
    // timer exists already, which matters because server ticks are routed to it.
    CoreGlobals->m_Distributor->RegisterHandler(c_ServerTickMsgType, &CHighLevelTimer::OnServerTick);
    CoreGlobals->m_Distributor->RegisterHandler(c_DisconnectionMsgType, &CEngineCoreGlobals::OnDisconnectionMsg);
    return true;
}

bool CEngineCoreGlobals::CreateGarbageCollection()
{
    // Built from the timer and the distributor, so it comes after both here and is deleted before
    // both at tear-down.
    m_GarbageCollection.reset(new (std::nothrow) CGarbageCollection(CoreGlobals->m_Timer, CoreGlobals->m_Distributor));
    if (!m_GarbageCollection)
        return StartupFailed("the garbage collection");
    m_GarbageCollection->Start();
    return true;
}

bool CEngineCoreGlobals::CreateDummyElement()
{
    // The dummy element lives in a chunk of the element allocator, which is why DeleteDummyElement
    // must run before DeleteElementsAllocator.
    m_DummyElement = CreateElementInChunk<CLowLevelDummyElement>(*CoreGlobals->m_ElementsAllocator, NullElementID,
                                                                 CoreGlobals->m_Timer);
    if (!m_DummyElement)
        return StartupFailed("the dummy element collection");
    // The cast asks whether the element also implements the pending-message interface. Only then
    // does the timer get a pointer to it; the timer is not given ownership, as DeleteDummyElement
    // frees the element.
    if (CTickPendingMessages* pending = dynamic_cast<CTickPendingMessages*>(m_DummyElement))
        CoreGlobals->m_Timer->SetPendingMessages(pending);
    return true;
}

bool CEngineCoreGlobals::CreateMapTableRepository()
{
    CoreGlobals->m_MapTableRepository = new (std::nothrow) CMapTableRepository();
    if (!CoreGlobals->m_MapTableRepository)
        return StartupFailed("the map table repository");
    // Faults in the map tables are logged and leave impassable defaults; start-up goes on.
    (void)CoreGlobals->m_MapTableRepository->ReadTables();
    return true;
}

bool CEngineCoreGlobals::CreateBackUpSystem()
{
    // Only the system itself is made here. Its caches are added by RegisterBackup, and stored data
    // is restored once the client player is known.
    CoreGlobals->m_BackUpSystem = new (std::nothrow) CBackUpSystem(*CoreGlobals);
    return CoreGlobals->m_BackUpSystem ? true : StartupFailed("the back-up system");
}

bool CEngineCoreGlobals::CreateGraphicCore()
{
    // A role without graphics counts as success, so start-up goes on. Code that uses this member
    // has to test it for null, as Shutdown does.
    if (!m_RoleSetup.m_HasGraphicCore)
        return true;
    CoreGlobals->m_GraphicCore = new (std::nothrow) CGraphicCore();
    return CoreGlobals->m_GraphicCore ? true : StartupFailed("the graphics core");
}

bool CEngineCoreGlobals::CreatePathAllocator()
{
    // One path record for every ten expected elements, plus one so the first request is never
    // zero: 1000 elements give 101 records, and 5 elements give 1.
    const uint32_t initial = static_cast<uint32_t>(m_Allocation.m_EstimatedNoElements) / 10 + 1;
    CoreGlobals->m_PathAllocator = new (std::nothrow)
        CAllocator(static_cast<uint32_t>(CPath::GetRecordSize()), initial, static_cast<uint32_t>(m_Allocation.m_NoElementsGrowth), 0, 0,
                   "Path Allocator");
    if (!CoreGlobals->m_PathAllocator || CoreGlobals->m_PathAllocator->GetTotalChunks() < initial)
        return StartupFailed("the path allocator");
    return true;
}

bool CEngineCoreGlobals::CreateAIServices()
{
    // Roles without AI skip the whole step successfully. The knowledge database and the two extra
    // spatial levels then stay unset, so their users test them first.
    if (!m_RoleSetup.m_HasAIServices)
        return true;
    CoreGlobals->m_AIKnowledgeDB = new (std::nothrow) CAIKnowledgeDB();
    if (!CoreGlobals->m_AIKnowledgeDB)
        return StartupFailed("the AI knowledge database");
    if (!CoreGlobals->m_AIKnowledgeDB->Setup())
        return StartupFailed("the AI knowledge database's set-up");
    // AI is active unless Quelvaris.ini turns it off. The services below are built either way; the
    // flag decides whether the AI level is processed on ticks.
    CoreGlobals->m_AIActive = GetPrivateProfileInt("AI", "Active", 1, c_QuelvarisIni) != 0;

    const uint32_t poolSize = static_cast<uint32_t>(m_Allocation.m_SizeOfRevPosZoomedDataTable);
    const uint32_t logSize = static_cast<uint32_t>(m_Allocation.m_LogSizeOfZoomedRevPosHT);
    // The three levels form a chain: this one is built on the main hash, and the zoomed one below
    // is built on this one. The main hash must therefore exist already, and DeleteRevPosLevels
    // goes through the chain from the far end.
    CoreGlobals->m_RevPosHTAI = new (std::nothrow)
        CRevPosHTAI(poolSize, logSize, CoreGlobals->m_RevPosHT, 2, CRevPosHTCached::c_CachedSquareSize);
    if (!CoreGlobals->m_RevPosHTAI || !CoreGlobals->m_RevPosHTAI->InitSquares())
        return StartupFailed("the AI spatial-hash level");
    CRevPosHTCached* zoomed = new (std::nothrow)
        CRevPosHTCached(poolSize, logSize, CoreGlobals->m_RevPosHTAI, 1, CRevPosHTCached::c_CachedSquareSize);
    // Stored before the check, so a level whose squares could not be set up is still freed by the
    // destructor.
    CoreGlobals->m_RevPosHTZoomed = zoomed;
    if (!zoomed || !zoomed->InitSquares())
        return StartupFailed("the second zoomed spatial-hash level");

    if (m_RoleSetup.m_HasAILevelTick && CoreGlobals->m_AIActive)
    {
        CoreGlobals->m_Timer->RegisterTickCallback(&CRevPosHTAI::ProcessAILevelCallback, CoreGlobals->m_RevPosHTAI);
        // UnregisterAILevelTick relies on this flag, because the callback is present only for some
        // roles and only with AI active.
        m_AILevelTickRegistered = true;
    }
    return true;
}

bool CEngineCoreGlobals::RegisterEngineTypes()
{
    // Before the roots exist; the registry checks every class against the element chunk size.
    const uint32_t classes =
        ::RegisterEngineTypes(CoreGlobals->m_Comm->GetRegistry(), *CoreGlobals->m_EngineElementTypeMngr,
                              *CoreGlobals->m_ElementsAllocator, ReadConsistencyCheckLevel());
    GLog(lmCore, lsSevere, "Registered engine message types and %u element classes\n", classes);
    return true;
}

bool CEngineCoreGlobals::CreateWorldRoot()
{
    // Built in a chunk of the element allocator like other elements, so the tree has to be deleted
    // before that allocator. The last argument is the visible difference from the AI root, which
    // uses the same ID.
    CConnectionManagerElement* root = CreateElementInChunk<CConnectionManagerElement>(
        *CoreGlobals->m_ElementsAllocator, WorldElementID, false);
    CoreGlobals->m_GlobalRoot = root;
    if (!root)
        return StartupFailed("the World root");
    root->SetElementName(u"World");
    // The tree check skips elements below this state, so from here on the root itself is checked.
    root->SetElementState(esPresent);
    // Gives the timer the root. DeleteTree later searches the tick lists of all stages for it,
    // since the root may stand in more than one of them.
    if (CLowLevelElement* ticking = dynamic_cast<CLowLevelElement*>(root))
        CoreGlobals->m_Timer->SetWorldRoot(ticking);
    return true;
}

bool CEngineCoreGlobals::CreateAIWorldRoot()
{
    // Shares WorldElementID with the main root. Unlike that one it is not handed to the timer as
    // World root.
    CConnectionManagerElement* root = CreateElementInChunk<CConnectionManagerElement>(
        *CoreGlobals->m_ElementsAllocator, WorldElementID, true);
    CoreGlobals->m_AIGlobalRoot = root;
    if (!root)
        return StartupFailed("the AI World root");
    root->SetElementState(esGraphicInitial);
    return true;
}

bool CEngineCoreGlobals::CreateDiplomacy()
{
    // The table's row and column counts come from the same role section and file as the other
    // allocation sizes, so ChooseRoleSettings must have run.
    CoreGlobals->m_Diplomacy = new (std::nothrow) CDiplomacy(
        CoreGlobals->m_Timer, ReadDiplomacySettings(m_RoleSetup.m_AllocationSection, m_RoleSetup.m_AllocationFile));
    if (!CoreGlobals->m_Diplomacy)
        return StartupFailed("the diplomacy table");
    // Players answer the table's questions (default hostility, client control, notices).
    CPlayerElement::InstallPlayerServices(CoreGlobals->m_Diplomacy);
    // Players pass AI transfer messages on through this static function, which hands them to the
    // host. DeleteDiplomacy removes the handler again.
    CPlayerElement::SetAITransferHandler(&CEngineCoreGlobals::HandAITransferToHost);
    return true;
}

namespace
{
bool GetAIVariableOf(const CMapLocatedElement& element, int32_t number, CVariant& out)
{
    // The const_cast is needed because the service hands over a const element, while the cast and
    // the call below go through a non-const one.
    auto* thinking = dynamic_cast<CHighLevelElement*>(const_cast<CMapLocatedElement*>(&element));
    // Fails for elements that are not high-level ones and for numbers outside 0 to
    // _NUMBER_OF_AI_VARIABLES_ - 1. The output is left untouched then, so callers must look at the
    // result.
    if (!thinking || number < 0 || number >= _NUMBER_OF_AI_VARIABLES_)
        return false;
    out = thinking->GetAIVariable(number).m_Value;
    return true;
}

CMapLocatedElement* GetAIDataElementOf(const CMapLocatedElement& element, uint32_t index)
{
    const auto* thinking = dynamic_cast<const CHighLevelElement*>(&element);
    const TAIVariantTable* table = thinking ? thinking->GetVariantTable() : nullptr;
    // Null stands for three cases: the element is not a high-level one, it has no table, or the
    // index is too large. An entry that is itself null looks the same to the caller.
    return table && index < c_VariantTableSize ? table->m_Elements[index] : nullptr;
}

bool GetAttributeOf(const CMapLocatedElement& element, uint32_t index, int32_t& value)
{
    // Only elements with an attribute layer can answer. For others the result is false and the
    // value is not written.
    auto* attributes = dynamic_cast<CAttributeElement*>(const_cast<CMapLocatedElement*>(&element));
    if (!attributes)
        return false;
    value = attributes->GetAttribute(static_cast<int32_t>(index));
    return true;
}

int32_t GetHostilityOf(const TUniqueID& fromOwner, const TUniqueID& toOwner)
{
    // Each pointer is tested because AI conditions may ask about owners the client does not know.
    // The look-up goes through both IDs to elements, since the diplomacy table compares elements
    // and not bare IDs.
    CDiplomacy* diplomacy = CoreGlobals ? CoreGlobals->m_Diplomacy : nullptr;
    CIDToPointerConverter* table = CoreGlobals ? CoreGlobals->m_IDToPointerConverter : nullptr;
    auto* from = dynamic_cast<CMapLocatedElement*>(table ? table->FindElement(fromOwner) : nullptr);
    auto* to = dynamic_cast<CMapLocatedElement*>(table ? table->FindElement(toOwner) : nullptr);
    // Owners the client does not hold count as neutral, as the World root's elements do.
    return diplomacy && from && to ? diplomacy->GetHostility(*from, *to) : c_NeutralHostility;
}
}  // namespace

bool CEngineCoreGlobals::InstallALElementServices()
{
    // Gathers the four look-ups above and installs them together. This comes after
    // CreateDiplomacy, so the hostility look-up has a table to ask from the start.
    TALElementServices services;
    services.m_GetAIVariable = &GetAIVariableOf;
    services.m_GetAIDataElement = &GetAIDataElementOf;
    services.m_GetAttribute = &GetAttributeOf;
    services.m_GetHostility = &GetHostilityOf;
    SetALElementServices(services);
    // Tells DeleteDiplomacy to put back an empty set of services, even if the diplomacy table
    // itself is missing.
    m_ALServicesInstalled = true;
    return true;
}

bool CEngineCoreGlobals::HandAITransferToHost(CMsg& msg)
{
    // Without a core or host settings the message is reported as not handled.
    const THostSettings* settings = CoreGlobals ? CoreGlobals->GetHostSettings() : nullptr;
    return settings && settings->HandleAITransferMsg(msg);
}

bool CEngineCoreGlobals::SetRevPosDebugSwitches()
{
    CRevPosHTQueries* level = CoreGlobals->m_RevPosHT;
    level->m_SendConsistencyToClients = GetPrivateProfileInt("Consistency", "SendToClients", 0, c_DebugIni) != 0;
    level->m_DebugLevel = GetPrivateProfileInt("Debug", "RevPos", 0, c_DebugIni);
    // Any level other than 0 adds a validation of the active list on ticks. The callback is
    // registered with this hash pointer, and the same pair must be given to unregister it.
    if (level->m_DebugLevel != 0)
    {
        CoreGlobals->m_Timer->RegisterTickCallback(&CRevPosHTQueries::ValidateActiveListCallback, level);
        m_RevPosDebugTickRegistered = true;
    }
    return true;
}

bool CEngineCoreGlobals::RegisterTreeCheck()
{
    // Either switch is enough to register the one tree check.
    if (s_ValidTree || s_ValidElements)
    {
        CoreGlobals->m_Timer->RegisterTickCallback(&CEngineCoreGlobals::TreeCheckCallback, this);
        m_TreeCheckRegistered = true;
    }
    return true;
}

void CEngineCoreGlobals::TreeCheckCallback(void*, uint32_t)
{
    // Queues and tick lists belong to the distributor thread, which runs this callback.
    CConnectionManagerElement* world = CoreGlobals ? CoreGlobals->m_GlobalRoot : nullptr;
    // Walks the whole World tree depth first. A null root, as during an incomplete start-up,
    // simply gives no iterations.
    for (CBTreeElement* at = world; at; at = at->GetNextTreeElementDFS())
    {
        const CLowLevelElement* element = dynamic_cast<const CLowLevelElement*>(at);
        if (!element || element->GetElementState() < esPresent)
            continue;
        // Fires for an element that has messages waiting while its tick stage is anything other
        // than etsNotInList. An empty queue passes in any stage.
        QV_ASSERT_TEXT(element->GetMsgQueue().IsEmpty() || element->GetTickStage() == etsNotInList,
                       "(tmpElement->IsMsgQueueEmpty()) || (tmpElement->GetTickStage()==etsNotInList)", lmCore);
    }
}

namespace
{
void LogDeleted(const char* line)
{
    // The text goes through "%s" and not as the format itself, so a percent sign in a line could
    // not be taken for a conversion.
    GLog(lmCore, lsSevere, "%s", line);
}

// The timer's tick lists must not keep an element that goes: its own list entry, and the
// root's place at the head of every stage.
void ForgetInTickLists(CHighLevelTimer* timer, CBTreeElement* element, bool root)
{
    auto* ticking = dynamic_cast<CLowLevelElement*>(static_cast<CEngineElement*>(element));
    if (!timer || !ticking)
        return;
    // Enough for ordinary elements, which have one entry at most to remove. Elements without a
    // ticking layer have returned above.
    timer->RemoveFromTickList(*ticking);
    // Only for the root is each stage searched, because its entries are not covered by the single
    // removal above.
    for (int32_t stage = 0; root && stage < c_TickStageCount; ++stage)
    {
        TTickElementList& list = timer->GetTickList(stage);
        for (TTickElementList::iterator at = list.Begin(); at != list.End();)
            if (*at == ticking)
                at = list.Erase(at);
            else
                ++at;
    }
}

// Deletes a tree in walk-back order: children before parents, the root last.
void DeleteTree(CConnectionManagerElement* root, CRevPosHTQueries* level, CHighLevelTimer* timer)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    // Everything leaves the spatial hash before anything goes: a map that went first would
    // otherwise be read, freed, by the elements on it as they leave.
    for (CBTreeElement* at = root->GetFirstTreeElementWalkBack(); at; at = at->GetNextTreeElementWalkBack())
        if (auto* located = dynamic_cast<CMapLocatedElement*>(static_cast<CEngineElement*>(at)))
            located->LeaveSpatialHash();
    CBTreeElement* element = root->GetFirstTreeElementWalkBack();
    while (element)
    {
        // Fetched before the deletion, as the current element can no longer be asked once it is
        // freed. The successor is still valid because children come before their parents in this
        // order.
        CBTreeElement* next = element->GetNextTreeElementWalkBack();
        ForgetInTickLists(timer, element, element == root);
        // Odd server sequences can leave a registry template in the tree: the registry deletes it.
        if (element != root && types && types->HoldsElement(static_cast<CEngineElement*>(element)))
            (void)element->RemoveSelf();
        else
            delete static_cast<CEngineElement*>(element);
        element = next;
    }
    // The squares the leaving elements kept active close before the check.
    if (level)
    {
        level->ProcessSquareDeactivations();
        level->ValidateActiveList();
    }
}
}  // namespace

void CEngineCoreGlobals::UnregisterDebugCallbacks()
{
    // Without a timer no callback can have been registered, since both were added through it.
    CHighLevelTimer* timer = CoreGlobals->m_Timer;
    if (!timer)
        return;
    if (m_TreeCheckRegistered)
        (void)timer->UnregisterTickCallback(&CEngineCoreGlobals::TreeCheckCallback, this);
    // The hash pointer passed here must be the one used for registration, so this step comes long
    // before DeleteRevPosLevels clears the member.
    if (m_RevPosDebugTickRegistered)
        (void)timer->UnregisterTickCallback(&CRevPosHTQueries::ValidateActiveListCallback, CoreGlobals->m_RevPosHT);
    m_TreeCheckRegistered = m_RevPosDebugTickRegistered = false;
}

void CEngineCoreGlobals::DeleteDiplomacy()
{
    // The hostility look-up must not reach the table once it is gone.
    if (m_ALServicesInstalled)
        SetALElementServices(TALElementServices{});
    m_ALServicesInstalled = false;
    if (!CoreGlobals->m_Diplomacy)
        return;
    // Undone before the table goes, as it was installed together with it.
    CPlayerElement::SetAITransferHandler(nullptr);
    delete CoreGlobals->m_Diplomacy;
    CoreGlobals->m_Diplomacy = nullptr;
    LogDeleted("Deleted Diplomacy\n");
}

void CEngineCoreGlobals::DeleteWorldTree()
{
    if (!CoreGlobals->m_GlobalRoot)
        return;
    // Needs the timer, the registry, the spatial hash and the element allocator, all of which are
    // deleted later in the tear-down. The root pointer is cleared only after the whole tree is
    // gone.
    DeleteTree(CoreGlobals->m_GlobalRoot, CoreGlobals->m_RevPosHT, CoreGlobals->m_Timer);
    CoreGlobals->m_GlobalRoot = nullptr;
    LogDeleted("Deleted all elements under the World tree\n");
}

void CEngineCoreGlobals::DeleteBackUpSystem()
{
    if (!CoreGlobals->m_BackUpSystem)
        return;
    delete CoreGlobals->m_BackUpSystem;
    CoreGlobals->m_BackUpSystem = nullptr;
    LogDeleted("Deleted Backup sub system\n");
}

void CEngineCoreGlobals::DeleteAIWorldTree()
{
    if (!CoreGlobals->m_AIGlobalRoot)
        return;
    // Passes no spatial level, so the closing of squares and the list check at the end of
    // DeleteTree are left out for this tree.
    DeleteTree(CoreGlobals->m_AIGlobalRoot, nullptr, CoreGlobals->m_Timer);
    CoreGlobals->m_AIGlobalRoot = nullptr;
    LogDeleted("Deleted all elements under the AI World tree\n");
}

void CEngineCoreGlobals::DeletePathAllocator()
{
    if (!CoreGlobals->m_PathAllocator)
        return;
    // Comes after both trees, so the elements are gone before the chunks for path records are.
    delete CoreGlobals->m_PathAllocator;
    CoreGlobals->m_PathAllocator = nullptr;
    LogDeleted("Deleted Path allocator\n");
}

void CEngineCoreGlobals::DeleteGraphicCore()
{
    if (CoreGlobals->m_GraphicCore)
    {
        delete CoreGlobals->m_GraphicCore;
        CoreGlobals->m_GraphicCore = nullptr;
        LogDeleted("Deleted generic graphic core\n");
    }
}

void CEngineCoreGlobals::DeleteAIKnowledgeDB()
{
    if (!CoreGlobals->m_AIKnowledgeDB)
        return;
    delete CoreGlobals->m_AIKnowledgeDB;
    CoreGlobals->m_AIKnowledgeDB = nullptr;
    LogDeleted("Deleted primary AI database\n");
}

void CEngineCoreGlobals::UnregisterAILevelTick()
{
    // Needs both the timer and the AI level still in place, so it runs ahead of DeleteTimer and
    // DeleteRevPosLevels. The flag is cleared even without a timer, because then there is nothing
    // left to undo.
    if (m_AILevelTickRegistered && CoreGlobals->m_Timer)
        (void)CoreGlobals->m_Timer->UnregisterTickCallback(&CRevPosHTAI::ProcessAILevelCallback,
                                                           CoreGlobals->m_RevPosHTAI);
    m_AILevelTickRegistered = false;
}

void CEngineCoreGlobals::DeleteConfiguration()
{
    if (!CoreGlobals->m_Configuration)
        return;
    // Released through its own Destroy call and not with delete, unlike the other services here.
    CoreGlobals->m_Configuration->Destroy();
    CoreGlobals->m_Configuration = nullptr;
    LogDeleted("Deleted Configfiles\n");
}

void CEngineCoreGlobals::DeleteMapTableRepository()
{
    if (!CoreGlobals->m_MapTableRepository)
        return;
    delete CoreGlobals->m_MapTableRepository;
    CoreGlobals->m_MapTableRepository = nullptr;
    GLog(lmContent, lsSevere, "Deleted Map Repository\n");
}

void CEngineCoreGlobals::DeleteDummyElement()
{
    if (!m_DummyElement)
        return;
    // Deleted through CEngineElement, the same base that DeleteTree uses for tree elements in
    // chunks.
    delete static_cast<CEngineElement*>(m_DummyElement);
    m_DummyElement = nullptr;
    LogDeleted("Deleted dummy Element Collection\n");
}

void CEngineCoreGlobals::DeleteGarbageCollection()
{
    if (!m_GarbageCollection)
        return;
    // Held by a smart pointer in this class, so the reset is the deletion. It must precede
    // DeleteDistributor and DeleteTimer, since the object was given both.
    m_GarbageCollection.reset();
    LogDeleted("Deleted Garbage Collection\n");
}

void CEngineCoreGlobals::DeleteDistributor()
{
    if (!CoreGlobals->m_Distributor)
        return;
    delete CoreGlobals->m_Distributor;
    CoreGlobals->m_Distributor = nullptr;
    LogDeleted("Deleted distributor\n");
}

void CEngineCoreGlobals::DeleteTimer()
{
    if (!CoreGlobals->m_Timer)
        return;
    // The static pointer is cleared only if it is still this timer; a list set by someone else is
    // left alone. Without this step elements could reach a freed timer.
    if (CLowLevelElement::GetTickingList() == CoreGlobals->m_Timer)
        CLowLevelElement::SetTickingList(nullptr);
    delete CoreGlobals->m_Timer;
    CoreGlobals->m_Timer = nullptr;
    LogDeleted("Deleted Timer (low and High)\n");
}

void CEngineCoreGlobals::DeleteElementTypeMngr()
{
    if (!CoreGlobals->m_EngineElementTypeMngr)
        return;
    delete CoreGlobals->m_EngineElementTypeMngr;
    CoreGlobals->m_EngineElementTypeMngr = nullptr;
    LogDeleted("Deleted Element Class Registry and class factory\n");
}

void CEngineCoreGlobals::DeleteRevPosLevels()
{
    // Cleared first, because the query installed by CreateRevPosHT works on the hashes deleted
    // below.
    CHighLevelElement::SetPerceptionQuery(nullptr);
    delete CoreGlobals->m_CountyRevPos;
    CoreGlobals->m_CountyRevPos = nullptr;
    CRevPosHTQueries* levels[3] = {CoreGlobals->m_RevPosHT, CoreGlobals->m_RevPosHTAI, CoreGlobals->m_RevPosHTZoomed};
    // From the last level down to the main one: index 2 was built on index 1, and index 1 on index
    // 0. Levels a role never had are skipped, and the index in the log line tells which one went.
    for (int index = 2; index >= 0; --index)
    {
        if (!levels[index])
            continue;
        delete levels[index];
        GLog(lmCore, lsSevere, "Deleted Mapping data structure (RevPosHT) %d\n", index);
    }
    CoreGlobals->m_RevPosHT = nullptr;
    CoreGlobals->m_RevPosHTAI = nullptr;
    CoreGlobals->m_RevPosHTZoomed = nullptr;
}

void CEngineCoreGlobals::DeleteIDToPointerConverters()
{
    // Both ID tables outlive the element trees, which are deleted much earlier in the tear-down.
    if (CoreGlobals->m_AIIDToPointerConverter)
    {
        delete CoreGlobals->m_AIIDToPointerConverter;
        CoreGlobals->m_AIIDToPointerConverter = nullptr;
        LogDeleted("Deleted AI ID to Pointer converter\n");
    }
    if (CoreGlobals->m_IDToPointerConverter)
    {
        delete CoreGlobals->m_IDToPointerConverter;
        CoreGlobals->m_IDToPointerConverter = nullptr;
        LogDeleted("Deleted ID to Pointer converter\n");
    }
}

void CEngineCoreGlobals::ReleaseListNodeAllocator()
{
    // Gives back the reference taken by CreateOrReference. The guard keeps a failed start-up from
    // releasing a reference it never had.
    if (m_ListNodeAllocatorReferenced)
        TChunkBasedListData<CBaseElement*>::Release();
    m_ListNodeAllocatorReferenced = false;
}

void CEngineCoreGlobals::DeleteElementsAllocator()
{
    if (!CoreGlobals->m_ElementsAllocator)
        return;
    const CAllocator* allocator = CoreGlobals->m_ElementsAllocator;
    // Chunks not returned by now belong to elements nobody deleted. With 5000 chunks in total and
    // 4990 available, the line reports 10; with none left over nothing is logged.
    if (const uint32_t left = allocator->GetTotalChunks() - allocator->GetAvailableChunks())
        GLog(lmCore, lsSevere, "%u element chunks still in use at tear-down\n", left);
    delete CoreGlobals->m_ElementsAllocator;
    CoreGlobals->m_ElementsAllocator = nullptr;
    LogDeleted("Deleted elements allocator\n");
}

void CEngineCoreGlobals::DeleteMathLib()
{
    if (!CoreGlobals->m_MathLib)
        return;
    delete CoreGlobals->m_MathLib;
    // Cleared as well: a later reader must not find a freed library.
    CoreGlobals->m_MathLib = nullptr;
    LogDeleted("Deleted Math library\n");
}

void CEngineCoreGlobals::Start()
{
    // A communication that does not start is logged, but the engine goes on. The transport may be
    // missing, so its name is asked for only when there is one.
    if (CoreGlobals->m_Comm && !CoreGlobals->m_Comm->Start())
        GLog(lmCore, lsSevere, "Communication did not start (transport %s)\n",
             CoreGlobals->m_Comm->GetTransport() ? CoreGlobals->m_Comm->GetTransport()->GetName() : "none");
    if (CoreGlobals->m_Logger)
        (void)CoreGlobals->m_Logger->Start();
}

void CEngineCoreGlobals::Poll()
{
    // A failed service stays in its member: other threads may be using it right now.
    if (CoreGlobals->m_Comm && !m_CommFailed && CoreGlobals->m_Comm->Poll() == 0)
    {
        m_CommFailed = true;
        GLog(lmCore, lsSevere, "Communication failed; it is stopped\n");
        CoreGlobals->m_Comm->Stop();
    }
    if (CoreGlobals->m_Logger && !m_LoggerFailed && !CoreGlobals->m_Logger->Poll())
    {
        m_LoggerFailed = true;
        // Goes to standard error because the logger cannot be trusted to write about its own
        // failure.
        LogToStandardError(lmCore, lsSevere, "The logger failed; it is no longer polled\n");
    }
}

void CEngineCoreGlobals::OnPlayerIdKnown(CPlayerElement* player)
{
    // Until the ID is known the log keeps the name chosen for the process role. A null player
    // changes nothing.
    if (player)
        RenameLogForPlayer(player->GetUniqueID());
}

bool CEngineCoreGlobals::CheckElementPair(uint8_t type, int32_t, CBaseElement* element, CPlayerElement* player,
                                          int32_t, int32_t, int32_t)
{
    // Only the type, the element and the player matter to this check; the unnamed numbers are
    // ignored.
    return CheckElementPairOf(type, element, player);
}

void CEngineCoreGlobals::RenameLogForPlayer(TUniqueID playerId)
{
    if (CoreGlobals->m_Logger)
        CoreGlobals->m_Logger->SetLogFileName(
            GetPlayerLogFileName(CoreGlobals->m_ProcessRole, playerId.Get64()).c_str());
}

void CEngineCoreGlobals::OnClientPlayerSet(CPlayerElement* player)
{
    // The AI threads start with the timer, and only when the AI flag is set.
    QV_ASSERT_TEXT(player, "&newPlayer", lmCore);
    ClientPlayerSet(*player);
}

void CEngineCoreGlobals::OnNetworkDisconnected(int32_t)
{
    // The default elements are told before the timer stops, while ticking can still go on.
    ForEachDefaultElement([](CMapLocatedElement& element) { element.UnnamedSlot15(); });
    GLog(lmCore, lsSevere, "Network disconnected! stopping timers\n");
    if (CoreGlobals->m_Timer)
        CoreGlobals->m_Timer->Stop();
}

void CEngineCoreGlobals::ClientPlayerSet(CMapLocatedElement& player)
{
    CRevPosHTQueries* main = CoreGlobals->m_RevPosHT;
    // The caller must already have made the player the controller of the main hash. This method
    // copies that setting to the other levels and does not establish it.
    QV_ASSERT_TEXT(main && main->m_HTController == &player, "CoreGlobals->GetRevPosHT().m_HTController == &newPlayer",
                   lmCore);
    // The extra levels exist only for roles with AI services, hence the tests.
    if (CoreGlobals->m_RevPosHTZoomed)
        CoreGlobals->m_RevPosHTZoomed->m_HTController = main->m_HTController;
    if (CoreGlobals->m_RevPosHTAI)
        CoreGlobals->m_RevPosHTAI->m_HTController = main->m_HTController;
    if (CoreGlobals->m_Timer)
        CoreGlobals->m_Timer->Start();
    // The player is set before Restore, so the back-up system knows whose data it is to load. The
    // tick that comes back and the result are not used, and a failed restore does not stop the
    // method.
    if (CBackUpSystem* backup = CoreGlobals->m_BackUpSystem)
    {
        const TUniqueID id = player.GetUniqueID();
        backup->SetPlayer(TUniqueID::FromParts(id.GetLowPart(), id.GetHighPart()));
        int32_t tick = 0;
        (void)backup->Restore(&tick);
    }
    // Told last, after the timer has been started and the restore attempted.
    ForEachDefaultElement([](CMapLocatedElement& element) { element.UnnamedSlot14(); });
}

bool CEngineCoreGlobals::CheckElementPairOf(uint8_t type, const CEngineElement* element,
                                            const CEngineElement* player)
{
    // Elements at or below the garbage state count as unusable, the same as a null element or
    // player.
    if (!element || element->GetElementState() <= esGarbage || !player)
        return false;
    const EngineElementTypeMngr* classes = CoreGlobals ? CoreGlobals->m_EngineElementTypeMngr : nullptr;
    QV_ASSERT(classes, lmCore);
    // The second element must be a player or a class the registry counts as one; otherwise the
    // pair is refused.
    if (!classes->IsElementOfType(player->GetType(), c_PlayerElementType))
        return false;
    // The type decides how strict the check is. An out-of-range or non-player type accepts the
    // element as it is, while a player type also demands that the element is a player.
    if (type >= MaxElementType || !classes->IsElementOfType(type, c_PlayerElementType))
        return true;
    return classes->IsElementOfType(element->GetType(), c_PlayerElementType);
}

void CEngineCoreGlobals::RegisterBackup()
{
    CBackUpSystem* backup = CoreGlobals->m_BackUpSystem;
    if (!backup || m_BackupRegistered)
        return;
    // Set before the registrations, so a second call does nothing even if one of them failed. A
    // call made before the back-up system exists leaves the flag alone and can be repeated.
    m_BackupRegistered = true;
    // Empty messages only tell the record sizes: header bytes 17 to 40 and the data.
    CMsg* prototype = CMsg_new(c_CreatePrototypeTotalSize, c_CreatePrototypeMsgType, 1);
    QV_ASSERT_TEXT(prototype && prototype->GetElementID() == 0, "Msg->GetElementID()==NullElementID", lmCore);
    // The record size is worked out from an empty message, so the message can be freed at once.
    // Record size and message layout thus stay in step through the CMsg constants.
    const uint32_t prototypeChunk = prototype->GetDataLen() + c_BackupRecordHeaderSize;
    CMsg_delete(prototype);
    (void)backup->RegisterCache(1, "Prototype", prototypeChunk, c_PrototypeBackupChunks, &ReadPrototypeBackupRecord,
                                nullptr, false);
    const int32_t role = CoreGlobals->m_ProcessRole;
    // The remaining caches are for the normal and the offline client only. Other roles leave with
    // just the prototype cache, and for them the AI database does not register here either.
    if (role != prClient && role != prOfflineClient)
        return;
    // The two clients read different keys of Client.ini, each with 100 as default. A negative
    // setting becomes 0 further down, as the cast would otherwise make it a huge count.
    const int32_t squares = CoreGlobals->GetConfigInt(
        "Backup System", role == prClient ? "NumOfSquaresEachTickClient" : "NumOfSquaresEachTickOffline", 100,
        c_ClientIni);
    CMsg* mapInfo = CMsg_new(c_TransferMapInfoTotalSize, c_TransferMapInfoMsgType, 1);
    QV_ASSERT_TEXT(mapInfo, "Msg!=NULL", lmCore);
    const uint32_t mapChunk = mapInfo->GetDataLen() + c_BackupRecordHeaderSize;
    CMsg_delete(mapInfo);
    // The lambdas capture nothing and look up the hash on each call. If the core or the hash is
    // gone by then, they return false and touch nothing.
    auto load = [](TBackupSubSystem& record) {
        CRevPosHT* hash = CoreGlobals ? CoreGlobals->m_RevPosHT : nullptr;
        return hash && hash->LoadSquares(record);
    };
    auto dump = [](TBackupSubSystem& record, bool& finished, uint32_t& count) {
        CRevPosHT* hash = CoreGlobals ? CoreGlobals->m_RevPosHT : nullptr;
        return hash && hash->DumpSquares(record, finished, count);
    };
    (void)backup->RegisterCache(1, "MapCache", mapChunk, squares < 0 ? 0u : static_cast<uint32_t>(squares), load,
                                dump, true);
    if (CoreGlobals->m_AIKnowledgeDB)
        CoreGlobals->m_AIKnowledgeDB->RegisterBackup();
}

void CEngineCoreGlobals::StopAI()
{
    // The AI threads run with the timer, so stopping it stops them. It does not wait for the halt
    // as Shutdown does.
    if (CoreGlobals->m_Timer)
        CoreGlobals->m_Timer->Stop();
}

void CEngineCoreGlobals::Shutdown()
{
    // Graphics, distributor and timer stop first, and the waiting messages are sent last, when
    // those parts no longer add to them. Nothing is freed here; that is left to the destructor.
    if (CoreGlobals->m_GraphicCore)
    {
        CoreGlobals->m_GraphicCore->Stop();
        GLog(lmCore, lsSevere, "Graphics thread finished\n");
    }
    if (CoreGlobals->m_Distributor)
        CoreGlobals->m_Distributor->Stop();
    if (CoreGlobals->m_Timer)
    {
        GLog(lmCore, lsSevere, "Timer Halted\n");
        CoreGlobals->m_Timer->Halt();
        // Waits up to 2000 ms. If the timer does not report its halt, the log is flushed first, so
        // the reason is written before FatalStop ends the run.
        if (CoreGlobals->m_Timer->WaitUntilHalted(c_TimerHaltWaitMs) != wrSignalled)
        {
            GLog(lmCore, lsSevere, "The timer did not end properly in the allocated 2 seconds!\n");
            if (CoreGlobals->m_Logger)
                CoreGlobals->m_Logger->Flush(1, 0);
            FatalStop(-1);
        }
    }
    if (CoreGlobals->m_Comm)
    {
        GLog(lmCore, lsSevere, "Sending all waiting messages in the communication\n");
        // A failed flush is only logged, since the engine is going down anyway.
        if (!CoreGlobals->m_Comm->FlushOutbound())
            GLog(lmCore, lsSevere, "Some waiting messages could not be sent\n");
        GLog(lmCore, lsSevere, "Comm subsystem done\n");
    }
}

template <class TAction>
void CEngineCoreGlobals::ForEachDefaultElement(TAction action)
{
    // Calls the action for each type whose default element has a map-located layer; other types
    // and empty slots are skipped. Without a registry the loop does not run. The template is
    // defined in this source file, so code elsewhere cannot instantiate it.
    EngineElementTypeMngr* classes = CoreGlobals->m_EngineElementTypeMngr;
    for (uint32_t type = 0; classes && type < MaxElementType; ++type)
        if (auto* element = dynamic_cast<CMapLocatedElement*>(classes->GetDefaultElement(static_cast<uint8_t>(type))))
            action(*element);
}

void CEngineCoreGlobals::LoadConstants()
{
    EngineElementTypeMngr* classes = CoreGlobals->m_EngineElementTypeMngr;
    // The counter is wider than the uint8_t type number on purpose: a uint8_t could never reach a
    // limit of 256, should MaxElementType be that large.
    for (uint32_t type = 0; classes && type < MaxElementType; ++type)
    {
        // A type with no default element gives null here and is skipped. A failed read does not
        // stop the other types from loading.
        auto* element = dynamic_cast<CBaseElement*>(classes->GetDefaultElement(static_cast<uint8_t>(type)));
        if (!element)
            continue;
        (void)element->ReadConstantsFromFile();
        GLog(lmContent, lsDebug, "Content Management: Registered %s Constants\n", classes->GetTypeName(type));
    }
}

void CEngineCoreGlobals::LoadAIPrototypes()
{
    EngineElementTypeMngr* classes = CoreGlobals->m_EngineElementTypeMngr;
    for (uint32_t type = 0; classes && type < MaxElementType; ++type)
    {
        const uint8_t type8 = static_cast<uint8_t>(type);
        auto* element = dynamic_cast<CBaseElement*>(classes->GetDefaultElement(type8));
        if (!element)
            continue;
        const std::string directory = classes->GetDataDirectory(type8);
        // The default file sits directly in the type's data directory, so that directory string
        // must end with its separator.
        const std::string path = directory + "default.dat";
        TPrototypeEntry* entry = classes->GetDefaultEntry(type8);
        (void)element->ReadAIMachines(path.c_str(), entry->m_AIMachines, entry->m_NumOfAIMachines);
        // The element's own data is read only for the type that represents its family, and only if
        // it has a directory. Other members of the family get just their AI machines from the
        // file.
        if (!directory.empty() && classes->GetFamilyType(classes->GetTypeFamily(type8)) == type8)
            (void)element->ReadFromFile(path.c_str());
        GLog(lmContent, lsDebug, "Content Management: Default element %s AI resource read\n", path);
        // Types without prototypes have no AI resources registered.
        if (classes->GetNumOfPrototypes(type) > 0)
        {
            // The base layer reports success only; a count comes with the AI resources.
            const int32_t count = element->RegisterAIResources() ? 1 : 0;
            GLog(lmContent, lsDebug, "Content Management: Registered %d %s AI prototypes\n", count,
                 classes->GetTypeName(type));
        }
    }
}

bool CEngineCoreGlobals::OnDisconnectionMsg(CMsg* msg)
{
    QV_ASSERT_TEXT(msg && msg->GetType() == c_DisconnectionMsgType, "Msg->GetType()==llvmtDISCONNECTION", lmCore);
    // The reason is the first body byte, so an empty body cannot be judged and is refused with a
    // log line.
    if (msg->GetDataLen() < 1)
    {
        LogRecoverable(lmCore, "Disconnection message without a body\n");
        return false;
    }
    // Other reasons are not handled here; false tells the caller so.
    if (msg->GetBody()[0] != c_DisconnectedByServer)
        return false;
    if (CoreGlobals)
        CoreGlobals->OnDisconnected(CoreGlobals->m_ClientPlayerElement);
    return true;
}

CEngineCoreGlobals* CoreGlobalsCreate(CCoreGlobals* core, CEngineCoreGlobals** out)
{
    // The output is cleared first, so a caller that looks only at it sees null after any failure.
    if (out)
        *out = nullptr;
    if (!core)
        return nullptr;
    // Read before the object is built, because Create already uses the switches when it registers
    // the tree check.
    CEngineCoreGlobals::ReadDebugSwitches();
    CEngineCoreGlobals* engine = new (std::nothrow) CEngineCoreGlobals(core);
    if (!engine)
        return nullptr;
    // Set before Create. If Create fails, deleting the engine resets this pointer through the
    // destructor, so it does not dangle.
    pEngineCoreGlobals = engine;
    if (!engine->Create())
    {
        delete engine;
        return nullptr;
    }
    if (out)
        *out = engine;
    // The caller gets the same object through the result and the output parameter, and is the one
    // who has to delete it.
    return engine;
}

/*
 * Keeps one ordered table of message and element class rows and replays it into the message
 * registry and the element type manager. The table is built on first use and then shared by
 * ResolveEngineMsgRows, which returns just the messages as plain values, and RegisterEngineTypes,
 * which registers both kinds. Both pass message rows through Resolve, where the consistency level
 * settles the values that depend on it, and both leave out the consistency-only rows at level 0.
 * Row order is registration order, so a new row has to be placed with its parent class and the
 * earlier rows of its id in mind.
 */
#include "bedrock/core/EngineRegistrations.h"
#include "bedrock/players/CAdminPlayerElement.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/elements/CBaseMap.h"
#include "bedrock/players/CBasicPlayer.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CIDPlayer.h"
#include "bedrock/elements/CMovingElement.h"
#include "bedrock/players/COfflinePlayerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/players/CServerElement.h"
#include "bedrock/elements/CTerrainModifier.h"
#include "bedrock/elements/ElementChunk.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
const char* c_DebugIni = "../DataFiles/Debug.ini";

// Fills the message half of a row; the class fields keep their defaults. The p values reach
// RegisterMsg unchanged and in the same positions, except that Resolve may replace p4.
TEngineTypeRow Msg(uint16_t id, const char* name, uint16_t body, uint32_t p3, uint32_t p4, bool p5, bool variable,
                   uint8_t p7, uint8_t p8, uint8_t p9)
{
    TEngineTypeRow row;
    row.m_Kind = TEngineTypeRow::rkMessage;
    row.m_Id = id;
    row.m_Name = name;
    row.m_BodySize = body;
    row.m_P3 = p3;
    row.m_P4 = p4;
    row.m_P5 = p5;
    row.m_VariableSize = variable;
    row.m_P7 = p7;
    row.m_P8 = p8;
    row.m_P9 = p9;
    return row;
}

// Takes the row by value and returns the altered copy, so it can wrap a Msg call inside push_back.
// The kind tells Resolve how to work out p4, and consistencyOnly drops the row at level 0.
TEngineTypeRow ConsistencyMsg(TEngineTypeRow row, TEngineP4Kind kind, bool consistencyOnly)
{
    row.m_P4Kind = kind;
    row.m_ConsistencyOnly = consistencyOnly;
    return row;
}

// The four element messages again, for a class that adds its own layer.
void AddElementMsgs(std::vector<TEngineTypeRow>& rows, uint16_t createInstance, uint16_t createPrototype,
                    uint16_t updateInstance, uint16_t additionalData)
{
    // The sizes arrive with the instance first, matching the order 19, 18, 20, 58 used here. The
    // values from p5 on equal those of the base layer's rows, but p3 and p4 are 0 where the base
    // rows have 1 and 10 (15 for id 20).
    rows.push_back(Msg(19, "Create Instance", createInstance, 0, 0, false, true, 9, 3, 3));
    rows.push_back(Msg(18, "Create Prototype", createPrototype, 0, 0, false, true, 9, 0, 0));
    rows.push_back(Msg(20, "Update Instance", updateInstance, 0, 0, false, true, 2, 0, 1));
    rows.push_back(Msg(58, "Additional Data", additionalData, 0, 0, false, true, 2, 0, 1));
}

// Its address is stored in the row as a plain function pointer, so building the table creates no
// element. The element is made only when RegisterEngineTypes calls it with the allocator it was
// given.
template <class T>
CEngineElement* MakeDefaultElement(CAllocator& allocator)
{
    return CreateElementInChunk<T>(allocator, NullElementID, false);
}

// The registry values of a class row; Class adds the factory.
TEngineTypeRow ClassRow(uint8_t type, uint8_t parent, const char* name, const char* directory,
                        uint8_t prototypes, uint8_t defaultState, bool newFamily)
{
    TEngineTypeRow row;
    row.m_Kind = TEngineTypeRow::rkClass;
    row.m_Type = type;
    row.m_ParentType = parent;
    row.m_Name = name;
    row.m_DataDirectory = directory;
    row.m_NumOfPrototypes = prototypes;
    row.m_DefaultState = defaultState;
    row.m_OpensNewFamily = newFamily;
    return row;
}

// T appears in no parameter, so each row has to name its class explicitly. Factory, size and
// default maker all come from that one T and cannot disagree with each other.
template <class T>
TEngineTypeRow Class(uint8_t type, uint8_t parent, const char* name, const char* directory, uint8_t prototypes,
                     uint8_t defaultState, bool newFamily, bool hasDefaultElement)
{
    TEngineTypeRow row = ClassRow(type, parent, name, directory, prototypes, defaultState, newFamily);
    row.m_Factory = &ElementFactory<T>;
    row.m_ClassSize = sizeof(T);
    // A null maker means that the class is registered with a null default element, as for BaseMap
    // and BasicPlayer.
    row.m_MakeDefault = hasDefaultElement ? &MakeDefaultElement<T> : nullptr;
    return row;
}

// Messages and classes share this one list, and RegisterEngineTypes handles them strictly in the
// order they are pushed here.
std::vector<TEngineTypeRow> BuildRows()
{
    std::vector<TEngineTypeRow> rows;
    // The base layer's element messages first: every class registered later adds to them.
    rows.push_back(Msg(19, "Create Instance", 113, 1, 10, false, true, 9, 3, 3));
    rows.push_back(Msg(18, "Create Prototype", 63, 1, 10, false, true, 9, 0, 0));
    rows.push_back(Msg(20, "Update Instance", 12, 1, 15, false, true, 2, 0, 1));
    rows.push_back(Msg(58, "Additional Data", 9, 1, 10, false, true, 2, 0, 1));
    rows.push_back(Msg(23, "CGenerateElementMsg", 87, 1, 1, false, false, 2, 0, 0));
    rows.push_back(Msg(31, "CReplyMsg", 45, 1, 1, false, false, 2, 0, 0));
    rows.push_back(Msg(16, "CTickDoneMsg", 4, 0, 1, false, false, 9, 0, 0));
    rows.push_back(Msg(17, "CTickStageMsg", 9, 0, 9, false, false, 9, 1, 0));
    rows.push_back(Msg(57, "CFlowControlMsg", 12, 1, 1, false, false, 9, 0, 0));
    rows.push_back(Msg(30, "CRequestMsg", 24, 1, 1, false, false, 9, 0, 0));
    rows.push_back(Msg(26, "SpecialTreeChange", 28, 1, 1, false, false, 2, 0, 3));
    rows.push_back(Msg(27, "ChangeParentBSEffect", 16, 1, 1, false, false, 2, 0, 2));
    rows.push_back(Msg(32, "TransferAIControl", 25, 0, 1, false, false, 2, 0, 3));
    rows.push_back(Msg(33, "GarbageCollect", 8, 0, 10, false, false, 2, 0, 1));
    rows.push_back(Msg(24, "CInitElementMsg", 66, 0, 1, false, false, 2, 0, 0));
    rows.push_back(Msg(39, "CTransferMapInfoMsg", 1060, 1, 5, true, false, 1, 0, 0));
    // Its p4 is fixed, so the 0 given here is the value registered. The row itself exists only at
    // a level other than 0.
    rows.push_back(ConsistencyMsg(Msg(56, "Consistency Failed", 24, 1, 0, false, false, 9, 0, 0), p4Fixed, true));
    rows.push_back(
        ConsistencyMsg(Msg(37, "Consistency Signatures", 16, 1, 0, true, false, 9, 0, 1), p4Consistency, true));
    rows.push_back(
        ConsistencyMsg(Msg(38, "Diplomatic Signatures", 36, 1, 0, true, false, 9, 0, 2), p4Consistency, true));
    // Not consistency-only, unlike the three rows before it: at level 0 it is still registered,
    // with a p4 of 1300.
    rows.push_back(
        ConsistencyMsg(Msg(36, "RevPos Consistency", 44, 1, 0, true, false, 9, 0, 0), p4ConsistencyTimes13, false));
    rows.push_back(Msg(59, "CQueryServerMsg", 28, 1, 1, false, false, 2, 0, 1));
    rows.push_back(Msg(61, "CSetDiplomaticProposalMsg", 18, 3, 1, false, false, 2, 0, 2));
    rows.push_back(Msg(34, "CTransferDiplomaticDataMsg", 19, 1, 20, false, false, 2, 0, 2));
    rows.push_back(Msg(35, "CClearDiplomaticTableMsg", 8, 1, 1, false, false, 2, 0, 1));
    rows.push_back(Msg(60, "CDiplomacyRefreshMsg", 16, 15, 1, false, false, 2, 0, 1));
    rows.push_back(Msg(21, "KillElement", 8, 1, 1, false, false, 2, 1, 0));
    rows.push_back(Msg(22, "KillElementBSEffect", 8, 1, 1, false, false, 2, 0, 1));
    rows.push_back(Msg(25, "SetPosition", 26, 1, 1, false, false, 2, 1, 0));
    rows.push_back(Msg(44, "CClusterBackupMsg", 14, 1, 0, false, false, 0, 0, 0));
    rows.push_back(Msg(45, "CClusterLoadingDoneMsg", 1, 0, 1, false, false, 0, 0, 0));
    rows.push_back(Msg(46, "CClusterAdjacentNodesDataMsg", 41, 0, 1, false, false, 0, 0, 0));
    rows.push_back(Msg(47, "CClusterAdjacentNodesConfirmMsg", 0, 0, 1, false, false, 0, 0, 0));
    rows.push_back(Msg(48, "CClusterSyncMsg", 16, 1, 0, false, false, 0, 0, 0));
    rows.push_back(Msg(49, "CClusterSyncDoneMsg", 12, 0, 1, false, false, 0, 0, 0));
    rows.push_back(Msg(50, "CClusterTickMsg", 4, 1, 1, true, false, 0, 0, 0));
    rows.push_back(Msg(51, "CClusterTickDoneMsg", 4, 1, 1, true, false, 0, 0, 0));
    rows.push_back(Msg(52, "CClusterSyncQueryMsg", 8, 1, 1, false, false, 0, 0, 0));
    rows.push_back(Msg(53, "CClusterSyncQueryReplyMsg", 45, 1, 1, false, false, 0, 0, 0));
    // The player and connection-manager layers' element messages.
    AddElementMsgs(rows, 125, 77, 15, 21);
    AddElementMsgs(rows, 133, 78, 16, 22);
    // One id, three names.
    rows.push_back(Msg(133, "CAITransferDataMsg", 24, 1, 1, false, true, 2, 2, 0));
    // The rows of this id differ in body size and are handed to the registry smallest first: 24,
    // 64, 112.
    rows.push_back(Msg(133, "CAIDistributeTerrainAnalyzeMsg", 64, 1, 1, false, true, 2, 0, 0));
    rows.push_back(Msg(133, "CAITransferTerrainResultMsg", 112, 1, 1, false, true, 2, 0, 0));
    rows.push_back(Msg(129, "CAutoReplyMsg", 32, 1, 1, false, false, 2, 0, 0));
    rows.push_back(Msg(128, "CChatMsg", 256, 5, 50, true, true, 2, 0, 0));
    rows.push_back(Msg(131, "CAITransferAIMachineStates", 117, 1, 1, true, true, 2, 0, 0));
    // Between the AI messages and the NRTSH messages.
    rows.push_back(Msg(28, "Change Attribute", 291, 1, 1, true, true, 6, 0, 1));
    rows.push_back(Msg(29, "Change Name", 97, 1, 1, false, true, 6, 0, 1));
    rows.push_back(Msg(42, "CNRTSHResponseMsg", 33, 0, 1, false, false, 7, 2, 0));
    rows.push_back(Msg(41, "CNRTSHRequestMsg", 90, 1, 0, false, false, 7, 2, 0));

    // Element classes. A parent is registered before its children (the registry copies
    // the parent's row of supported types).
    rows.push_back(Class<CBaseElement>(0, 0, "BaseElement", "", 0, 0, true, true));
    // Order follows the parent links, not the type numbers: type 11 has to stand before types 1
    // and 2, which both name it as their parent.
    rows.push_back(Class<CAttributeElement>(11, 0, "AttributeElement", "", 0, 0, true, true));
    // No default element; the factory builds a real map rather than handing back the raw chunk.
    rows.push_back(Class<CBaseMap>(1, 11, "BaseMap", "", 0, 0, false, false));
    rows.push_back(Class<CPlayerElement>(2, 11, "PlayerElement", "", 0, 24, true, true));
    rows.push_back(Class<CIDPlayer>(3, 2, "IDPlayer", "../DataFiles/Core/IDPlayer/", 1, 24, false, true));
    rows.push_back(Class<CBasicPlayer>(5, 2, "BasicPlayer", "", 0, 24, false, false));
    // These rows stand between class rows, so they reach the message registry after BasicPlayer
    // and before AdminPlayerElement have been registered.
    AddElementMsgs(rows, 141, 78, 16, 22);
    // Types 6 and 7 share one class.
    rows.push_back(
        Class<CAdminPlayerElement>(6, 2, "AdminPlayerElement", "../DataFiles/Core/Admin/", 3, 24, false, true));
    // Names type 6 as its parent although both rows use the same C++ class. Factory and size are
    // therefore equal, but each type gets a default element of its own.
    rows.push_back(
        Class<CAdminPlayerElement>(7, 6, "DBAdminPlayerElement", "../DataFiles/Core/Admin/", 3, 24, false, true));
    rows.push_back(Class<COfflinePlayerElement>(4, 2, "OfflinePlayerElement", "../DataFiles/Core/Offline/", 1, 24,
                                                false, true));
    // Type 9 comes before type 8, because ServerElement names it as its parent.
    rows.push_back(Class<CConnectionManagerElement>(9, 2, "ConnectionManagerElement",
                                                    "../DataFiles/Core/ConnectionManager/", 1, 24, true, true));
    rows.push_back(
        Class<CServerElement>(8, 9, "ServerElement", "../DataFiles/Core/ServerElement/", 1, 32, true, true));
    // The prototype count passes through a uint8_t, so no row can ask for more than 255. The 128
    // here is the largest count in the table.
    rows.push_back(Class<CTerrainModifier>(13, 0, "TerrainModifierElement", "../DataFiles/Content/Misc/Terrain/", 128,
                                           16, true, true));
    AddElementMsgs(rows, 115, 72, 14, 11);
    // The parent is type 1, BaseMap, which has no default element itself; this class does have
    // one.
    rows.push_back(Class<CMovingElement>(12, 1, "MovingElement", "../DataFiles/Content/MovingElements/", 0, 24, true,
                                         true));
    AddElementMsgs(rows, 119, 69, 29, 13);

    // Movement messages: p5 0 (but 62), fixed size, p7 12, p8 0.
    rows.push_back(Msg(65, "CGoPositionBSActionMsg", 3, 1, 100, false, false, 12, 0, 0));
    rows.push_back(Msg(63, "CGoPositionMsg", 3, 20, 100, false, false, 12, 0, 0));
    rows.push_back(Msg(62, "CGoElementMsg", 9, 1, 1, true, false, 12, 0, 1));
    rows.push_back(Msg(64, "CGoAbsPositionMsg", 17, 1, 1, false, false, 12, 0, 0));
    rows.push_back(Msg(66, "CGoParallelToElementMsg", 11, 1, 1, false, false, 12, 0, 1));
    // The messages 67 to 70 have a body size of 0: the id alone says what is wanted.
    rows.push_back(Msg(67, "CStopMovingCommandMsg", 0, 1, 1, false, false, 12, 0, 0));
    rows.push_back(Msg(68, "CStopMovingBSActionMsg", 0, 1, 1, false, false, 12, 0, 0));
    rows.push_back(Msg(69, "CHoldPositionCommandMsg", 0, 1, 1, false, false, 12, 0, 0));
    rows.push_back(Msg(70, "CHoldPositionBSActionMsg", 0, 1, 1, false, false, 12, 0, 0));
    rows.push_back(Msg(71, "CChangeDesiredMoveSpeedMsg", 1, 1, 1, false, false, 12, 0, 0));
    return rows;
}

// Turns a table row into the values to register at the given level. Rows of the fixed kind keep
// their p4, such as the 10 of id 33, whatever the level is.
TResolvedMsgRow Resolve(const TEngineTypeRow& row, int32_t consistencyLevel)
{
    // Levels up to 1 give 100 and higher ones 200. Ids 37 and 38 take this value as it is, while
    // id 36 takes 13 times as much: 1300 or 2600.
    const uint32_t c = consistencyLevel > 1 ? 200 : 100;
    uint32_t p4 = row.m_P4;
    if (row.m_P4Kind == p4Consistency)
        p4 = c;
    else if (row.m_P4Kind == p4ConsistencyTimes13)
        p4 = 13 * c;
    // Filled by position, so the order must match the fields of TResolvedMsgRow. Swapping two
    // values of the same type, such as p7 and p8, would still compile.
    return {row.m_Id, row.m_BodySize, row.m_P3, p4, row.m_P5, row.m_VariableSize,
            row.m_P7, row.m_P8, row.m_P9, row.m_Name};
}
}  // namespace

const std::vector<TEngineTypeRow>& GetEngineTypeRows()
{
    // A local static is built once, on the first call, even if several threads make that call
    // together. The returned reference therefore stays valid for later callers, and other static
    // initialisers may use the table too.
    static const std::vector<TEngineTypeRow> rows = BuildRows();
    return rows;
}

std::vector<TResolvedMsgRow> ResolveEngineMsgRows(int32_t consistencyLevel)
{
    std::vector<TResolvedMsgRow> resolved;
    // Must keep the same filter as RegisterEngineTypes, or this list would no longer match what is
    // registered from the table. The three low-level messages are registered outside the table and
    // do not appear here.
    for (const TEngineTypeRow& row : GetEngineTypeRows())
        if (row.m_Kind == TEngineTypeRow::rkMessage && (!row.m_ConsistencyOnly || consistencyLevel != 0))
            resolved.push_back(Resolve(row, consistencyLevel));
    return resolved;
}

int32_t ReadConsistencyCheckLevel()
{
    // A missing entry gives level 0, at which the messages 56, 37 and 38 are left out.
    return GetPrivateProfileInt("Consistency", "ServerToClientConsistencyCheck", 0, c_DebugIni);
}

void RegisterLowLevelTypes(CMsgRegistry& registry)
{
    // The message library's own types travel like any other and are checked like any other
    // on receipt, so they need sizes too. Handler type 0: no element type handles them.
    (void)registry.RegisterMsg(1, 9, 0, 1, false, false, 0, 0, 0, "llvmtCONNECTION_STAGE");
    (void)registry.RegisterMsg(2, 12, 0, 1, false, false, 0, 0, 0, "llvmtROUND_TRIP");
    (void)registry.RegisterMsg(3, 1, 0, 1, false, false, 0, 0, 0, "llvmtDISCONNECTION");
}

// Returns the number of class rows handed to the type manager; messages are not counted. The
// allocator serves only to make the default elements.
uint32_t RegisterEngineTypes(CMsgRegistry& registry, EngineElementTypeMngr& classes, CAllocator& allocator,
                             int32_t consistencyLevel)
{
    RegisterLowLevelTypes(registry);
    uint32_t registeredClasses = 0;
    for (const TEngineTypeRow& row : GetEngineTypeRows())
    {
        if (row.m_Kind == TEngineTypeRow::rkMessage)
        {
            // Skipped before Resolve, which itself knows nothing of this rule and would give the
            // row a value even at level 0.
            if (row.m_ConsistencyOnly && consistencyLevel == 0)
                continue;
            const TResolvedMsgRow msg = Resolve(row, consistencyLevel);
            (void)registry.RegisterMsg(msg.m_Id, msg.m_BodySize, msg.m_P3, msg.m_P4, msg.m_P5, msg.m_VariableSize,
                                       msg.m_P7, msg.m_P8, msg.m_P9, msg.m_Name);
            continue;
        }
        CEngineElement* defaultElement = nullptr;
        if (row.m_MakeDefault)
        {
            // Made just before its class is registered, because the element is an argument of that
            // call. A row with a maker must yield an element, while a row without one passes null
            // on purpose.
            defaultElement = row.m_MakeDefault(allocator);
            QV_ASSERT_TEXT(defaultElement, "DefaultElement!=NULL", lmCore);
        }
        // The 0.0f is the same for every class and has no field in the row. A class that needs
        // another value would need a new one in TEngineTypeRow.
        classes.RegisterElementClass(row.m_Type, row.m_ParentType, row.m_Factory, row.m_ClassSize,
                                     row.m_NumOfPrototypes, row.m_Name, row.m_DataDirectory, 0.0f, defaultElement,
                                     row.m_DefaultState, row.m_OpensNewFamily);
        ++registeredClasses;
    }
    return registeredClasses;
}

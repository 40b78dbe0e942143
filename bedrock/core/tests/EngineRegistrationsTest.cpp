/*
 * Holds the engine's message and class registrations against expectations typed in by hand.
 * ExpectedFor picks the table rows that apply at a consistency level, ExpectedP4 turns the
 * symbolic m_P4 marks into numbers, and the first test compares the outcome with
 * ResolveEngineMsgRows position by position. Further tests look at the rows that depend on the
 * level, load the level 0 rows into a CMsgRegistry to see how repeated ids pile up, and check
 * order and default elements of the class rows from GetEngineTypeRows. Order is part of what is
 * tested, so a moved registration needs the table here moved too.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "bedrock/core/EngineRegistrations.h"
#include "wirebus/CMsgRegistry.h"

namespace
{
// One expected registration. Ids repeat (19 is listed once per layer, with different body sizes),
// so a row is identified by its position in c_Sequence and not by its id.
struct TExpectedMsg
{
    uint16_t m_Id;
    const char* m_Name;
    uint16_t m_Body;
    uint32_t m_P3;
    // Signed and wider than 32 bits, so the two negative marks cannot collide with a real uint32_t
    // value.
    int64_t m_P4;  // -1: C, -13: 13 x C
    // Only zero or non-zero counts here and in m_Var; the comparison reduces both to bool.
    int m_P5;
    int m_Var;
    int m_P7;
    int m_P8;
    int m_P9;
    // Set for ids 56, 37 and 38, which are expected only when the level is not 0. Id 36 leaves it
    // false because that row is expected at level 0 too.
    bool m_ConsistencyOnly;
};

// The registration sequence as the engine's definition lists it, typed in separately.
const TExpectedMsg c_Sequence[] = {
    {19, "Create Instance", 113, 1, 10, 0, 1, 9, 3, 3, false},
    {18, "Create Prototype", 63, 1, 10, 0, 1, 9, 0, 0, false},
    {20, "Update Instance", 12, 1, 15, 0, 1, 2, 0, 1, false},
    {58, "Additional Data", 9, 1, 10, 0, 1, 2, 0, 1, false},
    {23, "CGenerateElementMsg", 87, 1, 1, 0, 0, 2, 0, 0, false},
    {31, "CReplyMsg", 45, 1, 1, 0, 0, 2, 0, 0, false},
    {16, "CTickDoneMsg", 4, 0, 1, 0, 0, 9, 0, 0, false},
    {17, "CTickStageMsg", 9, 0, 9, 0, 0, 9, 1, 0, false},
    {57, "CFlowControlMsg", 12, 1, 1, 0, 0, 9, 0, 0, false},
    {30, "CRequestMsg", 24, 1, 1, 0, 0, 9, 0, 0, false},
    {26, "SpecialTreeChange", 28, 1, 1, 0, 0, 2, 0, 3, false},
    {27, "ChangeParentBSEffect", 16, 1, 1, 0, 0, 2, 0, 2, false},
    {32, "TransferAIControl", 25, 0, 1, 0, 0, 2, 0, 3, false},
    {33, "GarbageCollect", 8, 0, 10, 0, 0, 2, 0, 1, false},
    {24, "CInitElementMsg", 66, 0, 1, 0, 0, 2, 0, 0, false},
    {39, "CTransferMapInfoMsg", 1060, 1, 5, 1, 0, 1, 0, 0, false},
    {56, "Consistency Failed", 24, 1, 0, 0, 0, 9, 0, 0, true},
    {37, "Consistency Signatures", 16, 1, -1, 1, 0, 9, 0, 1, true},
    {38, "Diplomatic Signatures", 36, 1, -1, 1, 0, 9, 0, 2, true},
    {36, "RevPos Consistency", 44, 1, -13, 1, 0, 9, 0, 0, false},
    {59, "CQueryServerMsg", 28, 1, 1, 0, 0, 2, 0, 1, false},
    {61, "CSetDiplomaticProposalMsg", 18, 3, 1, 0, 0, 2, 0, 2, false},
    {34, "CTransferDiplomaticDataMsg", 19, 1, 20, 0, 0, 2, 0, 2, false},
    {35, "CClearDiplomaticTableMsg", 8, 1, 1, 0, 0, 2, 0, 1, false},
    {60, "CDiplomacyRefreshMsg", 16, 15, 1, 0, 0, 2, 0, 1, false},
    {21, "KillElement", 8, 1, 1, 0, 0, 2, 1, 0, false},
    {22, "KillElementBSEffect", 8, 1, 1, 0, 0, 2, 0, 1, false},
    {25, "SetPosition", 26, 1, 1, 0, 0, 2, 1, 0, false},
    {44, "CClusterBackupMsg", 14, 1, 0, 0, 0, 0, 0, 0, false},
    {45, "CClusterLoadingDoneMsg", 1, 0, 1, 0, 0, 0, 0, 0, false},
    {46, "CClusterAdjacentNodesDataMsg", 41, 0, 1, 0, 0, 0, 0, 0, false},
    {47, "CClusterAdjacentNodesConfirmMsg", 0, 0, 1, 0, 0, 0, 0, 0, false},
    {48, "CClusterSyncMsg", 16, 1, 0, 0, 0, 0, 0, 0, false},
    {49, "CClusterSyncDoneMsg", 12, 0, 1, 0, 0, 0, 0, 0, false},
    {50, "CClusterTickMsg", 4, 1, 1, 1, 0, 0, 0, 0, false},
    {51, "CClusterTickDoneMsg", 4, 1, 1, 1, 0, 0, 0, 0, false},
    {52, "CClusterSyncQueryMsg", 8, 1, 1, 0, 0, 0, 0, 0, false},
    {53, "CClusterSyncQueryReplyMsg", 45, 1, 1, 0, 0, 0, 0, 0, false},
    {19, "Create Instance", 125, 0, 0, 0, 1, 9, 3, 3, false},
    {18, "Create Prototype", 77, 0, 0, 0, 1, 9, 0, 0, false},
    {20, "Update Instance", 15, 0, 0, 0, 1, 2, 0, 1, false},
    {58, "Additional Data", 21, 0, 0, 0, 1, 2, 0, 1, false},
    {19, "Create Instance", 133, 0, 0, 0, 1, 9, 3, 3, false},
    {18, "Create Prototype", 78, 0, 0, 0, 1, 9, 0, 0, false},
    {20, "Update Instance", 16, 0, 0, 0, 1, 2, 0, 1, false},
    {58, "Additional Data", 22, 0, 0, 0, 1, 2, 0, 1, false},
    {133, "CAITransferDataMsg", 24, 1, 1, 0, 1, 2, 2, 0, false},
    {133, "CAIDistributeTerrainAnalyzeMsg", 64, 1, 1, 0, 1, 2, 0, 0, false},
    {133, "CAITransferTerrainResultMsg", 112, 1, 1, 0, 1, 2, 0, 0, false},
    {129, "CAutoReplyMsg", 32, 1, 1, 0, 0, 2, 0, 0, false},
    {128, "CChatMsg", 256, 5, 50, 1, 1, 2, 0, 0, false},
    {131, "CAITransferAIMachineStates", 117, 1, 1, 1, 1, 2, 0, 0, false},
    {28, "Change Attribute", 291, 1, 1, 1, 1, 6, 0, 1, false},
    {29, "Change Name", 97, 1, 1, 0, 1, 6, 0, 1, false},
    {42, "CNRTSHResponseMsg", 33, 0, 1, 0, 0, 7, 2, 0, false},
    {41, "CNRTSHRequestMsg", 90, 1, 0, 0, 0, 7, 2, 0, false},
    // BasicPlayer's layer.
    {19, "Create Instance", 141, 0, 0, 0, 1, 9, 3, 3, false},
    {18, "Create Prototype", 78, 0, 0, 0, 1, 9, 0, 0, false},
    {20, "Update Instance", 16, 0, 0, 0, 1, 2, 0, 1, false},
    {58, "Additional Data", 22, 0, 0, 0, 1, 2, 0, 1, false},
    // TerrainModifierElement's.
    {19, "Create Instance", 115, 0, 0, 0, 1, 9, 3, 3, false},
    {18, "Create Prototype", 72, 0, 0, 0, 1, 9, 0, 0, false},
    {20, "Update Instance", 14, 0, 0, 0, 1, 2, 0, 1, false},
    {58, "Additional Data", 11, 0, 0, 0, 1, 2, 0, 1, false},
    // MovingElement's, then the movement messages.
    {19, "Create Instance", 119, 0, 0, 0, 1, 9, 3, 3, false},
    {18, "Create Prototype", 69, 0, 0, 0, 1, 9, 0, 0, false},
    {20, "Update Instance", 29, 0, 0, 0, 1, 2, 0, 1, false},
    {58, "Additional Data", 13, 0, 0, 0, 1, 2, 0, 1, false},
    {65, "CGoPositionBSActionMsg", 3, 1, 100, 0, 0, 12, 0, 0, false},
    {63, "CGoPositionMsg", 3, 20, 100, 0, 0, 12, 0, 0, false},
    {62, "CGoElementMsg", 9, 1, 1, 1, 0, 12, 0, 1, false},
    {64, "CGoAbsPositionMsg", 17, 1, 1, 0, 0, 12, 0, 0, false},
    {66, "CGoParallelToElementMsg", 11, 1, 1, 0, 0, 12, 0, 1, false},
    {67, "CStopMovingCommandMsg", 0, 1, 1, 0, 0, 12, 0, 0, false},
    {68, "CStopMovingBSActionMsg", 0, 1, 1, 0, 0, 12, 0, 0, false},
    {69, "CHoldPositionCommandMsg", 0, 1, 1, 0, 0, 12, 0, 0, false},
    {70, "CHoldPositionBSActionMsg", 0, 1, 1, 0, 0, 12, 0, 0, false},
    {71, "CChangeDesiredMoveSpeedMsg", 1, 1, 1, 0, 0, 12, 0, 0, false},
};

// Filters c_Sequence without reordering it, so an index in the result can be compared directly
// with the same index in the resolved rows. Level 0 yields three rows fewer than the other levels.
std::vector<TExpectedMsg> ExpectedFor(int32_t level)
{
    std::vector<TExpectedMsg> rows;
    for (const TExpectedMsg& row : c_Sequence)
        if (!row.m_ConsistencyOnly || level != 0)
            rows.push_back(row);
    return rows;
}

// Replaces the marks with values for the level: -1 becomes 100 at level 1 and 200 at level 2, -13
// becomes 1300 and 2600. Other values pass through unchanged.
uint32_t ExpectedP4(const TExpectedMsg& row, int32_t level)
{
    // The step lies between 1 and 2 and there is no further one, so level 5 expects the same 200
    // as level 2. Level 0 uses 100, which still matters for the -13 row.
    const uint32_t c = level > 1 ? 200 : 100;
    return row.m_P4 == -1 ? c : row.m_P4 == -13 ? 13 * c
                                                : static_cast<uint32_t>(row.m_P4);
}
}  // namespace

TEST(EngineRegistrationsTest, MessageSequenceMatchesTheTablePerConsistencyLevel)
{
    // 0 leaves out the consistency-only rows, 1 adds them with the smaller factor, 2 is the first
    // level with the larger one, and 5 shows that the factor stops growing.
    for (int32_t level : {0, 1, 2, 5})
    {
        SCOPED_TRACE("consistency level " + std::to_string(level));
        const std::vector<TExpectedMsg> expected = ExpectedFor(level);
        const std::vector<TResolvedMsgRow> actual = ResolveEngineMsgRows(level);
        // Must abort on a mismatch, because the loop below indexes both vectors by the expected
        // size.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE("row " + std::to_string(i) + " " + expected[i].m_Name);
            EXPECT_EQ(actual[i].m_Id, expected[i].m_Id);
            // Compares the text; EXPECT_EQ on two const char* would compare addresses.
            EXPECT_STREQ(actual[i].m_Name, expected[i].m_Name);
            EXPECT_EQ(actual[i].m_BodySize, expected[i].m_Body);
            EXPECT_EQ(actual[i].m_P3, expected[i].m_P3);
            EXPECT_EQ(actual[i].m_P4, ExpectedP4(expected[i], level));
            EXPECT_EQ(actual[i].m_P5, expected[i].m_P5 != 0);
            EXPECT_EQ(actual[i].m_VariableSize, expected[i].m_Var != 0);
            EXPECT_EQ(actual[i].m_P7, expected[i].m_P7);
            EXPECT_EQ(actual[i].m_P8, expected[i].m_P8);
            EXPECT_EQ(actual[i].m_P9, expected[i].m_P9);
        }
    }
}

// States the level-dependent values as plain numbers, independent of ExpectedP4, so a mistake in
// that helper cannot hide one in the registrations.
TEST(EngineRegistrationsTest, ConsistencyVariantsOfTheSignatureMessages)
{
    struct TCase
    {
        int32_t m_Level;
        bool m_SignaturesRegistered;
        uint32_t m_RevPosP4;
        // Compared only for rows 37 and 38, so the 0 given for level 0 is not used when those rows
        // are absent.
        uint32_t m_SignatureP4;
    };
    // 1300 is 13 x 100 and 2600 is 13 x 200; the signature rows carry the plain factor.
    const TCase cases[] = {{0, false, 1300, 0}, {1, true, 1300, 100}, {2, true, 2600, 200}};
    for (const TCase& test : cases)
    {
        SCOPED_TRACE("level " + std::to_string(test.m_Level));
        // Slots 0 and 1 stand for ids 37 and 38, slot 2 for id 56.
        bool seen[3] = {};
        for (const TResolvedMsgRow& row : ResolveEngineMsgRows(test.m_Level))
        {
            if (row.m_Id == 36)
            {
                EXPECT_EQ(row.m_P4, test.m_RevPosP4);
            }
            if (row.m_Id == 37 || row.m_Id == 38)
            {
                EXPECT_EQ(row.m_P4, test.m_SignatureP4);
            }
            if (row.m_Id >= 37 && row.m_Id <= 38)
                seen[row.m_Id - 37] = true;
            if (row.m_Id == 56)
            {
                seen[2] = true;
                EXPECT_EQ(row.m_P4, 0u);
            }
        }
        // The three ids come and go together: one missing at level 1, or one present at level 0,
        // fails.
        for (bool registered : seen)
            EXPECT_EQ(registered, test.m_SignaturesRegistered);
    }
}

// Registering an id again must add a registration behind the earlier ones instead of replacing
// them.
TEST(EngineRegistrationsTest, RegistryKeepsEveryLayerOfTheElementMessages)
{
    CMsgRegistry registry;
    // Registration has to succeed for repeated ids as well, and in table order, since the sizes
    // below are compared in that order.
    for (const TResolvedMsgRow& row : ResolveEngineMsgRows(0))
        ASSERT_TRUE(registry.RegisterMsg(row.m_Id, row.m_BodySize, row.m_P3, row.m_P4, row.m_P5, row.m_VariableSize,
                                         row.m_P7, row.m_P8, row.m_P9, row.m_Name));
    struct TCase
    {
        uint16_t m_Id;
        std::vector<uint16_t> m_Sizes;
        // Matches m_P7 of the rows with this id, which is the same in each layer: 9 for ids 19 and
        // 18, 2 for 20, 58 and 133.
        uint8_t m_HandlerType;
    };
    // Id 18 lists 78 twice because two layers register the same size and both entries are kept. Id
    // 133 is shared by three differently named messages.
    const TCase cases[] = {
        {19, {113, 125, 133, 141, 115, 119}, 9},
        {18, {63, 77, 78, 78, 72, 69}, 9},
        {20, {12, 15, 16, 16, 14, 29}, 2},
        {58, {9, 21, 22, 22, 11, 13}, 2},
        {133, {24, 64, 112}, 2},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE("id " + std::to_string(test.m_Id));
        const std::vector<TMsgRegistration> registrations = registry.GetRegistrations(test.m_Id);
        // Stops before the loop could index past the end of m_Sizes.
        ASSERT_EQ(registrations.size(), test.m_Sizes.size());
        for (size_t i = 0; i < registrations.size(); ++i)
            EXPECT_EQ(registrations[i].m_BodySize, test.m_Sizes[i]);
        EXPECT_EQ(registry.GetHandlerType(test.m_Id), test.m_HandlerType);
        EXPECT_TRUE(registry.GetTypeInfo(test.m_Id).m_VariableSize);
    }
    // Three names were registered under 133; the first one is the one reported.
    EXPECT_STREQ(registry.GetName(133), "CAITransferDataMsg");
    // The largest Create Prototype body sizes the prototype back-up records.
    EXPECT_EQ(registry.GetLargestBodySize(18), 78);
    // The rows were resolved for level 0, which leaves id 56 out.
    EXPECT_FALSE(registry.IsRegistered(56));
}

TEST(EngineRegistrationsTest, ClassRowsFollowTheRegistrationOrder)
{
    // The elements are one byte wide, which is why sizeof(order) below equals the number of
    // entries, 13. A wider element type would break that comparison.
    const uint8_t order[] = {0, 11, 1, 2, 3, 5, 6, 7, 4, 9, 8, 13, 12};
    std::vector<uint8_t> types;
    // Rows of another kind may sit between the class rows; they are skipped and do not count as
    // positions.
    for (const TEngineTypeRow& row : GetEngineTypeRows())
        if (row.m_Kind == TEngineTypeRow::rkClass)
            types.push_back(row.m_Type);
    ASSERT_EQ(types.size(), sizeof(order));
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i], order[i]) << "position " << i;
    // Type 10 belongs to nobody in the engine.
    for (uint8_t type : types)
        EXPECT_NE(type, 10);
}

TEST(EngineRegistrationsTest, OnlyTheBaseMapAndTheBasicPlayerHaveNoDefaultElement)
{
    for (const TEngineTypeRow& row : GetEngineTypeRows())
    {
        if (row.m_Kind != TEngineTypeRow::rkClass)
            continue;
        SCOPED_TRACE(row.m_Name);
        // Comparing two bools checks both directions: types 1 and 5 must have no maker, and the
        // other class types must have one.
        EXPECT_EQ(row.m_MakeDefault == nullptr, row.m_Type == 1 || row.m_Type == 5);
    }
}

/*
 * Checks that content editor rows take their read-only flag from the query that fits their
 * attribute storage, and that dialog hostility has fixed answers for oneself and the world. The
 * first test feeds BuildContentEditorRows an element with extra rows and callbacks that record
 * each question; the second compares GetDialogHostility with constants and with the diplomacy
 * object.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/core/CDiplomacy.h"
#include "bedrock/elements/tests/THighLevelFixture.h"
#include "bedrock/frontend/TContentEditorRow.h"

namespace
{
// An element whose class adds rows of every attribute storage after the base rows.
class TEditedElement : public CBaseElement
{
public:
    using CBaseElement::CBaseElement;
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override
    {
        // The base rows must go in first: the loop below continues from the count they leave.
        CBaseElement::GetMetaData(table, count, capacity);
        const int32_t storages[] = {1, 2, 3, 5, 7, 8, 9};
        for (int32_t storage : storages)
            if (count < capacity)
            {
                table[count] = TMetaData();
                table[count].m_AttributeStorage = storage;
                // Distinct indexes let a recorded call name its row: storage 3 shows up as index
                // 13.
                table[count].m_AttributeIndex = 10 + storage;
                ++count;
            }
    }
};

using TContentEditorRowTest = THighLevelFixture;
}  // namespace

TEST_F(TContentEditorRowTest, EachRowAsksTheReadOnlyQueryOfItsAttributeStorage)
{
    TEditedElement element(TUniqueID::FromParts(0x2001, 0), false);
    std::vector<std::string> asked;
    TAdminReadOnlyQueries queries;
    queries.m_IsCharAttributeReadOnly = [&](int32_t index) {
        asked.push_back("char " + std::to_string(index));
        return true;
    };
    queries.m_IsShortAttributeReadOnly = [&](int32_t index) {
        asked.push_back("short " + std::to_string(index));
        // Short answers false while char and long answer true, so the flags checked below depend
        // on which query was used.
        return false;
    };
    queries.m_IsLongAttributeReadOnly = [&](int32_t index) {
        asked.push_back("long " + std::to_string(index));
        return true;
    };
    const std::vector<TContentEditorRow> rows = BuildContentEditorRows(element, queries, 10);
    ASSERT_EQ(rows.size(), 10u);
    // Four base rows and six added ones fill the limit of 10; the row for storage 9 would be the
    // eleventh and is left out.
    const std::vector<std::string> expected = {"short 0", "short 0", "short 0", "short 0", "char 11",
                                               "short 12", "char 13", "short 15", "long 17", "long 18"};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(rows[0].m_Row.m_Key, "Corporeal");
    EXPECT_FALSE(rows[0].m_ReadOnly);
    EXPECT_TRUE(rows[4].m_ReadOnly);
    EXPECT_TRUE(rows[9].m_ReadOnly);
}

TEST_F(TContentEditorRowTest, DialogHostilityIsZeroForOneselfAndNeutralTowardsTheWorld)
{
    CDiplomacy diplomacy(m_Timer.get());
    CBaseElement* world = Make(0, 1, nullptr);
    CBaseElement* other = Make(eetPlayer, 0x4000, nullptr);
    EXPECT_EQ(GetDialogHostility(diplomacy, *m_Player, *m_Player), 0);
    EXPECT_EQ(GetDialogHostility(diplomacy, *m_Player, *world), c_NeutralHostility);
    EXPECT_EQ(GetDialogHostility(diplomacy, *m_Player, *other), diplomacy.GetHostility(*m_Player, *other));
}

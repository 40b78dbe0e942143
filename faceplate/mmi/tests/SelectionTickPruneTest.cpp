/*
 * Runs a table of selections through SelectionToPrune and compares the entries it wants removed.
 * Each case pairs a selection with the expected indexes, highest first, so removing them in that
 * order never shifts an index still to come.
 */
#include <gtest/gtest.h>
#include "faceplate/mmi/SelectionTickPrune.h"

namespace
{
constexpr TSelectedElement c_LiveUnit{false, true, true, 20};
constexpr TSelectedElement c_DeadUnit{false, true, true, 15};
constexpr TSelectedElement c_DyingUnit{false, true, true, 3};
constexpr TSelectedElement c_LiveHero{true, true, true, 20};
constexpr TSelectedElement c_DeadHero{true, true, true, 15};
constexpr TSelectedElement c_Place{false, false, false, 0};
constexpr TSelectedElement c_LiveFighter{false, true, false, 20};
}  // namespace

TEST(SelectionTickPruneTest, TheTickPrunesTheSelectionFromItsLastEntry)
{
    const struct
    {
        const char* m_Name;
        std::vector<TSelectedElement> m_Selection;
        // Indexes into m_Selection, in the order the walk reports them. With {c_DeadHero,
        // c_DeadUnit} the unit at 1 goes first, which leaves the hero alone, so 0 is not listed;
        // with {c_DeadHero, c_LiveUnit} the unit stays and the hero at 0 goes.
        std::vector<size_t> m_Pruned;
    } cases[] = {
        {"nothing selected", {}, {}},
        {"a live unit stays", {c_LiveUnit}, {}},
        {"a dead unit goes", {c_DeadUnit}, {0}},
        {"a dying unit goes", {c_DyingUnit}, {0}},
        {"a dead hero alone stays", {c_DeadHero}, {}},
        {"a dead hero among others goes", {c_DeadHero, c_LiveUnit}, {0}},
        {"a dead hero left alone by the walk stays", {c_DeadHero, c_DeadUnit}, {1}},
        {"a place alone stays", {c_Place}, {}},
        {"a place among units goes", {c_LiveUnit, c_Place}, {1}},
        {"a fighter that is no unit goes from a group", {c_LiveFighter, c_LiveHero}, {0}},
        {"only units stay from a mixed group", {c_Place, c_LiveUnit, c_DeadUnit, c_LiveHero, c_Place}, {4, 2, 0}},
        {"a live hero stays", {c_LiveHero, c_LiveUnit}, {}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        EXPECT_EQ(SelectionToPrune(test.m_Selection), test.m_Pruned);
    }
}

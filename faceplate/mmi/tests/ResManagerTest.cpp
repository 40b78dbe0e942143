/*
 * Tests the resource manager by itself: parsing the sheet texts, working out icon rectangles,
 * storing what a class registers and answering for classes that registered nothing. Sheets are set
 * by number and records are stored by type and subtype; a class rectangle joins the two by taking
 * the icon number from the record and the layout from the sheet. The record of type 0, subtype 0
 * exists from the start and answers for classes without their own. The last test reads from
 * several threads while another one stores.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "faceplate/mmi/ResManager.h"
#include "faceplate/mmi/tests/TMMIFixture.h"

namespace
{
// The resource manager on the engine's type registry (fighting elements, items); no
// interface thread.
class ResManagerTest : public TMMIFixture
{
protected:
    // Compares side by side so that a failure names the side that is off, with the name telling
    // which case it was.
    static void ExpectRect(const TGfxRect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           const char* name)
    {
        EXPECT_EQ(rect.m_Left, left) << name;
        EXPECT_EQ(rect.m_Top, top) << name;
        EXPECT_EQ(rect.m_Right, right) << name;
        EXPECT_EQ(rect.m_Bottom, bottom) << name;
    }
    ResManager m_Resources;
};

TEST_F(ResManagerTest, IconSheetTextsParseUntilTheFirstItemThatDoesNotMatch)
{
    // The items are expected in one fixed order, and reading ends at the first that does not fit;
    // what was read before it stays and the rest keeps its default. With bmpHieght misspelled, the
    // width 8 is kept but the start height 7 behind it is never reached. A display size that is
    // missing or 0 takes the size of the cell, and fewer than 1 icon per row counts as 1, which
    // keeps the column calculation from dividing by zero.
    const struct
    {
        const char* m_Name;
        const char16_t* m_Text;
        ResManager::TIconSheet m_Expected;  // width, height, start, per row, gaps, display
    } cases[] = {
        {"all six", u"bmpWidth=39 bmpHeight=43 bmpStartHeight=0 bmpIconsPerRow=25 Width=20 Height=21", {39, 43, 0, 25, 1, 1, 20, 21}},
        {"width and height only keep 1 per row", u"bmpWidth=32 bmpHeight=16", {32, 16, 0, 1, 1, 1, 32, 16}},
        {"display 0 is the cell's", u"bmpWidth=8 bmpHeight=9 bmpStartHeight=5 bmpIconsPerRow=3 Width=0 Height=0", {8, 9, 5, 3, 1, 1, 8, 9}},
        {"no spaces between items", u"bmpWidth=8bmpHeight=9", {8, 9, 0, 1, 1, 1, 8, 9}},
        {"empty", u"", {0, 0, 0, 1, 1, 1, 0, 0}},
        {"0 per row taken as 1", u"bmpWidth=8 bmpHeight=8 bmpStartHeight=0 bmpIconsPerRow=0", {8, 8, 0, 1, 1, 1, 8, 8}},
        {"negative per row taken as 1", u"bmpWidth=8 bmpHeight=8 bmpStartHeight=0 bmpIconsPerRow=-4", {8, 8, 0, 1, 1, 1, 8, 8}},
        {"a wrong name stops", u"bmpWidth=8 bmpHieght=9 bmpStartHeight=7", {8, 0, 0, 1, 1, 1, 8, 0}},
        {"items out of order stop", u"bmpHeight=9 bmpWidth=8", {0, 0, 0, 1, 1, 1, 0, 0}},
        {"no digits stop", u"bmpWidth=x bmpHeight=9", {0, 0, 0, 1, 1, 1, 0, 0}},
        {"a number beyond 32 bits stops", u"bmpWidth=8 bmpHeight=99999999999 bmpStartHeight=7", {8, 0, 0, 1, 1, 1, 8, 0}},
        {"lowest 32-bit number", u"bmpWidth=-2147483648", {INT32_MIN, 0, 0, 1, 1, 1, INT32_MIN, 0}},
        {"trailing text ignored", u"bmpWidth=4 bmpHeight=4 tail", {4, 4, 0, 1, 1, 1, 4, 4}},
    };
    for (const auto& c : cases)
    {
        const ResManager::TIconSheet sheet = ResManager::ParseIconSheet(c.m_Text);
        EXPECT_EQ(sheet.m_CellWidth, c.m_Expected.m_CellWidth) << c.m_Name;
        EXPECT_EQ(sheet.m_CellHeight, c.m_Expected.m_CellHeight) << c.m_Name;
        EXPECT_EQ(sheet.m_StartRow, c.m_Expected.m_StartRow) << c.m_Name;
        EXPECT_EQ(sheet.m_IconsPerRow, c.m_Expected.m_IconsPerRow) << c.m_Name;
        // The gaps have no item in the text, so they are 1 in all cases.
        EXPECT_EQ(sheet.m_GapX, 1) << c.m_Name;
        EXPECT_EQ(sheet.m_GapY, 1) << c.m_Name;
        EXPECT_EQ(sheet.m_DisplayWidth, c.m_Expected.m_DisplayWidth) << c.m_Name;
        EXPECT_EQ(sheet.m_DisplayHeight, c.m_Expected.m_DisplayHeight) << c.m_Name;
    }
}

TEST_F(ResManagerTest, IconRectanglesFollowTheSheetLayout)
{
    // Three layouts: a plain grid, a grid that begins at row 132, and a sheet whose text leaves
    // out the icons per row and so has a single column.
    m_Resources.SetSheet(2, ResManager::ParseIconSheet(u"bmpWidth=32 bmpHeight=32 bmpStartHeight=0 bmpIconsPerRow=8"));
    m_Resources.SetSheet(5, ResManager::ParseIconSheet(u"bmpWidth=31 bmpHeight=35 bmpStartHeight=132 "
                                                       u"bmpIconsPerRow=32"));
    m_Resources.SetSheet(6, ResManager::ParseIconSheet(u"bmpWidth=10 bmpHeight=12"));
    // The column is the icon number modulo the icons per row, the row is the quotient, and a step
    // is the cell plus a gap of 1. Icon 33 in sheet 5 is column 1 of row 1: left 1 * (31 + 1) =
    // 32, top 132 + 1 * (35 + 1) = 168, right 32 + 31 = 63 and bottom 168 + 35 = 203.
    const struct
    {
        const char* m_Name;
        int32_t m_Icon;
        int32_t m_Sheet;
        TGfxRect m_Expected;
    } cases[] = {
        {"icon 0", 0, 2, {0, 0, 32, 32}},
        {"icon 9 of 8 per row", 9, 2, {33, 33, 65, 65}},
        {"last of the first row", 7, 2, {231, 0, 263, 32}},
        {"start row", 33, 5, {32, 168, 63, 203}},
        {"one per row goes down", 3, 6, {0, 39, 10, 51}},
        {"sheet 13 is none", 1, 13, {0, 0, 0, 0}},
        {"sheet -1 is none", 1, -1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        ExpectRect(m_Resources.GetIconRect(c.m_Icon, c.m_Sheet), c.m_Expected.m_Left, c.m_Expected.m_Top,
                   c.m_Expected.m_Right, c.m_Expected.m_Bottom, c.m_Name);
    // A sheet number outside the range gives an empty rectangle and a log line that names the
    // number.
    EXPECT_EQ(LogCount("ResManager: no icon sheet 13"), 1u);
    EXPECT_EQ(LogCount("ResManager: no icon sheet -1"), 1u);
    EXPECT_EQ(m_Resources.GetIconSize(5), std::make_pair(31, 35));
    EXPECT_EQ(m_Resources.GetIconSize(20), std::make_pair(0, 0));
    // A huge icon number from the data saturates instead of overflowing.
    const TGfxRect far = m_Resources.GetIconRect(INT32_MAX, 6);
    // With one icon per row and a step of 13 the top would be 2147483647 * 13, far beyond 32 bits,
    // so it stays at the largest value.
    EXPECT_EQ(far.m_Top, INT32_MAX);
}

TEST_F(ResManagerTest, AClassWithoutARecordShowsTheRecordOfTypeZero)
{
    // Before anything is stored, the record of type 0 still has its defaults: UNKNOWN for names,
    // empty texts, link class -1 and icon 0.
    EXPECT_EQ(m_Resources.GetName(35, 9, 0), u"UNKNOWN");
    EXPECT_EQ(m_Resources.GetName(35, 9, 4), u"UNKNOWN");
    EXPECT_EQ(m_Resources.GetNamePrefix(35, 9), u"");
    EXPECT_EQ(m_Resources.GetModelDescription(35, 9), "");
    EXPECT_EQ(m_Resources.GetLinkClass(35, 9, 4), -1);
    EXPECT_EQ(m_Resources.GetIconIndex(35, 9), 0);
    // What (0, 0) holds shows for every class without its own record, not for one with it.
    const int32_t icon = 12;
    const int32_t ownIcon = 3;
    ASSERT_TRUE(m_Resources.Store(4, 0, 0, &icon, 0));
    ASSERT_TRUE(m_Resources.Store(6, 0, 0, u"Thing", 2));
    // This gives class 34/1 a record of its own, which ends its use of the (0, 0) record for all
    // fields, not just for the icon set here.
    ASSERT_TRUE(m_Resources.Store(4, 34, 1, &ownIcon, 0));
    EXPECT_EQ(m_Resources.GetIconIndex(35, 9), 12);
    EXPECT_EQ(m_Resources.GetName(35, 9, 2), u"Thing");
    EXPECT_EQ(m_Resources.GetIconIndex(34, 1), 3);
    // A record once made keeps its own defaults.
    EXPECT_EQ(m_Resources.GetName(34, 1, 2), u"UNKNOWN");
    // The (0, 0) record and that of 34/1; asking for 35/9 did not create one.
    EXPECT_EQ(m_Resources.GetRecordCount(), 2u);
}

TEST_F(ResManagerTest, ResourceKindsStoreTheirFieldsAndOtherKindsNothing)
{
    const int32_t picture = 17;
    const int32_t icon = 5;
    const int32_t link = 0x2B;
    // The kind decides how the data pointer is read: a 32-bit number for kinds 0, 4 and 12 to 16,
    // UTF-16 text for 6 to 8 and narrow text for 11. A caller that pairs a kind with the wrong
    // type of data gets no error from the compiler, since the parameter is a void pointer. The
    // index matters for names, where 0 to 4 are valid.
    const struct
    {
        const char* m_Name;
        int m_Kind;
        const void* m_Data;
        int m_Index;
        bool m_Result;
    } cases[] = {
        {"picture", 0, &picture, 0, true},
        {"kind 1", 1, &picture, 0, false},
        {"kind 2", 2, &picture, 0, false},
        {"kind 3", 3, &picture, 0, false},
        {"icon", 4, &icon, 0, true},
        {"kind 5", 5, &icon, 0, false},
        {"name 0", 6, u"Spearman", 0, true},
        {"name 4", 6, u"Spearmen", 4, true},
        {"name 5", 6, u"Nobody", 5, false},
        {"name -1", 6, u"Nobody", -1, false},
        {"prefix", 7, u"Sir", 0, true},
        {"suffix", 8, u"the Bold", 0, true},
        {"model", 11, "unit.k3o 2", 0, true},
        {"link class 0", 12, &link, 0, true},
        {"link class 4", 16, &link, 0, true},
        {"kind 17", 17, &link, 0, false},
        {"kind -1", -1, &link, 0, false},
        {"null data", 4, nullptr, 0, false},
    };
    // All rows go to the same class, so the values checked below also show that the refused rows
    // changed nothing.
    for (const auto& c : cases)
        EXPECT_EQ(m_Resources.Store(c.m_Kind, 34, 2, c.m_Data, c.m_Index), c.m_Result) << c.m_Name;
    EXPECT_EQ(m_Resources.GetPictureIndex(34, 2), 17);
    // Still 5, although the last row sent kind 4 again with null data.
    EXPECT_EQ(m_Resources.GetIconIndex(34, 2), 5);
    EXPECT_EQ(m_Resources.GetName(34, 2, 0), u"Spearman");
    EXPECT_EQ(m_Resources.GetName(34, 2, 4), u"Spearmen");
    // Name 1 was never stored, so it has the default and does not borrow name 0.
    EXPECT_EQ(m_Resources.GetName(34, 2, 1), u"UNKNOWN");
    EXPECT_EQ(m_Resources.GetNamePrefix(34, 2), u"Sir");
    EXPECT_EQ(m_Resources.GetNameSuffix(34, 2), u"the Bold");
    EXPECT_EQ(m_Resources.GetObjectDefinitionLine(34, 2), "unit.k3o 2");
    // Kind 12 fills link slot 0 and kind 16 fills slot 4; slot 1 between them keeps -1.
    EXPECT_EQ(m_Resources.GetLinkClassSubtype(34, 2, 0), 0x2B);
    EXPECT_EQ(m_Resources.GetLinkClassSubtype(34, 2, 4), 0x2B);
    EXPECT_EQ(m_Resources.GetLinkClassSubtype(34, 2, 1), -1);
    // A refused name index is logged with the class it was meant for, so that the content at fault
    // can be found.
    EXPECT_EQ(LogCount("Recoverable error. Name index 5 of type 34 subtype 2"), 1u);
    EXPECT_EQ(LogCount("Recoverable error. Name index -1 of type 34 subtype 2"), 1u);
    // Refused kinds made no record of their own.
    ResManager other;
    EXPECT_FALSE(other.Store(5, 40, 1, &icon, 0));
    EXPECT_FALSE(other.Store(6, 40, 1, u"x", 9));
    // The one record is (0, 0), which a new manager already has.
    EXPECT_EQ(other.GetRecordCount(), 1u);
}

TEST_F(ResManagerTest, ClassRectanglesUseTheirNumbersAndTheElementKindsSheet)
{
    // Sheets 3, 4 and 9 get different layouts, so a rectangle taken from the wrong sheet shows up
    // in the numbers.
    m_Resources.SetSheet(3, ResManager::ParseIconSheet(u"bmpWidth=37 bmpHeight=37 bmpStartHeight=252 "
                                                       u"bmpIconsPerRow=26"));
    m_Resources.SetSheet(4, ResManager::ParseIconSheet(u"bmpWidth=31 bmpHeight=31 bmpStartHeight=328 "
                                                       u"bmpIconsPerRow=32"));
    m_Resources.SetSheet(9, ResManager::ParseIconSheet(u"bmpWidth=63 bmpHeight=63 bmpStartHeight=0 "
                                                       u"bmpIconsPerRow=8"));
    const int32_t fighterIcon = 2;
    const int32_t itemIcon = 33;
    const int32_t picture = 9;
    const int32_t otherIcon = 1;
    const int32_t worldIcon = 4;
    ASSERT_TRUE(m_Resources.Store(4, 32, 0, &fighterIcon, 0));
    ASSERT_TRUE(m_Resources.Store(0, 32, 0, &picture, 0));
    ASSERT_TRUE(m_Resources.Store(4, 71, 3, &itemIcon, 0));
    ASSERT_TRUE(m_Resources.Store(4, 1, 0, &otherIcon, 0));
    ASSERT_TRUE(m_Resources.Store(4, 0, 0, &worldIcon, 0));
    // Icon 2 in sheet 3 starts at 2 * (37 + 1) = 76, in the first row at 252.
    ExpectRect(m_Resources.GetElementIconRect(32, 0), 76, 252, 113, 289, "fighting element: sheet 3");
    ExpectRect(m_Resources.GetElementIconRect(71, 3), 32, 360, 63, 391, "item: sheet 4");
    // Class 1/0 is neither a fighting element nor an item. Its own icon 1 is passed over for icon
    // 4 of (0, 0), which gives 4 * 38 = 152 in sheet 3; icon 1 would have given 38.
    ExpectRect(m_Resources.GetElementIconRect(1, 0), 152, 252, 189, 289, "other class: the (0, 0) icon");
    // Here the caller picks the sheet. Icon 33 at 26 a row is column 7 of row 1: left 7 * 38 =
    // 266, top 252 + 38 = 290.
    ExpectRect(m_Resources.GetTypeIconRect(71, 3, 3), 266, 290, 303, 327, "item icon in sheet 3");
    ExpectRect(m_Resources.GetTypeIconRect(71, 3, 40), 0, 0, 0, 0, "no sheet 40");
    ExpectRect(m_Resources.GetPictureRect(32, 0), 64, 64, 127, 127, "picture 9 in sheet 9");
    // A class without a record gets the picture of (0, 0), where no picture was stored, so it is
    // number 0 in the first cell.
    ExpectRect(m_Resources.GetPictureRect(50, 50), 0, 0, 63, 63, "no record: picture 0");
}

// The interface, the graphics thread and the content library read while the prototypes
// still register.
TEST_F(ResManagerTest, ReadsDuringRegistrationSeeWholeValuesTwoThreads)
{
    // Tells the readers to stop; it is set once the last resource has been stored.
    std::atomic<bool> done{false};
    // Counts reads that gave neither the default nor the complete stored text.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    // Three readers run against this thread, which does the storing.
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load())
                for (int subType = 0; subType < 64; ++subType)
                {
                    // The value is put into a local string first, so that the comparisons below
                    // look at a single read and not at one that may change between them.
                    const std::u16string name = m_Resources.GetName(34, uint8_t(subType), 0);
                    const std::string model = m_Resources.GetModelDescription(34, uint8_t(subType));
                    // UNKNOWN and an empty model are right as long as the class has not been
                    // stored. Name and model are judged apart, since they arrive in separate calls
                    // and a reader may see one without the other.
                    if ((name != u"UNKNOWN" && name != u"Spearman") || (!model.empty() && model != "unit.k3o 2"))
                        torn.fetch_add(1);
                    (void)m_Resources.GetTypeIconRect(34, uint8_t(subType), 3);
                }
        });
    const int32_t icon = 6;
    // The first name stored for a subtype also adds its record, so the set of records grows while
    // the readers look things up in it.
    for (int subType = 0; subType < 64; ++subType)
    {
        EXPECT_TRUE(m_Resources.Store(6, 34, uint8_t(subType), u"Spearman", 0));
        EXPECT_TRUE(m_Resources.Store(11, 34, uint8_t(subType), "unit.k3o 2", 0));
        EXPECT_TRUE(m_Resources.Store(4, 34, uint8_t(subType), &icon, 0));
    }
    done.store(true);
    // The readers use m_Resources and the local counters by reference, so they have to end before
    // the results are read and the test returns.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    // 64 subtypes and the (0, 0) record; the many reads of subtypes not yet stored added none.
    EXPECT_EQ(m_Resources.GetRecordCount(), 65u);
}
}  // namespace

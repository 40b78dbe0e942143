/*
 * Checks that set-up texts become the right texture stage states by reading them back from the
 * recording device. The expected stages are written out in tables, one for the named set-ups and
 * one for texts given straight to Parse, and both go through ExpectStages. Malformed texts must
 * end the process instead. Each test calls Start first, since the device comes from the manager
 * created there.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/device/C3DStates.h"
#include "faceplate/graphics/device/tests/C3DManagerTestSupport.h"

namespace
{
// One stage as the language rules give it.
struct TStage
{
    // Arguments a text leaves out are checked too: se1-se1(tex) must leave CUR as the second
    // argument of both colour and alpha.
    uint32_t m_ColorOp, m_AlphaOp, m_ColorArg1, m_ColorArg2, m_AlphaArg1, m_AlphaArg2;
    int32_t m_TexCoordIndex;  // -1: left at the stage's own set
};
constexpr uint32_t MOD = gtoModulate, MX2 = gtoModulate2x, SE1 = gtoSelectArg1, SE2 = gtoSelectArg2,
                   BLT = gtoBlendTextureAlpha, BLF = gtoBlendFactorAlpha, BLC = gtoBlendCurrentAlpha;
constexpr uint32_t DIF = gtaDiffuse, CUR = gtaCurrent, TEX = gtaTexture, FAC = gtaTFactor;

// Rows of c_Setups match set-ups by position. The expected masks use one hex digit per stage,
// stage 0 leftmost, with 1 where the coordinate index is not the stage's own: ind0 on stage 1
// gives 0x01000000, ind2 on stage 7 gives 1.
struct TSetupCase
{
    std::vector<TStage> m_Stages;
    int32_t m_Mask;
};

// This is mod-se2(dif,tex): colour multiplies diffuse by texture, alpha takes the second argument,
// and the single argument list serves both, hence DIF, TEX twice.
const TStage c_DifTimesTex = {MOD, SE2, DIF, TEX, DIF, TEX, -1};
const TStage c_Tex = {SE1, SE1, TEX, CUR, TEX, CUR, -1};
// The final 0 makes stage 1 read coordinate set 0, so set-ups 1 and 3 expect a nonzero mask.
const TStage c_FactorOverTexAlpha = {BLT, SE2, FAC, CUR, FAC, CUR, 0};
const TStage c_TexBlendFactor = {BLT, SE2, TEX, FAC, TEX, FAC, -1};
const TStage c_TexTimesDifTexAlpha = {MOD, SE1, TEX, DIF, TEX, DIF, -1};
const TStage c_SelectTexKeepAlpha = {SE2, SE1, TEX, CUR, TEX, CUR, -1};

// Set-ups 0 to 22, written from the rules rather than from the parser.
const TSetupCase c_Setups[C3DStates::c_NumNamedSetups] = {
    {{c_DifTimesTex}, 0},
    {{c_DifTimesTex, c_FactorOverTexAlpha}, 0x01000000},
    {{{MX2, SE2, DIF, TEX, DIF, TEX, -1}}, 0},
    {{{MX2, SE2, DIF, TEX, DIF, TEX, -1}, c_FactorOverTexAlpha}, 0x01000000},
    {{{MOD, MOD, DIF, TEX, FAC, TEX, -1}}, 0},
    {{c_DifTimesTex, {BLF, SE2, FAC, CUR, FAC, CUR, -1}}, 0},
    {{c_TexBlendFactor, {MOD, SE1, DIF, CUR, DIF, CUR, -1}}, 0},
    {{c_TexBlendFactor, {MX2, SE1, DIF, CUR, DIF, CUR, -1}}, 0},
    {{{MOD, MOD, TEX, FAC, TEX, FAC, -1}}, 0},
    {{{MOD, MOD, TEX, DIF, TEX, DIF, -1}}, 0},
    {{c_TexTimesDifTexAlpha, {BLF, SE1, FAC, CUR, FAC, CUR, -1}}, 0},
    {{c_TexTimesDifTexAlpha, {BLF, SE1, FAC, CUR, TEX, CUR, -1}}, 0},
    {{c_TexTimesDifTexAlpha, c_SelectTexKeepAlpha}, 0},
    {{c_DifTimesTex}, 0},
    {{c_DifTimesTex, {BLT, SE2, TEX, CUR, TEX, CUR, -1}}, 0},
    {{c_DifTimesTex, c_SelectTexKeepAlpha}, 0},
    {{c_Tex, c_SelectTexKeepAlpha, {BLC, SE1, TEX, CUR, TEX, CUR, -1}, {MOD, SE1, CUR, DIF, CUR, DIF, -1}}, 0},
    {{c_Tex}, 0},
    {{{SE1, SE2, TEX, DIF, TEX, DIF, -1}}, 0},
    {{c_Tex, {SE1, BLF, CUR, TEX, CUR, TEX, -1}}, 0},
    {{{SE1, SE1, FAC, CUR, FAC, CUR, -1}}, 0},
    {{{SE1, SE1, DIF, CUR, DIF, CUR, -1}}, 0},
    {{c_Tex, c_Tex}, 0},
};

class C3DStatesTest : public ::testing::Test, public CRecordingManagerFixture
{
protected:
    void ExpectStages(const std::vector<TStage>& stages)
    {
        for (uint32_t i = 0; i < stages.size(); ++i)
        {
            SCOPED_TRACE("stage " + std::to_string(i));
            const TStage& s = stages[i];
            EXPECT_EQ(Rec().GetTextureStageState(i, gtssColorOp), s.m_ColorOp);
            EXPECT_EQ(Rec().GetTextureStageState(i, gtssAlphaOp), s.m_AlphaOp);
            EXPECT_EQ(Rec().GetTextureStageState(i, gtssColorArg1), s.m_ColorArg1);
            EXPECT_EQ(Rec().GetTextureStageState(i, gtssColorArg2), s.m_ColorArg2);
            EXPECT_EQ(Rec().GetTextureStageState(i, gtssAlphaArg1), s.m_AlphaArg1);
            EXPECT_EQ(Rec().GetTextureStageState(i, gtssAlphaArg2), s.m_AlphaArg2);
            // In stage 1, -1 expects set 1, while c_FactorOverTexAlpha expects set 0 there.
            const uint32_t index = s.m_TexCoordIndex < 0 ? i : uint32_t(s.m_TexCoordIndex);
            EXPECT_EQ(Rec().GetTextureStageState(i, gtssTexCoordIndex), index);
        }
        // The stage after the last must be disabled, or leftovers of a longer set-up would still
        // take part. With all eight in use there is no next stage to read.
        if (stages.size() < 8)
        {
            EXPECT_EQ(Rec().GetTextureStageState(uint32_t(stages.size()), gtssColorOp), uint32_t(gtoDisable));
        }
    }
};

TEST_F(C3DStatesTest, EveryNamedSetupAppliesTheStagesItsTextDescribes)
{
    ASSERT_TRUE(Start());
    for (int32_t i = 0; i < C3DStates::c_NumNamedSetups; ++i)
    {
        SCOPED_TRACE(std::string("set-up ") + std::to_string(i) + ": " + C3DStates::GetSetupText(i));
        // Start must already have filled in a state for each set-up; without one, the checks below
        // would prove nothing, so the test ends here.
        ASSERT_NE(C3DStates::m_RenderStates[i], -1);
        EXPECT_EQ(C3DStates::m_TexCoordMasks[i], c_Setups[i].m_Mask);
        // Through the default set-up, so a stage a set-up does not name is back to its own set.
        M().ApplyNamedSetup(-1);
        M().ApplyNamedSetup(i);
        ExpectStages(c_Setups[i].m_Stages);
    }
}

TEST_F(C3DStatesTest, ParseHandlesBothFormsAndTheIndexSuffix)
{
    ASSERT_TRUE(Start());
    struct TCase
    {
        const char* m_Text;
        std::vector<TStage> m_Stages;
        int32_t m_Mask;
    } cases[] = {
        {"mod-se2(dif,tex);", {c_DifTimesTex}, 0},
        {"se1-blf(cur,tex);", {{SE1, BLF, CUR, TEX, CUR, TEX, -1}}, 0},
        {"blf(fac,cur)-se1(tex);", {{BLF, SE1, FAC, CUR, TEX, CUR, -1}}, 0},
        {"se1(tex)-mod(tex,dif),ind1;", {{SE1, MOD, TEX, CUR, TEX, DIF, 1}}, 0x10000000},
        {"mod-se2(dif,tex),ind0;   se1-se1(tmp),ind0;", {{MOD, SE2, DIF, TEX, DIF, TEX, -1}, {SE1, SE1, gtaTemp, CUR, gtaTemp, CUR, 0}}, 0x01000000},
        {"se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); "
         "se1-se1(tex),ind2;",
         {c_Tex, c_Tex, c_Tex, c_Tex, c_Tex, c_Tex, c_Tex, {SE1, SE1, TEX, CUR, TEX, CUR, 2}},
         1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        // Clears what the previous case set, such as stage 0 reading set 1 after the ind1 text.
        M().ApplyNamedSetup(-1);
        // No case expects -5, so a Parse that left the mask unwritten would fail even where 0 is
        // expected.
        int32_t mask = -5;
        EXPECT_EQ(C3DStates::Parse(*M().GetDevice(), c.m_Text, mask), int32_t(c.m_Stages.size()));
        EXPECT_EQ(mask, c.m_Mask);
        ExpectStages(c.m_Stages);
    }
}

TEST_F(C3DStatesTest, MalformedTextsStopNamingWhatWasExpected)
{
    ASSERT_TRUE(Start());
    // In this style each death check starts the test binary afresh, and the child runs this test
    // from its beginning, building its own manager before it reaches the failing Parse.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* m_Text;
        // A regular expression searched for in the dying process's error output, so the brackets
        // and star in the expected text are escaped.
        const char* m_Stop;
    } cases[] = {
        {"se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); se1-se1(tex); "
         "se1-se1(tex); se1-se1(tex);",
         "Stage <= 8"},
        {"mul-se1(tex);", "op not handled"},
        {"se1-se1(bob);", "arg not handled"},
        {"mod-mod tex,dif);", "LastChar == '\\('"},
        {"mod-mod(tex dif);", "LastChar == ','"},
        {"se1-se1(tex,dif);", "LastChar == '\\)'"},
        {"mod(dif,tex)+mod(fac,tex);", "\\*Place == '-'"},
        {"mod-mod(tex,dif),inx0;", "IndexWord == 'ind '"},
        {"mod-mod(tex,dif)", "\\*Place == ';'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        int32_t mask = 0;
        EXPECT_DEATH(C3DStates::Parse(*M().GetDevice(), c.m_Text, mask), c.m_Stop);
    }
}
}  // namespace

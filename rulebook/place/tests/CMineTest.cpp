/*
 * Checks that a mine's class parameters, messages and copies agree on income amount, commodity and
 * interval. One test has the fixture write probe data files for the mine to parse; the other sets
 * the fields directly, builds message bodies from them and feeds those bytes to further mines.
 * Bodies are compared at fixed offsets and lengths, so a change of field order or width in a layer
 * shows up here.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/framework/tests/TContentElementFixture.h"
#include "rulebook/place/CMine.h"
#include "wirebus/CMsg.h"

namespace
{
// Takes over the message: the body is copied before CMsg_delete, because the bytes go with the
// message. A null message records a failure and yields an empty body, so a caller has to check the
// size before it indexes.
std::vector<uint8_t> Take(CMsg* msg)
{
    EXPECT_NE(msg, nullptr);
    if (!msg)
        return {};
    std::vector<uint8_t> body(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
    CMsg_delete(msg);
    return body;
}

class CMineTest : public TContentElementFixture
{
protected:
    std::string MineFile(const std::string& keys)
    {
        // The counter goes into the name so that one test can write several files without
        // overwriting an earlier one.
        const std::string name = "Content/Places/Mines/Probe" + std::to_string(++m_Files) + ".dat";
        // The caller's keys are appended last because they must land in the mine's section, which
        // this text leaves open at its end.
        WriteDataFile(name, "[BASE CLASS PARAMETERS]\nCorporeal=2\nName=Pit\n[MOVEMENT CLASS PARAMETERS]\n"
                            "Move Type=0x1\nMove Point Base=0\n[FIGHTING CLASS PARAMETERS]\nMaximum Wounds=80\n"
                            "Attack Damage=12\nAttack Radius=0\nAttack Range=1\nAttack=5\nDefense=9\nRank=2\n"
                            "[PLACE ELEMENT PARAMETERS]\nNormalState=Working\n[MMI]\nBuild Model0=7\n"
                            "[MINE CLASS PARAMETERS]\n" +
                                keys);
        return "../DataFiles/" + name;
    }
    uint32_t m_Files = 0;
};

TEST_F(CMineTest, ClassParametersNameTheCommodityExactlyAndKeepTheLowBits)
{
    struct TCase
    {
        const char* m_Keys;
        uint8_t m_Resource;
        uint8_t m_Amount;
        int16_t m_Interval;
    };
    // The amount keeps 8 bits and the interval 16: 300 - 256 = 44 and 70000 - 65536 = 4464, while
    // -1 survives because the interval is signed.
    const TCase cases[] = {
        {"Resource Type=Food\nIncome Amount=12\nIncome Interval=30\n", cmFood, 12, 30},
        {"Resource Type=Fuzzz\nIncome Amount=300\nIncome Interval=70000\n", cmFuzzz, 44, 4464},
        {"Resource Type=Enlightment\nIncome Amount=0\nIncome Interval=-1\n", cmEnlightment, 0, -1},
    };
    uint32_t low = 0x7000;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_Keys);
        auto* mine = Make<CMine>(++low);
        ASSERT_TRUE(mine->ReadFromFile(MineFile(c.m_Keys).c_str()));
        EXPECT_EQ(mine->GetResourceType(), c.m_Resource);
        EXPECT_EQ(mine->GetIncomeAmount(), c.m_Amount);
        EXPECT_EQ(mine->GetIncomeInterval(), c.m_Interval);
    }
    // Commodity names match by exact case, so "food" ends as no commodity. A missing key trips the
    // strlen assertion, and a value that is no number trips rc == 1.
    const struct
    {
        const char* m_Keys;
        const char* m_Assertion;
    } fatal[] = {
        {"Resource Type=food\nIncome Amount=1\nIncome Interval=1\n", "DefMineResourceType != NUM_OF_COMMODITIES"},
        {"Resource Type=Tofi\nIncome Amount=1\n", "strlen"},
        {"Resource Type=Tofi\nIncome Amount=lots\nIncome Interval=1\n", "rc == 1"},
        {"Income Amount=1\nIncome Interval=1\n", "strlen"},
    };
    for (const auto& f : fatal)
    {
        SCOPED_TRACE(f.m_Keys);
        const std::string file = MineFile(f.m_Keys);
        // The statement runs in a child process, so neither the new mine nor the raised id reaches
        // this one. The file is written beforehand, outside the statement.
        EXPECT_DEATH((void)Make<CMine>(++low)->ReadFromFile(file.c_str()), f.m_Assertion);
    }
}

TEST_F(CMineTest, IncomeTravelsAfterThePlacesPrototypePartAndInBothCopies)
{
    auto* source = Make<CMine>(0x7101);
    source->SetIncomeAmount(0x21);
    source->SetResourceType(cmMetallix);
    source->SetIncomeInterval(0x0405);
    const std::vector<uint8_t> prototype = Take(source->BuildCreatePrototypeMsg());
    ASSERT_EQ(prototype.size(), 88u);
    // The mine's four bytes follow the first 84: amount, commodity, then the interval with its low
    // byte first, so 0x0405 travels as 05 04.
    EXPECT_EQ(std::vector<uint8_t>(prototype.begin() + 84, prototype.end()),
              (std::vector<uint8_t>{0x21, cmMetallix, 0x05, 0x04}));
    auto* received = Make<CMine>(0x7102);
    CMsg* msg = Received(emCreatePrototype, prototype);
    EXPECT_TRUE(received->InitPrototype(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(received->GetIncomeInterval(), 0x0405);
    EXPECT_EQ(received->GetResourceType(), cmMetallix);
    auto* untouched = Make<CMine>(0x7103);
    // With the last byte missing the body must be refused before the mine takes over any field,
    // hence the amount of 0 below.
    msg = Received(emCreatePrototype, std::vector<uint8_t>(prototype.begin(), prototype.end() - 1));
    EXPECT_FALSE(untouched->InitPrototype(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(untouched->GetIncomeAmount(), 0);

    CMsg* instance = source->BuildCreateInstanceMsg();
    ASSERT_NE(instance, nullptr);
    TCreateInstanceBase base;
    ASSERT_TRUE(LoadElementMsg(*instance, base));
    EXPECT_EQ(instance->GetDataLen(), base.GetElementSpecificData() + 20);
    CMsg_delete(instance);
    EXPECT_EQ(Take(source->BuildUpdateInstanceMsg()).size(), 39u);
    EXPECT_EQ(Take(source->BuildAdditionalDataMsg()).size(), 18u);

    source->SetType(CMine::c_ElementType);
    auto* state = Make<CMine>(0x7104);
    state->CopyStateFrom(*source);
    auto* copy = Make<CMine>(0x7105);
    copy->CopyInstanceFrom(*source);
    for (CMine* mine : {state, copy})
    {
        EXPECT_EQ(mine->GetIncomeAmount(), 0x21);
        EXPECT_EQ(mine->GetResourceType(), cmMetallix);
        EXPECT_EQ(mine->GetIncomeInterval(), 0x0405);
    }
    EXPECT_STREQ(CMine::GetCommodityName(cmTofi), "Tofi");
    EXPECT_EQ(CMine::FindCommodity("Constrix"), cmConstrix);
}
}  // namespace

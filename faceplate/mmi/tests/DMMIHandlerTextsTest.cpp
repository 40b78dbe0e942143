#include <gtest/gtest.h>
#include "bedrock/elements/CAttributeElement.h"
#include "faceplate/mmi/DElementFloatWnd.h"
#include "faceplate/mmi/tests/TMMIFixture.h"

namespace
{
using DMMIHandlerTextsTest = TMMIFixture;
}  // namespace

TEST_F(DMMIHandlerTextsTest, AmountSteps)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {9, 1}, {10, 5}, {19, 5}, {20, 10}, {30, 50}, {40, 100}, {44, 100}, {45, 500}, {50, 1000}, {54, 1000}, {55, 5000}, {1000, 5000}};
    for (const auto& [position, step] : cases)
    {
        SCOPED_TRACE(position);
        EXPECT_EQ(DMMIHandler::GetAmountStep(position), step);
    }
}

TEST_F(DMMIHandlerTextsTest, MissingTextsShowTheirKeysAndTheFourFontsExist)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_Controller->GetText("No Such Key Anywhere"), u"No Such Key Anywhere");
    EXPECT_EQ(m_Controller->GetText("No Such Key Anywhere", u"Fallback"), u"Fallback");
    std::set<int32_t> fonts;
    for (DMMIHandler::TFont font : {DMMIHandler::mfNormal, DMMIHandler::mfBold, DMMIHandler::mfBig, DMMIHandler::mfSmall})
    {
        EXPECT_GE(m_Controller->GetFont(font), 0);
        fonts.insert(m_Controller->GetFont(font));
    }
    EXPECT_EQ(fonts.size(), 4u);
    EXPECT_LE(m_Controller->GetManager()->GetFontCount(), C3DManager::MAX_FONTS);
}

TEST_F(DMMIHandlerTextsTest, ChatLinesCarryTheNameAndBubblesReuseTheOldest)
{
    ASSERT_TRUE(Start());
    const std::array<DElementFloatWnd*, DMMIHandler::c_MessageWindowCount>& pool = m_Controller->GetMessageWindows();
    ASSERT_NE(pool[0], nullptr);
    EXPECT_EQ(pool[0]->GetParent(), m_Controller->GetGameDesktop()) << "the pool lives under the game desktop";
    EXPECT_EQ(pool[0]->GetFlags(), 0xA1u);
    EXPECT_EQ(pool[0]->GetTextColor(), 0xFF00C8FFu);

    CAttributeElement* speaker = Make<CAttributeElement>(0x2001);
    ASSERT_NE(speaker, nullptr);
    TMMIMessageRecord record;
    record.m_Element = speaker->GetUniqueID();
    record.m_Text = u"hello";
    record.m_Prefix = u"Union";
    record.m_Chat = true;
    record.m_WithName = true;
    EXPECT_TRUE(m_Controller->ShowMessage(record));
    EXPECT_EQ(m_Controller->GetLastMessageLine(), speaker->GetName() + u" - Union: hello");

    // Without an element a bubble is refused.
    TMMIMessageRecord orphan;
    orphan.m_Text = u"nobody";
    orphan.m_Bubble = true;
    EXPECT_FALSE(m_Controller->ShowMessage(orphan));

    // A hundred bubbles fill the pool; the next one takes the one shown longest.
    record.m_Bubble = true;
    record.m_Chat = false;
    record.m_Colour = int32_t(0xFF112233);
    for (int i = 0; i < DMMIHandler::c_MessageWindowCount; ++i)
    {
        record.m_Text = u"line " + std::u16string(1, char16_t(u'0' + i % 10));
        ASSERT_TRUE(m_Controller->ShowMessage(record));
        m_Clock.Advance(10);
    }
    for (DElementFloatWnd* bubble : pool)
        EXPECT_TRUE(bubble->IsVisible());
    const uint32_t oldest = pool[0]->GetLastShow();
    record.m_Text = u"the newest";
    ASSERT_TRUE(m_Controller->ShowMessage(record));
    EXPECT_EQ(pool[0]->GetText(), u"the newest");
    EXPECT_GT(pool[0]->GetLastShow(), oldest);
    EXPECT_EQ(pool[0]->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(pool[0]->GetRect().m_Left, 230);
    EXPECT_EQ(pool[1]->GetText(), u"line 1");
}

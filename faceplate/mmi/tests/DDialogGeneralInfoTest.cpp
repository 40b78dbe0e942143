#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/DDialogGeneralInfo.h"
#include "faceplate/mmi/DWebView.h"
#include "faceplate/mmi/MMIUrls.h"
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "faceplate/mmi/tests/TWebViewFixture.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DRadar.h"
#include <fstream>
#include <sstream>
#include "groundwork/config/CConfiguration.h"
#include "platform/http/tests/CLoopbackHttpServer.h"
#include "platform/text/Utf16.h"
#include <chrono>
#include <thread>

namespace
{
// The info dialog over the trader world with the sample's web addresses.
class DDialogGeneralInfoTest : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        WriteDataFile("Lang/English/MMI/URLS.dat", ReadText(std::filesystem::path(QV_SOURCE_DIR) /
                                                            "DataFiles/Lang/English/MMI/URLS.dat"));
        WriteDataFile("Content/UrlsIndex.zqx", "MMI/URLS.dat\n");
        ASSERT_TRUE(
            m_Core.GetConfiguration()->AddStringIndexFile("../../Content/UrlsIndex.zqx", "../DataFiles/Lang/English"));
        ASSERT_EQ(GetMMIUrl("CityData"), u"/info/city.html");
        ASSERT_TRUE(m_Server.Start());
        WriteDataFile("Connection.ini", "[connection]\nServer=" + m_Server.HostText() + "\n");
    }
    void TearDown() override
    {
        TInfoDialogFixture::TearDown();
        m_Server.Stop();
    }
    // Pumps the page's browser until its page came (real time: a real socket answers).
    bool WaitLoaded()
    {
        DWebView& view = *Page()->GetWebView();
        for (int i = 0; i < 2000; ++i)
        {
            (void)view.PumpBrowser();
            if (!view.IsLoading())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    CLoopbackHttpServer m_Server;
    DDialogGeneralInfo* Page() const { return static_cast<DDialogGeneralInfo*>(m_Dialog->GetPage(dtGeneralInfo)); }
    // What the web host is asked about the monster player's trader at (41, 40).
    std::u16string TraderQuery() const
    {
        const std::string type = m_Core.GetEngineElementTypeMngr()->GetTypeName(m_Other->GetType());
        return u"ElementID=5001&ElementType=" + Utf8ToUtf16(type) + u"&PosX=41&PosY=40";
    }
};
}  // namespace

TEST_F(DDialogGeneralInfoTest, ThePageKeyGivesTheAddressTheQueryTheElementAndTheLoginValues)
{
    const std::u16string about = TraderQuery();
    const struct
    {
        int32_t m_Parameter;
        const char16_t* m_Address;
        std::u16string m_Query;
        bool m_Login;
    } cases[] = {
        {0, u"/info/none.html", u"", false},
        {1, u"/info/welcome.html", u"", false},
        {2, u"/info/city.html", u"Page=City&" + about, false},
        {3, u"/info/map.html", u"Page=Map", false},
        {4, u"/info/player.html", u"Page=Player", true},
        {5, u"/info/chat.html", u"Page=Chat&" + about, true},
        {6, u"/info/player-extra.html", u"Page=Extra&" + about, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Parameter);
        m_Dialog->Hide();
        ASSERT_TRUE(OpenFor(m_Mine, m_Other, dtGeneralInfo, c.m_Parameter));
        const DDialogGeneralInfo::TRequest& request = Page()->GetLastRequest();
        EXPECT_EQ(request.m_Address, c.m_Address);
        EXPECT_EQ(request.m_Query, c.m_Query);
        EXPECT_EQ(request.m_LoginValues, c.m_Login);
        EXPECT_EQ(Page()->GetAboutID(), m_Other->GetUniqueID());
    }
    // Without an element the element keys ask for the page alone.
    m_Dialog->Hide();
    ASSERT_TRUE(OpenFor(m_Mine, nullptr, dtGeneralInfo, 2));
    EXPECT_EQ(Page()->GetLastRequest().m_Query, u"Page=City");
}

TEST_F(DDialogGeneralInfoTest, OverridesReplaceTheKeysEntriesForOneOpen)
{
    // An empty query override still names the element, without a leading "&".
    Page()->SetOverrides(u"/help/help.html", u"");
    ASSERT_TRUE(OpenFor(m_Mine, m_Other, dtGeneralInfo, 2));
    EXPECT_EQ(Page()->GetLastRequest().m_Address, u"/help/help.html");
    EXPECT_EQ(Page()->GetLastRequest().m_Query, TraderQuery());
    // The help window's page: its own address and query, no key, no login values.
    m_Dialog->Hide();
    Page()->SetOverrides(u"/help/help.html", u"?EventID=4&InternalInt=-1");
    ASSERT_TRUE(OpenFor(m_Avatar, m_Avatar, dtGeneralInfo, -1));
    EXPECT_EQ(Page()->GetLastRequest().m_Query, u"?EventID=4&InternalInt=-1");
    EXPECT_FALSE(Page()->GetLastRequest().m_LoginValues);
    // Consumed: the next open reads its key again.
    m_Dialog->Hide();
    ASSERT_TRUE(OpenFor(m_Mine, m_Other, dtGeneralInfo, 3));
    EXPECT_EQ(Page()->GetLastRequest().m_Address, u"/info/map.html");
}

TEST_F(DDialogGeneralInfoTest, ThePagesTitleOrClanEmptyGoesOnTheTabOrTheDialogsTitle)
{
    m_Server.Serve("/info/none.html", 200, "text/html", "<html><body><p>No title</p></body></html>");
    m_Server.Serve("/info/player-extra.html", 200, "text/html",
                   "<html><head><title>The avatar</title></head><body><p>x</p></body></html>");
    // Alone: the dialog's title label. A page without a title shows "Clan Empty".
    ASSERT_TRUE(OpenFor(m_Mine, m_Other, dtGeneralInfo, 0));
    ASSERT_TRUE(WaitLoaded());
    Refresh();
    EXPECT_EQ(m_Dialog->GetTitleLabel()->GetText(), Text("Clan Empty"));
    // The player's own avatar: diplomacy first, the information page on the second tab,
    // already opened with key 6; the per-second refresh writes its title on that tab.
    m_Dialog->Hide();
    ASSERT_TRUE(OpenFor(m_Avatar, m_Avatar));
    EXPECT_EQ(ShownTabs(), (std::vector<int32_t>{dtDiplomacy, dtGeneralInfo}));
    ASSERT_TRUE(WaitLoaded());
    Refresh();
    EXPECT_EQ(m_Dialog->GetTabButton(1)->GetText(), u"The avatar");
    EXPECT_EQ(m_Dialog->GetTabButton(0)->GetText(), m_Dialog->GetPage(dtDiplomacy)->GetText());
}

TEST(DDialogMapInfoOutlineTest, TheRadarSquareInPagePixelsOfTheScrolledMap)
{
    using TScroll = DDialogMapInfo::TScroll;
    // A 410 x 310 page: 1600 x 1200 cells shown. Map centre (2000, 2000); scroll bars at
    // position 100 of page 100 and maximum 300 put x0 at 2000 + 4 (100 - 200) = 1600.
    const TScroll h{100, 100, 300};
    const TScroll v{50, 100, 100};  // y0 = 2000 + 4 (50 - 100) = 1800
    const struct
    {
        const char* m_Name;
        int32_t m_RadarX, m_RadarY, m_Across;
        float m_Corners[4][2];
    } cases[] = {
        // Base point (1872 + 128, 2256 - 256) = (2000, 2000); +-32 cells = +-8 pixels.
        {"inside", 1872, 2256, 64, {{92.f, 42.f}, {108.f, 42.f}, {108.f, 58.f}, {92.f, 58.f}}},
        // An odd width halves toward zero.
        {"odd width", 1872, 2256, 65, {{92.f, 42.f}, {108.f, 42.f}, {108.f, 58.f}, {92.f, 58.f}}},
        // Left of the shown part: both left corners and the right ones on the left edge.
        {"far left", 100, 2256, 64, {{0.f, 42.f}, {0.f, 42.f}, {0.f, 58.f}, {0.f, 58.f}}},
        // Beyond the bottom right: everything on that corner.
        {"far below right", 9000, 9000, 128, {{400.f, 300.f}, {400.f, 300.f}, {400.f, 300.f}, {400.f, 300.f}}},
        // Half out at the top: the top corners on the top edge.
        {"half out at the top", 1872, 2080, 64, {{92.f, 0.f}, {108.f, 0.f}, {108.f, 14.f}, {92.f, 14.f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const DDialogMapInfo::TOutline outline =
            DDialogMapInfo::Outline(h, v, 410, 310, 2000, 2000, c.m_RadarX, c.m_RadarY, 128, c.m_Across);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(outline[i].m_X, c.m_Corners[i][0]) << i;
            EXPECT_FLOAT_EQ(outline[i].m_Y, c.m_Corners[i][1]) << i;
        }
        EXPECT_FLOAT_EQ(outline[4].m_X, outline[0].m_X);
        EXPECT_FLOAT_EQ(outline[4].m_Y, outline[0].m_Y);
    }
}

namespace
{
// The whole window set over the sample's definitions and addresses.
class DDialogMapInfoWindowSetTest : public TWebViewFixture
{
protected:
    void SetUp() override
    {
        TWebViewFixture::SetUp();
        WriteDataFile("Lang/English/MMI/URLS.dat", ReadSource("DataFiles/Lang/English/MMI/URLS.dat"));
        WriteDataFile("Content/UrlsIndex.zqx", "MMI/URLS.dat\n");
        ASSERT_TRUE(
            m_Core.GetConfiguration()->AddStringIndexFile("../../Content/UrlsIndex.zqx", "../DataFiles/Lang/English"));
        m_WindowSet = true;
        ASSERT_TRUE(Start());
        m_Controller->SetDesktop(m_Controller->GetGameDesktop());
    }
    static std::string ReadSource(const char* path)
    {
        std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
}  // namespace

TEST_F(DDialogMapInfoWindowSetTest, TheRadarsMapButtonOpensTheMapPageAlone)
{
    DInfoDialog* dialog = m_Controller->GetInfoDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(m_Controller->GetRadar(), nullptr);
    DRadar::OpenMapPage();
    EXPECT_TRUE(dialog->IsOpen());
    EXPECT_EQ(dialog->GetCurrentPage(), dialog->GetPage(dtMapInfo));
    const auto* page = static_cast<DDialogMapInfo*>(dialog->GetPage(dtMapInfo));
    EXPECT_EQ(page->GetParameter(), 3);
    EXPECT_EQ(page->GetLastRequest().m_Address, u"/info/map.html");
    EXPECT_EQ(page->GetLastRequest().m_Query, u"Page=Map");
    EXPECT_FALSE(page->GetLastRequest().m_LoginValues);
    for (int32_t i = 0; i < DInfoDialog::c_Tabs; ++i)
        EXPECT_FALSE(dialog->GetTabButton(i)->IsVisible()) << i;
    (void)dialog->Hide();
}

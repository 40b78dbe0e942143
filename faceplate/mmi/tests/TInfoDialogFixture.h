/*
 * Builds a trader world with an info dialog over it and gives derived tests helpers to open,
 * refresh and inspect that dialog. SetUp keeps a fixed order: market files are rewritten before
 * Begin, then the traders, store and stock are made, CoreGlobals is pointed at this core, and
 * StartController makes the controller and dialog last. StartController and MarketResources are
 * virtual, so a derived fixture can change how the interface starts or which resources exist.
 * TearDown goes backwards from the dialog to the world.
 */
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/graphics/CTickLockScope.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DDialogPage.h"
#include "faceplate/mmi/DInfoDialog.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "rulebook/unit/tests/TTraderWorldFixture.h"

// The chat box's mode as the dialog leaves it.
class TChatModeRecorder final : public CChatModeTarget
{
public:
    int32_t GetMode() const override { return m_Mode; }
    void SetMode(int32_t mode, bool save) override
    {
        m_Mode = mode;
        // Sticks once set: SetMode(1, true) followed by SetMode(3, false) leaves mode 3 with
        // m_Saved still true.
        m_Saved = m_Saved || save;
    }
    int32_t m_Mode = 2;
    bool m_Saved = false;
};

// The trader world of the content library (the client's trader, a monster player's trader
// and store, at peace) with the interface controller made without its thread, and the info
// dialog built by the window factory from the sample window definitions. Calls into the
// dialog hold the tick lock, as the controller's do.
class TInfoDialogFixture : public TTraderWorldFixture
{
protected:
    // Calls the SetUp of TFightingWorldFixture, not of the direct base, because the market files
    // have to be replaced between that step and Begin.
    void SetUp() override
    {
        // The trader world's start, with the market's file replaced first when asked.
        TFightingWorldFixture::SetUp();
        if (const std::vector<std::string> resources = MarketResources(); !resources.empty())
            ReplaceMarketResources(resources);
        Begin();
        m_Mine = Trader(0x3001, *m_Avatar, 40, 40);
        m_Other = Trader(0x5001, *m_Monsters, 41, 40);
        m_Store = Fighter<CStoreElement>(0x6001, *m_Monsters, 40, 41);
        m_Store->SetElementState(static_cast<TElementState>(26));
        m_Store->SetStoreMaxTypes(4);
        m_Store->SetStoreMaxCapacity(100);
        m_Store->SetMFU(1000);
        m_Stock =
            CreateElementInChunk<CStoreStock>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(0x6002, 0), false);
        static_cast<CBTreeElement&>(*m_Store).InsertChild(*m_Stock);
        m_Stock->SetElementState(static_cast<TElementState>(20));
        m_MMI.SetState(1);
        // Kept so that TearDown can put the global pointer back; m_Core belongs to this fixture
        // and must not stay reachable through CoreGlobals afterwards.
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
        SetHostility(64);
        m_Timer = m_Core.GetTimer();
        StartController();
        // A failed ASSERT in a helper returns from that helper only, so SetUp has to look for the
        // failure itself before it uses the dialog.
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_Dialog, nullptr);
        ASSERT_EQ(m_Controller->GetInfoDialog(), m_Dialog);
        m_Dialog->SetChatBox(&m_Chat);
    }
    // The controller without its thread and the dialog from the factory, owned here.
    virtual void StartController()
    {
        m_Controller = CreateMMIGlobals(&m_Core, &m_Globals);
        ASSERT_NE(m_Controller, nullptr);
        m_Controller->ReadDesignSize();
        m_Dialog = dynamic_cast<DInfoDialog*>(m_Controller->CreateWndFromDat(u"Info Dialog", nullptr, 0));
        // Tells TearDown to delete the dialog, which was made here without a parent window. An
        // override that gives the dialog a parent leaves this false.
        m_OwnsDialog = true;
    }
    void TearDown() override
    {
        // The dialog goes before the controller and globals it was made from. The thread check
        // lets the same teardown serve a controller that was never started and one that an
        // override has started.
        if (m_OwnsDialog)
            delete m_Dialog;
        m_Dialog = nullptr;
        if (m_Controller && m_Controller->IsThreadRunning())
            m_Controller->Shutdown();
        delete static_cast<CBaseGlobal*>(m_Globals);
        m_Globals = nullptr;
        CoreGlobals = m_PreviousCore;
        TTraderWorldFixture::TearDown();
    }
    // Further resources of the market beside the sample's two (Crystal and Amber); each gets
    // its texts. Empty keeps the sample.
    virtual std::vector<std::string> MarketResources() const { return {}; }
    // Binary mode keeps line ends as they are in the file. A file that can't be opened gives an
    // empty string, which the section searches of ReplaceMarketResources then report as a failure.
    static std::string ReadText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void ReplaceMarketResources(const std::vector<std::string>& names)
    {
        // The sample's two names stay in front, so their resource numbers don't change. One
        // further name gives "Num of resources=3" and becomes Resource2.
        std::vector<std::string> all{"Crystal", "Amber"};
        all.insert(all.end(), names.begin(), names.end());
        std::string lines = "Value=100\nNum of resources=" + std::to_string(all.size()) + "\n";
        for (size_t k = 0; k < all.size(); ++k)
        {
            const std::string r = "Resource" + std::to_string(k);
            lines += r + " Name=" + all[k] + "\n" + r + " Quantity=50\n" + r + " Max Price=80\n" + r +
                     " Value Modifier=1.0\n" + r + " Icon=6\n";
        }
        std::string strings = ReadText(m_Root / "DataFiles/Lang/English/Strings/ContentStrings.dat");
        for (const char* section : {"[MARKET NAMES]\n", "[MARKET SHORT NAMES]\n", "[MARKET DESCRIPTIONS]\n"})
        {
            // The new lines go directly below the section heading. Only `names` is walked, not
            // `all`.
            const size_t at = strings.find(section);
            ASSERT_NE(at, std::string::npos) << section;
            std::string added;
            for (const std::string& name : names)
                added += name + "=" + name + "\n";
            strings.insert(at + std::string(section).size(), added);
        }
        WriteDataFile("Lang/English/Strings/ContentStrings.dat", strings);

        std::string text = ReadText(m_Root / "DataFiles/Content/Market/Market.dat");
        const size_t start = text.find("[MARKET RESOURCES]");
        ASSERT_NE(start, std::string::npos);
        // The section ends at the next line that starts with a bracket. With start 100 and end 250
        // the replacement takes 151 characters, up to and including the line break at 250, so the
        // next heading's bracket at 251 survives. When no section follows, everything to the end
        // of the text is replaced.
        const size_t end = text.find("\n[", start + 1);
        text.replace(start, end == std::string::npos ? std::string::npos : end + 1 - start,
                     "[MARKET RESOURCES]\n" + lines + "\n");
        WriteDataFile("Content/Market/Market.dat", text);
    }
    void SetHostility(int32_t hostility)
    {
        CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
        // Both directions are set under one hold of the lock, so a reader that takes the lock
        // can't see the two players disagree.
        diplomacy.GetLock().Enter();
        diplomacy.SetRelation(*m_Avatar, m_Monsters->GetUniqueID(), hostility, 0);
        diplomacy.SetRelation(*m_Monsters, m_Avatar->GetUniqueID(), hostility, 0);
        diplomacy.GetLock().Leave();
    }
    bool OpenFor(CBaseElement* element, CBaseElement* nonPlayer, int32_t page = -1, int32_t parameter = 0)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        return m_Dialog->OpenFor(element, nonPlayer, page, parameter, 0, 0);
    }
    void Refresh()
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        m_Dialog->RefreshPages(0);
    }
    // The pages of the shown tab buttons, left to right.
    std::vector<int32_t> ShownTabs() const
    {
        std::vector<int32_t> tabs;
        for (int32_t i = 0; i < DInfoDialog::c_Tabs; ++i)
            if (m_Dialog->GetTabButton(i)->IsVisible())
                tabs.push_back(m_Dialog->GetTabPage(i));
        return tabs;
    }
    int32_t CurrentIndex() const
    {
        // Compares page pointers, since the dialog hands out its current page and not an index; -1
        // means that no slot holds it.
        for (int32_t i = 0; i < dtMAXdialogs; ++i)
            if (m_Dialog->GetPage(i) == m_Dialog->GetCurrentPage())
                return i;
        return -1;
    }
    std::u16string Text(const char* key) const { return m_Controller->GetText(key); }

    CCoreGlobals* m_PreviousCore = nullptr;
    CMMIGlobals* m_Globals = nullptr;
    DMMIHandler* m_Controller = nullptr;
    DInfoDialog* m_Dialog = nullptr;
    bool m_OwnsDialog = false;
    TChatModeRecorder m_Chat;
    CHighLevelTimer* m_Timer = nullptr;
};

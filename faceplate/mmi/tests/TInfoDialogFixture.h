#pragma once
#include <gtest/gtest.h>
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
    void SetUp() override
    {
        TTraderWorldFixture::SetUp();
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Core;
        SetHostility(64);
        m_Controller = CreateMMIGlobals(&m_Core, &m_Globals);
        ASSERT_NE(m_Controller, nullptr);
        m_Controller->ReadDesignSize();
        DWnd* made = m_Controller->CreateWndFromDat(u"Info Dialog", nullptr, 0);
        m_Dialog.reset(dynamic_cast<DInfoDialog*>(made));
        ASSERT_NE(m_Dialog, nullptr);
        ASSERT_EQ(m_Controller->GetInfoDialog(), m_Dialog.get());
        m_Dialog->SetChatBox(&m_Chat);
        m_Timer = m_Core.GetTimer();
    }
    void TearDown() override
    {
        m_Dialog.reset();
        delete static_cast<CBaseGlobal*>(m_Globals);
        m_Globals = nullptr;
        CoreGlobals = m_PreviousCore;
        TTraderWorldFixture::TearDown();
    }
    void SetHostility(int32_t hostility)
    {
        CDiplomacy& diplomacy = *m_Core.GetDiplomacy();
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
        for (int32_t i = 0; i < dtMAXdialogs; ++i)
            if (m_Dialog->GetPage(i) == m_Dialog->GetCurrentPage())
                return i;
        return -1;
    }
    std::u16string Text(const char* key) const { return m_Controller->GetText(key); }

    CCoreGlobals* m_PreviousCore = nullptr;
    CMMIGlobals* m_Globals = nullptr;
    DMMIHandler* m_Controller = nullptr;
    std::unique_ptr<DInfoDialog> m_Dialog;
    TChatModeRecorder m_Chat;
    CHighLevelTimer* m_Timer = nullptr;
};

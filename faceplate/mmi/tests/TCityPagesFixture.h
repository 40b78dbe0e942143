#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "faceplate/mmi/tests/TInfoDialogFixture.h"
#include "rulebook/city/CCityData.h"
#include "rulebook/city/CTownHall.h"

// The info dialog over a town hall of the monster player's with a city whose development and
// race shares are complete (20, 20, 20, 10, 10, 10, 10), the client's trader as the acting
// element, and the town hall's class constants kept and put back. Control: the client's
// avatar as the patron.
class TCityPagesFixture : public TInfoDialogFixture
{
protected:
    void SetUp() override
    {
        TInfoDialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_Kept = {CTownHall::s_MinDevelDistribution, CTownHall::s_MaxDevelDistribution,
                  CTownHall::s_MinRaceDistribution, CTownHall::s_MaxRaceDistribution};
        m_KeptMaxModifier = CTownHall::s_MaxModifier;
        for (int32_t t = 0; t < utUpgradeCount; ++t)
            m_KeptCosts[size_t(t)] = CTownHall::s_UpgradeCost[t];
        CTownHall::s_MinDevelDistribution = 5;
        CTownHall::s_MaxDevelDistribution = 50;
        CTownHall::s_MinRaceDistribution = 1;
        CTownHall::s_MaxRaceDistribution = 90;
        m_Hall = Fighter<CTownHall>(0x7501, *m_Monsters, 43, 43);
        ASSERT_NE(m_Hall->GetCityData(), nullptr);
        TCityDataRecord& r = m_Hall->Data();
        const uint8_t shares[7] = {20, 20, 20, 10, 10, 10, 10};
        for (int32_t n = 0; n < 7; ++n)
        {
            r.m_DevelDistribution[n] = shares[n];
            r.m_RaceDistribution[n] = shares[n];
            r.m_CurrentDevelLevel[n] = uint8_t(n + 1);
            r.m_PopulationOfRace[n] = uint16_t(100 * (n + 1));
        }
    }
    void TearDown() override
    {
        CTownHall::s_MinDevelDistribution = m_Kept[0];
        CTownHall::s_MaxDevelDistribution = m_Kept[1];
        CTownHall::s_MinRaceDistribution = m_Kept[2];
        CTownHall::s_MaxRaceDistribution = m_Kept[3];
        CTownHall::s_MaxModifier = m_KeptMaxModifier;
        for (int32_t t = 0; t < utUpgradeCount; ++t)
            CTownHall::s_UpgradeCost[t] = m_KeptCosts[size_t(t)];
        TInfoDialogFixture::TearDown();
    }
    void Control(bool on) { m_Hall->SetPatronId(on ? m_Avatar->GetUniqueID() : NullElementID); }
    void Locked(const std::function<void()>& call)
    {
        CTickLockScope tick(*m_Timer, tlhNone);
        call();
    }
    // A click on a page's control, as the button reports it.
    void Click(DWnd* page, DWnd* button)
    {
        Locked([&] { page->OnNotify(button, 2, 0); });
    }
    // The 295 messages sent: subtype and the data after it.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> Management() const
    {
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> out;
        for (const TCapturedMsg& msg : SentOfType(CTownHall::c_UpdateCityManagementMsg))
        {
            const std::vector<uint8_t> body = BodyOf(msg);
            if (body.size() < 12)
                continue;
            const int32_t subtype = int32_t(uint32_t(body[8]) | uint32_t(body[9]) << 8 | uint32_t(body[10]) << 16 |
                                            uint32_t(body[11]) << 24);
            out.emplace_back(subtype, std::vector<uint8_t>(body.begin() + 12, body.end()));
        }
        return out;
    }
    static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

    CTownHall* m_Hall = nullptr;
    std::array<int32_t, 4> m_Kept{};
    uint32_t m_KeptMaxModifier = 0;
    std::array<TUpgradeCost, utUpgradeCount> m_KeptCosts{};
};

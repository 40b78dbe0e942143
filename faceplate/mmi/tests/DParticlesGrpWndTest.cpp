/*
 * Drives the emitter groups editor through its notifications and compares the buttons and lists,
 * the group in the particle store and the lines in particles.ini. The fixture writes three groups
 * of 3, 10 and 5 slots before the controller starts, then enters the game and takes the window
 * from the controller. Edits change the open group at once, SAVE ALL writes it to the file, and
 * CANCEL reads it back, after which the group has to be fetched again.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitterGroup.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "faceplate/mmi/DParticlesGrpWnd.h"
#include "faceplate/mmi/DParticlesWnd.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"

namespace
{
// Builds the body of a group section: Slots(3, 2) gives Size=3 and the keys 0x00 to 0x02 on
// emitter 0x02 with Delay 0, 10 and 20. The differing delays tell the slots apart. The emitter has
// to be a single digit, because it is put behind a fixed 0x0.
std::string Slots(int32_t count, int32_t emitter)
{
    std::string text = "Size=" + std::to_string(count) + "\n";
    for (int32_t i = 0; i < count; ++i)
    {
        char key[8];
        std::snprintf(key, sizeof key, "0x%02x", unsigned(i));
        text += std::string(key) + "=0,0x0" + std::to_string(emitter) + ";Active=1 Delay=" + std::to_string(10 * i) +
                " Life=0\n";
    }
    return text;
}

class DParticlesGrpWndTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        // A fatal failure inside a helper leaves just the helper; this macro makes it end SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet(true));
        WriteDataFile("Gfx.ini", MinimalGfxIni("[Emitters]\n"
                                               "0x02=0,0x05,Particle_type=Graphics; Freq=200 Description=Smoke\n"
                                               "0x03=0,0x07,Particle_type=Graphics; Freq=100 Description=Embers\n"));
        // Group 1 is full with its 10 slots. Group 2 gets a second line for key 0x04 with emitter
        // 0x4321, which has no line in Gfx.ini.
        WriteDataFile("particles.ini", "[EmitterGroup 0x00]\n" + Slots(3, 2) + "[EmitterGroup 0x01]\n" +
                                           Slots(10, 3) + "[EmitterGroup 0x02]\n" + Slots(5, 2) +
                                           "0x04=0,0x4321;Active=1\n");
        (void)m_Core.GetConfiguration()->ReloadFile(c_GfxSettingsFile);
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        // The emitter lines name this class in Particle_type, so it is registered before Start;
        // the check keeps a type that is already there from being registered twice.
        if (!types.IsRegistered(14))
            types.RegisterElementClass(14, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 8, "Graphics",
                                       "../DataFiles/", 0.f, nullptr, 24, false);
        ASSERT_TRUE(Start());
        EnterGame();
        m_Window = m_Controller->GetParticleGroupsWindow();
        ASSERT_NE(m_Window, nullptr);
        C3DParticleStore& store = m_Controller->GetView()->GetContentDatabase()->GetParticles();
        for (int32_t n = 0; n < 3; ++n)
            ASSERT_NE(store.GetEmitterGroup(n), nullptr);
    }
    void Click(DWnd* button) { m_Window->OnNotify(button, DButton::c_ClickEvent, 1); }
    DParticlesGrpWnd* m_Window = nullptr;
};
}  // namespace

TEST_F(DParticlesGrpWndTest, ShowListsTheGroupsAndTheEmittersTheyUse)
{
    ASSERT_TRUE(m_Window->Show());
    DList* groups = m_Window->GetGroupsList();
    ASSERT_EQ(groups->GetLineCount(), 3);
    EXPECT_EQ(groups->GetLine(1).m_Text, u"Group 0x01");
    EXPECT_EQ(groups->GetLine(1).m_Data, 1);
    // Emitter 0x4321 plays nothing and is left out of the list.
    DList* emitters = m_Window->GetEmittersList();
    ASSERT_EQ(emitters->GetLineCount(), 2);
    EXPECT_EQ(emitters->GetLine(0).m_Text, u"0x02 smoke");
    EXPECT_EQ(emitters->GetLine(1).m_Data, 3);
    // Group 0 is open, its first slot chosen and shown in the editor.
    EXPECT_EQ(m_Window->GetGroupIndex(), 0);
    // Labels count from 1 while the index runs from 0. Group 0 has three slots, so index 3 is
    // shown as 4 and Empty.
    EXPECT_EQ(m_Window->GetSlotButton(0)->GetText(), u" 1:smoke");
    EXPECT_EQ(m_Window->GetSlotButton(3)->GetText(), u" 4:Empty");
    EXPECT_EQ(m_Window->GetToggle(0)->GetText(), u"Y");
    EXPECT_TRUE(m_Window->GetSlotButton(0)->IsDown());
    EXPECT_EQ(m_Controller->GetParticlesWindow()->GetChosenIndex(), 2);
    // A row of the groups list opens that group by its index.
    groups->SetSelection(1, false);
    m_Window->OnNotify(groups, 0, 1);
    EXPECT_EQ(m_Window->GetGroupIndex(), 1);
    EXPECT_EQ(m_Window->GetGroup()->GetSlotCount(), 10);
}

TEST_F(DParticlesGrpWndTest, DuplicateAppendsAnInactiveCopyUnlessTheGroupIsFull)
{
    const struct
    {
        int32_t m_Group;
        int32_t m_Before;
        int32_t m_After;
    } cases[] = {{0, 3, 4}, {1, 10, 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Group);
        ASSERT_TRUE(m_Window->OpenGroup(c.m_Group));
        CEmitterGroup* group = m_Window->GetGroup();
        ASSERT_EQ(group->GetSlotCount(), c.m_Before);
        // Slot 1 has Delay=10 and slot 0 has 0, so a copy taken from the first slot would fail the
        // delay check below.
        m_Window->SelectSlot(1);
        Click(m_Window->GetButton(DParticlesGrpWnd::gbDuplicate));
        ASSERT_EQ(group->GetSlotCount(), c.m_After);
        // A full group gets no copy, so there is no new last slot to look at.
        if (c.m_After == c.m_Before)
            continue;
        const TEmitterSlot* copy = group->GetSlot(c.m_After - 1);
        EXPECT_EQ(copy->m_Enabled, 0);
        EXPECT_EQ(copy->m_Delay, group->GetSlot(1)->m_Delay);
        EXPECT_EQ(m_Window->GetCurrentSlot(), c.m_After - 1);
        EXPECT_EQ(m_Window->GetToggle(c.m_After - 1)->GetText(), u"N");
        EXPECT_TRUE(m_Window->GetSlotButton(c.m_After - 1)->IsDown());
        EXPECT_FALSE(m_Window->GetSlotButton(1)->IsDown());
    }
}

TEST_F(DParticlesGrpWndTest, SlidersWriteTheSlotAndSaveAllLeavesOldKeys)
{
    ASSERT_TRUE(m_Window->OpenGroup(2));
    CEmitterGroup* group = m_Window->GetGroup();
    ASSERT_EQ(group->GetSlotCount(), 5);
    m_Window->SelectSlot(0);
    // The angle slider counts degrees and the slot keeps radians: 90 becomes 1.5707963, which the
    // saved line below holds with two decimals as 1.57.
    m_Window->OnNotify(m_Window->GetVector(DParticlesGrpWnd::gvAngle).GetScroller(0), 1, 90);
    m_Window->OnNotify(m_Window->GetLife().GetScroller(), 1, 1500);
    EXPECT_FLOAT_EQ(group->GetSlot(0)->m_Angles[0], 1.5707963f);
    EXPECT_EQ(group->GetSlot(0)->m_Life, 1500);
    for (int32_t n = 0; n < 2; ++n)
    {
        // The count is asked for anew in each pass, because a removal shortens the group: slot 4
        // goes first, then slot 3.
        m_Window->SelectSlot(m_Window->GetGroup()->GetSlotCount() - 1);
        Click(m_Window->GetButton(DParticlesGrpWnd::gbRemove));
    }
    ASSERT_EQ(group->GetSlotCount(), 3);
    Click(m_Window->GetButton(DParticlesGrpWnd::gbSaveAll));
    FlushPrivateProfileCache();
    EXPECT_EQ(GetPrivateProfileInt("EmitterGroup 0x02", "Size", -1, c_ParticlesFile), 3);
    const std::string first = GetPrivateProfileStdString("EmitterGroup 0x02", "0x00", "", c_ParticlesFile);
    // The space after 1500 keeps a longer number such as 15000 from matching.
    EXPECT_NE(first.find("Life=1500 "), std::string::npos) << first;
    EXPECT_NE(first.find("Angle=(1.57,"), std::string::npos) << first;
    // The line of a removed slot stays in the file. Size=3 is what limits the next read, so the
    // old slot does not come back with CANCEL.
    EXPECT_NE(GetPrivateProfileStdString("EmitterGroup 0x02", "0x04", "", c_ParticlesFile), "");
    // CANCEL reads the group back: three slots, the old keys not read.
    C3DParticleStore& store = m_Controller->GetView()->GetContentDatabase()->GetParticles();
    Click(m_Window->GetButton(DParticlesGrpWnd::gbCancel));
    // The group has been read again, so the pointer in group is not used past this point; the
    // window has to hold the one the store holds now.
    ASSERT_NE(m_Window->GetGroup(), nullptr);
    EXPECT_EQ(m_Window->GetGroup(), store.GetEmitterGroup(2));
    EXPECT_EQ(m_Window->GetGroup()->GetSlotCount(), 3);
    EXPECT_EQ(m_Window->GetGroup()->GetSlot(0)->m_Life, 1500);
}

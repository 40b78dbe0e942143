/*
 * Follows one emitter through the particle editor: from its line in Gfx.ini to the controls, from
 * slider moves into the emitter in the store, and with SAVE back into the file. The fixture writes
 * two emitters, registers the particle types before the start and enters the game; the window then
 * edits emitter 2. The chosen index and the edited emitter are separate: an index without an
 * emitter leaves the old one on the sliders. Paste and the cancel buttons can replace or remove
 * emitters, so the tests fetch pointers again after them.
 */
#include <gtest/gtest.h>
#include <string>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "faceplate/mmi/DParticlesWnd.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "faceplate/mmi/tests/TMMIFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"

namespace
{
// The values of emitter 2 land on known slider positions. Emitter 3 has Freq=100 against 200,
// which later shows whether a paste or a reload reached it.
const char* const c_Emitters =
    "[Emitters]\n"
    "0x02=0,0x05,Particle_type=GraphicsParticles; Freq=200 Speed=1.5 Grav=1 Life=1000 Fade=(330,660) "
    "Scale=(1.00,1.00,1.00) color0=0xff804020 RandSphere Description=Smoke\n"
    "0x03=0,0x07,Particle_type=Graphics; Freq=100 Life=2000 Fade=(200,400)\n";

class DParticlesWndTest : public TMMIFixture
{
protected:
    void SetUp() override
    {
        TMMIFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet(true));
        WriteDataFile("Gfx.ini", MinimalGfxIni(c_Emitters));
        (void)m_Core.GetConfiguration()->ReloadFile(c_GfxSettingsFile);
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        // Covers the types named in the lines above and the one the Additive button switches to.
        // They are registered before Start; those already known are skipped.
        for (const auto& [type, name] : {std::pair<uint8_t, const char*>{14, "Graphics"},
                                         {16, "GraphicsParticles"},
                                         {17, "GraphicsParticlesAdditive"}})
            if (!types.IsRegistered(type))
                types.RegisterElementClass(type, 0, &ElementFactory<CBaseElement>, sizeof(CBaseElement), 8, name,
                                           "../DataFiles/", 0.f, nullptr, 24, false);
        ASSERT_TRUE(Start());
        EnterGame();
        m_Window = m_Controller->GetParticlesWindow();
        ASSERT_NE(m_Window, nullptr);
    }
    C3DParticleStore& Store() { return m_Controller->GetView()->GetContentDatabase()->GetParticles(); }
    // Sends the notification of a moved slider, with the position in it, and leaves the scroller
    // itself alone. For psIndex this picks the emitter to edit.
    void Move(DParticlesWnd::TScalar which, int32_t position)
    {
        m_Window->OnNotify(m_Window->GetScalar(which).GetScroller(), 1, position);
    }
    void Click(DParticlesWnd::TButton which)
    {
        m_Window->OnNotify(m_Window->GetButton(which), DButton::c_ClickEvent, 1);
    }
    // Flushes first, so the line comes from the file and not from the cache. The key is written in
    // hex, 2 as 0x02, and an index without a line gives an empty text.
    std::string GfxLine(int32_t index)
    {
        FlushPrivateProfileCache();
        char key[8];
        std::snprintf(key, sizeof key, "0x%02x", unsigned(index));
        return GetPrivateProfileStdString("Emitters", key, "", c_GfxSettingsFile);
    }
    DParticlesWnd* m_Window = nullptr;
};
}  // namespace

TEST_F(DParticlesWndTest, ShowsEmitterTwoOnItsControls)
{
    CEmitter* two = Store().GetEmitter(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(m_Window->GetEditedEmitter(), two);
    EXPECT_EQ(m_Window->GetChosenIndex(), 2);
    // Speed and gravity sliders count tenths, so 1.5 stands at 15 and 1 at 10. The fades are
    // percentages of the life: 330 of 1000 is 33 and 660 is 66. The line has no spread, which
    // shows as 0.
    const struct
    {
        DParticlesWnd::TScalar m_Which;
        int32_t m_Position;
        const char16_t* m_Shows;
    } cases[] = {{DParticlesWnd::psIndex, 2, u"0x02"}, {DParticlesWnd::psFrequency, 200, u"200"}, {DParticlesWnd::psSpeed, 15, u"1.5"}, {DParticlesWnd::psGravity, 10, u"1.0"}, {DParticlesWnd::psLife, 1000, u"1000"}, {DParticlesWnd::psFadeIn, 33, u" 33"}, {DParticlesWnd::psFadeOut, 66, u" 66"}, {DParticlesWnd::psSpread, 0, u"0.0000"}};
    for (const auto& c : cases)
    {
        CParamSlider& slider = m_Window->GetScalar(c.m_Which);
        EXPECT_EQ(slider.GetPosition(), c.m_Position) << int32_t(c.m_Which);
        EXPECT_EQ(slider.GetValueLabel()->GetText(), c.m_Shows) << int32_t(c.m_Which);
    }
    EXPECT_EQ(m_Window->GetColour(0).GetColour(), 0xff804020u);
    // Scale counts tenths as well, so 1.00 stands at 10.
    EXPECT_EQ(m_Window->GetVector(DParticlesWnd::pvScale).GetPosition(1), 10);
    DButton* sphere = m_Window->GetButton(DParticlesWnd::pbRandomSphere);
    EXPECT_TRUE(sphere->IsDown());
    EXPECT_EQ(sphere->GetText(), u"Random Sphere - Yes");
    EXPECT_TRUE(m_Window->GetButton(DParticlesWnd::pbAlpha)->IsDown());
    EXPECT_FALSE(m_Window->GetButton(DParticlesWnd::pbAdditive)->IsDown());
    EXPECT_EQ(m_Window->GetDefinitionBar()->GetValue(), 5);
    EXPECT_EQ(m_Window->GetButton(DParticlesWnd::pbApply)->GetText(), u"Apply 0x05");
    EXPECT_EQ(m_Window->GetButton(DParticlesWnd::pbCopy)->GetText(), u"COPY 0x02");
    // The description was written as Smoke and comes back from the file in lower case.
    EXPECT_EQ(m_Window->GetDescriptionBox()->GetText(), u"smoke");
}

TEST_F(DParticlesWndTest, SlidersWriteTheEmitterAndTheFadesStayInOrder)
{
    CEmitter* two = m_Window->GetEditedEmitter();
    ASSERT_NE(two, nullptr);
    Move(DParticlesWnd::psFrequency, 450);
    Move(DParticlesWnd::psGravity, 23);
    m_Window->OnNotify(m_Window->GetVector(DParticlesWnd::pvLocation).GetScroller(2), 1, -40);
    m_Window->OnNotify(m_Window->GetColour(1).GetScroller(3), 1, 0x80);
    EXPECT_EQ(two->m_Interval, 450);
    // Gravity and location are kept as real numbers while their sliders count tenths: 23 gives 2.3
    // and -40 gives -4.
    EXPECT_FLOAT_EQ(two->m_Gravity, 2.3f);
    EXPECT_FLOAT_EQ(two->m_Location[2], -4.f);
    // Scroller 3 of a colour sets its top byte.
    EXPECT_EQ(two->m_Colors[1] >> 24, 0x80u);
    // Life 1000: fade in 33 % is 330 ms; fade in past fade out drags it along.
    Move(DParticlesWnd::psFadeIn, 80);
    EXPECT_EQ(m_Window->GetScalar(DParticlesWnd::psFadeOut).GetPosition(), 80);
    // 80 % of the life of 1000 is 800. Fade out stood at 66 % and is pulled up to the same value,
    // so fade in does not end up behind it.
    EXPECT_EQ(two->m_FadeIn, 800);
    EXPECT_EQ(two->m_FadeOut, 800);
    // Fade out below fade in drags fade in down.
    Move(DParticlesWnd::psFadeOut, 40);
    EXPECT_EQ(m_Window->GetScalar(DParticlesWnd::psFadeIn).GetPosition(), 40);
    EXPECT_EQ(two->m_FadeIn, 400);
    // Additive resets a definition beyond the particle sheet.
    two->m_Tag = 210;
    Click(DParticlesWnd::pbAdditive);
    EXPECT_EQ(two->m_ParticleType, DParticlesWnd::c_AdditiveType);
    EXPECT_EQ(two->m_Tag, 0);
    EXPECT_TRUE(m_Window->GetButton(DParticlesWnd::pbAdditive)->IsDown());
    EXPECT_FALSE(m_Window->GetButton(DParticlesWnd::pbAlpha)->IsDown());
    // The bar only previews; apply sets it.
    m_Window->GetDefinitionBar()->SetPosition(12);
    m_Window->OnNotify(m_Window->GetDefinitionBar(), 1, 12);
    EXPECT_EQ(two->m_Tag, 0);
    EXPECT_EQ(m_Window->GetButton(DParticlesWnd::pbApply)->GetText(), u"Apply 0x0c");
    Click(DParticlesWnd::pbApply);
    EXPECT_EQ(two->m_Tag, 12);
    // The emitter came with RandSphere and its button down. The button is released by hand before
    // the click is sent, and the emitter follows to 0.
    m_Window->GetButton(DParticlesWnd::pbRandomSphere)->SetPressed(false);
    Click(DParticlesWnd::pbRandomSphere);
    EXPECT_EQ(two->m_RandomSphere, 0);
    EXPECT_EQ(m_Window->GetButton(DParticlesWnd::pbRandomSphere)->GetText(), u"Random Sphere - No");
    // SAVE writes the line the view reads back; gravity keeps no decimals.
    Click(DParticlesWnd::pbSave);
    const std::string line = GfxLine(2);
    EXPECT_NE(line.find("Particle_type=GraphicsParticlesAdditive;"), std::string::npos) << line;
    // The spaces on both sides make this match 2 and not the 2.3 set with the slider.
    EXPECT_NE(line.find(" Grav=2 "), std::string::npos) << line;
    EXPECT_NE(line.find("Description=smoke"), std::string::npos) << line;
    // The emitter is built again from the saved line, so the checks use the returned pointer and
    // no longer two.
    CEmitter* reread = Store().ReloadEmitter(2);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->m_Interval, 450);
    EXPECT_FLOAT_EQ(reread->m_Gravity, 2.f);
    EXPECT_EQ(reread->m_Tag, 12);
}

TEST_F(DParticlesWndTest, AnIndexWithoutAnEmitterKeepsTheOldOneAndSaveMakesADefault)
{
    CEmitter* two = m_Window->GetEditedEmitter();
    Move(DParticlesWnd::psIndex, 0x40);
    // No emitter has index 0x40, so the two part ways here: the index moves on while the sliders
    // stay on emitter 2.
    EXPECT_EQ(m_Window->GetEditedEmitter(), two);
    EXPECT_EQ(m_Window->GetChosenIndex(), 0x40);
    m_Window->GetDescriptionBox()->SetText(u"New One");
    Click(DParticlesWnd::pbSave);
    ASSERT_TRUE(Store().HasEmitter(0x40));
    const std::string line = GfxLine(0x40);
    // SAVE at such an index writes the values of a fresh CEmitter and not those on the sliders;
    // the text of the box is what it takes over.
    EXPECT_EQ(line, DParticlesWnd::FormatEmitterLine(CEmitter()) + "Description=New One");
    // The box's text also went to the emitter on the sliders.
    EXPECT_EQ(two->m_Description, u"New One");
    // Other lines of the file stay.
    EXPECT_NE(GfxLine(3).find("Freq=100"), std::string::npos);
}

TEST_F(DParticlesWndTest, CopyPasteAndCancelReplaceEmittersSafely)
{
    Click(DParticlesWnd::pbCopy);
    ASSERT_NE(m_Window->GetClipboard(), nullptr);
    EXPECT_EQ(m_Window->GetClipboard()->m_Description, u"0x02 copy: smoke");
    EXPECT_EQ(m_Window->GetButton(DParticlesWnd::pbPaste)->GetText(), u"PASTE 0x02");
    Move(DParticlesWnd::psIndex, 3);
    ASSERT_EQ(m_Window->GetEditedEmitter(), Store().GetEmitter(3));
    Click(DParticlesWnd::pbPaste);
    CEmitter* pasted = Store().GetEmitter(3);
    ASSERT_NE(pasted, nullptr);
    // The paste puts a copy into the store and not the clipboard object itself, so the clipboard
    // can be pasted again, as is done at 0x50 below.
    EXPECT_NE(pasted, m_Window->GetClipboard());
    EXPECT_EQ(m_Window->GetEditedEmitter(), pasted);
    // 200 is the frequency of emitter 2, while the index stays 3: a paste takes over the values
    // and keeps the place.
    EXPECT_EQ(pasted->m_Interval, 200);
    EXPECT_EQ(pasted->m_Index, 3);
    EXPECT_EQ(pasted->m_Description, u"0x02 copy: smoke");
    // CANCEL reads the file's line again.
    Click(DParticlesWnd::pbCancel);
    ASSERT_NE(m_Window->GetEditedEmitter(), nullptr);
    EXPECT_EQ(m_Window->GetEditedEmitter()->m_Interval, 100);
    EXPECT_EQ(m_Window->GetScalar(DParticlesWnd::psFrequency).GetPosition(), 100);
    // A pasted index with no line goes with CANCEL ALL; the editor lets go of it.
    Move(DParticlesWnd::psIndex, 0x50);
    Click(DParticlesWnd::pbPaste);
    ASSERT_TRUE(Store().HasEmitter(0x50));
    Click(DParticlesWnd::pbCancelAll);
    EXPECT_FALSE(Store().HasEmitter(0x50));
    // The store no longer has this emitter, so a pointer kept by the window would lead to a
    // removed object.
    EXPECT_EQ(m_Window->GetEditedEmitter(), nullptr);
    // With no edited emitter, a slider move and SAVE have no effect and no line appears for 0x50.
    // At 0x40 in the test before, emitter 2 was still on the sliders and SAVE did make a new one.
    Move(DParticlesWnd::psFrequency, 300);
    Click(DParticlesWnd::pbSave);
    EXPECT_EQ(GfxLine(0x50), "");
}

TEST_F(DParticlesWndTest, CtrlTTogglesTheWindowAtAdminLevel)
{
    EXPECT_FALSE(m_Window->IsVisible());
    // The admin level has not been raised yet, so the key leaves the window hidden. Pump lets the
    // controller handle the key press before the window is looked at.
    Input().PressKey('T', kmLCtrl);
    Pump();
    EXPECT_FALSE(m_Window->IsVisible());
    // The same key press now opens the window, so the level is what made the difference.
    m_Controller->SetAdminMode(2);
    Input().PressKey('T', kmLCtrl);
    Pump();
    EXPECT_TRUE(m_Window->IsVisible());
}

/*
 * Builds a window of sliders, buttons, a preview and a text box around one particle emitter and
 * writes their moves into it. Create lays the controls out from the tables below and then loads
 * the start index. LoadEmitter picks the emitter that m_Edited points to and ShowEmitter copies
 * its fields into the controls; OnNotify carries a control's move the other way, inside Locked.
 * Saving formats the emitter under the locks and writes the settings file after they are released.
 * m_Edited belongs to the store, so steps that replace an emitter must look it up again.
 */
#include "faceplate/mmi/DParticlesWnd.h"
#include <cstdio>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/graphics/view/GfxSettings.h"
#include "faceplate/mmi/DElementView.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/threads/CCriticalSection.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr int32_t c_Width = 400;
constexpr int32_t c_Row = 15;

// One slider as Create lays it out. The range is in slider positions; a position times m_Unit is
// the emitter's value, so Initial Speed with -200 to 200 at 0.1 covers -20 to 20.
struct TScalarRow
{
    const char16_t* m_Name;
    int32_t m_Top, m_Minimum, m_Maximum, m_Start;
    float m_Unit;
    int32_t m_Depth;
};
// Indexed by TScalar, so a row must stay at the place of its enum value: Create, ShowEmitter and
// OnNotify find the sliders by that number. The two fade rows hold percentages of the life length,
// not times.
constexpr TScalarRow c_ScalarRows[DParticlesWnd::psScalars] = {
    {u"Emitter Index", 0, 1, 255, 2, 1.f, 3},
    {u"Frequency", 15, 20, 3000, 20, 1.f, 0},
    {u"Initial Speed", 30, -200, 200, 0, 0.1f, 3},
    {u"Acceleration", 45, -400, 400, 0, 0.1f, 0},
    {u"Gravity", 60, -100, 100, 0, 0.1f, 3},
    {u"Life Length", 75, 100, 5000, 100, 1.f, 0},
    {u"parent_speed_effect", 90, 0, 100, 0, 0.01f, 3},
    {u"spread", 105, 0, 1000, 0, 0.0001f, 0},
    {u"fade in", 120, 0, 100, 33, 1.f, 3},
    {u"fade out", 135, 0, 100, 66, 1.f, 0},
    {u"rotation", 150, -100, 100, 0, 0.1f, 3},
};
constexpr const char16_t* c_ColourNames[4] = {u"Start", u"One", u"Two", u"End"};
struct TVectorRow
{
    const char16_t* m_Name;
    int32_t m_Top, m_Minimum, m_Maximum, m_Start, m_Depth;
};
// Indexed by TVector. The order here is not the order on screen: scale factor comes first but sits
// at 270, below init scale at 255.
constexpr TVectorRow c_VectorRows[DParticlesWnd::pvVectors] = {
    {u"scale factor", 270, -100, 100, 10, 3},
    {u"init scale", 255, -100, 100, 10, 0},
    {u"Init Loc ", 225, -500, 500, 0, 0},
    {u"Rand Loc ", 240, -500, 500, 0, 3},
};
// Shared by the vector sliders: start position 10 of the scales stands for 1.0, and the limit 500
// of the locations for 50.0.
constexpr float c_VectorUnit = 0.1f;

struct TButtonRow
{
    const char16_t* m_Name;
    TGfxRect m_Rect;
    bool m_Stick;
    uint32_t m_Back;
};
constexpr uint32_t c_Dark = 0xFF282828;
constexpr uint32_t c_Lighter = 0xFF464646;
// Indexed by TButton; the rectangles are left, top, right, bottom. The rows that stick are those
// whose pressed state shows a property of the emitter, its random sphere or its type. The
// background of the last row is not used, since Create sets none for the apply button.
constexpr TButtonRow c_ButtonRows[DParticlesWnd::pbButtons] = {
    {u"SAVE", {0, 330, 80, 345}, false, c_Dark},
    {u"CANCEL", {106, 330, 186, 345}, false, c_Dark},
    {u"SAVE ALL", {213, 330, 293, 345}, false, c_Dark},
    {u"CANCEL ALL", {320, 330, 400, 345}, false, c_Dark},
    {u"COPY", {80, 345, 160, 360}, false, c_Dark},
    {u"PASTE", {240, 345, 320, 360}, false, c_Dark},
    {u"Random Sphere", {0, 285, 133, 300}, true, c_Dark},
    {u"Additive", {133, 285, 213, 300}, true, c_Lighter},
    {u"Alpha", {213, 285, 293, 300}, true, c_Dark},
    {u"3D object", {293, 285, 373, 300}, true, c_Lighter},
    {u"texture apply", {0, 315, 133, 330}, false, 0},
};
constexpr uint32_t c_ButtonFlags =
    DS_NOALPHAWRITE | DS_SHOWBACK | DS_REND2TEXTR | DS_SHOWTEXT | DS_ENABLED | DS_NOTEXTURE | DS_VISIBLE;
// Lacks DS_SHOWBACK and DS_NOTEXTURE, unlike the other buttons, which matches Create giving this
// one no background colours.
constexpr uint32_t c_ApplyFlags = DS_REND2TEXTR | DS_SHOWTEXT | DS_ENABLED | DS_VISIBLE;
constexpr uint32_t c_TextNormal = 0xFFDCDCDC;
constexpr uint32_t c_TextOver = 0xFFFAC8C8;
constexpr uint32_t c_TextPressed = 0xFFDC32FF;

// Gives an empty string while the core or its type manager is missing; FormatEmitterLine then
// writes a Particle_type without a name.
std::string TypeName(uint8_t type)
{
    const EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    return types ? types->GetTypeName(type) : std::string();
}

// The settings key of an index, two hex digits of its low byte: 10 gives 0x0a. The higher bits are
// dropped, so 256 would share the key of 0; SaveEmitter checks the range before it comes here.
std::string KeyOf(int32_t index)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02x", unsigned(index) & 0xFF);
    return key;
}
}  // namespace

DParticlesWnd::DParticlesWnd() = default;

DParticlesWnd::~DParticlesWnd() = default;

// Makes the controls whatever the base call gave, and returns the result of the base call alone.
// OnNotify and ShowEmitter use the control pointers without a null check, so they may run only
// after this.
bool DParticlesWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    for (int32_t i = 0; i < psScalars; ++i)
    {
        const TScalarRow& row = c_ScalarRows[i];
        // The index slider alone is the hex kind; the settings file keys the emitters by hex
        // numbers too.
        m_Scalars[size_t(i)] = i == psIndex ? std::make_unique<CParamHexSlider>() : std::make_unique<CParamSlider>();
        (void)m_Scalars[size_t(i)]->Create(this, row.m_Name, TGfxRect{0, row.m_Top, c_Width, row.m_Top + c_Row},
                                           row.m_Minimum, row.m_Maximum, float(row.m_Start), row.m_Unit, row.m_Depth);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        // The four colour rows fill the gap between rotation, which ends at 165, and Init Loc at
        // 225: their tops are 165, 180, 195 and 210.
        const int32_t top = 165 + c_Row * i;
        (void)m_Colours[size_t(i)].Create(this, c_ColourNames[i], TGfxRect{0, top, c_Width, top + c_Row}, i % 2 ? 3 : 0);
    }
    for (int32_t i = 0; i < pvVectors; ++i)
    {
        const TVectorRow& row = c_VectorRows[i];
        (void)m_Vectors[size_t(i)].Create(this, row.m_Name, TGfxRect{0, row.m_Top, c_Width, row.m_Top + c_Row},
                                          row.m_Minimum, row.m_Maximum, float(row.m_Start), c_VectorUnit,
                                          row.m_Depth);
    }
    for (int32_t i = 0; i < pbButtons; ++i)
    {
        const TButtonRow& row = c_ButtonRows[i];
        auto* button = new DButton();
        const bool apply = i == pbApply;
        (void)button->CreateButton(row.m_Name, apply ? c_ApplyFlags : c_ButtonFlags, &row.m_Rect, this, 0, true,
                                   row.m_Stick, row.m_Stick, false);
        button->SetText(row.m_Name);
        if (!apply)
            button->SetBackColors(row.m_Back, row.m_Back, row.m_Back, row.m_Back);
        button->SetTextColors(c_TextNormal, c_TextOver, c_TextPressed, c_TextNormal);
        m_Buttons[size_t(i)] = button;
    }
    m_DefinitionBar = new DScrollBar();
    const TGfxRect bar{0, 300, 133, 315};
    (void)m_DefinitionBar->Create(u"texture scroller", DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED, &bar, false, this,
                                  0);
    // Both ends count: 208 definitions give the numbers 0 to 207.
    m_DefinitionBar->SetRange(0, c_Definitions - 1);
    m_Preview = new DElementView();
    const TGfxRect preview{133, 300, 163, 330};
    (void)m_Preview->Create(u"particle preview", DS_VISIBLE | DS_RENDERTARGET, &preview, this, 0);
    m_Description = new DInputBox();
    const TGfxRect description{173, 300, 400, 330};
    (void)m_Description->Create(u"description", c_ButtonFlags & ~DS_NOALPHAWRITE, &description, this, 0);
    // SaveEmitter cuts the text at the same limit, so the two must change together.
    m_Description->SetMaxLength(int32_t(c_MaxDescription));
    m_Description->SetBackColors(c_Dark, c_Dark, c_Dark, c_Dark);
    // Must come last, because ShowEmitter writes into the controls made above.
    LoadEmitter(c_StartIndex);
    return made;
}

C3DParticleStore* DParticlesWnd::Store() const
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DGraphics* view = controller ? controller->GetView() : nullptr;
    C3DContentManager* content = view ? view->GetContentDatabase() : nullptr;
    return content ? &content->GetParticles() : nullptr;
}

// When the controller, its view or the content is missing, `change` is not run at all. Whatever a
// lambda sets for its caller therefore needs a default that suits this case, as `found` and
// `present` have.
template <class TChange>
bool DParticlesWnd::Locked(TChange&& change)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DGraphics* view = controller ? controller->GetView() : nullptr;
    C3DContentManager* content = view ? view->GetContentDatabase() : nullptr;
    if (!content)
        return false;
    // The render lock first, as the frame takes them.
    view->Lock();
    {
        // The inner block ends this lock before the view's is released, so the two are given back
        // in reverse order.
        CCriticalSectionLock hold(content->GetLock());
        change(content->GetParticles());
    }
    view->Unlock();
    return true;
}

// The index the slider stands at, or the start index before Create has made the slider. It can
// differ from m_EditedIndex; LoadEmitter shows when.
int32_t DParticlesWnd::GetChosenIndex() const
{
    return m_Scalars[psIndex] ? m_Scalars[psIndex]->GetPosition() : c_StartIndex;
}

void DParticlesWnd::LoadEmitter(int32_t index)
{
    CEmitter* found = nullptr;
    (void)Locked([&](C3DParticleStore& store) { found = store.GetEmitter(index); });
    m_LookedUp = found;
    // An index without an emitter changes neither m_Edited nor m_EditedIndex: the controls go on
    // showing and writing the former emitter while the slider already stands at the new index.
    if (!found)
        return;
    m_Edited = found;
    m_EditedIndex = index;
    ShowEmitter(*found);
}

// Fills the controls from the emitter. The index slider is left alone, since it is what chose the
// emitter.
void DParticlesWnd::ShowEmitter(CEmitter& e)
{
    // Turns a value back into a slider position: a speed of 2.5 at unit 0.1 becomes 25. The cast
    // drops any fraction of a position.
    const auto at = [](float value, float unit) { return int32_t(value / unit); };
    const auto set = [&](TScalar which, float value) {
        m_Scalars[size_t(which)]->SetValue(at(value, m_Scalars[size_t(which)]->GetUnit()));
    };
    set(psFrequency, float(e.m_Interval));
    set(psSpeed, e.m_Speed);
    set(psAcceleration, e.m_Acceleration);
    set(psGravity, e.m_Gravity);
    set(psLife, float(e.m_Life));
    set(psParentSpeed, e.m_ParentSpeed);
    set(psSpread, e.m_Spread);
    set(psRotation, e.m_Rotation);
    // The emitter holds its fades in the same measure as its life, the sliders show percent: 660
    // in a life of 2000 gives 660 * 100 / 2000 = 33. A life of 0 is taken as 1 to keep the
    // division defined.
    const int32_t life = e.m_Life != 0 ? e.m_Life : 1;
    m_Scalars[psFadeIn]->SetValue(e.m_FadeIn * 100 / life);
    m_Scalars[psFadeOut]->SetValue(e.m_FadeOut * 100 / life);
    const std::array<const std::array<float, 3>*, pvVectors> vectors = {&e.m_FinalScale, &e.m_InitialScale,
                                                                        &e.m_Location, &e.m_RandomLocation};
    // The list above is in TVector order, so v picks the control that belongs to the field.
    // OnNotify uses the same order for the way back.
    for (size_t v = 0; v < vectors.size(); ++v)
        for (int32_t i = 0; i < 3; ++i)
            m_Vectors[v].SetComponent(i, at((*vectors[v])[size_t(i)], c_VectorUnit));
    for (size_t c = 0; c < 4; ++c)
        m_Colours[c].SetColour(e.m_Colors[c]);
    // 1
    DButton* sphere = m_Buttons[pbRandomSphere];
    sphere->SetPressed(e.m_RandomSphere != 0);
    sphere->SetText(e.m_RandomSphere ? u"Random Sphere - Yes" : u"Random Sphere - No");
    // 2
    m_Buttons[pbAdditive]->SetPressed(e.m_ParticleType == c_AdditiveType);
    // The type buttons are set by comparison, so an emitter of some fourth type leaves all three
    // up.
    m_Buttons[pbAlpha]->SetPressed(e.m_ParticleType == c_AlphaType);
    m_Buttons[pbObject]->SetPressed(e.m_ParticleType == c_ObjectType);
    // 3
    m_DefinitionBar->SetPosition(e.m_Tag);
    (void)m_Preview->SetModel(e.m_ParticleType, e.m_Tag);
    m_Buttons[pbApply]->SetText(StrPrintfW(u"Apply 0x%02x", uint32_t(e.m_Tag)));
    // 4
    m_Buttons[pbCopy]->SetText(StrPrintfW(u"COPY 0x%02x", uint32_t(GetChosenIndex())));
    m_Description->SetText(e.m_Description);
    Invalidate();
}

// Writes the fields as text in a fixed order; Scale comes from m_FinalScale and InitScale from
// m_InitialScale. SaveEmitter calls this inside Locked, so the numbers of one line belong to one
// state of the emitter.
std::string DParticlesWnd::FormatEmitterLine(const CEmitter& e)
{
    // One byte above the limit for the terminator; snprintf cuts a longer line instead of running
    // over the end.
    char line[c_MaxLine + 1] = {};
    const std::string type = TypeName(e.m_ParticleType);
    std::snprintf(line, sizeof line,
                  "0,0x%02x,Particle_type=%s; Freq=%d Speed=%.1f Accel=%.1f Grav=%.0f Life=%d Spread=%.4f "
                  "ParentSpeed=%.2f Scale=(%.2f,%.2f,%.2f) InitScale=(%.2f,%.2f,%.2f) Fade=(%d,%d) "
                  "Loc=(%.1f,%.1f,%.1f) RandLoc=(%.1f,%.1f,%.1f) Rot=%.1f color0=0x%08x color1=0x%08x "
                  "color2=0x%08x color3=0x%08x ",
                  unsigned(e.m_Tag), type.c_str(), e.m_Interval, double(e.m_Speed), double(e.m_Acceleration),
                  double(e.m_Gravity), e.m_Life, double(e.m_Spread), double(e.m_ParentSpeed),
                  double(e.m_FinalScale[0]), double(e.m_FinalScale[1]), double(e.m_FinalScale[2]),
                  double(e.m_InitialScale[0]), double(e.m_InitialScale[1]), double(e.m_InitialScale[2]), e.m_FadeIn,
                  e.m_FadeOut, double(e.m_Location[0]), double(e.m_Location[1]), double(e.m_Location[2]),
                  double(e.m_RandomLocation[0]), double(e.m_RandomLocation[1]), double(e.m_RandomLocation[2]),
                  double(e.m_Rotation), e.m_Colors[0], e.m_Colors[1], e.m_Colors[2], e.m_Colors[3]);
    std::string out(line);
    if (e.m_RandomSphere)
        out += " RandSphere";
    // The sphere mark is appended after the buffer's own cut, so the limit has to be applied once
    // more.
    return out.substr(0, c_MaxLine);
}

std::string DParticlesWnd::DescriptionPart(std::u16string_view text)
{
    // Written even when empty: without it the reader gives the default description.
    std::string out = "Description=";
    for (size_t i = 0; i < text.size() && i < c_MaxDescription; ++i)
    {
        // The reader widens each byte; a control byte would end the file's line, and the
        // reader looks for its keys ("freq=" ...) in the description too.
        const char c = char(text[i] & 0xFF);
        // The cast matters where char is signed: a byte such as 0xE9 would be negative there and
        // count as below 0x20. With it 0xE9 is kept, while a=b becomes a b.
        out += static_cast<unsigned char>(c) < 0x20 || c == '=' ? ' ' : c;
    }
    return out;
}

// Works in two halves: the value is built under the locks, then the file is written and read again
// without them, so the render lock is not held during the disk access.
bool DParticlesWnd::SaveEmitter(int32_t index)
{
    // 0 is accepted although the index slider starts at 1, because SAVE ALL runs from 0.
    if (index < 0 || index > c_LastIndex)
        return false;
    std::string value;
    const bool chosen = index == GetChosenIndex();
    // The box speaks for the chosen index only; other emitters, as SAVE ALL meets them, are
    // written with the description they hold.
    const std::u16string box = m_Description ? m_Description->GetText().substr(0, c_MaxDescription) : u"";
    const bool locked = Locked([&](C3DParticleStore& store) {
        // 1
        CEmitter* emitter = store.GetEmitter(index);
        // An empty index gets a fresh emitter, so there is something to format.
        if (!emitter)
            emitter = store.ReplaceEmitter(index, std::make_unique<CEmitter>());
        // 2
        if (chosen && m_Edited)
            m_Edited->m_Description = box;
        value = FormatEmitterLine(*emitter) + DescriptionPart(chosen ? std::u16string_view(box)
                                                                     : std::u16string_view(emitter->m_Description));
    });
    if (!locked)
        return false;
    // 3
    const std::string key = KeyOf(index);
    // A failed write leaves the emitter in the store as it was edited; the file alone is behind,
    // and the caller learns of it from the false.
    if (!WritePrivateProfileString("Emitters", key.c_str(), value.c_str(), c_GfxSettingsFile))
    {
        GLog(lmMMI, lsSevere, "Emitter %s could not be written into %s\n", key, c_GfxSettingsFile);
        return false;
    }
    // The view reads its emitters through the configuration, which keeps what it read.
    if (CoreGlobals && CoreGlobals->GetConfiguration())
        (void)CoreGlobals->GetConfiguration()->ReloadFile(c_GfxSettingsFile);
    // 4
    RefreshGroups();
    return true;
}

void DParticlesWnd::RefreshGroups()
{
    // A hidden groups window stays hidden; without this test a save would bring it up.
    if (m_GroupsWindow && m_GroupsWindow->IsVisible())
    {
        (void)m_GroupsWindow->Show();
        m_GroupsWindow->Invalidate();
    }
}

// Sets the buttons first, even with no emitter to edit, so that one of the three is down after
// each click.
void DParticlesWnd::SetType(uint8_t type)
{
    const TButton pressed = type == c_AdditiveType ? pbAdditive : type == c_AlphaType ? pbAlpha
                                                                                      : pbObject;
    for (TButton b : {pbAdditive, pbAlpha, pbObject})
        m_Buttons[size_t(b)]->SetPressed(b == pressed);
    if (!m_Edited)
        return;
    (void)Locked([&](C3DParticleStore&) {
        m_Edited->m_ParticleType = type;
        // For the types other than the object one, m_Tag is a number on the definition bar. A tag
        // of 230 left from an object becomes 0, while 207 is kept.
        if (type != c_ObjectType && m_Edited->m_Tag >= c_Definitions)
            m_Edited->m_Tag = 0;
    });
    // The object type is not held to the bar's range, so the bar and the preview stay as they are.
    if (type != c_ObjectType)
    {
        m_DefinitionBar->SetPosition(m_Edited->m_Tag);
        (void)m_Preview->SetModel(type, m_Edited->m_Tag);
    }
}

// Keeps fade in at or below fade out by pushing the slider that was not moved. Fade in dragged to
// 70 with fade out at 66 takes fade out to 70; fade out dragged to 20 with fade in at 33 takes
// fade in to 20.
void DParticlesWnd::SetFade(bool fadeInMoved)
{
    CParamSlider& in = *m_Scalars[psFadeIn];
    CParamSlider& out = *m_Scalars[psFadeOut];
    if (out.GetPosition() < in.GetPosition())
        (fadeInMoved ? out : in).SetValue(fadeInMoved ? in.GetPosition() : out.GetPosition());
    in.SetValue(in.GetPosition());
    out.SetValue(out.GetPosition());
    if (!m_Edited)
        return;
    (void)Locked([&](C3DParticleStore&) {
        // Back from percent to the measure of the life: 1500 at 33 gives 1500 * 33 / 100 = 495.
        // Dividing first would turn anything below 100 percent into 0.
        m_Edited->m_FadeIn = m_Edited->m_Life * in.GetPosition() / 100;
        m_Edited->m_FadeOut = m_Edited->m_Life * out.GetPosition() / 100;
    });
}

// Compares the sender with one group of controls after another and returns at the first match. The
// sliders and the definition bar do not look at `event`; the buttons further down act on a click
// only.
void DParticlesWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    // Sliders.
    for (int32_t i = 0; i < psScalars; ++i)
    {
        CParamSlider& slider = *m_Scalars[size_t(i)];
        if (sender != slider.GetScroller())
            continue;
        // Comes first, because the branches below read the position and the value back from the
        // slider.
        slider.SetValue(param);
        if (i == psIndex)
        {
            LoadEmitter(slider.GetPosition());
            return;
        }
        if (i == psFadeIn || i == psFadeOut)
        {
            SetFade(i == psFadeIn);
            return;
        }
        if (!m_Edited)
            return;
        const float value = slider.GetValue();
        (void)Locked([&](C3DParticleStore&) {
            CEmitter& e = *m_Edited;
            // The index and the two fades do not get here; they have returned above.
            switch (i)
            {
            case psFrequency: e.m_Interval = int32_t(value); break;
            case psSpeed: e.m_Speed = value; break;
            case psAcceleration: e.m_Acceleration = value; break;
            case psGravity: e.m_Gravity = value; break;
            case psLife: e.m_Life = int32_t(value); break;
            case psParentSpeed: e.m_ParentSpeed = value; break;
            case psSpread: e.m_Spread = value; break;
            case psRotation: e.m_Rotation = value; break;
            default: break;
            }
        });
        return;
    }
    for (int32_t v = 0; v < pvVectors; ++v)
    {
        // Negative means that the sender is none of this vector's sliders.
        const int32_t component = m_Vectors[size_t(v)].ComponentOf(sender);
        if (component < 0)
            continue;
        m_Vectors[size_t(v)].SetComponent(component, param);
        if (m_Edited)
            (void)Locked([&](C3DParticleStore&) {
                std::array<float, 3>* fields[pvVectors] = {&m_Edited->m_FinalScale, &m_Edited->m_InitialScale,
                                                           &m_Edited->m_Location, &m_Edited->m_RandomLocation};
                (*fields[v])[size_t(component)] = m_Vectors[size_t(v)].GetValue(component);
            });
        return;
    }
    for (size_t c = 0; c < 4; ++c)
    {
        const int32_t channel = m_Colours[c].ChannelOf(sender);
        if (channel < 0)
            continue;
        m_Colours[c].SetChannel(channel, param);
        if (m_Edited)
            (void)Locked([&](C3DParticleStore&) { m_Edited->m_Colors[c] = m_Colours[c].GetColour(); });
        return;
    }
    if (sender == m_DefinitionBar)
    {
        // Only the preview and the button text follow the bar; the emitter keeps its tag until the
        // apply button is clicked.
        const int32_t number = m_DefinitionBar->GetValue();
        (void)m_Preview->SetModel(m_Edited ? m_Edited->m_ParticleType : c_AlphaType, uint8_t(number));
        m_Buttons[pbApply]->SetText(StrPrintfW(u"Apply 0x%02x", uint32_t(number)));
        Invalidate();
        return;
    }
    // Other events end here, without a repaint.
    if (event != DButton::c_ClickEvent)
        return;
    const int32_t chosen = GetChosenIndex();
    if (sender == m_Buttons[pbRandomSphere])
    {
        // The sticking button holds the state; its text and the emitter follow it.
        const bool on = m_Buttons[pbRandomSphere]->IsDown();
        m_Buttons[pbRandomSphere]->SetText(on ? u"Random Sphere - Yes" : u"Random Sphere - No");
        if (m_Edited)
            (void)Locked([&](C3DParticleStore&) { m_Edited->m_RandomSphere = on ? 1 : 0; });
    }
    else if (sender == m_Buttons[pbAdditive])
        SetType(c_AdditiveType);
    else if (sender == m_Buttons[pbAlpha])
        SetType(c_AlphaType);
    else if (sender == m_Buttons[pbObject])
        SetType(c_ObjectType);
    else if (sender == m_Buttons[pbApply])
    {
        if (m_Edited)
            (void)Locked([&](C3DParticleStore&) { m_Edited->m_Tag = uint8_t(m_DefinitionBar->GetValue()); });
    }
    else if (sender == m_Buttons[pbSave])
    {
        if (m_Edited)
            (void)SaveEmitter(chosen);
    }
    else if (sender == m_Buttons[pbSaveAll])
    {
        for (int32_t index = 0; index <= c_LastIndex; ++index)
        {
            // SaveEmitter would make an emitter for an empty index, so presence is checked first.
            // The locks of this check are released before SaveEmitter takes them itself.
            bool present = false;
            (void)Locked([&](C3DParticleStore& store) { present = store.GetEmitter(index) != nullptr; });
            if (present)
                (void)SaveEmitter(index);
        }
    }
    else if (sender == m_Buttons[pbCancel] || sender == m_Buttons[pbCancelAll])
    {
        // CANCEL runs the loop for the chosen index alone, CANCEL ALL for 0 to 255.
        const bool all = sender == m_Buttons[pbCancelAll];
        (void)Locked([&](C3DParticleStore& store) {
            for (int32_t index = all ? 0 : chosen; index <= (all ? c_LastIndex : chosen); ++index)
                if (store.HasEmitter(index))
                    (void)store.ReloadEmitter(index);
            // A reload frees the emitter it replaces: the edited one is looked up again.
            m_Edited = m_EditedIndex >= 0 ? store.GetEmitter(m_EditedIndex) : nullptr;
        });
        // Shows what was read back. If the chosen index is empty, m_Edited stays the one looked up
        // just above.
        LoadEmitter(chosen);
    }
    else if (sender == m_Buttons[pbCopy])
    {
        if (!m_Edited)
            return;
        // An emitter of its own, so later slider moves do not reach the clipboard. Its description
        // is marked with the origin: a copy made at index 5 begins with "0x05 copy: ".
        m_Clipboard = std::make_unique<CEmitter>(*m_Edited);
        m_Clipboard->m_Description = StrPrintfW(u"0x%02x copy: ", uint32_t(chosen)) + m_Edited->m_Description;
        m_Buttons[pbPaste]->SetText(StrPrintfW(u"PASTE 0x%02x", uint32_t(chosen)));
    }
    else if (sender == m_Buttons[pbPaste])
    {
        if (!m_Clipboard)
            return;
        (void)Locked([&](C3DParticleStore& store) {
            (void)store.ReplaceEmitter(chosen, std::make_unique<CEmitter>(*m_Clipboard));
            // Looked up within the same lock as the replacement, since m_Edited would otherwise
            // still point to the emitter that was replaced. The clipboard was copied again for the
            // store, so it can be pasted to several indices.
            if (m_EditedIndex == chosen)
                m_Edited = store.GetEmitter(chosen);
        });
        LoadEmitter(chosen);
        RefreshGroups();
    }
    Invalidate();
}

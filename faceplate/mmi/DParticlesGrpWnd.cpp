/*
 * Builds and drives the group editor: controls laid out in fixed pixel rows, an open group with
 * one selected slot, and the text lines written into the particles file. OpenGroup sets the group
 * pointer, refreshes the ten slot rows and passes on to SelectSlot, which copies the slot's values
 * into the sliders. OnNotify carries changes the other way, from slider to control to slot, and
 * sends the push buttons to the add, remove, write and reload steps. Store access goes through
 * Locked, and Create must have run before Show or OpenGroup, because both use the child controls
 * without testing them.
 */
#include "faceplate/mmi/DParticlesGrpWnd.h"
#include <cmath>
#include <cstdio>
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/particles/CEmitter.h"
#include "faceplate/graphics/particles/CEmitterGroup.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DParticlesWnd.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DScroller.h"
#include "groundwork/logger/CLogger.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"
#include "platform/threads/CCriticalSection.h"

namespace
{
constexpr int32_t c_Width = 400;
constexpr int32_t c_Row = 15;
constexpr uint32_t c_ButtonFlags =
    DS_NOALPHAWRITE | DS_SHOWBACK | DS_REND2TEXTR | DS_SHOWTEXT | DS_ENABLED | DS_NOTEXTURE | DS_VISIBLE;
constexpr uint32_t c_LabelFlags = DS_REND2TEXTR | DS_SHOWTEXT | DS_VISIBLE;
constexpr uint32_t c_ListFlags = DS_REND2TEXTR | DS_SHOWTEXT | DS_VISIBLE | DS_ENABLED;
constexpr uint32_t c_Dark = 0xFF282828;
constexpr uint32_t c_Even = 0xFF464646;
constexpr uint32_t c_Odd = 0xFF646464;
constexpr uint32_t c_TextNormal = 0xFFDCDCDC;
constexpr uint32_t c_TextOver = 0xFFFAC8C8;
constexpr uint32_t c_TextPressed = 0xFFDC32FF;
constexpr uint32_t c_LineColour = 0xFFDCDCDC;
// Width of a slot row's text. The number and colon take three characters, so five are left for the
// emitter's description; " 1:Empty" fills all eight.
constexpr size_t c_RowChars = 8;
// Six rows of c_Row (15) make 90 pixels, the height of both lists, which run from 15 to 105.
constexpr int32_t c_ListRows = 6;

struct TButtonRow
{
    const char16_t* m_Name;
    TGfxRect m_Rect;
};
// Indexed by TButton, so the order must follow the enum: gbListAdd is 4 and "LIST ADD" is the
// fifth row. OnNotify recognises a button by that same index, and a swapped row would put a
// caption on another button's action.
constexpr TButtonRow c_ButtonRows[DParticlesGrpWnd::gbButtons] = {
    {u"SAVE EMIT", {0, 270, 80, 285}},
    {u"CANCEL", {212, 270, 292, 285}},
    {u"SAVE ALL", {106, 270, 186, 285}},
    {u"RESTART", {318, 270, 398, 285}},
    {u"LIST ADD", {212, 105, 292, 120}},
    {u"WIN ADD", {318, 105, 398, 120}},
    {u"REMOVE", {0, 105, 80, 120}},
    {u"DUPLICATE", {106, 105, 186, 120}},
};
// One row of three sliders. The limits are slider positions, not slot values; m_Unit is what one
// position step is worth, so -50 to 50 at 0.1 covers offsets from -5.0 to 5.0.
struct TVectorRow
{
    const char16_t* m_Name;
    int32_t m_Top, m_Minimum, m_Maximum, m_Start;
    float m_Unit;
    int32_t m_Depth;
};
// Indexed by TVector, so the order must follow the enum. Angle has a unit of 1 because its
// positions are whole degrees, while the slot itself holds radians.
constexpr TVectorRow c_VectorRows[DParticlesGrpWnd::gvVectors] = {
    {u"Offset ", 150, -50, 50, 0, 0.1f, 0},
    {u"Angle ", 165, -180, 180, 0, 1.f, 3},
    {u"Scale Factor ", 180, -100, 100, 0, 0.1f, 0},
    {u"Init Scale ", 195, -100, 100, 1, 0.1f, 3},
};
constexpr const char16_t* c_ColourNames[4] = {u"Start", u"One", u"Two", u"End"};

// Returns a reference into the slot, so SelectSlot reads and OnNotify writes through the same
// mapping. Any value other than the first three vectors falls to the initial scale.
std::array<float, 3>& VectorOf(TEmitterSlot& slot, int32_t which)
{
    switch (which)
    {
    case DParticlesGrpWnd::gvOffset: return slot.m_Offset;
    case DParticlesGrpWnd::gvAngle: return slot.m_Angles;
    case DParticlesGrpWnd::gvScale: return slot.m_Scale;
    default: return slot.m_InitialScale;
    }
}

// The key of a slot's line in the particles file, made from the slot's number and not from its
// emitter: slot 9 gives "0x09". The mask keeps the result at four characters, well inside the
// buffer.
std::string KeyOf(int32_t index)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02x", unsigned(index) & 0xFF);
    return key;
}

// The name serves as both control name and caption. One background colour is used for all four
// button states, so only the text colour tells them apart.
DButton* MakeButton(DWnd* owner, const char16_t* name, const TGfxRect& rect, bool stick, bool autoRelease,
                    uint32_t back)
{
    auto* button = new DButton();
    (void)button->CreateButton(name, c_ButtonFlags, &rect, owner, 0, true, stick, autoRelease, false);
    button->SetText(name);
    button->SetBackColors(back, back, back, back);
    button->SetTextColors(c_TextNormal, c_TextOver, c_TextPressed, c_TextNormal);
    return button;
}
}  // namespace

DParticlesGrpWnd::DParticlesGrpWnd() = default;

DParticlesGrpWnd::~DParticlesGrpWnd() = default;

// Runs `change` on the particle store with the render lock and the content lock held. It returns
// false without running it when there is no controller, view or content yet, so callers give their
// captured results a default first (null, false or empty text) and read that as "not found".
template <class TChange>
bool DParticlesGrpWnd::Locked(TChange&& change)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DGraphics* view = controller ? controller->GetView() : nullptr;
    C3DContentManager* content = view ? view->GetContentDatabase() : nullptr;
    if (!content)
        return false;
    // The render lock first, as the frame takes them.
    view->Lock();
    {
        // The inner scope ends the content lock before the render lock is released, the reverse of
        // the order in which they were taken.
        CCriticalSectionLock hold(content->GetLock());
        change(content->GetParticles());
    }
    view->Unlock();
    return true;
}

// Returns the base window's result; the results of the child controls are dropped. The children
// are made whatever the base call returned.
bool DParticlesGrpWnd::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    const auto label = [&](const char16_t* labelName, const char16_t* text, const TGfxRect& where) {
        auto* made = new DLabel();
        (void)made->Create(labelName, c_LabelFlags, &where, this, 0);
        made->SetText(text);
        made->SetTextColors(c_TextNormal, c_TextNormal, c_TextNormal, c_TextNormal);
    };
    // The bar is made before its list because the list is handed the bar at the end. Together they
    // are 133 pixels wide: for left = 266 the bar covers 266 to 281 and the list 281 to 399.
    const auto list = [&](const char16_t* listName, const char16_t* barName, int32_t left, DList*& made,
                          DScrollBar*& bar) {
        bar = new DScrollBar();
        const TGfxRect barRect{left, 15, left + 15, 105};
        (void)bar->Create(barName, DS_RENDERTARGET | DS_VISIBLE | DS_ENABLED, &barRect, true, this, 0);
        made = new DList();
        const TGfxRect listRect{left + 15, 15, left + 133, 105};
        (void)made->Create(listName, c_ListFlags, &listRect, this, 0, c_ListRows, c_Row, true);
        made->SetScrollBar(bar);
    };
    label(u"Groups index", u"GROUPS LIST", TGfxRect{0, 0, 133, 15});
    list(u"Groups List", u"Groups Scroller", 0, m_GroupsList, m_GroupsScroller);
    auto* background = new DWnd();
    const TGfxRect back{133, 0, 266, 105};
    (void)background->Create(u"Background", DS_NOALPHAWRITE | DS_SHOWBACK | DS_REND2TEXTR | DS_NOTEXTURE | DS_VISIBLE,
                             &back, this, 0);
    background->SetBackColors(c_Dark, c_Dark, c_Dark, c_Dark);
    label(u"Emitters index", u"GROUP EMITTERS", TGfxRect{133, 0, 266, 15});
    label(u"Emitters", u"EMITTERS LIST", TGfxRect{266, 0, 399, 15});
    list(u"Emitters List", u"Emitters Scroller", 266, m_EmittersList, m_EmittersScroller);
    // The slots stand in two columns of five, each slot button followed by a toggle ten pixels
    // wide. Slot index 7 is row 2 of the second column: top 45, bottom 60, button from 199 to 256,
    // toggle from 256 to 266.
    for (int32_t k = 0; k < c_Slots; ++k)
    {
        const int32_t row = k % 5;
        const int32_t left = k < 5 ? 133 : 199;
        const int32_t toggleLeft = k < 5 ? 189 : 256;
        const uint32_t colour = k % 2 == 0 ? c_Even : c_Odd;
        const TGfxRect slot{left, 15 + c_Row * row, toggleLeft, 30 + c_Row * row};
        const TGfxRect toggle{toggleLeft, 15 + c_Row * row, toggleLeft + 10, 30 + c_Row * row};
        m_SlotButtons[size_t(k)] = MakeButton(this, u"slot", slot, true, false, colour);
        m_Toggles[size_t(k)] = MakeButton(this, u"N", toggle, true, true, colour);
        // Needs both buttons of the row, so it comes after they are made. With no group open it
        // writes the "Empty" caption over the placeholder name.
        ShowSlotRow(k);
    }
    for (int32_t i = 0; i < gbButtons; ++i)
        m_Buttons[size_t(i)] = MakeButton(this, c_ButtonRows[i].m_Name, c_ButtonRows[i].m_Rect, false, false, c_Dark);
    (void)m_Life.Create(this, u"Emitter Life", TGfxRect{0, 120, c_Width, 120 + c_Row}, 0, 20000, 0.f, 1.f, 0);
    (void)m_Delay.Create(this, u"Delay", TGfxRect{0, 135, c_Width, 135 + c_Row}, 0, 20000, 0.f, 1.f, 3);
    for (int32_t i = 0; i < gvVectors; ++i)
    {
        const TVectorRow& row = c_VectorRows[i];
        (void)m_Vectors[size_t(i)].Create(this, row.m_Name, TGfxRect{0, row.m_Top, c_Width, row.m_Top + c_Row},
                                          row.m_Minimum, row.m_Maximum, float(row.m_Start), row.m_Unit, row.m_Depth);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        // The four colour rows take 210 to 270, ending where the bottom row of buttons begins. The
        // last argument goes on alternating 0 and 3, as it does in the parameter rows above.
        const int32_t top = 210 + c_Row * i;
        (void)m_Colours[size_t(i)].Create(this, c_ColourNames[i], TGfxRect{0, top, c_Width, top + c_Row}, i % 2 ? 3 : 0);
    }
    return made;
}

// Copies the description out while the locks are held, so the caller never keeps a pointer to the
// emitter. The text is empty when the emitter or the view's content is absent.
std::u16string DParticlesGrpWnd::EmitterText(int32_t emitterIndex)
{
    std::u16string text;
    (void)Locked([&](C3DParticleStore& store) {
        if (CEmitter* emitter = store.GetEmitter(emitterIndex))
            text = emitter->m_Description;
    });
    return text;
}

// Redraws one row from the group's current state. It neither selects the slot nor changes it, so
// it can be called for all ten rows, those past the group's last slot included.
void DParticlesGrpWnd::ShowSlotRow(int32_t k)
{
    TEmitterSlot* slot = m_Group ? m_Group->GetSlot(k) : nullptr;
    DButton* button = m_SlotButtons[size_t(k)];
    DButton* toggle = m_Toggles[size_t(k)];
    if (!slot)
    {
        button->SetText(StrPrintfW(u"%2d:Empty", k + 1));
        toggle->SetText(u"N");
        toggle->SetPressed(false);
        return;
    }
    const std::u16string row = StrPrintfW(u"%2d:%4s", k + 1, EmitterText(slot->m_EmitterIndex));
    button->SetText(row.substr(0, c_RowChars));
    toggle->SetText(slot->m_Enabled ? u"Y" : u"N");
    toggle->SetPressed(slot->m_Enabled != 0);
}

// When the group is not found, the one already open stays as it was. On success the slot number is
// carried over if the new group has that many slots: with slot 7 current, a group of three slots
// opens on slot 0.
bool DParticlesGrpWnd::OpenGroup(int32_t index)
{
    CEmitterGroup* group = nullptr;
    (void)Locked([&](C3DParticleStore& store) { group = store.GetEmitterGroup(index); });
    if (!group)
        return false;
    // Only the pointer is kept once the locks are released. Whatever replaces or drops the group
    // object in the store must therefore renew m_Group and m_Slot, as the CANCEL branch of
    // OnNotify does.
    m_Group = group;
    (void)Locked([&](C3DParticleStore& store) { m_GroupIndex = store.FindEmitterGroup(group->GetName()); });
    for (int32_t k = 0; k < c_Slots; ++k)
        ShowSlotRow(k);
    if (m_Group->GetSlotCount() > 0)
        SelectSlot(m_CurrentSlot < m_Group->GetSlotCount() ? m_CurrentSlot : 0);
    else
        m_Slot = nullptr;
    Invalidate();
    return true;
}

// Makes the ten slot buttons act as one choice: button k goes down and the others come up. A k
// that matches no button, such as -1, releases them all.
void DParticlesGrpWnd::PressOnly(int32_t k)
{
    for (int32_t i = 0; i < c_Slots; ++i)
        m_SlotButtons[size_t(i)]->SetPressed(i == k);
}

// Makes slot n the target of later slider changes and loads its values into the controls, and its
// emitter into the particles window if one is set.
void DParticlesGrpWnd::SelectSlot(int32_t n)
{
    TEmitterSlot* slot = m_Group ? m_Group->GetSlot(n) : nullptr;
    // An empty row or a missing group leaves no slot button pressed. DUPLICATE, REMOVE and SAVE
    // EMIT all ask for a pressed button.
    if (!slot)
    {
        m_CurrentSlot = 0;
        PressOnly(-1);
        return;
    }
    m_CurrentSlot = n;
    m_Slot = slot;
    if (m_Editor)
        m_Editor->LoadEmitter(slot->m_EmitterIndex);
    m_Life.SetValue(slot->m_Life);
    m_Delay.SetValue(slot->m_Delay);
    for (int32_t v = 0; v < gvVectors; ++v)
        for (int32_t i = 0; i < 3; ++i)
        {
            const float value = VectorOf(*slot, v)[size_t(i)];
            // Turns a slot value back into a slider position: 2.5 at a unit of 0.1 gives 25, and
            // an angle of 1.5708 radians gives 90. Rounding to nearest matters because 0.1 has no
            // exact float, and cutting off the fraction could lose a step.
            const float position = v == gvAngle ? value * c_Degrees : value / m_Vectors[size_t(v)].GetUnit();
            m_Vectors[size_t(v)].SetComponent(i, int32_t(std::lround(position)));
        }
    for (size_t c = 0; c < 4; ++c)
        m_Colours[c].SetColour(slot->m_Colors[c]);
    PressOnly(n);
}

// The index is ignored when a slot is given, which is why DUPLICATE can pass -1. A group that
// already has c_Slots slots is refused, since there is no row to show another.
bool DParticlesGrpWnd::AddSlot(int32_t emitterIndex, const TEmitterSlot* slot)
{
    if (!m_Group || (emitterIndex < 0 && !slot) || m_Group->GetSlotCount() >= c_Slots)
        return false;
    bool added = false;
    (void)Locked([&](C3DParticleStore&) {
        added = slot ? m_Group->InsertEmitter(std::make_unique<TEmitterSlot>(*slot), -1)
                     : m_Group->AddEmitter(emitterIndex, -1);
    });
    if (!added)
        return false;
    // The new slot is taken to be the last one. Its emitter index is read back from the group,
    // which serves both ways of adding, as a copied slot brings its own index.
    const int32_t n = m_Group->GetSlotCount() - 1;
    const int32_t index = m_Group->GetEmitterIndex(n);
    bool exists = false;
    (void)Locked([&](C3DParticleStore& store) { exists = store.GetEmitter(index) != nullptr; });
    if (!exists)
        return false;
    ShowSlotRow(n);
    SelectSlot(n);
    return true;
}

// OpenGroup does the refresh after the removal: later slots get their new rows, and the same slot
// number is selected again, or slot 0 if that number is now past the end.
int32_t DParticlesGrpWnd::RemoveSlot(int32_t n)
{
    if (!m_Group)
        return -1;
    (void)Locked([&](C3DParticleStore&) { (void)m_Group->RemoveEmitter(n); });
    // The pointer may name the slot just removed, so it is cleared before anything else can write
    // through it.
    m_Slot = nullptr;
    (void)OpenGroup(m_GroupIndex);
    const int32_t left = m_Group ? m_Group->GetSlotCount() : 0;
    if (left > 0)
        return left;
    m_CurrentSlot = 0;
    m_Slot = nullptr;
    return -1;
}

std::string DParticlesGrpWnd::FormatSlotLine(const TEmitterSlot& s)
{
    // The reader takes four characters of hexadecimal, "0x" included: an index above 0xFF
    // goes without the prefix, and one above 0xFFFF cannot be read back at all.
    if (s.m_EmitterIndex < 0 || s.m_EmitterIndex > c_MaxSlotEmitterIndex)
        return std::string();
    // Four characters and the terminator at most: emitter 26 gives "0x1a" and emitter 300 gives
    // "12c".
    char index[8] = {};
    std::snprintf(index, sizeof index, s.m_EmitterIndex <= 0xFF ? "0x%02x" : "%x", unsigned(s.m_EmitterIndex));
    char line[512] = {};
    // Angles are written in radians with two decimals. The rounding error is at most 0.005 radian,
    // about 0.29 degree, so a whole degree survives: 90 degrees is written as 1.57, which is 89.95
    // degrees and rounds to 90 again.
    std::snprintf(line, sizeof line,
                  "0,%s;Active=%d Delay=%d Life=%d Trans=(%.2f,%.2f,%.2f) Scale=(%.2f,%.2f,%.2f) "
                  "InitScale=(%.2f,%.2f,%.2f) Angle=(%.2f,%.2f,%.2f) color0=0x%08x color1=0x%08x color2=0x%08x "
                  "color3=0x%08x ",
                  index, s.m_Enabled ? 1 : 0, s.m_Delay, s.m_Life, double(s.m_Offset[0]),
                  double(s.m_Offset[1]), double(s.m_Offset[2]), double(s.m_Scale[0]), double(s.m_Scale[1]),
                  double(s.m_Scale[2]), double(s.m_InitialScale[0]), double(s.m_InitialScale[1]),
                  double(s.m_InitialScale[2]), double(s.m_Angles[0]), double(s.m_Angles[1]), double(s.m_Angles[2]),
                  s.m_Colors[0], s.m_Colors[1], s.m_Colors[2], s.m_Colors[3]);
    return line;
}

// Characters above 0xFF lose their high byte, so two different names can give the same section;
// U+0142 becomes 0x42, the letter B.
std::string DParticlesGrpWnd::SectionOf(const std::u16string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size() && i < C3DParticleStore::c_SectionChars; ++i)
        out += char(name[i] & 0xFF);
    return out;
}

// Writes the slot's own line and nothing else; the section's "Size" is written by WriteGroup.
// False means no such slot, an emitter index the line cannot carry, or a failed write, and the
// last two are logged.
bool DParticlesGrpWnd::WriteSlot(int32_t n)
{
    const TEmitterSlot* slot = m_Group ? m_Group->GetSlot(n) : nullptr;
    if (!slot)
        return false;
    const std::string section = SectionOf(m_Group->GetName());
    const std::string value = FormatSlotLine(*slot);
    if (value.empty())
    {
        GLog(lmMMI, lsSevere, "Slot %d of %s names emitter %d, which its file cannot hold\n", n, section,
             slot->m_EmitterIndex);
        return false;
    }
    if (!WritePrivateProfileString(section.c_str(), KeyOf(n).c_str(), value.c_str(), c_ParticlesFile))
    {
        GLog(lmMMI, lsSevere, "Slot %d of %s could not be written into %s\n", n, section, c_ParticlesFile);
        return false;
    }
    return true;
}

bool DParticlesGrpWnd::WriteGroup()
{
    if (!m_Group)
        return false;
    const std::string section = SectionOf(m_Group->GetName());
    const std::string size = std::to_string(m_Group->GetSlotCount());
    // The slot count goes first, and if even that cannot be written the slots are not tried.
    if (!WritePrivateProfileString(section.c_str(), "Size", size.c_str(), c_ParticlesFile))
    {
        GLog(lmMMI, lsSevere, "Group %s could not be written into %s\n", section, c_ParticlesFile);
        return false;
    }
    bool written = true;
    for (int32_t n = 0; n < m_Group->GetSlotCount(); ++n)
        written = WriteSlot(n) && written;
    return written;
}

// Reopens the current group, or group 0 the first time, and rebuilds both lists from the store. If
// no group can be opened, the window is shown with its lists untouched.
bool DParticlesGrpWnd::Show()
{
    // 1
    if (!OpenGroup(m_GroupIndex >= 0 ? m_GroupIndex : 0))
        return DWnd::Show();
    // 2
    const int32_t groupLine = m_GroupsList->GetSelection();
    const int32_t emitterLine = m_EmittersList->GetSelection();
    m_GroupsList->Clear();
    m_EmittersList->Clear();
    // One flag per emitter index. An emitter used by several groups is listed once, and the list
    // comes out in index order.
    std::array<bool, c_EmitterTable> used{};
    (void)Locked([&](C3DParticleStore& store) {
        for (int32_t b = 0; b < store.GetEmitterGroupCount(); ++b)
        {
            const std::u16string name = store.GetEmitterGroupName(b);
            // The list shows what follows "Emitter"; the line keeps the group's index.
            (void)m_GroupsList->AddLine(name.size() > 7 ? name.substr(7) : u"", b, c_LineColour);
            CEmitterGroup* group = store.GetEmitterGroup(b);
            for (int32_t s = 0; group && s < group->GetSlotCount(); ++s)
            {
                const int32_t index = group->GetEmitterIndex(s);
                if (index >= 0 && index < c_EmitterTable)
                    used[size_t(index)] = true;
                else
                    GLog(lmMMI, lsMinor, "Group %s slot %d names emitter 0x%x, beyond the emitters\n",
                         SectionOf(name), s, index);
            }
        }
    });
    // 3
    for (int32_t index = 0; index < c_EmitterTable; ++index)
        if (used[size_t(index)])
            (void)m_EmittersList->AddLine(StrPrintfW(u"0x%02x %s", uint32_t(index), EmitterText(index)), index,
                                          c_LineColour);
    // 4
    m_GroupsScroller->SetRange(1, std::max(1, m_GroupsList->GetLineCount()));
    m_EmittersScroller->SetRange(1, std::max(1, m_EmittersList->GetLineCount()));
    // The selection returns by line number, not by content, and only if the rebuilt list still has
    // that line.
    if (groupLine >= 0 && groupLine < m_GroupsList->GetLineCount())
        m_GroupsList->SetSelection(groupLine, true);
    if (emitterLine >= 0 && emitterLine < m_EmittersList->GetLineCount())
        m_EmittersList->SetSelection(emitterLine, true);
    return DWnd::Show();
}

// The sender decides what happens, and each control handled here returns at once. The event code
// is looked at only for the push buttons at the end; for sliders, `param` is the new position.
void DParticlesGrpWnd::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    if (sender == m_GroupsList)
    {
        // The line's data is the group's index in the store, set when Show filled the list.
        if (const DList::TLine* line = m_GroupsList->GetSelectedLine())
            (void)OpenGroup(line->m_Data);
        m_GroupsList->Invalidate();
        return;
    }
    if (sender == m_EmittersList)
    {
        // Choosing an emitter here only loads it into the particles window; the open group changes
        // when LIST ADD is clicked.
        if (const DList::TLine* line = m_EmittersList->GetSelectedLine(); line && m_Editor)
            m_Editor->LoadEmitter(line->m_Data);
        m_EmittersList->Invalidate();
        return;
    }
    if (sender == m_GroupsScroller || sender == m_EmittersScroller)
    {
        (sender == m_GroupsScroller ? m_GroupsList : m_EmittersList)->OnNotify(sender, event, param);
        Invalidate();
        return;
    }
    if (sender == m_Life.GetScroller() || sender == m_Delay.GetScroller())
    {
        CParamSlider& slider = sender == m_Life.GetScroller() ? m_Life : m_Delay;
        slider.SetValue(param);
        // The slot takes the value read back from the slider, not `param` itself, so slot and
        // control agree.
        if (m_Slot)
            (sender == m_Life.GetScroller() ? m_Slot->m_Life : m_Slot->m_Delay) = int32_t(slider.GetValue());
        return;
    }
    for (int32_t v = 0; v < gvVectors; ++v)
    {
        // A negative component means the sender belongs to another row, and the search goes on.
        const int32_t component = m_Vectors[size_t(v)].ComponentOf(sender);
        if (component < 0)
            continue;
        m_Vectors[size_t(v)].SetComponent(component, param);
        if (m_Slot)
        {
            // Angles start from the raw position in degrees: 90 times c_Radians stores about
            // 1.5708. The other vectors store the value the control has already scaled by its
            // unit.
            const int32_t position = m_Vectors[size_t(v)].GetPosition(component);
            VectorOf(*m_Slot, v)[size_t(component)] =
                v == gvAngle ? float(position) * c_Radians : m_Vectors[size_t(v)].GetValue(component);
        }
        return;
    }
    for (size_t c = 0; c < 4; ++c)
    {
        const int32_t channel = m_Colours[c].ChannelOf(sender);
        if (channel < 0)
            continue;
        m_Colours[c].SetChannel(channel, param);
        if (m_Slot)
            m_Slot->m_Colors[c] = m_Colours[c].GetColour();
        return;
    }
    for (int32_t k = 0; k < c_Slots; ++k)
    {
        if (sender == m_SlotButtons[size_t(k)])
        {
            SelectSlot(k);
            return;
        }
        if (sender == m_Toggles[size_t(k)])
        {
            // On an empty row there is no slot to enable, so the toggle's caption stays as it is.
            if (TEmitterSlot* slot = m_Group ? m_Group->GetSlot(k) : nullptr)
            {
                const bool on = m_Toggles[size_t(k)]->IsDown();
                slot->m_Enabled = on ? 1 : 0;
                m_Toggles[size_t(k)]->SetText(on ? u"Y" : u"N");
            }
            Invalidate();
            return;
        }
    }
    if (event != DButton::c_ClickEvent)
        return;
    // The three tests run in this order because each needs the one before: a group, a slot at the
    // current number, then its button held down.
    const bool slotPressed = m_Group && m_Group->GetSlot(m_CurrentSlot) && m_SlotButtons[size_t(m_CurrentSlot)]->IsDown();
    if (sender == m_Buttons[gbListAdd])
    {
        if (const DList::TLine* line = m_EmittersList->GetSelectedLine())
            (void)AddSlot(line->m_Data, nullptr);
    }
    else if (sender == m_Buttons[gbWinAdd])
    {
        if (m_Editor && m_Editor->IsVisible())
        {
            // The emitter is saved before it is added because AddSlot looks it up in the store.
            // Show follows to rebuild the lists, as the emitter may not have been used by any
            // group before; LIST ADD can do without, since its emitters come from that list.
            const int32_t index = m_Editor->GetChosenIndex();
            (void)m_Editor->SaveEmitter(index);
            (void)AddSlot(index, nullptr);
            (void)Show();
        }
    }
    else if (sender == m_Buttons[gbDuplicate])
    {
        if (slotPressed && m_Group->GetSlotCount() < c_Slots)
        {
            // A local copy is changed, so the original slot keeps its state and the duplicate
            // starts switched off.
            TEmitterSlot copy = *m_Group->GetSlot(m_CurrentSlot);
            copy.m_Enabled = 0;
            (void)AddSlot(-1, &copy);
        }
    }
    else if (sender == m_Buttons[gbRemove])
    {
        if (slotPressed)
            (void)RemoveSlot(m_CurrentSlot);
    }
    else if (sender == m_Buttons[gbSaveEmit])
    {
        if (slotPressed)
            (void)WriteSlot(m_CurrentSlot);
    }
    else if (sender == m_Buttons[gbSaveAll])
        (void)WriteGroup();
    else if (sender == m_Buttons[gbRestart])
    {
        if (m_Group)
            (void)Locked([&](C3DParticleStore&) { m_Group->MarkAllChanged(); });
    }
    else if (sender == m_Buttons[gbCancel])
    {
        if (m_Group)
        {
            // The reload replaces the group object: nothing of the old one is kept.
            m_Slot = nullptr;
            (void)Locked([&](C3DParticleStore& store) {
                // The group is looked up by name while the old object still exists. Show then
                // opens the reloaded group from the store and selects a slot, which gives m_Slot a
                // fresh pointer.
                const int32_t index = store.FindEmitterGroup(m_Group->GetName());
                m_Group = index >= 0 ? store.ReloadEmitterGroup(index) : nullptr;
            });
            (void)Show();
        }
    }
    Invalidate();
}

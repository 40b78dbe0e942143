#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "faceplate/mmi/CParamControls.h"
#include "faceplate/mmi/controls/DWnd.h"

class CEmitterGroup;
class C3DParticleStore;
class DButton;
class DList;
class DParticlesWnd;
class DScrollBar;
struct TEmitterSlot;

// The developers' editor of emitter groups: the groups and the emitters they use, the ten
// slots of the open group with their parameters (written live into the slots the view
// plays), and particles.ini written per slot or per group. Interface thread; slots are added
// and removed under the view's render lock.
class FACEPLATE_API DParticlesGrpWnd : public DWnd
{
public:
    static constexpr int32_t c_Slots = 10;
    static constexpr int32_t c_EmitterTable = 256;
    static constexpr float c_Radians = 0.017453292f;
    static constexpr float c_Degrees = 57.295776f;

    enum TButton : int32_t
    {
        gbSaveEmit,
        gbCancel,
        gbSaveAll,
        gbRestart,
        gbListAdd,
        gbWinAdd,
        gbRemove,
        gbDuplicate,
        gbButtons
    };
    enum TVector : int32_t
    {
        gvOffset,
        gvAngle,
        gvScale,
        gvInitScale,
        gvVectors
    };

    DParticlesGrpWnd();
    bool Show() override;                                                                                        // 1
    ~DParticlesGrpWnd() override;                                                                                // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // Opens group `index` of the view's store; false when there is none.
    bool OpenGroup(int32_t index);
    void SelectSlot(int32_t n);
    // A new slot for `emitterIndex`, or a copy of `slot` when given; false when refused.
    bool AddSlot(int32_t emitterIndex, const TEmitterSlot* slot);
    // The slots left, or -1 when none is.
    int32_t RemoveSlot(int32_t n);
    bool WriteSlot(int32_t n);
    bool WriteGroup();
    // The largest emitter index a slot line can carry.
    static constexpr int32_t c_MaxSlotEmitterIndex = 0xFFFF;
    // A slot's particles.ini value; empty for an emitter index the line cannot carry.
    static std::string FormatSlotLine(const TEmitterSlot& slot);
    // The group's particles.ini section: its name cut to 40 characters, each its low byte.
    static std::string SectionOf(const std::u16string& name);

    void SetParticlesWindow(DParticlesWnd* window) { m_Editor = window; }
    CEmitterGroup* GetGroup() const { return m_Group; }
    int32_t GetGroupIndex() const { return m_GroupIndex; }
    int32_t GetCurrentSlot() const { return m_CurrentSlot; }
    DButton* GetButton(TButton which) const { return m_Buttons[size_t(which)]; }
    DButton* GetSlotButton(int32_t k) const { return m_SlotButtons[size_t(k)]; }
    DButton* GetToggle(int32_t k) const { return m_Toggles[size_t(k)]; }
    DList* GetGroupsList() const { return m_GroupsList; }
    DList* GetEmittersList() const { return m_EmittersList; }
    CParamSlider& GetLife() { return m_Life; }
    CParamSlider& GetDelay() { return m_Delay; }
    CParamVector& GetVector(TVector which) { return m_Vectors[size_t(which)]; }
    CParamColour& GetColour(int32_t which) { return m_Colours[size_t(which)]; }

private:
    template <class TChange>
    bool Locked(TChange&& change);
    std::u16string EmitterText(int32_t emitterIndex);
    void ShowSlotRow(int32_t k);
    void PressOnly(int32_t k);

    DParticlesWnd* m_Editor = nullptr;
    int32_t m_CurrentSlot = 0;
    int32_t m_GroupIndex = -1;
    CEmitterGroup* m_Group = nullptr;
    TEmitterSlot* m_Slot = nullptr;
    CParamSlider m_Life;
    CParamSlider m_Delay;
    std::array<CParamVector, gvVectors> m_Vectors;
    std::array<CParamColour, 4> m_Colours;
    std::array<DButton*, gbButtons> m_Buttons{};
    std::array<DButton*, c_Slots> m_SlotButtons{};
    std::array<DButton*, c_Slots> m_Toggles{};
    DList* m_EmittersList = nullptr;
    DScrollBar* m_EmittersScroller = nullptr;
    DList* m_GroupsList = nullptr;
    DScrollBar* m_GroupsScroller = nullptr;
};

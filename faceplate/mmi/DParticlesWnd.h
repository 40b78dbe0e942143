#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "faceplate/mmi/CParamControls.h"
#include "faceplate/mmi/controls/DWnd.h"

class CEmitter;
class C3DParticleStore;
class DButton;
class DElementView;
class DInputBox;
class DScrollBar;

// The developers' live editor of the 3D view's emitters: the sliders write the emitter the
// view renders, SAVE writes its Gfx.ini line, CANCEL reads it back, COPY and PASTE move one
// to another index. Interface thread; the emitters change under the view's render lock.
class FACEPLATE_API DParticlesWnd : public DWnd
{
public:
    static constexpr int32_t c_FirstIndex = 1;
    static constexpr int32_t c_LastIndex = 255;
    static constexpr int32_t c_StartIndex = 2;
    static constexpr int32_t c_Definitions = 208;
    static constexpr size_t c_MaxLine = 1000;
    static constexpr size_t c_MaxDescription = 100;
    static constexpr uint8_t c_ObjectType = 14;
    static constexpr uint8_t c_AlphaType = 16;
    static constexpr uint8_t c_AdditiveType = 17;

    enum TScalar : int32_t
    {
        psIndex,
        psFrequency,
        psSpeed,
        psAcceleration,
        psGravity,
        psLife,
        psParentSpeed,
        psSpread,
        psFadeIn,
        psFadeOut,
        psRotation,
        psScalars
    };
    enum TVector : int32_t
    {
        pvScale,
        pvInitScale,
        pvLocation,
        pvRandomLocation,
        pvVectors
    };
    enum TButton : int32_t
    {
        pbSave,
        pbCancel,
        pbSaveAll,
        pbCancelAll,
        pbCopy,
        pbPaste,
        pbRandomSphere,
        pbAdditive,
        pbAlpha,
        pbObject,
        pbApply,
        pbButtons
    };

    DParticlesWnd();
    ~DParticlesWnd() override;                                                                                   // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    void LoadEmitter(int32_t index);
    // False when the line could not be written.
    bool SaveEmitter(int32_t index);
    // The Gfx.ini value of `emitter` up to its description part (at most 1000 characters).
    static std::string FormatEmitterLine(const CEmitter& emitter);
    // "Description=" and at most 100 characters of `text`, each its low byte; control
    // characters and "=" become blanks.
    static std::string DescriptionPart(std::u16string_view text);

    // Shown again (refreshed) after a save or a paste while it shows.
    void SetGroupsWindow(DWnd* window) { m_GroupsWindow = window; }
    int32_t GetChosenIndex() const;
    CEmitter* GetEditedEmitter() const { return m_Edited; }
    const CEmitter* GetClipboard() const { return m_Clipboard.get(); }
    CParamSlider& GetScalar(TScalar which) { return *m_Scalars[size_t(which)]; }
    CParamVector& GetVector(TVector which) { return m_Vectors[size_t(which)]; }
    CParamColour& GetColour(int32_t which) { return m_Colours[size_t(which)]; }
    DButton* GetButton(TButton which) const { return m_Buttons[size_t(which)]; }
    DScrollBar* GetDefinitionBar() const { return m_DefinitionBar; }
    DInputBox* GetDescriptionBox() const { return m_Description; }
    DElementView* GetPreview() const { return m_Preview; }

private:
    C3DParticleStore* Store() const;
    // Runs `change` with the view's render lock and the content lock held; false without a view.
    template <class TChange>
    bool Locked(TChange&& change);
    void ShowEmitter(CEmitter& emitter);
    void SetType(uint8_t type);
    void SetFade(bool fadeInMoved);
    void RefreshGroups();

    DWnd* m_GroupsWindow = nullptr;
    std::unique_ptr<CEmitter> m_Clipboard;
    CEmitter* m_LookedUp = nullptr;
    CEmitter* m_Edited = nullptr;
    int32_t m_EditedIndex = -1;
    std::array<DButton*, pbButtons> m_Buttons{};
    std::array<std::unique_ptr<CParamSlider>, psScalars> m_Scalars;
    std::array<CParamVector, pvVectors> m_Vectors;
    std::array<CParamColour, 4> m_Colours;
    DElementView* m_Preview = nullptr;
    DScrollBar* m_DefinitionBar = nullptr;
    DInputBox* m_Description = nullptr;
};

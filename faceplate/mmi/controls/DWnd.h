#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DTextureRect.h"
#include "platform/device/GfxDeviceTypes.h"
#include "platform/threads/CCriticalSection.h"

class C3DManager;
class CGfxDevice;

// Window flags.
inline constexpr uint32_t DS_RENDERTARGET = 0x0001;
inline constexpr uint32_t DS_VISIBLE = 0x0002;
inline constexpr uint32_t DS_ALPHABLENDT = 0x0004;
inline constexpr uint32_t DS_NOTEXTURE = 0x0008;
inline constexpr uint32_t DS_ENABLED = 0x0010;
inline constexpr uint32_t DS_SHOWTEXT = 0x0020;
inline constexpr uint32_t DS_REND2TEXTR = 0x0040;
inline constexpr uint32_t DS_EFFECTS = 0x0080;
inline constexpr uint32_t DS_SHOWBACK = 0x0100;
inline constexpr uint32_t DS_CLIPALPHA = 0x0200;
inline constexpr uint32_t DS_BLINKING = 0x0400;
inline constexpr uint32_t DS_DIFFUSEADD = 0x0800;
inline constexpr uint32_t DS_DIFFUSEMULT = 0x1000;
inline constexpr uint32_t DS_NOALPHAWRITE = 0x2000;
inline constexpr uint32_t DS_NOALPHATEST = 0x4000;

// One pre-transformed, coloured, textured vertex (format 0x144), 28 bytes.
struct TMMIVertex
{
    float m_X = 0.f, m_Y = 0.f, m_Z = 0.f, m_Rhw = 1.f;
    uint32_t m_Diffuse = 0;
    float m_U = 0.f, m_V = 0.f;
};
static_assert(sizeof(TMMIVertex) == 28);

// The base of every interface window: a rectangle in a tree of windows that the interface
// thread changes and the graphics thread draws (RenderFrame, under the MMI lock). The
// window owns its children (drawn first to last) and keeps a lock that guards the child
// list and every field drawing reads; locks nest from parent to child. Virtual operations
// stay in their slot order; controls add theirs after the last.
class FACEPLATE_API DWnd
{
public:
    static constexpr uint32_t c_NoColour = 0xFFFFFFFF;
    static constexpr uint32_t c_VertexFormat = 0x144;
    enum TEffect : int32_t
    {
        efNone = 0,
        efFadeOut = 1,
        efFadeIn = 2,
    };

    DWnd();
    DWnd(const DWnd&) = delete;
    DWnd& operator=(const DWnd&) = delete;

    virtual bool SetFont(int32_t font);               // 0
    virtual bool Show();                              // 1
    virtual bool Hide();                              // 2
    virtual ~DWnd();                                  // 3
    virtual bool OnMessage(uintptr_t a, intptr_t b);  // 4
    virtual void Invalidate();                        // 5
    virtual void InvalidateGeometry();                // 6
    virtual void Validate();                          // 7
    virtual void Destroy();                           // 8
    // A null parent is the game desktop; a null name "DefWndName". False when the window
    // got no serial number (it is still linked under its parent).
    virtual bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id);  // 9
    // `texture` is a device texture slot of the 3D manager; rect null: the whole texture.
    virtual void SetTexture(int32_t texture, const TGfxRect* rect);                                                // 10
    virtual int32_t GetTexture() const;                                                                            // 11
    virtual TGfxRect GetTextureRect() const;                                                                       // 12
    virtual void Enable(bool enable, bool persist);                                                                // 13
    virtual TGfxRect GetRect() const;                                                                              // 14
    virtual bool Move(int32_t x, int32_t y, bool absolute);                                                        // 15
    virtual bool SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool absolute);                 // 16
    virtual std::u16string GetText() const;                                                                        // 17
    virtual void SetTextFormat(uint32_t format);                                                                   // 18
    virtual void SetTextColors(uint32_t normal, uint32_t over, uint32_t pressed, uint32_t disabled);               // 19
    virtual void SetTextShadow(bool on, uint32_t colour);                                                          // 20
    virtual void SetText(std::u16string_view text, const TGfxRect* rect = nullptr, uint32_t colour = c_NoColour);  // 21
    virtual void SetTextNumber(int32_t n, const TGfxRect* rect = nullptr, uint32_t colour = c_NoColour);           // 22
    virtual bool SetHelpText(std::u16string_view text);                                                            // 23
    // Whether `text` fits the window's width; its size goes to `size` when given.
    virtual bool MeasureText(std::u16string_view text, std::pair<int32_t, int32_t>* size);             // 24
    virtual void FitTextToWidth(std::u16string_view text, std::u16string& fit, std::u16string& rest);  // 25
    virtual void OnNotify(DWnd* sender, int32_t event, int32_t param);                                 // 26
    virtual bool OnHelpClick(int32_t x, int32_t y);                                                    // 27
    virtual void SetNotifyParent(bool on);                                                             // 28
    virtual bool GetNotifyParent() const;                                                              // 29
    virtual void SetHitWhenDisabled(bool on);                                                          // 30
    virtual bool AcceptsClicks() const;                                                                // 31
    virtual void SetNotifyTarget(DWnd* target);                                                        // 32
    virtual DWnd* GetNotifyTarget() const;                                                             // 33
    virtual bool RenderToTexture();                                                                    // 34
    virtual bool Draw(int32_t x, int32_t y, float scaleX, float scaleY);                               // 35
    virtual void SetBackColors(uint32_t normal, uint32_t over, uint32_t pressed, uint32_t disabled);   // 36
    virtual uint32_t GetBackColor() const;                                                             // 37
    virtual void SetTexturePos(int32_t x, int32_t y);                                                  // 38
    virtual void OnSysDlgResult(int32_t button, int32_t cookie);                                       // 39
    virtual bool HasEvent(int32_t x, int32_t y);                                                       // 40
    virtual std::u16string GetEventString(int32_t x, int32_t y);                                       // 41
    virtual void ShowHelp(int32_t x, int32_t y);                                                       // 42
    virtual bool StopEffect();                                                                         // 43
    virtual void StepEffect();                                                                         // 44
    virtual void OnEffectStart();                                                                      // 45
    virtual bool SetVisible(bool visible);                                                             // 46
    virtual void OnCommand(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f);    // 47
    virtual bool OnEnable(bool enabled);                                                               // 48
    virtual bool OnFocus(bool got);                                                                    // 49
    virtual bool HandleMessage(uintptr_t a, intptr_t b);                                               // 50
    virtual void OnDestroy();                                                                          // 51
    virtual void OnCreate();                                                                           // 52
    virtual void OnHoldTimer(uint32_t keys, int32_t x, int32_t y);                                     // 53
    virtual bool OnMouseMove(uint32_t keys, int32_t x, int32_t y);                                     // 54
    virtual bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y);                     // 55
    virtual bool OnMouseEnter();                                                                       // 56
    virtual bool OnMouseLeave();                                                                       // 57
    virtual bool OnLButtonUp(uint32_t keys, int32_t x, int32_t y);                                     // 58
    virtual bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y);                                   // 59
    virtual bool OnRButtonUp(uint32_t keys, int32_t x, int32_t y);                                     // 60
    virtual bool OnRButtonDown(uint32_t keys, int32_t x, int32_t y);                                   // 61
    virtual bool OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y);                                 // 62
    virtual bool OnRButtonDblClk(uint32_t keys, int32_t x, int32_t y);                                 // 63
    virtual bool OnChar(uint32_t character, uint32_t data);                                            // 64
    virtual bool OnKeyUp(uint32_t key, uint32_t data);                                                 // 65
    virtual bool OnDrop(uint32_t keys, int32_t x, int32_t y, DWnd* dragged);                           // 66
    virtual bool RenderTree();                                                                         // 67
    virtual bool UpdateTree();                                                                         // 68
    virtual bool Update();                                                                             // 69
    virtual std::pair<int32_t, int32_t> GetMinSize() const;                                            // 70
    virtual void OnRender(bool intoTexture);                                                           // 71

    // A root window (desktop) over `rect`, without Create.
    bool InitDesktop(std::u16string_view name, const TGfxRect& rect);
    TGfxRect ClientToParent(const TGfxRect& rect, bool useTexturePos) const;
    TGfxRect ClientToScreen(const TGfxRect& rect, bool useTexturePos) const;
    std::pair<int32_t, int32_t> ScreenToClient(int32_t x, int32_t y, bool useTexturePos) const;
    TGfxRect GetScreenRect(bool useTexturePos) const;
    // Screen point; right and bottom edges count as inside.
    bool HitTest(int32_t x, int32_t y) const;
    // The texel colour under a window point, -1 outside the window.
    uint32_t GetAlphaAt(int32_t x, int32_t y) const;
    // The top byte of GetAlphaAt (0xFF outside the window, as -1 has it).
    uint32_t GetAlphaByteAt(int32_t x, int32_t y) const { return GetAlphaAt(x, y) >> 24; }
    bool CheckMinSize(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    bool SetMouseOver(bool over);
    bool SetHasFocus(bool focus);
    void SetFocus();
    void BringToFront();
    void SetEventString(bool raisesEvents, const char16_t* text);
    bool StartEffect(TEffect kind);
    static DWnd* FindEnabled(DWnd* window, DWnd* lookedFor);
    // The 32-bit colour of texel (x, y) of a device texture; 0xFFFFFFFF when it cannot be
    // read (no texture, a render target, a format without alpha).
    static uint32_t ReadTexel(int32_t texture, int32_t x, int32_t y);

    // Accessors.
    int32_t GetId() const { return m_Id; }
    uint32_t GetFlags() const { return m_Flags; }
    // Sets or clears one style flag (the blinking of a button, say).
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    const std::u16string& GetName() const { return m_Name; }
    int32_t GetSerial() const { return m_Serial; }
    DWnd* GetParent() const { return m_Parent; }
    // A copy of the child list, taken under the window lock.
    std::vector<DWnd*> GetChildren();
    bool IsVisible() const { return m_Visible; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsDirty() const { return m_Dirty; }
    bool IsGeometryDirty() const { return m_GeometryDirty; }
    bool IsMouseOver() const { return m_MouseOver; }
    bool HasFocus() const { return m_HasFocus; }
    // Input the window does not take goes nowhere else while it has the focus.
    bool IsModal() const { return m_KeepsInput; }
    // Inside its own OnMouseMove (the hover walk stops there).
    bool IsInsideMouseMove() const { return m_InsideMouseMove; }
    int32_t GetFont() const { return m_Font; }
    uint32_t GetTextFormat() const { return m_TextFormat; }
    uint32_t GetTextColor() const { return m_TextColors[0]; }
    // Current, normal, over, pressed, disabled.
    const std::array<uint32_t, 5>& GetTextColors() const { return m_TextColors; }
    const std::array<uint32_t, 5>& GetBackColors() const { return m_BackColors; }
    uint32_t GetShadowColor() const { return m_ShadowColor; }
    bool HasShadow() const { return m_Shadow; }
    const std::u16string& GetHelpText() const { return m_HelpText; }
    bool HasHelp() const { return m_HasHelp; }
    TEffect GetEffect() const { return m_Effect; }
    int32_t GetEffectStep() const { return m_EffectStep; }
    float GetAlpha() const { return m_Alpha; }
    uint32_t GetShowTime() const { return m_ShowTime; }
    const TGfxRect& GetTextRect() const { return m_TextRect; }
    bool HasTexturePos() const { return m_HasTexturePos; }
    std::pair<int32_t, int32_t> GetTexturePos() const { return {m_TextureX, m_TextureY}; }
    std::pair<int32_t, int32_t> GetLastMouse() const { return {m_LastMouseX, m_LastMouseY}; }
    const DTextureRect& GetRenderRect() const { return m_RenderRect; }
    const std::array<TMMIVertex, 6>& GetScreenQuad() const { return m_ScreenVertices; }
    CCriticalSection& GetLock() const { return m_Lock; }
    // Moves a child to the end of the list (drawn last).
    void MoveToEnd(DWnd* child);
    // Appends `child` and becomes its parent; the caller holds this window's lock.
    void AdoptChild(DWnd* child)
    {
        m_Children.push_back(child);
        child->m_Parent = this;
    }

protected:
    // The quad of `rect` with the texture coordinates of `coords` (none: zero) and `colour`.
    static void FillQuad(std::array<TMMIVertex, 6>& quad, const TGfxRect& rect, const DTextureRect* coords,
                         uint32_t colour);
    // Stage 0's operations for the flags; true when they must be set back.
    bool SetStageOperations(bool noTexture);
    void RestoreStageOperations(bool changed);
    void DrawQuad(const std::array<TMMIVertex, 6>& quad, int32_t texture);
    void DrawWindowText(const TGfxRect& rect, uint32_t mask, int32_t shadowOffset, bool bothEdges);
    static C3DManager* Manager();

public:
    // The mask of a text drawn to the screen at `alpha`: the alpha byte truncated.
    static uint32_t TextMask(float alpha) { return (uint32_t(alpha * 255.f) << 24) | 0x00FFFFFF; }

protected:
    static CGfxDevice* Device();

    int32_t m_Id = 0;
    uint32_t m_Flags = 0;
    TGfxRect m_Rect{};
    DTextureRect m_RenderRect;
    DTextureRect m_TextureRect;
    DTextureRect* m_renderTexture = nullptr;  // not owned: the record the background is drawn from
    std::array<TMMIVertex, 6> m_TextureVertices{};
    std::array<TMMIVertex, 6> m_ScreenVertices{};
    bool m_HasTextureQuad = false;
    bool m_HasScreenQuad = false;
    CGfxDevice* m_Device = nullptr;  // not owned: the controller's
    int32_t m_Font = -1;
    std::array<uint32_t, 5> m_BackColors{c_NoColour, c_NoColour, c_NoColour, c_NoColour, c_NoColour};
    std::array<uint32_t, 5> m_TextColors{0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0};
    uint32_t m_ShadowColor = 0xFF000000;
    bool m_Shadow = false;
    std::vector<DWnd*> m_Children;  // owned
    DWnd* m_Parent = nullptr;       // not owned
    std::u16string m_Name;
    int32_t m_Serial = 0;
    bool m_Visible = false;
    uint32_t m_TextFormat = 5;
    bool m_MouseOver = false;
    bool m_HasFocus = false;
    bool m_KeepsInput = false;
    std::u16string m_Text;
    int32_t m_EffectStep = 0;
    uint32_t m_LastUpdate = 0;
    bool m_Notify = false;
    DWnd* m_NotifyTarget = nullptr;  // not owned
    TEffect m_Effect = efNone;
    bool m_Dirty = true;
    TGfxRect m_TextRect{};
    bool m_GeometryDirty = true;
    bool m_DrawnSinceGeometry = false;
    int32_t m_LastMouseX = -1;
    int32_t m_LastMouseY = -1;
    bool m_Enabled = false;
    bool m_HitWhenDisabled = false;
    bool m_InsideMouseMove = false;
    float m_Alpha = 1.f;
    bool m_HasHelp = false;
    std::u16string m_HelpText;
    bool m_RaisesEvents = false;
    std::u16string m_EventString;
    uint32_t m_ShowTime = 0;
    bool m_HasTexturePos = false;
    int32_t m_TextureX = 0;
    int32_t m_TextureY = 0;
    mutable CCriticalSection m_Lock;
};

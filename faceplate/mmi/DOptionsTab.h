#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "faceplate/mmi/controls/DWnd.h"

class CConfigFile;
class DButton;
class DScroller;

// A page of the options window: reads its controls from settings.ini (or the running state)
// and applies them at once, writes them back on Save, reloads them on Cancel. The shared
// scroller belongs to the window; only the credits page uses it. MMI thread.
class FACEPLATE_API DOptionsTab : public DWnd
{
public:
    bool Show() override;  // 1

    virtual void SetScroller(DScroller* scroller);  // 72
    virtual void Save() = 0;                        // 73
    virtual void Cancel();                          // 74
    virtual void Load() = 0;                        // 75

protected:
    // A child from its section; null without a controller.
    DWnd* MakeChild(const char16_t* section);
    DScroller* MakeScroller(const char16_t* section, int32_t max);
    DButton* MakeButton(const char16_t* section);
    DScroller* m_Scroller = nullptr;
};

// Effects, interface sounds and music: a mute button and a 0 to 50 slider each.
class FACEPLATE_API DOptionsSoundTab : public DOptionsTab
{
public:
    static constexpr int32_t c_Levels = 50;
    static constexpr int c_Channels[3] = {47, 1, 48};

    bool Show() override;                                                                                        // 1
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Save() override;                                                                                        // 73
    void Load() override;                                                                                        // 75

    // The channel volume of slider level p (0 to 50) in hundredths of decibels.
    static int32_t VolumeOfLevel(int32_t level);
    DScroller* GetSlider(size_t channel) const { return m_Sliders[channel]; }
    DButton* GetMute(size_t channel) const { return m_Mutes[channel]; }
    DButton* GetActive() const { return m_Active; }
    DWnd* GetValueLabel(size_t channel) const { return m_Values[channel]; }

private:
    void Apply();
    std::array<DScroller*, 3> m_Sliders{};
    std::array<DButton*, 3> m_Mutes{};
    std::array<DWnd*, 3> m_Values{};
    DButton* m_Active = nullptr;
};

// Shadow detail and frame rate to the 3D view; antialiasing on the device.
class FACEPLATE_API DOptionsGraphicsTab : public DOptionsTab
{
public:
    static constexpr int32_t c_ShadowSteps = 2;
    static constexpr int32_t c_FrameRateSteps = 16;
    static constexpr int32_t c_MinFrameRate = 10;
    static constexpr int32_t c_MaxFrameRate = 90;

    bool Show() override;                                                                                        // 1
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Save() override;                                                                                        // 73
    void Load() override;                                                                                        // 75

    // A stored rate outside the slider's 10 to 90 is taken as the nearest end.
    static int32_t FrameRateToPosition(int32_t frameRate);
    static int32_t PositionToFrameRate(int32_t position);
    DScroller* GetShadowSlider() const { return m_Shadow; }
    DScroller* GetFrameRateSlider() const { return m_FrameRate; }
    DWnd* GetShadowLabel() const { return m_ShadowValue; }
    DWnd* GetFrameRateLabel() const { return m_FrameRateValue; }

private:
    void Apply();
    DScroller* m_Shadow = nullptr;
    DScroller* m_FrameRate = nullptr;
    DWnd* m_ShadowValue = nullptr;
    DWnd* m_FrameRateValue = nullptr;
    DButton* m_Antialias = nullptr;
};

// The avatar's signal options, the radar's coordinates, the injured threshold and the help
// history.
class FACEPLATE_API DOptionsGameTab : public DOptionsTab
{
public:
    static constexpr int32_t c_Rows = 10;
    static constexpr int32_t c_AvatarRows = 9;
    // The avatar option bit of rows 0 to 8; row 9 is the radar's coordinates.
    static constexpr int32_t c_RowBits[c_AvatarRows] = {0, 2, 1, 6, 5, 8, 7, 3, 4};

    bool Show() override;                                                                                        // 1
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    void Save() override;                                                                                        // 73
    void Load() override;                                                                                        // 75

    DButton* GetRowButton(size_t row) const { return m_Buttons[row]; }
    DScroller* GetThresholdSlider() const { return m_Threshold; }
    bool IsCoordinatesShown() const { return m_CoordinatesShown; }

private:
    void Apply();
    std::array<DButton*, c_Rows> m_Buttons{};
    DScroller* m_Threshold = nullptr;
    DWnd* m_ThresholdValue = nullptr;
    DWnd* m_ClearHistory = nullptr;
    bool m_CoordinatesShown = true;
};

// One line of the credits.
struct TCreditLine
{
    std::u16string m_Text;
    bool m_Title = false;
    bool m_Highlighted = false;
};

// The credits of Strings/Credits.dat, nine lines at a time under the shared scroller.
class FACEPLATE_API DOptionsCreditsTab : public DOptionsTab
{
public:
    static constexpr size_t c_MaxLines = 100;
    static constexpr int32_t c_ShownLines = 9;

    bool Show() override;                                                                                        // 1
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y) override;                              // 55
    void Save() override;                                                                                        // 73
    void Cancel() override;                                                                                      // 74
    void Load() override;                                                                                        // 75

    // The lines of a credits file: a title per section (its name without the first
    // character), then its "num" texts; at most c_MaxLines, the rest dropped with a line.
    static std::vector<TCreditLine> ParseCredits(const CConfigFile* file);
    const std::vector<TCreditLine>& GetLines() const { return m_Lines; }
    int32_t GetTopLine() const { return m_Top; }
    DWnd* GetLineLabel(size_t index) const { return m_Labels[index]; }

private:
    std::vector<TCreditLine> m_Lines;
    int32_t m_Top = 0;
    std::array<DWnd*, c_ShownLines> m_Labels{};
};

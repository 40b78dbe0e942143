#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "faceplate/FaceplateExport.h"
#include "platform/device/GfxDeviceTypes.h"

class DLabel;
class DScroller;
class DWnd;

// A labelled slider for one emitter parameter, made of child windows of its owner (which gets
// the scroller's notifications). The value is the position times the unit, shown in the
// precision of the unit. Interface thread.
class FACEPLATE_API CParamSlider
{
public:
    static constexpr int32_t c_MaxDepth = 10;
    static constexpr uint32_t c_LabelColour = 0xFFDCDCDC;

    CParamSlider() = default;
    virtual ~CParamSlider() = default;
    CParamSlider(const CParamSlider&) = delete;
    CParamSlider& operator=(const CParamSlider&) = delete;

    // False (nothing made) for a depth above 10.
    bool Create(DWnd* owner, const char16_t* name, const TGfxRect& rect, int32_t minimum, int32_t maximum,
                float start, float unit, int32_t depth);
    virtual void SetValue(int32_t position);
    virtual std::u16string FormatValue(int32_t position) const;

    int32_t GetPosition() const;
    float GetValue() const { return float(GetPosition()) * m_Unit; }
    float GetUnit() const { return m_Unit; }
    DScroller* GetScroller() const { return m_Scroller; }
    DLabel* GetValueLabel() const { return m_ValueLabel; }
    const std::u16string& GetName() const { return m_Name; }

protected:
    DWnd* m_Owner = nullptr;
    std::u16string m_Name;
    float m_Unit = 1.f;
    DWnd* m_Background = nullptr;
    DLabel* m_NameLabel = nullptr;
    DLabel* m_ValueLabel = nullptr;
    DScroller* m_Scroller = nullptr;
};

// The slider of an index: "0x%02x" of the value's integer part.
class FACEPLATE_API CParamHexSlider : public CParamSlider
{
public:
    std::u16string FormatValue(int32_t position) const override;
};

// Three sliders of one range for the x, y and z of a vector.
class FACEPLATE_API CParamVector
{
public:
    CParamVector() = default;
    CParamVector(const CParamVector&) = delete;
    CParamVector& operator=(const CParamVector&) = delete;

    bool Create(DWnd* owner, const char16_t* name, const TGfxRect& rect, int32_t minimum, int32_t maximum,
                float start, float unit, int32_t depth);
    void SetComponent(int32_t component, int32_t position);
    // The component whose scroller `sender` is; -1 for none.
    int32_t ComponentOf(const DWnd* sender) const;
    int32_t GetPosition(int32_t component) const;
    float GetValue(int32_t component) const { return float(GetPosition(component)) * m_Unit; }
    float GetUnit() const { return m_Unit; }
    DScroller* GetScroller(int32_t component) const { return m_Scrollers[size_t(component)]; }

private:
    DWnd* m_Owner = nullptr;
    std::u16string m_Name;
    float m_Unit = 1.f;
    DWnd* m_Background = nullptr;
    DLabel* m_NameLabel = nullptr;
    std::array<DLabel*, 3> m_Labels{};
    std::array<DScroller*, 3> m_Scrollers{};
};

// Four sliders 0..255 for the red, green, blue and alpha of an ARGB colour.
class FACEPLATE_API CParamColour
{
public:
    CParamColour() = default;
    CParamColour(const CParamColour&) = delete;
    CParamColour& operator=(const CParamColour&) = delete;

    bool Create(DWnd* owner, const char16_t* name, const TGfxRect& rect, int32_t depth);
    // Channel 0 red, 1 green, 2 blue, 3 alpha.
    void SetChannel(int32_t channel, int32_t value);
    void SetColour(uint32_t argb);
    uint32_t GetColour() const;
    int32_t ChannelOf(const DWnd* sender) const;
    DScroller* GetScroller(int32_t channel) const { return m_Scrollers[size_t(channel)]; }
    DLabel* GetNameLabel() const { return m_NameLabel; }

private:
    DWnd* m_Owner = nullptr;
    std::u16string m_Name;
    DWnd* m_Background = nullptr;
    DLabel* m_NameLabel = nullptr;
    std::array<DLabel*, 4> m_Labels{};
    std::array<DScroller*, 4> m_Scrollers{};
};

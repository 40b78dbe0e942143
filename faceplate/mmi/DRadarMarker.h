#pragma once
#include <cstdint>
#include <string>
#include "bedrock/map/CMapLocation.h"
#include "faceplate/mmi/controls/DWnd.h"

class DRadar;

// One marker of the radar: a place and a kind (colour), shown as a dot inside the map or as
// an arrow at its edge. A child of the radar, which owns it and changes its fields under the
// radar's lock; the markers list reads them under the same lock.
class FACEPLATE_API DRadarMarker final : public DWnd
{
public:
    // Kinds; any other kind (1 included) is drawn yellow.
    enum TKind : int32_t
    {
        rmkFree = 0,
        rmkCity = 1,
        rmkOwnCity = 2,
        rmkHostileCity = 3,
        rmkUser = 4,
        rmkNotice = 5,
        rmkEnemySighted = 6,
        rmkUnderAttack = 7,
    };

    DRadarMarker() = default;
    ~DRadarMarker() override;
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;
    bool OnRButtonUp(uint32_t keys, int32_t x, int32_t y) override;
    bool OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y) override;

    static uint32_t KindColour(int32_t kind);
    // In use: a kind, and not a stationary marker left outside the view.
    bool IsInUse() const { return m_Kind != rmkFree && !(m_Stationary && !m_Inside); }
    // Back to free: kind, lifetime and the flags go.
    void Free();
    // Shown or hidden by the radar's update pass (graphics thread, radar's lock held).
    void SetShown(bool shown);

    std::u16string m_Text;
    CMapLocation m_Location;
    bool m_Inside = false;
    bool m_Stationary = false;
    bool m_Frozen = false;
    bool m_Hidden = false;
    int32_t m_Kind = rmkFree;
    int32_t m_Lifetime = 0;  // update passes left
    int32_t m_Width = 0;
    int32_t m_Height = 0;

private:
    DRadar* Radar() const;
};

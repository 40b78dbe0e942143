#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/mmi/controls/DWnd.h"

class CMsg;
class DTestWnd;

// The administrators' column of eleven buttons: inner-map views, rename, kill, move, server
// query, broadcast, the test window's pages and a consistency check. Most buttons need the
// client's player to be an admin player. Interface thread.
class FACEPLATE_API DDebugWnd : public DWnd
{
public:
    static constexpr int32_t c_ButtonCount = 11;
    static constexpr uint16_t c_ChangeNameMsg = 29;
    static constexpr uint16_t c_KillElementMsg = 21;
    static constexpr uint16_t c_RequestMsg = 30;
    static constexpr uint16_t c_SetPositionMsg = 25;
    static constexpr uint16_t c_ChatMsg = 128;
    static constexpr uint16_t c_ConsistencyMsg = 56;
    static constexpr uint32_t c_NameUnits = 24;
    static constexpr uint32_t c_BroadcastUnits = 117;
    static constexpr int32_t c_BroadcastKind = 7;

    DDebugWnd();
    ~DDebugWnd() override;                                                                                       // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // The button's action (0 to 10), as a click on it.
    void Press(int32_t button);
    // The page buttons move this window's pages; null until the controller names it.
    void SetTestWindow(DTestWnd* test) { m_TestWindow = test; }
    DWnd* GetButton(int32_t index) const;

    // The messages, filled field by field; null without a communication object.
    static CMsg* BuildChangeName(const TUniqueID& player, const TUniqueID& element, std::u16string_view name);
    static CMsg* BuildKillElement(const TUniqueID& player, const TUniqueID& element);
    static CMsg* BuildServerInfoRequest();
    static CMsg* BuildSetPosition(const TUniqueID& element, const TUniqueID& map, int32_t x, int32_t y);
    static CMsg* BuildBroadcast(const TUniqueID& player, std::u16string_view text);
    static CMsg* BuildConsistency(const TUniqueID& player, const TUniqueID& element);

private:
    std::array<DWnd*, c_ButtonCount> m_Buttons{};
    DTestWnd* m_TestWindow = nullptr;
};

#pragma once
#include <array>
#include <cstdint>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;

// The command bar beside the unit info: move, attack, defend, hold and trade for the
// selection, two automatic-behaviour marks, and right presses that switch those behaviours.
// The pressed button mirrors the controller's pending action. Interface thread.
class FACEPLATE_API DHiveUnit : public DWnd
{
public:
    enum TSlot : int32_t
    {
        hsMove = 0,
        hsAttack = 1,
        hsDefend = 2,
        hsHold = 3,
        hsTakeCommand = 4,  // no button
        hsTrade = 5,
        hsCount = 6,
    };
    static constexpr uint32_t c_AutoRetreatBit = 0x10;
    static constexpr uint32_t c_AutoItemsBit = 0x40;
    static constexpr int32_t c_RetreatVerb = 18;
    static constexpr int32_t c_AutoItemVerb = 35;

    DHiveUnit() = default;
    ~DHiveUnit() override;                                                                                       // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // Binds the bar to the unit the unit info shows; the caller holds the tick lock.
    void SetUnit(CBaseElement* unit);
    void SelectButton(int32_t slot);
    void ReleaseAllButtons();

    DWnd* GetButton(int32_t slot) const { return m_Slots[size_t(slot)]; }
    DWnd* GetMoveAuto() const { return m_MoveAuto; }
    DWnd* GetTradeAuto() const { return m_TradeAuto; }
    const TUniqueID& GetUnit() const { return m_Unit; }

private:
    std::array<DWnd*, hsCount> m_Slots{};
    DWnd* m_MoveAuto = nullptr;
    DWnd* m_TradeAuto = nullptr;
    TUniqueID m_Unit = NullElementID;
};

#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;
class CEngineElement;
class CMarketSystem;
class CTownHall;

// A column of a page's list: its header window's name, its left and right edge in page
// pixels, and the key of the header's text.
struct TPageColumn
{
    const char16_t* m_Name;
    int32_t m_Left;
    int32_t m_Right;
    const char* m_Key;
};

// The base of the info dialog's pages. A page keeps the ids of the acting element and of
// the element it shows and looks both up whenever it reads them, so an element that went
// meanwhile reads as null. Its refresh closes it when either is dead or the shown element's
// owner is at war with the player. Interface thread, under the timer's tick lock.
class FACEPLATE_API DDialogPage : public DWnd
{
public:
    static constexpr uint32_t c_WarningColour = 0xFFFF3232;
    static constexpr int32_t c_WarningDurationMs = 6500;
    static constexpr int32_t c_HostileFrom = 128;
    static constexpr size_t c_CancelTextLength = 199;

    DDialogPage();
    ~DDialogPage() override;  // 3

    // The cancel texts are read here, once.
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9

    virtual void Open(CBaseElement* element, CBaseElement* nonPlayer, int32_t parameter, int32_t extra1,
                      int32_t extra2);                                                // 72
    virtual void Refresh();                                                           // 73
    virtual void OnHide();                                                            // 74
    virtual void OnContentReply(CBaseElement* element, int32_t kind, int32_t value);  // 75
    virtual void Close();                                                             // 76

    // Null when the element is gone (or none was given).
    CBaseElement* GetElement() const;
    CBaseElement* GetNonPlayer() const;
    const TUniqueID& GetElementID() const { return m_ElementID; }
    const TUniqueID& GetNonPlayerID() const { return m_NonPlayerID; }
    int32_t GetParameter() const { return m_Parameter; }
    DWnd* GetTabButton() const { return m_TabButton; }
    void SetTabButton(DWnd* button) { m_TabButton = button; }

    // A fighting element whose life state is 15 or less.
    static bool IsDeadFighter(CBaseElement* element);
    // The hostility of `element`'s owner towards the client player; 0 when there is none.
    static int32_t OwnerHostility(CBaseElement* element);

protected:
    // A line in the chat: no element, no bubble, the sender's name on.
    static void ShowLine(const std::u16string& text, int32_t colour, int32_t durationMs);

    // The pieces the pages build their lists from. A label shows text only; with a format it
    // is set before the text, which it lays out. A header keeps the label's own colours in the
    // big font. A line's back window is a plain coloured message window.
    static DWnd* MakeLabel(const char16_t* name, const TGfxRect& rect, DWnd* parent, std::u16string_view text);
    static DWnd* MakeLabel(const char16_t* name, const TGfxRect& rect, DWnd* parent, std::u16string_view text,
                           uint32_t format);
    static DWnd* MakeHeader(const char16_t* name, const TGfxRect& rect, DWnd* parent, std::u16string_view text,
                            uint32_t format);
    static DWnd* MakeLineBack(DWnd* parent, uint32_t flags, const TGfxRect& rect, uint32_t colour);
    // Null before the content is up.
    static CMarketSystem* Market();
    // The shown element when it is a town hall; else null, and the first refusal since
    // `refused` was cleared logs one line.
    CTownHall* ShownTownHall(bool& refused) const;
    // Whether the acting element is there and the client player may give `hall` orders.
    bool ClientControls(CTownHall& hall) const;
    // A page's Cancel hides the whole dialog; true when `sender` was it.
    bool HideOnCancel(DWnd* sender, DWnd* cancel);
    // A player element's money; 0 for anything else.
    static int32_t PlayerMoney(CEngineElement* player);
    // `value` printed with `format`, which takes one int.
    static std::u16string FormatNumber(const char16_t* format, int32_t value);

    // The list's scroll bar: its range, its position and whether it takes input.
    static void SetScrollBar(DWnd* scrollBar, int32_t max, int32_t position, bool enabled);
    // One wheel notch moves the list a line within 0..max; the bar follows. The new position.
    static int32_t WheelScroll(DWnd* scrollBar, int32_t position, int32_t max, int32_t delta);
    // Lines show rows from `position` on; a line past the last row shows none and hides.
    template <class TLine, size_t N, class TFill>
    static void AssignRows(std::array<TLine, N>& lines, int32_t rowCount, int32_t position, TFill&& fill)
    {
        for (size_t j = 0; j < N; ++j)
        {
            TLine& line = lines[j];
            const int32_t row = position + int32_t(j);
            if (row < rowCount)
            {
                line.m_Row = row;
                fill(int32_t(j));
            }
            else
            {
                line.m_Row = -1;
                if (line.m_Back)
                    (void)line.m_Back->Hide();
            }
        }
    }

    TUniqueID m_ElementID = NullElementID;
    TUniqueID m_NonPlayerID = NullElementID;
    int32_t m_Parameter = 0;
    std::u16string m_CancelDieText;
    std::u16string m_CancelWarText;
    DWnd* m_TabButton = nullptr;  // not owned

private:
    // Closes with `format` filled with the element's name (`kept` when it is gone).
    void CancelWith(const std::u16string& format, CBaseElement* element, const std::u16string& kept);
    // Names kept from the open, for an element that went without dying.
    std::u16string m_ElementName;
    std::u16string m_NonPlayerName;
};

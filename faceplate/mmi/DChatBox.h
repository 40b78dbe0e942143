#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;
class CMsg;
class DButton;
class DHeader;
class DInputBox;
class DLabel;
class DScrollBar;

// One display line of the chat; a channel that shows it holds a reference.
struct TChatLine
{
    std::u16string m_Text;
    uint32_t m_Colour = 0xFFFFFFFF;  // all bits: coloured by its sender
    TUniqueID m_Sender = NullElementID;
    uint32_t m_Time = 0;
    uint64_t m_Serial = 0;  // order of arrival, for the trim
};

struct TChatChannel
{
    std::deque<std::shared_ptr<TChatLine>> m_Lines;  // oldest first
    TUniqueID m_Partner = NullElementID;
    std::u16string m_Name;
    bool m_NewLines = false;
};

// The chat inside the top bar: every line sorted into eleven channels (everyone, friends,
// system, eight private partners) with a tab each, a scroll bar, the input line whose Enter
// the top bar performs, and three sizes. Channel 0 holds every line and keeps the newest
// c_MaxLines; older lines leave every channel. Interface thread.
class FACEPLATE_API DChatBox : public DWnd
{
public:
    static constexpr int32_t c_Channels = 11;
    static constexpr int32_t c_UnitChannel = 12;
    static constexpr int32_t c_HistoryLines = 8;
    static constexpr size_t c_MaxLines = 1000;
    static constexpr int32_t c_InputLength = 117;

    DChatBox();
    ~DChatBox() override;                                                                                        // 3
    void Invalidate() override;                                                                                  // 5
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26
    bool OnMouseWheel(uint32_t keys, int32_t delta, int32_t x, int32_t y) override;                              // 55
    bool OnLButtonDown(uint32_t keys, int32_t x, int32_t y) override;                                            // 59

    // A text for the chat: the element that caused it (null: none), the chat message it came
    // in (null: none), an ARGB colour or all bits for the sender's colour.
    void AddLine(std::u16string_view text, const TUniqueID& sender, const CMsg* message, uint32_t colour);
    // Whether `channel` shows a line of `sender` that came in `message`. The caller holds the
    // tick lock.
    bool AcceptsLine(CBaseElement* sender, const CMsg* message, int32_t channel) const;
    void RefreshLines();
    void SetMode(int32_t mode, bool save);
    void SelectChannel(int32_t channel);
    void OpenPrivateChat(CBaseElement* player);
    void SavePartner(int32_t channel);
    void LoadChatPartners(bool create);
    void ClearStaleChatPartners(bool resetMode);
    void ClearChannels();
    void UpdateScrollRange(bool stick);
    // A tab is clicked as the player would: pressed alone, its channel selected.
    void ClickTab(int32_t channel);

    void SetHeader(DHeader* header) { m_Header = header; }
    DInputBox* GetInputBox() const { return m_InputBox; }
    DScrollBar* GetScrollBar() const { return m_ScrollBar; }
    int32_t GetCurrentChannel() const { return m_CurrentChannel; }
    int32_t GetMode() const { return m_Mode; }
    int32_t GetVisibleLines() const { return m_VisibleLines; }
    int32_t GetFirstLine() const { return m_FirstLine; }
    const TChatChannel& GetChannel(int32_t channel) const { return m_ChannelList[size_t(channel)]; }
    DLabel* GetHistoryLine(int32_t k) const { return m_History[size_t(k)]; }
    DWnd* GetTab(int32_t channel) const { return m_Tabs[size_t(channel)]; }
    DWnd* GetMark(int32_t channel) const { return m_Marks[size_t(channel)]; }
    static constexpr const char* c_Section = "Chat";

private:
    int32_t LineCount(int32_t channel) const { return int32_t(m_ChannelList[size_t(channel)].m_Lines.size()); }
    // Drops from every channel what channel 0 no longer keeps.
    void Trim();
    int32_t FirstHistoryHeight() const;
    uint32_t ColourOf(const TChatLine& line) const;

    int32_t m_FirstLine = 0;
    DInputBox* m_InputBox = nullptr;
    DScrollBar* m_ScrollBar = nullptr;
    std::array<DLabel*, c_HistoryLines> m_History{};
    DHeader* m_Header = nullptr;
    std::array<TChatChannel, c_Channels> m_ChannelList;
    int32_t m_CurrentChannel = 0;
    std::array<DWnd*, c_Channels> m_Marks{};
    std::array<DWnd*, c_Channels> m_Tabs{};
    DWnd* m_Enlarge = nullptr;
    DWnd* m_Reduce = nullptr;
    DWnd* m_Top = nullptr;
    DWnd* m_Middle = nullptr;
    DWnd* m_ChannelLabel = nullptr;
    TGfxRect m_MaximizedRect{};
    TGfxRect m_BaseRect{};
    int32_t m_Mode = 0;
    int32_t m_BaseHeight = 0;
    int32_t m_VisibleLines = 1;
    uint64_t m_NextSerial = 1;
    bool m_Created = false;
};

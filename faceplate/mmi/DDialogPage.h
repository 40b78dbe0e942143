#pragma once
#include <cstdint>
#include <string>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/controls/DWnd.h"

class CBaseElement;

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

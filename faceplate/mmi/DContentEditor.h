#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "bedrock/elements/CBaseElement.h"
#include "bedrock/frontend/TContentEditorRow.h"
#include "faceplate/mmi/controls/DWnd.h"

class DButton;
class DInputBox;
class DLabel;
class DScrollBar;
class DValueLabel;

// The developers' attribute editor of one element: a live element (instance mode, Apply
// sends the changed attributes to the server) or a class prototype (prototype mode, Save
// writes the prototype's content file). Rows come from the element's meta data, grouped
// under section headers. Interface thread.
class FACEPLATE_API DContentEditor : public DWnd
{
public:
    static constexpr int32_t c_Lines = 22;
    // Rows a page shows; the last line stays for "More...".
    static constexpr int32_t c_PageRows = 21;
    static constexpr int32_t c_MaxRows = 255;
    static constexpr uint8_t c_NoEntry = 255;
    static constexpr uint8_t c_FirstMMIKey = 240;
    static constexpr int32_t c_NoValue = -999999999;
    static constexpr uint16_t c_ChangeAttributeMsg = 28;
    static constexpr uint32_t c_ChangeAttributeTotal = 291;
    // Entries that fit the message's body after its 10 fixed bytes.
    static constexpr int32_t c_MaxEntries = 60;

    struct TRow
    {
        std::u16string m_Label;
        std::u16string m_Source;
        std::u16string m_FileValue;
        std::u16string m_Value;
        uint8_t m_Meta = c_NoEntry;
        bool m_LabelShown = false;
        bool m_FileValueShown = false;
        bool m_ValueShown = false;
        bool m_ReadOnly = false;
    };

    DContentEditor();

    bool Show() override;                                                                                        // 1
    ~DContentEditor() override;                                                                                  // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // Fills the rows from `element` (null: nothing happens) and shows the first page.
    void Init(CBaseElement* element, bool prototypeMode);
    // The class registry's prototype of (type, subtype), in prototype mode.
    void OpenPrototype(uint8_t type, uint8_t subtype);
    // The attribute of meta entry `meta` as it is now; c_NoValue for a kind without one.
    int32_t GetElementValue(int32_t meta);
    void Refresh(int32_t first);
    // Sends the changed values as one message; false when nothing was sent.
    bool Apply();
    // Writes the changed file values into the content file; the number written.
    int32_t Save();

    bool GetVisibleCurrentLabelJ(int32_t row) const;
    int32_t GetRowCount() const { return m_RowCount; }
    const TRow& GetRow(int32_t row) const { return m_Rows[size_t(row)]; }
    TRow& EditRow(int32_t row) { return m_Rows[size_t(row)]; }
    int32_t GetLineRow(int32_t line) const { return m_Lines[size_t(line)].m_Row; }
    DValueLabel* GetLineLabel(int32_t line) const { return m_Lines[size_t(line)].m_Label; }
    DInputBox* GetFileValueBox(int32_t line) const { return m_Lines[size_t(line)].m_FileValue; }
    DInputBox* GetValueBox(int32_t line) const { return m_Lines[size_t(line)].m_Value; }
    DLabel* GetMoreLabel() const { return m_More; }
    DScrollBar* GetScroller() const { return m_Scroller; }
    DButton* GetApplyButton() const { return m_Apply; }
    DButton* GetSaveButton() const { return m_Save; }
    DButton* GetRevertButton() const { return m_Revert; }
    DWnd* GetTitle() const { return m_Title; }
    CBaseElement* GetElement() const { return m_Element; }
    bool IsPrototypeMode() const { return m_PrototypeMode; }
    const std::string& GetContentFile() const { return m_ContentFile; }

    // How a value shows for a format code: hexadecimal for 3, 6 and 9, a flag for 11,
    // else decimal.
    static std::u16string FormatValue(int32_t value, int32_t formatCode);
    // A content-file text rewritten for its format code; a text that does not read as a
    // number of that code comes back unchanged.
    static std::u16string FormatFileValue(const std::u16string& text, int32_t formatCode);
    // The whole text read as a number of the format code; false when it does not read.
    static bool ParseValue(const std::u16string& text, int32_t formatCode, int64_t& value);

private:
    struct TLine
    {
        DValueLabel* m_Label = nullptr;
        DInputBox* m_FileValue = nullptr;
        DInputBox* m_Value = nullptr;
        int32_t m_Row = -1;
    };

    void ResetRows();
    TRow* NextRow();
    void AddMMIRows();
    void AddMetaRows();
    // The element still stands where it stood when the editor opened on it.
    bool ElementAlive() const;
    bool FileInsideData() const;
    void SetTitle(const std::u16string& text);
    std::u16string ElementReading(const char* section, const char* key) const;

    DScrollBar* m_Scroller = nullptr;
    DWnd* m_Separator = nullptr;
    DWnd* m_Icon = nullptr;
    DWnd* m_Portrait = nullptr;
    DWnd* m_Title = nullptr;
    DButton* m_Apply = nullptr;
    DButton* m_Save = nullptr;
    DButton* m_Close = nullptr;
    DButton* m_Revert = nullptr;
    std::array<TLine, c_Lines> m_Lines{};
    DLabel* m_More = nullptr;
    CBaseElement* m_Element = nullptr;
    TUniqueID m_ElementID = NullElementID;
    bool m_PrototypeMode = false;
    std::string m_ContentFile;
    std::vector<TContentEditorRow> m_Meta;
    std::array<TRow, c_MaxRows> m_Rows{};
    int32_t m_RowCount = 0;
};

/*
 * Fills a scrolling table with one element's settings and carries edits back out, either to its
 * content file or to the world. Init is the hub: it takes a prototype or a live element, rebuilds
 * m_Meta and then m_Rows from it, and Refresh draws one page of those rows into a fixed set of
 * line controls. Typed text flows from the boxes into m_Rows through OnNotify, and Apply and Save
 * read only the rows. Save works in prototype mode and writes changed texts to the file; Apply
 * works on a live element and sends changed attributes in one message. Rows refer to m_Meta by
 * index, so the two must be rebuilt together.
 */
#include "faceplate/mmi/DContentEditor.h"
#include <algorithm>
#include <cctype>
#include <filesystem>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/elements/CElementLock.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/mmi/DChatBox.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/MMIActionKinds.h"
#include "faceplate/mmi/MMIAdminMessages.h"
#include "faceplate/mmi/MMIUtilities.h"
#include "faceplate/mmi/ResManager.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/controls/DValueLabel.h"
#include "groundwork/config/CConfiguration.h"
#include "groundwork/logger/CLogger.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/files/CPathResolver.h"
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"
#include "wirebus/CMsg.h"

namespace
{
constexpr int32_t c_FirstLineTop = 40;
constexpr int32_t c_LineHeight = 15;
constexpr int32_t c_InputLeft = 170;
constexpr int32_t c_LabelIndent = 390;
constexpr uint32_t c_LabelFlags =
    DS_VISIBLE | DS_NOTEXTURE | DS_SHOWTEXT | DS_REND2TEXTR | DS_SHOWBACK | DS_NOALPHAWRITE;
constexpr uint32_t c_EvenLine = 0xFF5A5A5A;
constexpr uint32_t c_OddLine = 0xFF000000;
constexpr uint32_t c_SourceColour = 0xFF00FF00;
constexpr uint32_t c_DisabledText = 0xFF5A5A5A;
constexpr uint32_t c_Red = 0xFFFF0000;
constexpr int32_t c_PictureTexture = 2;
constexpr int32_t c_IconTexture = 1;
// ReadConfig and ElementReading both allocate one character more than this and zero the buffer
// first, so a reading that writes nothing comes back as an empty string.
constexpr uint32_t c_ConfigChars = 200;
constexpr size_t c_NameChars = 23;
constexpr char c_DataFolder[] = "../DataFiles";
// The position in this table is a row's identity: AddMMIRows stores c_FirstMMIKey + k in the row
// and Save subtracts it again, so k = 3 comes back as "Icon". The sums must fit a uint8_t and stay
// clear of c_NoEntry.
constexpr const char* c_MMIKeys[] = {"Name", "NamePrefix", "NameSuffix", "Icon", "Portrait", "3DModel"};
// These four codes go out as the first byte of a change entry. An entry carries only 16 bits of
// value, which is why a long needs two codes, one for each half.
constexpr uint8_t c_ChangeChar = 0;
constexpr uint8_t c_ChangeShort = 1;
constexpr uint8_t c_ChangeLongHigh = 2;
constexpr uint8_t c_ChangeLongLow = 3;

// Takes the display code (m_Kind), not the storage code. FormatValue, ParseValue and Apply all ask
// here, so that a value printed in hexadecimal is also read back as hexadecimal.
bool IsHex(int32_t code)
{
    return code == 3 || code == 6 || code == 9;
}

// Display codes whose file text is rewritten as a plain decimal. Codes 1 and 11 are in neither
// list: 11 is shown as 0 or 1, and the file text of code 1 stays as it is.
bool IsDecimalFile(int32_t code)
{
    return code == 2 || code == 4 || code == 5 || code == 7 || code == 8 || code == 10;
}

std::u16string Widen(const std::string& text)
{
    return ToWideString(text);
}

std::u16string Cut(const std::string& text, size_t most)
{
    return Widen(text.substr(0, std::min(text.size(), most)));
}

// Only ASCII letters are folded; other characters must match exactly. The size test has to come
// first, because this form of std::equal reads as many characters from b as a holds. Save uses it,
// so an edit that changes nothing but ASCII case is not written.
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    const auto lower = [](char16_t c) { return c < 128 ? char16_t(std::tolower(int(c))) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

void Notice(const std::u16string& text)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    if (!controller)
        return;
    TMMIMessageRecord record;
    record.m_Text = text;
    record.m_Chat = true;
    record.m_Colour = int32_t(c_Red);
    record.m_Duration = MMIActionKinds::c_NoticeMs;
    (void)controller->ShowMessage(record);
}

std::u16string ReadConfig(const char* section, const char* key, const char* file)
{
    char16_t buffer[c_ConfigChars + 1] = {};
    if (CoreGlobals)
        (void)CoreGlobals->GetConfigStringW(section, key, u"", buffer, c_ConfigChars, file);
    return buffer;
}

// The range a value of the attribute kind may take; the hexadecimal codes also take the
// unsigned spelling of a negative value ("ffff" for a short -1).
bool InKindRange(int32_t kind, int64_t value)
{
    // The kind here is the storage code of the attribute, not its display code. Kinds 1 and 3 are
    // unsigned bytes, 4 a signed byte, 2, 5 and 6 signed shorts, 7 and 8 signed 32-bit values; any
    // other kind accepts nothing.
    switch (kind)
    {
    case 1:
    case 3: return value >= 0 && value <= 0xFF;
    case 4: return value >= -128 && value <= 127;
    case 2:
    case 5:
    case 6: return value >= -32768 && value <= 32767;
    case 7:
    case 8: return value >= INT32_MIN && value <= INT32_MAX;
    default: return false;
    }
}

// Turns the unsigned spelling of a negative number back into the negative number. For a short,
// "ffff" is read as 65535 and becomes 65535 - 65536 = -1. Must run before InKindRange, which would
// refuse 65535.
int64_t FoldHex(int32_t kind, int64_t value)
{
    // A hexadecimal text of the displayed width reads back as the signed value it shows.
    if ((kind == 2 || kind == 5 || kind == 6) && value >= 0x8000 && value <= 0xFFFF)
        return value - 0x10000;
    // Only the signed byte kind folds here: "ff" becomes -1 for kind 4 but stays 255 for kinds 1
    // and 3.
    if (kind == 4 && value >= 0x80 && value <= 0xFF)
        return value - 0x100;
    // Applies to every kind, because FormatValue prints through uint32_t: a short holding -1 is
    // shown as "ffffffff", and an untouched field must read back as -1.
    if (value >= 0x80000000LL && value <= 0xFFFFFFFFLL)
        return value - 0x100000000LL;
    return value;
}
}  // namespace

DContentEditor::DContentEditor() = default;

DContentEditor::~DContentEditor() = default;

bool DContentEditor::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    const bool made = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = DMMIHandler::GetInstance();
    // Without a handler no child control is made and their pointers keep their earlier values, so
    // the other methods test the controls before using them.
    if (!controller)
        return made;
    m_Scroller = dynamic_cast<DScrollBar*>(controller->CreateWndFromDat(u"Content Editor Scroller", this, 0));
    if (m_Scroller)
        m_Scroller->SetVisibleCount(c_PageRows);
    m_Separator = controller->CreateWndFromDat(u"Content Editor Seperator", this, 0);
    m_Icon = controller->CreateWndFromDat(u"Content Editor Icon", this, 0);
    m_Portrait = controller->CreateWndFromDat(u"Content Editor Portrait", this, 0);
    m_Title = controller->CreateWndFromDat(u"Content Editor Title", this, 0);
    if (m_Title)
        m_Title->SetText(u"Content Editor");
    const auto button = [&](const char16_t* section, const char16_t* text) {
        auto* made = dynamic_cast<DButton*>(controller->CreateWndFromDat(section, this, 0));
        if (made)
            made->SetText(text);
        return made;
    };
    m_Apply = button(u"Content Editor Apply", u"Apply");
    m_Save = button(u"Content Editor Save", u"Save");
    m_Close = button(u"Content Editor Close", u"Close");
    m_Revert = button(u"Content Editor Revert", u"Revert");
    const int32_t width = GetRect().m_Right - GetRect().m_Left;
    for (int32_t k = 0; k < c_Lines; ++k)
    {
        TLine& line = m_Lines[size_t(k)];
        const int32_t y = c_FirstLineTop + c_LineHeight * k;
        line.m_Label = new DValueLabel();
        // The right edge is the window's width held between 6 and 470; with the left edge at 5,
        // even a very narrow window gives a label at least one pixel wide.
        const TGfxRect where{5, y, std::min(470, std::max(width, 6)), y + c_LineHeight};
        (void)line.m_Label->CreateValueLabel(nullptr, c_LabelFlags, &where, c_LabelIndent, this, 0);
        const uint32_t back = k % 2 == 0 ? c_EvenLine : c_OddLine;
        line.m_Label->SetBackColors(back, back, back, back);
        // Both boxes of a line get the same position. That works because a row shows either its
        // file value (prototype mode) or its live value, so Refresh shows at most one of them.
        for (DInputBox** box : {&line.m_FileValue, &line.m_Value})
        {
            *box = dynamic_cast<DInputBox*>(controller->CreateWndFromDat(u"Content Editor Input", this, 0));
            if (!*box)
                continue;
            (void)(*box)->Move(c_InputLeft, y, false);
            (*box)->SetNotifyEveryChange(true);
            (void)(*box)->Hide();
        }
        if (line.m_Value)
        {
            // Refresh disables this box for read-only rows, so it needs a colour of its own for
            // disabled text; the file box is not disabled there.
            const auto& colours = line.m_Value->GetTextColors();
            line.m_Value->SetTextColors(colours[1], colours[2], colours[3], c_DisabledText);
        }
    }
    m_More = new DLabel();
    const int32_t moreTop = c_FirstLineTop + c_LineHeight * c_PageRows;
    const TGfxRect more{5, moreTop, 170, moreTop + c_LineHeight};
    (void)m_More->Create(u"Content Editor More", DS_NOTEXTURE | DS_SHOWTEXT | DS_REND2TEXTR, &more, this, 0);
    m_More->SetText(u"More...");
    (void)m_More->Hide();
    return made;
}

// Refresh ends by calling this, so Init opens the window by itself, and a scroll step also puts
// the chat back into mode 0.
bool DContentEditor::Show()
{
    // The editor needs the room the chat box takes.
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
        if (DHeader* header = controller->GetHeader())
            if (DChatBox* chat = header->GetChatBox())
                chat->SetMode(0, true);
    return DWnd::Show();
}

// The row is an index into the whole table, not a line on the current page. The answer is whether
// that row holds a live value, which is the case for attribute rows outside prototype mode; an
// index out of bounds is logged and gives false.
bool DContentEditor::GetVisibleCurrentLabelJ(int32_t row) const
{
    if (row < 0 || row >= c_MaxRows)
    {
        GLog(lmMMI, lsSevere, "GetVisibleCurrentLabelJ(%d) is outside the rows\n", row);
        return false;
    }
    GLog(lmMMI, lsDebug, "GetVisibleCurrentLabelJ(%d)\n", row);
    return m_Rows[size_t(row)].m_ValueShown;
}

void DContentEditor::OpenPrototype(uint8_t type, uint8_t subtype)
{
    // The type must be known to be registered before its number of prototypes is asked for. An
    // unknown type or a subtype past the end leaves the editor as it was, as does a null element,
    // which Init ignores.
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    if (!types || !types->IsRegistered(type) || subtype >= types->GetNumOfPrototypes(type))
        return;
    Init(ElementCast<CBaseElement>(types->GetPrototype(type, subtype)), true);
}

void DContentEditor::ResetRows()
{
    // Clears the whole table, not just the rows in use, because Refresh draws every row of the
    // page up to c_MaxRows without looking at m_RowCount; old rows would otherwise show below a
    // shorter list.
    for (TRow& row : m_Rows)
        row = TRow();
    m_RowCount = 0;
}

// Hands out the next free row and counts it as used, or returns null when the table is full.
DContentEditor::TRow* DContentEditor::NextRow()
{
    if (m_RowCount >= c_MaxRows)
        return nullptr;
    return &m_Rows[size_t(m_RowCount++)];
}

// Asks the element itself for the setting, whereas ReadConfig asks the configuration. The row
// builders use it as the fallback when the file gives no text, and Save uses it as the value to
// compare edits with.
std::u16string DContentEditor::ElementReading(const char* section, const char* key) const
{
    char16_t buffer[c_ConfigChars + 1] = {};
    if (m_Element)
        (void)m_Element->GetElementStringW(section, key, u"", buffer, c_ConfigChars, m_ContentFile.c_str(), false);
    return buffer;
}

void DContentEditor::SetTitle(const std::u16string& text)
{
    if (m_Title)
        m_Title->SetText(text);
    Invalidate();
}

// Rebuilds everything from the element, so text typed but not yet applied or saved is lost. Apply,
// Save and Revert call it with m_Element itself to show the current state again.
void DContentEditor::Init(CBaseElement* element, bool prototypeMode)
{
    if (!element)
        return;
    m_Element = element;
    m_ElementID = element->GetUniqueID();
    m_PrototypeMode = prototypeMode;
    // Exactly one of the two buttons is usable: Save for prototypes, Apply for live elements. Both
    // methods check the mode again themselves.
    if (m_Save)
        m_Save->Enable(prototypeMode, true);
    if (m_Apply)
        m_Apply->Enable(!prototypeMode, true);
    m_Meta.clear();
    GLog(lmMMI, lsDebug, "Showing Window\n");
    const uint8_t type = element->GetType();
    const uint8_t subtype = element->GetSubType();
    EngineElementTypeMngr* types = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    std::u16string title = u"Content Editor For ";
    if (types && types->IsRegistered(type))
    {
        title += Cut(types->GetTypeName(type), c_NameChars) + u", ";
        if (subtype < types->GetNumOfPrototypes(type))
            if (const TPrototypeEntry* entry = types->GetPrototypeEntry(type, subtype))
                title += Cut(entry->m_Name, c_NameChars);
    }
    SetTitle(title);
    if (DMMIHandler* controller = DMMIHandler::GetInstance())
    {
        const ResManager& resources = controller->GetResources();
        const TGfxRect icon = resources.GetElementIconRect(type, subtype);
        const TGfxRect picture = resources.GetPictureRect(type, subtype);
        if (m_Icon)
            m_Icon->SetTexture(controller->GetTextureSlot(c_IconTexture), &icon);
        if (m_Portrait)
            m_Portrait->SetTexture(controller->GetTextureSlot(c_PictureTexture), &picture);
    }
    {
        // The lock covers the file name, the read-only queries and the building of m_Meta. It ends
        // with this block, before AddMetaRows, whose calls to GetElementValue take the lock for
        // themselves.
        CElementLock held(*element);
        m_ContentFile = element->GetContentFileName();
        auto* attributes = ElementCast<CAttributeElement>(element);
        // The queries capture the raw element pointer, so they must not outlive this block. For an
        // element without attributes they stay unset.
        TAdminReadOnlyQueries queries;
        if (attributes)
        {
            queries.m_IsCharAttributeReadOnly = [attributes](int32_t i) {
                return attributes->AdminIsCharAttributeReadOnly(i);
            };
            queries.m_IsShortAttributeReadOnly = [attributes](int32_t i) {
                return attributes->AdminIsShortAttributeReadOnly(i);
            };
            queries.m_IsLongAttributeReadOnly = [attributes](int32_t i) {
                return attributes->AdminIsLongAttributeReadOnly(i);
            };
        }
        m_Meta = BuildContentEditorRows(*element, queries, c_MaxRows);
    }
    GLog(lmMMI, lsDebug, "Got Meta Data\n");
    ResetRows();
    if (prototypeMode)
        AddMMIRows();
    AddMetaRows();
    GLog(lmMMI, lsDebug, "Showing Window\n");
    if (m_Scroller)
    {
        if (m_RowCount > c_PageRows)
        {
            // The position is the first row of the page, so the largest one shows the last full
            // page: with c_PageRows + 3 rows the range is 0 to 3.
            m_Scroller->SetRange(0, m_RowCount - c_PageRows);
            m_Scroller->SetPosition(0);
            (void)m_Scroller->Show();
        }
        else
            (void)m_Scroller->Hide();
    }
    GLog(lmMMI, lsDebug, "Updating Window\n");
    Refresh(0);
}

void DContentEditor::AddMMIRows()
{
    TRow* header = NextRow();
    header->m_Label = u"[MMI]";
    header->m_LabelShown = true;
    for (size_t k = 0; k < std::size(c_MMIKeys); ++k)
    {
        TRow* row = NextRow();
        row->m_Label = Widen(c_MMIKeys[k]);
        row->m_LabelShown = true;
        row->m_FileValueShown = true;
        row->m_Meta = uint8_t(c_FirstMMIKey + k);
        // The file is asked first. If it has no text, the element's own reading is shown and
        // marked "Default", so the user can tell a written setting from an inherited one.
        row->m_FileValue = ReadConfig("MMI", c_MMIKeys[k], m_ContentFile.c_str());
        if (row->m_FileValue.empty())
        {
            row->m_FileValue = ElementReading("MMI", c_MMIKeys[k]);
            row->m_Source = u"Default";
        }
    }
    GLog(lmMMI, lsDebug, "Got MMI Fields\n");
}

void DContentEditor::AddMetaRows()
{
    // Points into m_Meta, which must not change during the loop. Only the section just before is
    // remembered, so entries are expected grouped: sections A, B, A would give three headers.
    const std::string* lastSection = nullptr;
    int32_t lastHeader = -1;
    bool headerUsed = false;
    // The index is stored in a uint8_t and c_NoEntry marks a row without an entry, so the loop
    // stops before an index could be mistaken for that mark.
    for (size_t i = 0; i < m_Meta.size() && i < c_NoEntry; ++i)
    {
        const CBaseElement::TMetaData& meta = m_Meta[i].m_Row;
        GLog(lmMMI, lsDebug, "i=%d\n", int32_t(i));
        // A prototype row needs a key, since it is read from and written to a file; a live row
        // needs a storage code other than 0, since its value comes from an attribute.
        const bool takesRow = m_PrototypeMode ? !meta.m_Key.empty() : meta.m_AttributeStorage != 0;
        if (!takesRow)
        {
            const int32_t j = m_RowCount;
            GLog(lmMMI, lsDebug, "Skipped j=%d,i=%d,jToi[j]=%d", j, int32_t(i),
                 j < c_MaxRows ? int32_t(m_Rows[size_t(j)].m_Meta) : -1);
            continue;
        }
        if (!lastSection || *lastSection != meta.m_Section)
        {
            // A header that got no entry gives its row to the next one.
            if (lastHeader >= 0 && !headerUsed)
                m_RowCount = lastHeader;
            TRow* header = NextRow();
            if (!header)
                return;
            *header = TRow();
            header->m_Label = u"[" + Widen(meta.m_Section) + u"]";
            header->m_LabelShown = true;
            lastHeader = m_RowCount - 1;
            headerUsed = false;
            lastSection = &meta.m_Section;
            GLog(lmMMI, lsDebug, "Section=%s\n", meta.m_Section);
        }
        TRow* row = NextRow();
        // When the table is full the remaining entries are left out, and neither Apply nor Save
        // will see them.
        if (!row)
            return;
        headerUsed = true;
        row->m_Label = Widen(meta.m_Label);
        row->m_LabelShown = true;
        row->m_Meta = uint8_t(i);
        GLog(lmMMI, lsDebug, "j=%d,i=%d,jToi[j]=%d", m_RowCount - 1, int32_t(i), int32_t(row->m_Meta));
        if (m_PrototypeMode)
        {
            row->m_FileValueShown = true;
            std::u16string value = ReadConfig(meta.m_Section.c_str(), meta.m_Key.c_str(), m_ContentFile.c_str());
            if (value.empty())
            {
                value = ElementReading(meta.m_Section.c_str(), meta.m_Key.c_str());
                // "Def Code" marks a setting for which neither the file nor the element gave a
                // text; its box stays empty.
                row->m_Source = value.empty() ? u"Def Code" : u"Default";
            }
            row->m_FileValue = value.empty() ? value : FormatFileValue(value, meta.m_Kind);
        }
        else
        {
            row->m_ValueShown = true;
            row->m_Value = FormatValue(GetElementValue(int32_t(i)), meta.m_Kind);
            row->m_ReadOnly = m_Meta[i].m_ReadOnly;
        }
    }
}

// Reads the attribute afresh under the lock, choosing the getter by storage code. A bad index, a
// missing element or an unknown storage code gives c_NoValue. Apply calls it to find out which
// rows really changed.
int32_t DContentEditor::GetElementValue(int32_t meta)
{
    if (meta < 0 || size_t(meta) >= m_Meta.size() || !m_Element)
        return c_NoValue;
    auto* element = ElementCast<CAttributeElement>(m_Element);
    if (!element)
    {
        // A class without attributes shows no value instead of stopping the client.
        GLog(lmMMI, lsSevere, "Content editor: element %I64X has no attributes\n", m_Element->GetUniqueID());
        return c_NoValue;
    }
    const CBaseElement::TMetaData& row = m_Meta[size_t(meta)].m_Row;
    CElementLock held(*element);
    switch (row.m_AttributeStorage)
    {
    case 1:
    case 3: return element->GetCharAttribute(row.m_AttributeIndex);
    // The cast gives kind 4 its sign, so a stored byte of 200 is shown as -56, within the -128 to
    // 127 that InKindRange accepts.
    case 4: return int8_t(element->GetCharAttribute(row.m_AttributeIndex));
    case 2:
    case 5:
    case 6: return element->GetShortAttribute(row.m_AttributeIndex);
    case 7:
    case 8: return element->GetShortAttributeLong(row.m_AttributeIndex);
    default: return c_NoValue;
    }
}

std::u16string DContentEditor::FormatValue(int32_t value, int32_t formatCode)
{
    if (IsHex(formatCode))
        return StrPrintfW(u"%x", uint32_t(value));
    if (formatCode == 11)
        return value != 0 ? u"1" : u"0";
    return StrPrintfW(u"%d", value);
}

// Accepts an optional sign, then for hexadecimal codes an optional 0x, then digits only: "-0x1F"
// gives -31. Spaces, an empty text, a lone sign or a bare "0x" are refused, and value is left
// untouched on failure.
bool DContentEditor::ParseValue(const std::u16string& text, int32_t formatCode, int64_t& value)
{
    const bool hex = IsHex(formatCode);
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    if (hex && at + 1 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X'))
        at += 2;
    if (at >= text.size())
        return false;
    int64_t read = 0;
    for (; at < text.size(); ++at)
    {
        const char16_t c = text[at];
        int32_t digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return false;
        // The limit is tested after each digit, so read is at most 0xFFFFFFFF before the next
        // step, and times 16 plus 15 still fits an int64_t.
        read = read * (hex ? 16 : 10) + digit;
        // Beyond every attribute's range: no need to read on.
        if (read > 0xFFFFFFFFLL)
            return false;
    }
    value = negative ? -read : read;
    return true;
}

// Brings file text into one spelling: "007" becomes "7" for a decimal code, "0x1F" becomes "1f"
// for a hexadecimal one. Text that is no number, or does not fit 32 bits, is returned unchanged so
// that the user sees what the file holds.
std::u16string DContentEditor::FormatFileValue(const std::u16string& text, int32_t formatCode)
{
    int64_t value = 0;
    if (IsDecimalFile(formatCode) || formatCode == 11)
    {
        // Code 2 stands in for every decimal code here, and for 11 too; ParseValue only
        // distinguishes hexadecimal from the rest.
        if (!ParseValue(text, 2, value) || value < INT32_MIN || value > INT32_MAX)
            return text;
        return formatCode == 11 ? (value != 0 ? u"1" : u"0") : StrPrintfW(u"%d", int32_t(value));
    }
    if (IsHex(formatCode))
    {
        if (!ParseValue(text, formatCode, value) || value < INT32_MIN || value > 0xFFFFFFFFLL)
            return text;
        return StrPrintfW(u"%x", uint32_t(value));
    }
    return text;
}

// Maps table rows first, first + 1 and so on to the line controls and fills them from m_Rows.
// Nothing is read from the element, so text typed earlier survives scrolling.
void DContentEditor::Refresh(int32_t first)
{
    first = std::max(0, first);
    for (int32_t k = 0; k < c_Lines; ++k)
    {
        TLine& line = m_Lines[size_t(k)];
        const int32_t j = first + k;
        const bool onPage = k < c_PageRows && j < c_MaxRows;
        // OnNotify uses this link to find the row a box belongs to; lines beyond the page get -1
        // and are hidden.
        line.m_Row = onPage ? j : -1;
        const TRow* row = onPage ? &m_Rows[size_t(j)] : nullptr;
        if (line.m_Label)
        {
            if (row && row->m_LabelShown)
            {
                line.m_Label->SetCaptionAndText(row->m_Label.c_str(), row->m_Source.c_str(), c_SourceColour);
                (void)line.m_Label->Show();
            }
            else
                (void)line.m_Label->Hide();
        }
        if (line.m_FileValue)
        {
            if (row && row->m_FileValueShown)
            {
                line.m_FileValue->SetText(row->m_FileValue);
                (void)line.m_FileValue->Show();
            }
            else
            {
                line.m_FileValue->SetText(u"");
                (void)line.m_FileValue->Hide();
            }
        }
        if (line.m_Value)
        {
            if (row && row->m_ValueShown)
            {
                line.m_Value->SetText(row->m_Value);
                line.m_Value->Enable(!row->m_ReadOnly, true);
                (void)line.m_Value->Show();
            }
            else
            {
                line.m_Value->SetText(u"");
                (void)line.m_Value->Hide();
            }
        }
    }
    // The first row below the page. If it has a label there is more to scroll to, and the
    // "More..." line is shown.
    const int32_t after = first + c_PageRows;
    if (m_More)
        (void)(after < c_MaxRows && m_Rows[size_t(after)].m_LabelShown ? m_More->Show() : m_More->Hide());
    (void)Show();
    Invalidate();
}

// A live element is looked up by the ID saved in Init and must be the same object as m_Element;
// another element found under that ID does not count. Prototypes are taken as present.
bool DContentEditor::ElementAlive() const
{
    if (!m_Element)
        return false;
    if (m_PrototypeMode)
        return true;
    // A live element may have left the world since the editor opened on it.
    return FindElementById(nullptr, m_ElementID) == static_cast<CEngineElement*>(m_Element);
}

// Checks every row before a message is made, so one bad number or one value out of range sends
// nothing. Returns true only when a message went out; false also covers the case that nothing had
// changed.
bool DContentEditor::Apply()
{
    if (m_PrototypeMode || !ElementAlive())
        return false;
    auto* element = ElementCast<CAttributeElement>(m_Element);
    if (!element)
        return false;
    struct TEntry
    {
        uint8_t m_Kind;
        uint8_t m_Index;
        uint16_t m_Value;
    };
    std::vector<TEntry> entries;
    for (int32_t j = 0; j < m_RowCount; ++j)
    {
        const TRow& row = m_Rows[size_t(j)];
        // Section headers have no entry in m_Meta and drop out here. An emptied box means no
        // change, not zero.
        if (row.m_ReadOnly || row.m_Meta >= m_Meta.size() || row.m_Value.empty())
            continue;
        const CBaseElement::TMetaData& meta = m_Meta[row.m_Meta].m_Row;
        const int32_t kind = meta.m_AttributeStorage;
        if (kind < 1 || kind > 8)
            continue;
        int64_t value = 0;
        if (!ParseValue(row.m_Value, meta.m_Kind, value))
        {
            Notice(u"Content Editor: " + row.m_Label + u" is not a number: " + row.m_Value);
            return false;
        }
        if (IsHex(meta.m_Kind))
            value = FoldHex(kind, value);
        if (meta.m_Kind == 11)
            value = value != 0 ? 1 : 0;
        if (!InKindRange(kind, value))
        {
            Notice(u"Content Editor: " + row.m_Label + u" is out of range: " + row.m_Value);
            return false;
        }
        // Compares numbers, not texts, so another spelling of the same value, such as "010" for
        // 10, makes no entry.
        if (value == GetElementValue(row.m_Meta))
            continue;
        const uint8_t index = uint8_t(meta.m_AttributeIndex);
        if (kind == 7 || kind == 8)
        {
            // A long is split into two shorts at neighbouring indices: 0x12345678 at index 4
            // becomes 0x1234 for index 4 and 0x5678 for index 5. It therefore counts twice towards
            // c_MaxEntries.
            const uint32_t bits = uint32_t(int32_t(value));
            entries.push_back({c_ChangeLongHigh, index, uint16_t(bits >> 16)});
            entries.push_back({c_ChangeLongLow, uint8_t(index + 1), uint16_t(bits & 0xFFFF)});
        }
        else if (kind == 1 || kind == 3 || kind == 4)
            entries.push_back({c_ChangeChar, index, uint16_t(uint8_t(value))});
        else
            entries.push_back({c_ChangeShort, index, uint16_t(int16_t(value))});
    }
    if (entries.empty())
    {
        Init(m_Element, false);
        return false;
    }
    // Too many changes are refused as a whole instead of being cut, so the element never gets just
    // a part of the edits. The typed values stay in the rows.
    if (entries.size() > size_t(c_MaxEntries))
    {
        Notice(StrPrintfW(u"Content Editor: %d changes do not fit one message (at most %d); nothing sent",
                          int32_t(entries.size()), c_MaxEntries));
        return false;
    }
    CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
    const uint32_t body = c_ChangeAttributeTotal - CMsg::c_HeaderSize;
    CMsg* msg = MMIAdminMessages::NewMessage(c_ChangeAttributeMsg, body,
                                             client ? client->GetUniqueID() : NullElementID);
    if (!msg)
        return false;
    // Body layout: short ID, type, number of entries, then four bytes for each entry (code, index,
    // 16-bit value). The count is one byte, so c_MaxEntries must not exceed 255.
    CByteWriter writer(msg->GetBody(), body);
    (void)MMIAdminMessages::WriteShortID(writer, m_ElementID);
    (void)writer.WriteU8(element->GetType());
    (void)writer.WriteU8(uint8_t(entries.size()));
    for (const TEntry& entry : entries)
    {
        (void)writer.WriteU8(entry.m_Kind);
        (void)writer.WriteU8(entry.m_Index);
        (void)writer.WriteU16(entry.m_Value);
    }
    msg = MMIAdminMessages::Finished(msg, writer);
    if (!msg)
        return false;
    // The body's length, not the whole message's.
    msg->SetDataLen(uint16_t(writer.GetPosition()));
    (void)CMsg_Send(msg, 1);
    Init(m_Element, false);
    return true;
}

// Compares the resolved paths folder by folder, not as text, so a neighbour such as "DataFilesOld"
// does not pass for "DataFiles". The second test refuses the data folder itself: something must
// follow it in the path.
bool DContentEditor::FileInsideData() const
{
    if (m_ContentFile.empty())
        return false;
    std::error_code error;
    const std::filesystem::path data = std::filesystem::weakly_canonical(
        std::filesystem::absolute(ResolvePath(c_DataFolder), error), error);
    if (error)
        return false;
    const std::filesystem::path file = std::filesystem::weakly_canonical(
        std::filesystem::absolute(ResolvePath(m_ContentFile), error), error);
    if (error)
        return false;
    const auto mismatch = std::mismatch(data.begin(), data.end(), file.begin(), file.end());
    return mismatch.first == data.end() && mismatch.second != file.end();
}

// Writes each changed row to the content file separately, then rebuilds the rows. Returns the
// number of rows that differed, counted before the write is tried.
int32_t DContentEditor::Save()
{
    if (!m_PrototypeMode || !m_Element)
        return 0;
    if (!FileInsideData())
    {
        GLog(lmMMI, lsSevere, "Content editor: %s is not a file of the data folder; not saved\n", m_ContentFile);
        SetTitle(u"Unable To Save !!!");
        return 0;
    }
    int32_t count = 0;
    for (int32_t j = 0; j < m_RowCount; ++j)
    {
        const TRow& row = m_Rows[size_t(j)];
        if (row.m_Meta == c_NoEntry)
            continue;
        std::string section;
        std::string key;
        // Turns the row's code back into section and key: first the fixed MMI keys, then an index
        // into m_Meta. A row that matches neither keeps an empty key and is skipped.
        if (row.m_Meta >= c_FirstMMIKey && row.m_Meta < c_FirstMMIKey + std::size(c_MMIKeys))
        {
            section = "MMI";
            key = c_MMIKeys[row.m_Meta - c_FirstMMIKey];
        }
        else if (row.m_Meta < m_Meta.size())
        {
            section = m_Meta[row.m_Meta].m_Row.m_Section;
            key = m_Meta[row.m_Meta].m_Row.m_Key;
        }
        if (key.empty())
            continue;
        // The comparison is with the element's reading, not with the file, so a default the user
        // left as the element gives it is not copied into the file.
        const std::u16string previous = ElementReading(section.c_str(), key.c_str());
        if (SameIgnoringCase(row.m_FileValue, previous))
            continue;
        GLog(lmMMI, lsDebug, "Setting Value in %s,Section %s Key %s to %s (previousley %s)\n", m_ContentFile,
             section, key, Utf16ToUtf8(row.m_FileValue), Utf16ToUtf8(previous));
        ++count;
        SetTitle(u"Saving...(yes.. it takes a while. I Know..");
        if (WriteSettingsString(section.c_str(), key.c_str(), row.m_FileValue.c_str(), m_ContentFile.c_str()))
        {
            // The loaded configuration and the element's MMI resources are refreshed after each
            // successful write, so that Init below does not show the old settings.
            if (CoreGlobals && CoreGlobals->GetConfiguration())
                (void)CoreGlobals->GetConfiguration()->ReloadFile(m_ContentFile.c_str());
            (void)m_Element->RegisterMMIResources(m_ContentFile.c_str());
            SetTitle(u"Saved.");
        }
        else
            SetTitle(u"Unable To Save !!!");
    }
    Init(m_Element, true);
    if (CoreGlobals && CoreGlobals->IsMMIActive())
        if (DMMIHandler* controller = DMMIHandler::GetInstance())
        {
            const std::string line = StrPrintf("Num %d\n", count);
            (void)controller->PostMMIMessage(mmcLogText, reinterpret_cast<TMMIParam>(line.c_str()),
                                             TMMIParam(lmMMI));
        }
    return count;
}

void DContentEditor::OnNotify(DWnd* sender, int32_t event, int32_t param)
{
    if (!sender)
        return;
    if (sender == m_Apply && event == 2)
        (void)Apply();
    else if (sender == m_Save && event == 2)
        (void)Save();
    else if (sender == m_Close && event == 2)
        (void)Hide();
    else if (sender == m_Revert && event == 2)
    {
        // A live element that has left the world cannot be read again, so Revert then leaves the
        // rows alone.
        if (ElementAlive())
            Init(m_Element, m_PrototypeMode);
    }
    else if (sender == m_Scroller && event == 1)
        Refresh(param);
    else
        for (const TLine& line : m_Lines)
        {
            if (line.m_Row < 0 || line.m_Row >= c_MaxRows)
                continue;
            // The boxes report every change (set in Create), and the text goes straight into the
            // row. Without this, an edit would be lost when its line scrolls away, and Apply and
            // Save would not see it.
            TRow& row = m_Rows[size_t(line.m_Row)];
            if (sender == line.m_FileValue)
                row.m_FileValue = line.m_FileValue->GetText();
            else if (sender == line.m_Value)
                row.m_Value = line.m_Value->GetText();
            else
                continue;
            return;
        }
}

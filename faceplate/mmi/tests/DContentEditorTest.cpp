/*
 * Exercises the content editor in its two modes: on a live element, where Apply sends changed
 * attributes to the server, and on a prototype, where Save writes changed values to its content
 * file. The rows come from the meta data that TProbe returns, which a test sets before it calls
 * Init or OpenPrototype. Edits go into the rows, and Apply or Save compares, checks and sends or
 * writes them. The fixture registers the probe class before it starts the controller, then enters
 * the game in admin mode, because the tests take the editor from the controller.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "bedrock/elements/CAttributeElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "faceplate/mmi/DContentEditor.h"
#include "faceplate/mmi/DGodModeWnd.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DList.h"
#include "faceplate/mmi/controls/DScrollBar.h"
#include "faceplate/mmi/tests/TMMIWorldFixture.h"
#include "groundwork/config/CConfiguration.h"
#include "platform/files/Profile.h"

namespace
{
using TMeta = CBaseElement::TMetaData;

// An element whose meta data the test sets; char attribute 59 is read-only.
class TProbe final : public CAttributeElement
{
public:
    TProbe(TUniqueID id, bool aiWorld) : CAttributeElement(id, aiWorld) {}
    explicit TProbe(TElementSnapshot& kept) : CAttributeElement(kept) {}
    void GetMetaData(TMetaData* table, int32_t& count, int32_t capacity) override
    {
        // Appends after the rows already counted and stops at the capacity, so surplus rows are
        // dropped silently and the table is not overrun.
        for (const TMetaData& row : s_Meta)
            if (count < capacity)
                table[count++] = row;
    }
    bool AdminIsCharAttributeReadOnly(int32_t index) override { return index == 59; }
    bool AdminIsShortAttributeReadOnly(int32_t) override { return false; }
    bool AdminIsLongAttributeReadOnly(int32_t) override { return false; }
    // Static, so a prototype and a live probe answer with the same rows and a test can change them
    // between two openings. It outlives a test, which is why SetUp clears it.
    static inline std::vector<TMetaData> s_Meta;
};

// The parameter names differ from the fields they fill. The code picks the text form: 1 as
// written, 2 decimal, 3 hex, 11 flag. The kind picks the storage: 1, 3 and 4 are chars (4 signed),
// 2 is a short and 7 is a long kept in shorts.
TMeta Meta(const char* section, const char* key, const char* label, int32_t code, int32_t kind, int32_t index)
{
    TMeta row;
    row.m_Section = section;
    row.m_Key = key;
    row.m_Label = label;
    row.m_Kind = code;
    row.m_AttributeStorage = kind;
    row.m_AttributeIndex = index;
    return row;
}

constexpr uint8_t c_ProbeType = 200;

class DContentEditorTest : public TMMIWorldFixture
{
protected:
    void SetUp() override
    {
        TProbe::s_Meta.clear();
        TMMIWorldFixture::SetUp();
        // A fatal assertion inside the helper returns only from the helper; this wrapper makes
        // SetUp stop too.
        ASSERT_NO_FATAL_FAILURE(UseSampleWindowSet(true));
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        types.RegisterElementClass(c_ProbeType, CAttributeElement::c_ElementType, &ElementFactory<TProbe>,
                                   sizeof(TProbe), 2, "Probe", "", 0.f, nullptr, esPresent, false);
        ASSERT_TRUE(Start());
        EnterGame();
        m_Controller->SetAdminMode(1);
        m_Editor = m_Controller->GetContentEditor();
        ASSERT_NE(m_Editor, nullptr);
        // Drops what went out while starting and entering the game, so the tests see only the
        // editor's messages.
        m_Sent.clear();
    }
    TProbe* Probe(uint32_t low)
    {
        TProbe* probe = Make<TProbe>(low);
        probe->SetType(c_ProbeType);
        return probe;
    }
    // The prototype (c_ProbeType, 0) reading `file` (under the data folder).
    TProbe* Prototype(const std::string& file)
    {
        EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
        // The id is fixed, so a test calls this once.
        TProbe* prototype = CreateElement<TProbe>(TUniqueID{0x9800, 0}, false);
        prototype->SetType(c_ProbeType);
        prototype->SetSubType(0);
        types.RegisterPrototype(c_ProbeType, 0, prototype, "Tester");
        // The path climbs out of a folder beside DataFiles, so "../DataFiles/Probe/Tester.ini"
        // names the same file that WriteDataFile("Probe/Tester.ini") writes.
        types.GetPrototypeEntry(c_ProbeType, 0)->m_PrototypeFile = file;
        return prototype;
    }
    // The rows' labels and texts as the editor holds them.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> out;
        for (int32_t j = 0; j < m_Editor->GetRowCount(); ++j)
            out.emplace_back(m_Editor->GetRow(j).m_Label.begin(), m_Editor->GetRow(j).m_Label.end());
        return out;
    }
    // Returns the first match or null, so labels have to differ within a test. The pointer leads
    // into the editor's own rows; fetch it again after Init, OpenPrototype, Apply or Save.
    const DContentEditor::TRow* RowOf(const std::u16string& label) const
    {
        for (int32_t j = 0; j < m_Editor->GetRowCount(); ++j)
            if (m_Editor->GetRow(j).m_Label == label)
                return &m_Editor->GetRow(j);
        return nullptr;
    }
    DContentEditor* m_Editor = nullptr;
};
}  // namespace

TEST_F(DContentEditorTest, InstanceValuesShowByFormatCodeAndKind)
{
    TProbe::s_Meta = {
        Meta("S", "k", "short ffff code 2", 2, 2, 0),
        Meta("S", "k", "char ff kind 4", 2, 4, 1),
        Meta("S", "k", "char ff kind 1", 2, 1, 1),
        Meta("S", "k", "char 1f code 3", 3, 3, 2),
        Meta("S", "k", "char 7 code 11", 11, 1, 3),
        Meta("S", "k", "long", 2, 7, 4),
        Meta("S", "k", "read-only char", 2, 1, 59),
    };
    TProbe* probe = Probe(0x6100);
    probe->SetShortAttribute(0, int16_t(-1));
    probe->SetCharAttribute(1, 0xFF);
    probe->SetCharAttribute(2, 0x1F);
    probe->SetCharAttribute(3, 7);
    // 70000 does not fit 16 bits, so it is spread over shorts 4 and 5 as 1 and 4464 (1 * 65536 +
    // 4464).
    probe->SetShortAttributeLong(4, 70000);
    m_Editor->Init(probe, false);
    // The same byte 0xFF reads as -1 with kind 4 and as 255 with kind 1. Code 3 shows 0x1F as
    // lower-case hex without a prefix, and code 11 turns any nonzero value, here 7, into 1.
    const struct
    {
        const char16_t* m_Label;
        const char16_t* m_Shows;
    } cases[] = {{u"short ffff code 2", u"-1"}, {u"char ff kind 4", u"-1"}, {u"char ff kind 1", u"255"}, {u"char 1f code 3", u"1f"}, {u"char 7 code 11", u"1"}, {u"long", u"70000"}};
    for (const auto& c : cases)
    {
        const DContentEditor::TRow* row = RowOf(c.m_Label);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->m_Value, c.m_Shows);
        EXPECT_TRUE(row->m_ValueShown);
        EXPECT_FALSE(row->m_ReadOnly);
    }
    EXPECT_TRUE(RowOf(u"read-only char")->m_ReadOnly);
    // The line shows the row's text, and a read-only row's box is disabled.
    EXPECT_EQ(m_Editor->GetValueBox(1)->GetText(), u"-1");
    EXPECT_FALSE(m_Editor->GetValueBox(7)->IsEnabled());
    EXPECT_TRUE(m_Editor->IsVisible());
    // A live element has no content file to write, so only Apply is offered; prototype mode turns
    // this round.
    EXPECT_FALSE(m_Editor->GetSaveButton()->IsEnabled());
    EXPECT_TRUE(m_Editor->GetApplyButton()->IsEnabled());
}

TEST_F(DContentEditorTest, SectionsGetHeadersAndSkippedEntriesLeaveNone)
{
    // Instance mode skips kind 0; section B has only such entries and gets no header.
    TProbe::s_Meta = {Meta("A", "a1", "a1", 2, 1, 0), Meta("A", "a2", "a2", 2, 1, 1), Meta("B", "b1", "b1", 2, 0, 0),
                      Meta("C", "c1", "c1", 2, 1, 2), Meta("A", "a3", "a3", 2, 1, 3)};
    m_Editor->Init(Probe(0x6101), false);
    // A header is added whenever the section differs from that of the last entry shown, so A gets
    // a second one after C. Entries of one section are not gathered together.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"[A]", "a1", "a2", "[C]", "c1", "[A]", "a3"}));
    EXPECT_EQ(m_Editor->GetRow(0).m_Meta, DContentEditor::c_NoEntry);
    // m_Meta is an index into the meta data, not a row number: c1 stands in row 4 but is entry 3,
    // since the skipped b1 still counts.
    EXPECT_EQ(m_Editor->GetRow(4).m_Meta, 3);
    // Prototype mode skips empty keys instead: b1 has one, a2 not.
    TProbe::s_Meta[1].m_Key.clear();
    // Written before the prototype is opened, because opening reads the values from this file.
    WriteDataFile("Probe/Tester.ini", "[A]\na1=1\n");
    TProbe* prototype = Prototype("../DataFiles/Probe/Tester.ini");
    m_Editor->OpenPrototype(c_ProbeType, 0);
    // The six [MMI] rows come first and are not part of the probe's meta data. b1 shows up now
    // although its kind is 0, as this mode looks at the key.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"[MMI]", "Name", "NamePrefix", "NameSuffix", "Icon", "Portrait",
                                                  "3DModel", "[A]", "a1", "[B]", "b1", "[C]", "c1", "[A]", "a3"}));
    EXPECT_EQ(m_Editor->GetElement(), prototype);
    // Nothing happens for a subtype beyond the class's prototypes.
    m_Editor->OpenPrototype(c_ProbeType, 2);
    // The class was registered with two prototypes, numbers 0 and 1, so number 2 is out of range
    // and the editor keeps the element it had.
    EXPECT_EQ(m_Editor->GetElement(), prototype);
}

TEST_F(DContentEditorTest, PrototypeFileValuesAreRewrittenByFormatCode)
{
    // All entries share one attribute, which does no harm here: the texts checked come from the
    // file.
    TProbe::s_Meta = {Meta("V", "dec", "dec", 2, 1, 0), Meta("V", "hex", "hex", 3, 1, 0),
                      Meta("V", "flag", "flag", 11, 1, 0), Meta("V", "word", "word", 2, 1, 0),
                      Meta("V", "text", "text", 1, 1, 0), Meta("V", "none", "none", 2, 1, 0)};
    // 0012 loses its zeros under code 2 but keeps them under code 1, and 1F becomes 1f. abc is no
    // number and stays as written. There is no key "none", so that row is empty and names "Def
    // Code" as its source.
    WriteDataFile("Probe/Tester.ini", "[MMI]\nName=Tester\n[V]\ndec=0012\nhex=1F\nflag=7\nword=abc\ntext=0012\n");
    (void)Prototype("../DataFiles/Probe/Tester.ini");
    m_Editor->OpenPrototype(c_ProbeType, 0);
    const struct
    {
        const char16_t* m_Label;
        const char16_t* m_FileValue;
        const char16_t* m_Source;
    } cases[] = {{u"dec", u"12", u""}, {u"hex", u"1f", u""}, {u"flag", u"1", u""}, {u"word", u"abc", u""}, {u"text", u"0012", u""}, {u"none", u"", u"Def Code"}, {u"Name", u"Tester", u""}};
    for (const auto& c : cases)
    {
        const DContentEditor::TRow* row = RowOf(c.m_Label);
        // Prints the first three characters of the label; each label in the table has at least
        // that many.
        ASSERT_NE(row, nullptr) << std::string(c.m_Label, c.m_Label + 3);
        EXPECT_EQ(row->m_FileValue, c.m_FileValue);
        EXPECT_EQ(row->m_Source, c.m_Source);
        EXPECT_TRUE(row->m_FileValueShown);
        EXPECT_FALSE(row->m_ValueShown);
    }
    // The opposite of instance mode: values go to the file, and there is no live element to send
    // changes to.
    EXPECT_TRUE(m_Editor->GetSaveButton()->IsEnabled());
    EXPECT_FALSE(m_Editor->GetApplyButton()->IsEnabled());
}

TEST_F(DContentEditorTest, ThirtyRowsScrollToNineAndMoreFollowsThePage)
{
    for (int32_t i = 0; i < 29; ++i)
        TProbe::s_Meta.push_back(Meta("S", "k", "row", 2, 1, i));
    m_Editor->Init(Probe(0x6102), false);
    // 29 entries plus the header of section S.
    ASSERT_EQ(m_Editor->GetRowCount(), 30);
    DScrollBar* scroller = m_Editor->GetScroller();
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->IsVisible());
    EXPECT_EQ(scroller->GetThumbRangeMin(), 0);
    // The page has 21 lines, so the last useful top row is 30 - 21 = 9.
    EXPECT_EQ(scroller->GetThumbRangeMax(), 9);
    EXPECT_TRUE(m_Editor->GetMoreLabel()->IsVisible());
    m_Editor->OnNotify(scroller, 1, 9);
    EXPECT_FALSE(m_Editor->GetMoreLabel()->IsVisible());
    EXPECT_EQ(m_Editor->GetLineRow(0), 9);
    EXPECT_EQ(m_Editor->GetLineRow(20), 29);
    // A box's edit lands on the row its line shows.
    m_Editor->GetValueBox(3)->SetText(u"42");
    m_Editor->OnNotify(m_Editor->GetValueBox(3), 7, 0);
    EXPECT_EQ(m_Editor->GetRow(12).m_Value, u"42");
    // A page's worth of rows needs no scroll bar.
    TProbe::s_Meta.resize(20);
    // Twenty entries and one header make 21 rows, which just fill the page.
    m_Editor->Init(Probe(0x6103), false);
    EXPECT_FALSE(scroller->IsVisible());
    EXPECT_FALSE(m_Editor->GetMoreLabel()->IsVisible());
}

TEST_F(DContentEditorTest, ApplySendsTheChangedAttributesAsOneMessage)
{
    TProbe::s_Meta = {Meta("S", "k", "long", 2, 7, 4), Meta("S", "k", "char", 3, 1, 2), Meta("S", "k", "short", 2, 2, 1),
                      Meta("S", "k", "same", 2, 1, 9)};
    TProbe* probe = Probe(0x6104);
    probe->SetShortAttribute(1, 3);
    probe->SetCharAttribute(9, 4);
    m_Editor->Init(probe, false);
    // Nothing changed: nothing goes.
    EXPECT_FALSE(m_Editor->Apply());
    EXPECT_TRUE(SentOfType(DContentEditor::c_ChangeAttributeMsg).empty());

    // Row 0 is the header, so row 1 is the long, row 2 the hex char and row 3 the short. Row 4
    // stays as it is and must not be sent.
    m_Editor->EditRow(1).m_Value = u"65541";
    m_Editor->EditRow(2).m_Value = u"fe";
    m_Editor->EditRow(3).m_Value = u"-2";
    ASSERT_TRUE(m_Editor->Apply());
    const std::vector<TSentMsg> sent = SentOfType(DContentEditor::c_ChangeAttributeMsg);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_Target, m_Client->GetUniqueID().Get64());
    // Ten bytes come first: the element's id in two halves, its type and the number of entries.
    // Each entry has four bytes: a tag, the attribute index and a 16-bit value. Three edits give
    // four entries because the long needs two: 65541 is 1 * 65536 + 5, so short 4 gets 1 under tag
    // 2 and short 5 gets 5 under tag 3. Tag 0 is a char and tag 1 a short, where -2 goes out as
    // 0xFFFE.
    const std::vector<uint8_t> expected = TBody()
                                              .U32(0x6104)
                                              .U32(0)
                                              .U8(c_ProbeType)
                                              .U8(4)
                                              .U8(2)
                                              .U8(4)
                                              .U16(1)
                                              .U8(3)
                                              .U8(5)
                                              .U16(5)
                                              .U8(0)
                                              .U8(2)
                                              .U16(0xFE)
                                              .U8(1)
                                              .U8(1)
                                              .U16(0xFFFE)
                                              .Bytes();
    EXPECT_EQ(sent[0].m_Body, expected);
    // The engine's reader takes it as it stands.
    CMsg* msg = CMsg_new(DContentEditor::c_ChangeAttributeTotal, DContentEditor::c_ChangeAttributeMsg, 1);
    ASSERT_NE(msg, nullptr);
    std::copy(expected.begin(), expected.end(), msg->GetBody());
    // The message is created with a fixed size, so its length is set to what is used: 10 + 4 * 4 =
    // 26 bytes.
    msg->SetDataLen(uint16_t(expected.size()));
    EXPECT_TRUE(probe->ApplyChangeAttributeMsg(*msg));
    CMsg_delete(msg);
    EXPECT_EQ(probe->GetShortAttributeLong(4), 65541);
    EXPECT_EQ(probe->GetCharAttribute(2), 0xFE);
    EXPECT_EQ(probe->GetShortAttribute(1), -2);
    // Apply read the rows again; the server's answer shows at the next reading.
    EXPECT_EQ(m_Editor->GetRow(2).m_Value, u"0");
    // Stands in for a click on Revert, which reads the element again. Until then the row shows the
    // old 0, since Apply changed nothing on the element itself.
    m_Editor->OnNotify(m_Editor->GetRevertButton(), 2, 1);
    EXPECT_EQ(m_Editor->GetRow(2).m_Value, u"fe");
}

TEST_F(DContentEditorTest, ApplyRefusesTextsThatDoNotReadAndTooManyChanges)
{
    TProbe::s_Meta = {Meta("S", "k", "char", 2, 1, 0), Meta("S", "k", "signed", 2, 4, 1)};
    TProbe* probe = Probe(0x6105);
    m_Editor->Init(probe, false);
    // In order: trailing letters, a leading space, a sign without digits, one more than an
    // unsigned byte holds, a hex prefix under a decimal code, and a number beyond 32 bits.
    const std::u16string bad[] = {u"12x", u" 1", u"-", u"256", u"0x10", u"99999999999"};
    for (const std::u16string& text : bad)
    {
        m_Editor->EditRow(1).m_Value = text;
        EXPECT_FALSE(m_Editor->Apply());
        // A refusal keeps the edit.
        EXPECT_EQ(m_Editor->GetRow(1).m_Value, text);
    }
    // Back to the stored value, so row 1 no longer counts as a change and the refusal below can
    // come only from row 2.
    m_Editor->EditRow(1).m_Value = u"0";
    // Kind 4 is a signed byte that ends at 127, so 128 is the first value too large, although kind
    // 1 would accept it.
    m_Editor->EditRow(2).m_Value = u"128";
    EXPECT_FALSE(m_Editor->Apply());
    EXPECT_TRUE(SentOfType(DContentEditor::c_ChangeAttributeMsg).empty());

    // Sixty-one changed entries do not fit the message; sixty do.
    for (int32_t count : {61, 60})
    {
        // The entries all name char 0. The limit counts changed rows, not different attributes, so
        // repeats fill the message just as well.
        TProbe::s_Meta.assign(size_t(count), Meta("S", "k", "char", 2, 1, 0));
        m_Editor->Init(probe, false);
        for (int32_t j = 1; j <= count; ++j)
            m_Editor->EditRow(j).m_Value = u"9";
        const bool sent = m_Editor->Apply();
        EXPECT_EQ(sent, count == 60) << count;
        if (!sent)
        {
            // Checked only after a refusal, which keeps the edits; a successful Apply reads the
            // rows again and would show the element's value.
            EXPECT_EQ(m_Editor->GetRow(count).m_Value, u"9");
        }
    }
    const std::vector<TSentMsg> sent = SentOfType(DContentEditor::c_ChangeAttributeMsg);
    ASSERT_EQ(sent.size(), 1u);
    // Ten leading bytes and four for each of the sixty entries, 250 in all. The single message
    // also shows that the refused round sent nothing, not even a part.
    EXPECT_EQ(sent[0].m_Body.size(), 10u + 4u * 60u);
}

TEST_F(DContentEditorTest, SaveWritesOnlyContentFilesInsideTheDataFolder)
{
    TProbe::s_Meta = {Meta("V", "dec", "dec", 2, 1, 0), Meta("V", "keep", "keep", 2, 1, 0)};
    WriteDataFile("Probe/Tester.ini", "; kept\n[V]\ndec=5\nkeep=7\n[Other]\nx=1\n");
    (void)Prototype("../DataFiles/Probe/Tester.ini");
    m_Editor->OpenPrototype(c_ProbeType, 0);
    // The row is searched by label because the [MMI] rows and the section header stand before it.
    for (int32_t j = 0; j < m_Editor->GetRowCount(); ++j)
        if (m_Editor->GetRow(j).m_Label == u"dec")
            m_Editor->EditRow(j).m_FileValue = u"9";
    EXPECT_EQ(m_Editor->Save(), 1);
    // Makes the reads below fetch the file from disk instead of an earlier cached copy.
    FlushPrivateProfileCache();
    const std::string file = (m_Root / "DataFiles/Probe/Tester.ini").string();
    EXPECT_EQ(GetPrivateProfileInt("V", "dec", 0, file.c_str()), 9);
    // An untouched key and a section the meta data does not mention must come through the save
    // unchanged.
    EXPECT_EQ(GetPrivateProfileInt("V", "keep", 0, file.c_str()), 7);
    EXPECT_EQ(GetPrivateProfileInt("Other", "x", 0, file.c_str()), 1);
    // The fixed part of the title is 19 characters long; what follows it is left unchecked.
    EXPECT_EQ(m_Editor->GetTitle()->GetText().substr(0, 19), u"Content Editor For ");
    // The rows show the file as it is now.
    EXPECT_EQ(RowOf(u"dec")->m_FileValue, u"9");

    // A content file outside the data folder is not written.
    EngineElementTypeMngr& types = *m_Core.GetEngineElementTypeMngr();
    // Three ways out: a path that begins in the data folder and climbs out again, an absolute
    // path, and a relative path into a neighbouring folder. The first shows that comparing the
    // start of the path is not enough.
    for (const char* outside : {"../DataFiles/../Escaped.ini", "/tmp/qv-escaped-content.ini", "../run/Local.ini"})
    {
        types.GetPrototypeEntry(c_ProbeType, 0)->m_PrototypeFile = outside;
        m_Editor->OpenPrototype(c_ProbeType, 0);
        for (int32_t j = 0; j < m_Editor->GetRowCount(); ++j)
            m_Editor->EditRow(j).m_FileValue = u"3";
        EXPECT_EQ(m_Editor->Save(), 0) << outside;
        EXPECT_EQ(m_Editor->GetTitle()->GetText(), u"Unable To Save !!!");
        // The refusal has to come before the file is opened for writing, or an empty file would be
        // left behind.
        EXPECT_FALSE(std::filesystem::exists(outside)) << outside;
    }
}

TEST_F(DContentEditorTest, CtrlEOpensOnTheSelectionOrTheGodModeChoiceAndHides)
{
    TProbe::s_Meta = {Meta("S", "k", "char", 2, 1, 0)};
    TProbe* probe = Probe(0x6106);
    m_Controller->SelectElement(probe, false, false);
    // The key press takes effect when Pump() handles the input, so nothing is checked before that.
    Input().PressKey('E', kmLCtrl);
    Pump();
    EXPECT_TRUE(m_Editor->IsVisible());
    EXPECT_EQ(m_Editor->GetElement(), probe);
    EXPECT_FALSE(m_Editor->IsPrototypeMode());
    Input().PressKey('E', kmLCtrl);
    Pump();
    // The window may fade out and still count as visible for a while, so a running fade is
    // accepted as hidden.
    EXPECT_TRUE(!m_Editor->IsVisible() || m_Editor->GetEffect() == DWnd::efFadeOut);

    // With the god-mode window up, its choice is opened; choosing there while the editor
    // shows selects the prototype too.
    TProbe* prototype = Prototype("../DataFiles/Probe/Tester.ini");
    DGodModeWnd* god = m_Controller->GetGodModeWindow();
    ASSERT_NE(god, nullptr);
    Input().PressKey('G', kmLCtrl);
    Pump();
    DList* typesList = god->GetTypeList();
    int32_t line = -1;
    // List positions are not class numbers, so the line is found through the class number kept in
    // its data.
    for (int32_t i = 0; i < typesList->GetLineCount(); ++i)
        if (typesList->GetLine(i).m_Data == c_ProbeType)
            line = i;
    ASSERT_GE(line, 0);
    typesList->SetSelection(line, false);
    // The notification is sent by hand; handling it fills the subtype list, which is read next.
    god->OnNotify(typesList, 0, line);
    // The class has room for two prototypes, but only number 0 was registered, so one line is
    // listed.
    ASSERT_EQ(god->GetSubtypeList()->GetLineCount(), 1);
    god->GetSubtypeList()->SetSelection(0, false);
    Input().PressKey('E', kmLCtrl);
    Pump();
    // The probe is still selected at this point, so this also shows that the god-mode choice goes
    // before the selection.
    EXPECT_EQ(m_Editor->GetElement(), prototype);
    EXPECT_TRUE(m_Editor->IsPrototypeMode());
    // Empties the selection, so a prototype found selected below was put there by the choice in
    // the list.
    m_Controller->ClearSelection();
    god->OnNotify(god->GetSubtypeList(), 0, 0);
    EXPECT_EQ(m_Controller->GetSingleSelected(), prototype);
}

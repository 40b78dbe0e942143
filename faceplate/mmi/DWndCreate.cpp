/*
 * Lets the player choose an avatar kind, type a name and have the avatar made by a web request,
 * then logs in. Create builds two panels of the same size, one for choosing and one for naming,
 * and ChooseKind and BackToChoosing switch between them. A request goes from SendRequest to
 * OnCreateResult, which either shows an error and gives input back or starts a wait that ends in
 * OnLoginWaitOver. Once m_WaitingForLogin is set, notifications and further results are ignored,
 * and nothing here clears it.
 */
#include "faceplate/mmi/DWndCreate.h"
#include <string>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CEngineElement.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DWndConnect.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIUrls.h"
#include "faceplate/mmi/controls/DButton.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/sound/CSoundManagerBase.h"
#include "groundwork/logger/CLogger.h"
#include "platform/text/SNPrintf.h"
#include "platform/text/Utf16.h"
#include "rulebook/players/CAvatarPlayer.h"

namespace
{
constexpr const char* c_PictureFolder = "../DataFiles/qel/";
constexpr const char* c_SelectPicture = "loading06.jpg";
constexpr int32_t c_WindowId = 999;
constexpr uint32_t c_SelectFlags = 0x113;
constexpr uint32_t c_KindFlags = 0x193;
constexpr uint32_t c_NameFlags = 0x191;
constexpr uint32_t c_IconFlags = 0x101;
constexpr uint32_t c_CentredText = 5;
constexpr uint32_t c_LineText = 4;
constexpr int32_t c_IconSheet = 4;
constexpr int32_t c_EnterCode = 13;
constexpr int c_NormalCursor = 0;
constexpr int c_BusyCursor = 1;
constexpr size_t c_IconTexture = 1;
constexpr size_t c_PictureTexture = 2;

DMMIHandler* Controller()
{
    return DMMIHandler::GetInstance();
}

// Null stands for no controller, no window made or a window of another class; it is logged, and
// the code below tests for it.
template <class T>
T* Child(DWnd* parent, const char16_t* section)
{
    DMMIHandler* controller = Controller();
    auto* made = controller ? dynamic_cast<T*>(controller->CreateWndFromDat(section, parent, 0)) : nullptr;
    if (!made)
        GLog(lmMMI, lsSevere, "The avatar creation window's %S is not of its class\n", std::u16string(section));
    return made;
}

// The device texture of a shared picture, -1 without one.
int32_t SlotOf(const C3DTextureObject* picture)
{
    const C3DBaseObject* image = picture ? picture->GetTexture(0) : nullptr;
    return image ? image->GetDeviceTexture(0.f) : -1;
}

// Null when a link of the chain from controller to content database is missing or the picture does
// not load. A picture returned holds one use, which the caller must give back with Release.
C3DTextureObject* LoadPicture(const char* name)
{
    DMMIHandler* controller = Controller();
    C3DGraphics* view = controller ? controller->GetView() : nullptr;
    C3DContentManager* content = view ? view->GetContentDatabase() : nullptr;
    C3DTextureObject* picture = content ? content->GetTextureObject(name, c_PictureFolder) : nullptr;
    if (!picture)
        GLog(lmMMI, lsMinor, "Avatar creation picture %s%s could not be loaded\n", c_PictureFolder, name);
    return picture;
}

// Escapes one UTF-16 unit for a query value: letters, digits and - . _ ~ pass unchanged, and other
// characters become their UTF-8 bytes as %XX, so U+00E9 gives %C3%A9. Space and & have their own
// cases.
void AppendEscaped(std::u16string& out, char32_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
        c == u'.' || c == u'_' || c == u'~')
    {
        out.push_back(char16_t(c));
        return;
    }
    if (c == u' ')
    {
        out += u"%20";
        return;
    }
    // The web host reads ":" as the name's "&".
    if (c == u'&')
    {
        // A colon typed by the player does not come out this way: it is escaped as %3A.
        out.push_back(u':');
        return;
    }
    // The cast loses nothing, since BuildQuery passes single UTF-16 units and handles surrogate
    // pairs itself.
    const std::u16string one(1, char16_t(c));
    for (const char byte : Utf16ToUtf8(one))
        out += StrPrintfW(u"%%%02X", uint32_t(uint8_t(byte)));
}
}  // namespace

DWndCreate::DWndCreate() = default;

DWndCreate::~DWndCreate()
{
    CCriticalSectionLock hold(GetLock());
    ReleaseNamePicture();
    if (m_SelectPicture)
        m_SelectPicture->Release();
    m_SelectPicture = nullptr;
}

// Nulling the pointer lets both ChooseKind and the destructor call this without giving the same
// use back twice.
void DWndCreate::ReleaseNamePicture()
{
    if (m_NamePicture)
        m_NamePicture->Release();
    m_NamePicture = nullptr;
}

// Lays everything out inside rect, or inside the window's own rectangle when rect is null.
// Controls that cannot be made are skipped, and the result is that of the base window alone.
bool DWndCreate::Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id)
{
    // 1
    const bool created = DWnd::Create(name, flags, rect, parent, id);
    DMMIHandler* controller = Controller();
    const TGfxRect r = rect ? *rect : GetRect();
    // 2
    m_SelectPicture = LoadPicture(c_SelectPicture);
    // 3
    m_SelectWnd = new DWnd();
    (void)m_SelectWnd->Create(u"Create Select Wnd", c_SelectFlags, &r, this, c_WindowId);
    m_SelectWnd->SetTexture(SlotOf(m_SelectPicture), nullptr);
    // The buttons are children of the panels, so the panels have to pass notifications up for
    // OnNotify of this window to get them.
    m_SelectWnd->SetNotifyParent(true);
    // 4
    TGfxRect kindPicture{};
    if (controller)
        kindPicture = controller->GetResources().GetPictureRect(c_AvatarType, 0);
    // Picture 0 gives the cell size for all kinds, which keeps the grid regular. Without a
    // controller both sizes are 0.
    const int32_t w = kindPicture.m_Right - kindPicture.m_Left;
    const int32_t h = kindPicture.m_Bottom - kindPicture.m_Top;
    // 5
    const int32_t x0 = (r.m_Right - r.m_Left) * 100 / 1024;
    // The grid's corner is laid out for 1024 by 768 and scaled to the window: 1280 by 960 gives x0
    // = 125 and y0 = 425. Multiplying before dividing keeps the integer result from collapsing to
    // 0.
    const int32_t y0 = (r.m_Bottom - r.m_Top) * 340 / 768;
    // 6
    m_SelectLabel = Child<DWnd>(m_SelectWnd, u"Create Select Label");
    if (m_SelectLabel)
    {
        const TGfxRect label = m_SelectLabel->GetRect();
        // The label keeps its own height and ends 5 above the grid. Its width of 3 * w + 21 is
        // three columns, each with its gap of 7.
        const int32_t height = label.m_Bottom - label.m_Top;
        (void)m_SelectLabel->SetRect(x0, y0 - 5 - height, x0 + 3 * w + 21, y0 - 5, true);
        m_SelectLabel->SetTextFormat(c_CentredText);
    }
    // 7
    const int32_t sheet = controller ? controller->GetTextureSlot(c_PictureTexture) : -1;
    for (int32_t i = 0; i < c_Kinds; ++i)
    {
        // Three buttons to a row: button 4 is in column 1 of row 1, at x0 + w + 7 and y0 + h + 5.
        const int32_t left = x0 + (i % 3) * (w + 7);
        const int32_t top = y0 + (i / 3) * (h + 5);
        const TGfxRect place{left, top, left + w, top + h};
        auto* button = new DButton();
        (void)button->CreateButton(u"Create Option", c_KindFlags, &place, m_SelectWnd, 0, true, false, false, false);
        TGfxRect look{};
        if (controller)
            look = controller->GetResources().GetPictureRect(c_AvatarType, uint8_t(i));
        button->SetTextures(sheet, &look, &look, &look, &look);
        m_KindButtons[size_t(i)] = button;
    }
    // 8
    m_SelectBack = Child<DButton>(m_SelectWnd, u"Create Back btn");
    // 9
    m_NameWnd = new DWnd();
    (void)m_NameWnd->Create(u"Create Name Wnd", c_NameFlags, &r, this, c_WindowId);
    m_NameWnd->SetNotifyParent(true);
    (void)m_NameWnd->Hide();
    // 10
    m_NameBox = Child<DInputBox>(m_NameWnd, u"Create Name Input");
    if (m_NameBox)
        m_NameBox->SetMaxLength(c_NameChars);
    m_CreatingLabel = Child<DWnd>(m_NameWnd, u"Create Creating Label");
    m_ErrorLabel = Child<DWnd>(m_NameWnd, u"Create Error Label");
    if (m_ErrorLabel)
        m_ErrorLabel->SetTextColors(c_ErrorColour, c_ErrorColour, c_ErrorColour, c_ErrorColour);
    DWnd* nameLabel = Child<DWnd>(m_NameWnd, u"Create Name Label");
    m_CreateButton = Child<DButton>(m_NameWnd, u"Create btn");
    m_NameBack = Child<DButton>(m_NameWnd, u"Create Back btn");
    // 11
    m_CreateAddress = GetMMIUrl("CreateAvatar");
    // 12
    std::pair<int32_t, int32_t> icon{0, 0};
    if (controller)
        icon = controller->GetResources().GetIconSize(c_IconSheet);
    // The unit lines hang on the name label: they stack upwards from its top, with icons at its
    // left edge and texts ending at its right edge. Without the label its rectangle counts as
    // zeros.
    const TGfxRect n = nameLabel ? nameLabel->GetRect() : TGfxRect{};
    // 13
    m_UnitListLabel = Child<DWnd>(m_NameWnd, u"Create Unit List Label");
    for (int32_t k = 0; k < c_Lines; ++k)
    {
        const int32_t bottom = n.m_Top - k * (icon.second + 5) - 5;
        const int32_t top = bottom - icon.second;
        auto* lineIcon = new DWnd();
        const TGfxRect iconPlace{n.m_Left, top, n.m_Left + icon.first, bottom};
        (void)lineIcon->Create(u"LineIcon", c_IconFlags, &iconPlace, m_NameWnd, 0);
        m_LineIcons[size_t(k)] = lineIcon;
        // The error label's section is used again for each line, which then gets its own place and
        // text format and starts hidden.
        DWnd* label = Child<DWnd>(m_NameWnd, u"Create Error Label");
        if (label)
        {
            (void)label->SetRect(iconPlace.m_Right + 5, top, n.m_Right, bottom, true);
            label->SetTextFormat(c_LineText);
            (void)label->Hide();
        }
        (void)lineIcon->Hide();
        m_LineLabels[size_t(k)] = label;
    }
    // 14
    InvalidateGeometry();
    return created;
}

void DWndCreate::SetInitialName(std::u16string_view name)
{
    if (!m_NameBox)
        return;
    m_NameBox->SetInitialText(name);
    m_NameBox->SetText(name);
    // A name given here is fixed: the box takes input only when the name is empty.
    m_NameBox->Enable(name.empty(), true);
}

void DWndCreate::OnNotify(DWnd* sender, int32_t, int32_t param)
{
    // A null sender must be dropped first, because it would match a control that could not be
    // made. During the login wait no notification may start another request or leave the window.
    if (!sender || m_WaitingForLogin)
        return;
    for (int32_t i = 0; i < c_Kinds; ++i)
    {
        if (sender == m_KindButtons[size_t(i)])
        {
            ChooseKind(i);
            return;
        }
    }
    if ((sender == m_NameBox && param == c_EnterCode) || sender == m_CreateButton)
    {
        SendRequest();
        return;
    }
    if (sender == m_SelectBack)
    {
        if (DMMIHandler* controller = Controller())
            controller->ShowLoginDesktop();
        return;
    }
    if (sender == m_NameBack)
        BackToChoosing();
}

// Goes from choosing to naming. The kind is stored for SendRequest, and the old background is
// released before its pointer is overwritten. The choosing panel is disabled and not hidden, while
// its kind buttons and label are hidden one by one, so BackToChoosing has to undo each of these
// steps.
void DWndCreate::ChooseKind(int32_t kind)
{
    if (kind < 0 || kind >= c_Kinds)
        return;
    DMMIHandler* controller = Controller();
    // 1
    ReleaseNamePicture();
    m_Kind = kind;
    // 2, 3
    ShowUnitList(kind);
    // 4
    for (DButton* button : m_KindButtons)
        if (button)
            (void)button->Hide();
    if (m_SelectLabel)
        (void)m_SelectLabel->Hide();
    // 5
    m_NamePicture = LoadPicture(StrPrintf("loading%02i.jpg", kind).c_str());
    if (m_NameWnd)
    {
        // Kind 3 uses loading03.jpg. If it did not load, the slot is -1 and the panel is shown all
        // the same.
        m_NameWnd->SetTexture(SlotOf(m_NamePicture), nullptr);
        (void)m_NameWnd->Show();
        m_NameWnd->Enable(true, true);
    }
    if (m_ErrorLabel)
        (void)m_ErrorLabel->Hide();
    if (m_SelectWnd)
        m_SelectWnd->Enable(false, true);
    if (controller && m_NameBox)
        controller->SetFocusWnd(m_NameBox);
    InvalidateGeometry();
}

// Finds a kind's starting units step by step: the kind gives a prototype, its attribute an asset
// type, that a set of table rows, and each row's names a type and subtype. Where a step fails the
// lines concerned are hidden, and choosing the kind still goes on.
void DWndCreate::ShowUnitList(int32_t kind)
{
    DMMIHandler* controller = Controller();
    EngineElementTypeMngr* registry = CoreGlobals ? CoreGlobals->GetEngineElementTypeMngr() : nullptr;
    CEngineElement* prototype = registry ? registry->GetPrototype(c_AvatarType, uint8_t(kind)) : nullptr;
    auto* avatar = dynamic_cast<CAttributeElement*>(prototype);
    // The -1 for a prototype without attributes fails the range tests below, which guard the table
    // index.
    const int32_t assetType = avatar ? avatar->GetCharAttribute(CAvatarPlayer::c_AssetTypeAttribute) : -1;
    if (!prototype)
        GLog(lmMMI, lsMinor, "Avatar kind %d has no prototype: no starting units are listed\n", kind);
    if (prototype && (assetType < 0 || assetType >= CAvatarPlayer::MAX_ASSET_TYPES))
        GLog(lmMMI, lsMinor, "Avatar kind %d has the asset type %d, which has no starting units\n", kind, assetType);
    int32_t topLine = -1;
    for (int32_t k = 0; k < c_Lines; ++k)
    {
        DWnd* icon = m_LineIcons[size_t(k)];
        DWnd* label = m_LineLabels[size_t(k)];
        bool shown = false;
        if (avatar && assetType >= 0 && assetType < CAvatarPlayer::MAX_ASSET_TYPES && registry && controller)
        {
            const CAvatarPlayer::TAssetRow& row = CAvatarPlayer::STARTING_PLAYER_ELEMENTS_TABLE[assetType][k];
            // An empty or unknown type name gives -1, which also skips the subtype lookup, as that
            // needs a valid type. The line is then hidden.
            const int type = row.m_TypeName.empty() ? -1 : registry->GetTypeByName(row.m_TypeName.c_str());
            const int subType = type < 0 ? -1 : registry->GetSubTypeByName(uint8_t(type), row.m_SubTypeName.c_str());
            if (subType >= 0)
            {
                ResManager& resources = controller->GetResources();
                const TGfxRect look = resources.GetElementIconRect(uint8_t(type), uint8_t(subType));
                std::u16string text = resources.GetName(uint8_t(type), uint8_t(subType), 0);
                // A count of 3 adds "(3)" to the name; a count of 1 leaves the name alone.
                if (row.m_Count > 1)
                    text += StrPrintfW(u"(%d)", row.m_Count);
                if (icon)
                {
                    icon->SetTexture(controller->GetTextureSlot(c_IconTexture), &look);
                    (void)icon->Show();
                }
                if (label)
                {
                    label->SetText(text);
                    (void)label->Show();
                }
                shown = true;
                topLine = k;
            }
        }
        if (!shown)
        {
            if (icon)
                (void)icon->Hide();
            if (label)
                (void)label->Hide();
        }
    }
    // Above the highest line shown, else above line 0.
    DWnd* anchor = m_LineIcons[size_t(topLine < 0 ? 0 : topLine)];
    if (m_UnitListLabel && anchor && m_LineIcons[0])
    {
        // The heading keeps its size and is moved to end 5 above the anchor icon, so it follows
        // the length of the list.
        const TGfxRect label = m_UnitListLabel->GetRect();
        const int32_t left = m_LineIcons[0]->GetRect().m_Left;
        const int32_t bottom = anchor->GetRect().m_Top - 5;
        (void)m_UnitListLabel->SetRect(left, bottom - (label.m_Bottom - label.m_Top),
                                       left + (label.m_Right - label.m_Left), bottom, true);
        (void)m_UnitListLabel->Show();
    }
}

// Undoes ChooseKind. The typed name, m_Kind and the background picture stay as they are; the
// picture is released by the next choice or the destructor.
void DWndCreate::BackToChoosing()
{
    for (int32_t k = 0; k < c_Lines; ++k)
    {
        if (m_LineIcons[size_t(k)])
            (void)m_LineIcons[size_t(k)]->Hide();
        if (m_LineLabels[size_t(k)])
            (void)m_LineLabels[size_t(k)]->Hide();
    }
    for (DButton* button : m_KindButtons)
        if (button)
            (void)button->Show();
    if (m_UnitListLabel)
        (void)m_UnitListLabel->Hide();
    if (m_SelectLabel)
        (void)m_SelectLabel->Show();
    if (m_SelectWnd)
    {
        m_SelectWnd->Enable(true, true);
        (void)m_SelectWnd->Show();
    }
    if (m_NameWnd)
    {
        (void)m_NameWnd->Hide();
        m_NameWnd->Enable(false, true);
    }
}

// Kind 2 with the name "Al B" gives AvatarType=2&AvatarName=Al%20B. The limit applies to the
// escaped text, where one surrogate pair takes 12 characters, so a short name can still be too
// long. On false, query holds the overlong text.
bool DWndCreate::BuildQuery(int32_t kind, std::u16string_view name, std::u16string& query)
{
    std::u16string escaped;
    for (size_t i = 0; i < name.size(); ++i)
    {
        char32_t c = name[i];
        // A surrogate pair is one character of UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000)
        {
            const std::u16string pair(name.substr(i, 2));
            for (const char byte : Utf16ToUtf8(pair))
                escaped += StrPrintfW(u"%%%02X", uint32_t(uint8_t(byte)));
            // The low half was written together with the high one and must not be escaped again.
            ++i;
            continue;
        }
        AppendEscaped(escaped, c);
    }
    query = StrPrintfW(u"AvatarType=%d&AvatarName=", kind) + escaped;
    return query.size() <= c_MaxQueryChars;
}

// The screen changes only after RequestWeb has accepted the request; an overlong query or a
// refusal ends in ShowError with the name still in the box.
void DWndCreate::SendRequest()
{
    DMMIHandler* controller = Controller();
    if (!controller || !m_NameBox)
        return;
    // 1, 2
    std::u16string query;
    if (!BuildQuery(m_Kind, m_NameBox->GetText(), query))
    {
        GLog(lmMMI, lsMinor, "The avatar name makes a creation request longer than %u characters\n",
             uint32_t(c_MaxQueryChars));
        ShowError(controller->GetText("Create Unknown Error"));
        return;
    }
    // 3
    if (!controller->RequestWeb(TMMIHtmlRequest::hkCreateAvatar, m_CreateAddress, query))
    {
        ShowError(controller->GetText("Create Unknown Error"));
        return;
    }
    // 4
    if (m_ErrorLabel)
        (void)m_ErrorLabel->Hide();
    if (m_CreatingLabel)
        (void)m_CreatingLabel->Show();
    // Disabling the panel keeps a second request from being sent while this one is open; ShowError
    // enables it again.
    if (m_NameWnd)
        m_NameWnd->Enable(false, true);
    controller->SetCursorIndex(c_BusyCursor, true);
}

// The common way back to input after a failure: it reverses the label, cursor and panel changes
// made at the end of SendRequest and returns the focus to the name box. It also works when
// SendRequest failed before making them.
void DWndCreate::ShowError(const std::u16string& text)
{
    DMMIHandler* controller = Controller();
    if (m_CreatingLabel)
        (void)m_CreatingLabel->Hide();
    if (m_ErrorLabel)
    {
        m_ErrorLabel->SetText(text);
        (void)m_ErrorLabel->Show();
    }
    if (controller)
        controller->SetCursorIndex(c_NormalCursor, true);
    if (m_NameWnd)
        m_NameWnd->Enable(true, true);
    if (controller && m_NameBox)
        controller->SetFocusWnd(m_NameBox);
    InvalidateGeometry();
}

// Success needs both ok and a result above 0. With ok and a result of 0 or less the reply's own
// text is shown; without ok that text is passed over for a general message.
void DWndCreate::OnCreateResult(bool ok, int32_t result, const std::u16string& text)
{
    DMMIHandler* controller = Controller();
    if (!controller || m_WaitingForLogin)
        return;
    if (ok && result > 0)
    {
        GLog(lmMMI, lsMinor, "The avatar was created; the login follows in %u ms\n", c_LoginWaitMs);
        if (CSoundManagerBase* sound = controller->GetSoundManager())
            sound->PlayLoadingMusic();
        // The server needs the time to make the avatar; the window takes no input meanwhile.
        m_WaitingForLogin = true;
        Enable(false, true);
        controller->SetCursorIndex(c_BusyCursor, true);
        // The flag has to be set by the time the wait ends, since OnLoginWaitOver returns at once
        // without it.
        controller->StartAvatarLoginWait(c_LoginWaitMs);
        return;
    }
    ShowError(ok ? text : controller->GetText("Create Unknown Error"));
}

// Ends the wait by logging in through the login window, with the name and password still in its
// boxes.
void DWndCreate::OnLoginWaitOver()
{
    DMMIHandler* controller = Controller();
    if (!controller || !m_WaitingForLogin)
        return;
    if (CSoundManagerBase* sound = controller->GetSoundManager())
        sound->OnTick();
    auto* connect = dynamic_cast<DWndConnect*>(controller->GetLoginWindow());
    // Covers a missing login window and one of another class. Going back to the login desktop
    // keeps the player from being left in a disabled window.
    if (!connect)
    {
        GLog(lmMMI, lsSevere, "The avatar was created but there is no login window to log in with\n");
        controller->ShowLoginDesktop();
        return;
    }
    // Destroys this window: nothing of it is touched after.
    connect->Login();
}

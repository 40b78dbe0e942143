/*
 * Builds the interface's window set and switches between its desktops. CreateAllWindows fixes the
 * design size, loads the textures, makes the render target and three desktops, and then fills
 * these from sections of the window file and a few windows created in code. That order matters,
 * because the windows need the design size, the texture slots and their parent desktops. The
 * Show...Desktop methods set the state and go through SetDesktop, which drops focus and hover and
 * empties the render target. Changes of desktop and texture slots happen under m_MMILock, which
 * must be taken after the view's locks.
 */
#include <algorithm>
#include <ctime>
#include <random>
#include "bedrock/core/CCoreGlobals.h"
#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/textures/C3DBaseObject.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/C3DTextureObject.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/CLoginScreen.h"
#include "faceplate/mmi/DDebugWnd.h"
#include "faceplate/mmi/DGodModeWnd.h"
#include "faceplate/mmi/DHelpWnd.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/DHiveUnit.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "faceplate/mmi/DRadarBack.h"
#include "faceplate/mmi/DSoundDebugWnd.h"
#include "faceplate/mmi/DTestWnd.h"
#include "faceplate/mmi/DWndConnect.h"
#include "faceplate/mmi/DirectConnectionIni.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/controls/DLabel.h"
#include "faceplate/mmi/controls/DSysDlg.h"
#include "faceplate/mmi/controls/DWnd.h"
#include "groundwork/logger/Assert.h"
#include "groundwork/logger/CLogger.h"
#include "platform/device/CGfxDevice.h"
#include "platform/device/CGfxDeviceLock.h"
#include "platform/files/Profile.h"
#include "platform/text/SNPrintf.h"

namespace
{
constexpr const char* c_PictureFolder = "../DataFiles/qel/";
constexpr int32_t c_DirectWindowId = 129;
constexpr size_t c_DirectServerChars = 200;
constexpr uint32_t c_SelectFrameColour = 0xFF00FF00;
constexpr uint32_t c_DragTextColour = 0xFFF0FF00;
constexpr uint32_t c_ShadowColour = 0x96000000;
constexpr uint32_t c_Default = DWnd::c_NoColour;
constexpr uint32_t c_DebugFlags = DS_SHOWBACK | DS_EFFECTS | DS_REND2TEXTR | DS_ENABLED | DS_RENDERTARGET;
// Indexes into m_SysDlgs. CreateGameWindows stores by them and SysDlgOf looks up by them, so the
// two must agree.
constexpr size_t c_GameDialog = 0;
constexpr size_t c_InitDialog = 1;
constexpr size_t c_OptionsDialog = 2;
constexpr size_t c_CreateDialog = 3;
// Indexes into m_TextureSlots, which follow the order of the names in LoadWindowTextures: 3 is
// login_back.dds and 4 is the loading picture.
constexpr size_t c_LoginBackTexture = 3;
constexpr size_t c_LoadingTexture = 4;
constexpr int c_NormalCursor = 0;

// Windows that the window file builds without a parent, in their order.
constexpr const char16_t* c_TopWindowSections[] = {
    u"Header Window",
    u"Help Window",
    u"Tree Unit Window",
    u"Info Screen",
    u"Info Dialog",
    u"Radar Back",
    u"Hive Unit Window",
};

// A row of the debug window table. With m_FromFile set the window comes from its section in the
// window file and m_Rect is not used; otherwise it is created in code at m_Rect.
struct TDebugWindow
{
    const char16_t* m_Name;
    TGfxRect m_Rect;
    bool m_FromFile;
};
constexpr TDebugWindow c_DebugWindows[] = {
    {u"Debug Win", {300, 30, 600, 300}, false},
    {u"Godmode Window", {0, 30, 300, 300}, false},
    {u"Sound Debug Window", {300, 30, 550, 300}, false},
    {u"Content Editor Window", {}, true},
    {u"Debug2 Win", {600, 25, 850, 300}, false},
    {u"Particles Window", {450, 30, 850, 390}, false},
    {u"Particle Groups Window", {24, 30, 424, 315}, false},
};
// The interface's render target to transparent black.
void ClearRenderTarget(C3DRuntimeTexture* target, CGfxDevice* device, C3DManager* manager)
{
    // A render target that could not be made is null, and the clear is then skipped.
    if (!target || !device || !manager)
        return;
    // Held from the switch to the target until the switch back, so the clear cannot be separated
    // from its target.
    CGfxDeviceLock hold(*device);
    manager->BeginRenderToTexture(target->GetSlot(), nullptr);
    (void)device->Clear(GCLEAR_TARGET, 0, 1.f, 0);
    manager->EndRenderToTexture();
}
}  // namespace

void DMMIHandler::CreateAllWindows()
{
    // 1: the design size the window definitions are scaled from; "General" is read unscaled.
    m_DesignWidth = 0;
    // ReadRect leaves a rectangle unscaled while either design dimension is zero, and the read of
    // "General" relies on that.
    m_DesignHeight = 0;
    if (m_StartOptions.m_BuildWindowSet)
    {
        // GetRect asserts that the rectangle exists. ReadDesignSize, used on the other path,
        // accepts its absence and leaves the size at zero.
        const TGfxRect design = GetRect(u"General", u"loc");
        // The right and bottom edges serve as width and height, so the rectangle is taken to start
        // at 0,0.
        m_DesignWidth = design.m_Right;
        m_DesignHeight = design.m_Bottom;
    }
    else
        ReadDesignSize();
    // 2: the content manager takes the view's locks: before the MMI lock.
    LoadWindowTextures();
    // 3
    C3DRuntimeTexture* target = new C3DRuntimeTexture();
    // A failure here is not fatal: it is logged, the target becomes null and the windows are still
    // built.
    if (!target->CreateRenderTarget(m_ScreenWidth, m_ScreenHeight, gfA8R8G8B8))
    {
        GLog(lmMMI, lsSevere, "The interface's render target %ux%u could not be made\n", m_ScreenWidth,
             m_ScreenHeight);
        target->Release();
        target = nullptr;
    }
    const TGfxRect screen{0, 0, int32_t(m_ScreenWidth), int32_t(m_ScreenHeight)};
    // Held to the end of the method, so another thread that takes this lock sees the window set
    // either before or after the build, not halfway.
    CCriticalSectionLock hold(m_MMILock);
    m_RenderTarget = target;
    // 4
    using TDesktop = std::pair<std::unique_ptr<DWnd>*, const char16_t*>;
    // The desktops come before any window, because the windows below are created with a desktop as
    // their parent.
    for (auto [desktop, name] : {TDesktop{&m_GameDesktop, u"Game Desktop"}, TDesktop{&m_InitDesktop, u"Init Desktop"},
                                 TDesktop{&m_OptionsDesktop, u"Options Desktop"}})
    {
        *desktop = std::make_unique<DWnd>();
        (*desktop)->InitDesktop(name, screen);
    }
    // 5
    m_CreateDesktop.reset();
    SetDesktop(m_InitDesktop.get());
    // 6
    ClearRenderTarget(m_RenderTarget, m_Device, m_Manager);
    if (!m_StartOptions.m_BuildWindowSet)
    {
        // Without the full set the desktops exist but get no login or game windows, and the
        // assignment of m_WindowSetBuilt below is not reached.
        CreateMessageWindows();
        return;
    }
    // 7 to 11
    CreateLoginWindows();
    // 12 to 19
    CreateGameWindows();
    m_WindowSetBuilt = true;
}

void DMMIHandler::LoadWindowTextures()
{
    // The loading picture is one of seven, drawn at random.
    uint32_t drawn = 0;
    // The start options can supply the number. Otherwise a generator seeded with the current time
    // does, so two starts within the same second draw the same picture.
    if (m_StartOptions.m_RandomSource)
        drawn = m_StartOptions.m_RandomSource();
    else
    {
        std::minstd_rand generator(uint32_t(std::time(nullptr)));
        drawn = uint32_t(generator());
    }
    // The remainder picks the picture and %02i pads it to two digits: with seven pictures a draw
    // of 17 gives 17 % 7 = 3, hence loading03.jpg.
    m_LoadingPicture = StrPrintf("loading%02i.jpg", int32_t(drawn % c_LoadingPictures));
    // The order fixes the slot numbers used elsewhere. The loop below runs over m_Textures and
    // indexes these names, so that array may not be longer than this list.
    const std::string names[] = {"MmiWnd.dds", "MmiIcons.dds", "MmiElementPics.dds", "login_back.dds",
                                 m_LoadingPicture};
    C3DContentManager* content = m_View ? m_View->GetContentDatabase() : nullptr;
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        C3DTextureObject* texture = content ? content->GetTextureObject(names[i].c_str(), c_PictureFolder) : nullptr;
        C3DBaseObject* image = texture ? texture->GetTexture(0) : nullptr;
        if (!image)
            GLog(lmMMI, lsSevere, "Interface texture %s%s could not be loaded\n", c_PictureFolder, names[i]);
        // Taken once per texture and after the loading calls, so that the content manager is not
        // entered with this lock newly taken.
        CCriticalSectionLock hold(m_MMILock);
        m_Textures[i] = texture;
        // A picture that failed to load leaves -1. That differs from 0, which CreateWndFromDat
        // replaces by the texture of slot 0.
        m_TextureSlots[i] = image ? image->GetDeviceTexture(0.f) : -1;
    }
}

// Creates an already allocated window from values in code instead of a section, and returns it so
// that the call can be used in an assignment. Windows made this way share one id, so the id cannot
// tell them apart; the name can.
DWnd* DMMIHandler::CreateDirect(DWnd* window, const char16_t* name, uint32_t flags, const TGfxRect& rect,
                                DWnd* parent)
{
    (void)window->Create(name, flags, &rect, parent, c_DirectWindowId);
    return window;
}

void DMMIHandler::CreateLoginWindows()
{
    const int32_t loginBack = m_TextureSlots[c_LoginBackTexture];
    // 7
    m_LoginWindow = CreateWndFromDat(u"MainDesktop dialogue", m_InitDesktop.get(), loginBack);
    // It logs in and takes the server status replies.
    if (auto* connect = dynamic_cast<DWndConnect*>(m_LoginWindow))
    {
        // Reached when the section's type is DWndConnect. With another class the cast gives null,
        // and neither the login screen nor the sink is set.
        SetLoginScreen(connect);
        m_HtmlClient->Sinks().m_Connect = connect;
    }
    // 8: the web host is read where each request is made (GetWebHost).
    // 9
    if (GetPrivateProfileInt("connection", "DemoDirectConnection", 0, c_ConnectionIni) != 0)
    {
        (void)CreateWndFromDat(u"Connect DemoServerIP Input Back", m_LoginWindow, loginBack);
        m_DirectServerBox = CreateWndFromDat(u"Connect DemoServerIP Input", m_LoginWindow, loginBack);
        // One element longer than the limit passed below and filled with zeros, so the text stays
        // terminated. Without CoreGlobals the box is given an empty text.
        char16_t address[c_DirectServerChars + 1] = {};
        if (CoreGlobals)
            (void)CoreGlobals->GetConfigStringW("connection", "DemoDirectServer", u"UNKNOWN", address,
                                                c_DirectServerChars, c_ConnectionIni);
        m_DirectServerBox->SetText(address);
        (void)CreateWndFromDat(u"Connect DemoServerIP Label", m_LoginWindow, loginBack);
    }
    // 10
    const TGfxRect screen{0, 0, int32_t(m_ScreenWidth), int32_t(m_ScreenHeight)};
    // Covers the whole screen on the same desktop as the login window and is made without
    // DS_VISIBLE. ShowLoginWindowOnly shows one of the two and hides the other.
    m_SplashScreen = CreateDirect(new DWnd(), u"Load Splash Screen",
                                  DS_SHOWBACK | DS_EFFECTS | DS_ENABLED | DS_RENDERTARGET, screen, m_InitDesktop.get());
    m_SplashScreen->SetTexture(m_TextureSlots[c_LoadingTexture], nullptr);
    // The 0 makes CreateWndFromDat use the texture of slot 0.
    m_MotdLabel = CreateWndFromDat(u"Load Splash Message Of The Day", m_SplashScreen, 0);
    m_LoadingLabel = CreateWndFromDat(u"Loading Data", m_SplashScreen, 0);
    m_LoadingLabel->SetText(GetText("Init Initializing"));
    // 11
    m_LoginErrorLabel = CreateDirect(new DLabel(), u"LoginError", DS_RENDERTARGET | DS_VISIBLE | DS_SHOWTEXT,
                                     TGfxRect{273, 517, 738, 544}, m_LoginWindow);
    m_LoginErrorLabel->SetTextColors(c_Default, c_Default, c_Default, c_Default);
    (void)m_LoginErrorLabel->SetFont(m_Fonts[mfBold]);
}

void DMMIHandler::CreateGameWindows()
{
    // 12
    for (DWnd*& edge : m_SelectWindows)
    {
        // The selection frame is made of separate windows, one per edge, all from the same
        // section. DrawSelectionFrame gives them their places.
        edge = CreateWndFromDat(u"Select Window", nullptr, 0);
        edge->SetBackColors(c_SelectFrameColour, c_Default, c_Default, c_Default);
    }
    // 13
    CreateMessageWindows();
    // 14
    for (const char16_t* section : c_TopWindowSections)
        m_TopWindows.push_back(CreateWndFromDat(section, nullptr, 0));
    // Found by section name and then cast, so the pointer is null if the section is built as
    // another class.
    m_HelpWindow = dynamic_cast<DHelpWnd*>(GetTopWindow(u"Help Window"));
    if (DWnd* commandBar = GetTopWindow(u"Hive Unit Window"))
        commandBar->SetBackColors(0, c_Default, c_Default, c_Default);
    if (auto* radar = dynamic_cast<DRadarBack*>(GetTopWindow(u"Radar Back")))
        SetRadarBack(radar);
    // 15
    if (m_ShowTestWindow)
        CreateDebugWindows();
    // 16
    m_DragWindow = CreateWndFromDat(u"Drag Drop Window", nullptr, 0);
    m_DragWindow->SetTextColors(c_DragTextColour, c_Default, c_Default, c_Default);
    m_DragWindow->SetTextShadow(true, c_ShadowColour);
    // 17
    m_SysDlgs[c_GameDialog] = CreateWndFromDat(u"SysDlg Window", m_GameDesktop.get(), 0);
    // The same section is built once per desktop. SetDesktop can then hide the dialog of the
    // desktop it leaves while the others keep their state.
    m_SysDlgs[c_InitDialog] = CreateWndFromDat(u"SysDlg Window", m_InitDesktop.get(), 0);
    m_SysDlgs[c_OptionsDialog] = CreateWndFromDat(u"SysDlg Window", m_OptionsDesktop.get(), 0);
    // 18
    m_HintWindow = CreateWndFromDat(u"Hint Window", nullptr, 0);
    // 19
    m_OptionsWindow = CreateWndFromDat(u"Options Window", m_OptionsDesktop.get(), 0);
}

void DMMIHandler::CreateDebugWindows()
{
    const TGfxRect textureRect{5, 45, 500, 400};
    for (const TDebugWindow& debug : c_DebugWindows)
    {
        const std::u16string_view name = debug.m_Name;
        // Stays null for a row without a class of its own, which then becomes a plain DWnd. The
        // typed members assigned below are needed again for the links after the loop.
        DWnd* made = nullptr;
        if (name == u"Debug Win")
            made = m_TestWindow = new DTestWnd();
        else if (name == u"Godmode Window")
            made = m_GodModeWindow = new DGodModeWnd();
        else if (name == u"Sound Debug Window")
            made = m_SoundDebugWindow = new DSoundDebugWnd();
        else if (name == u"Debug2 Win")
            made = m_DebugWindow = new DDebugWnd();
        // The others stay plain windows until their classes come.
        DWnd* window = debug.m_FromFile ? CreateWndFromDat(debug.m_Name, nullptr, 0)
                                        : CreateDirect(made ? made : new DWnd(), debug.m_Name, c_DebugFlags,
                                                       debug.m_Rect, nullptr);
        // A window from the file takes its texture and flags from its section, so just those
        // created in code are dressed and hidden here.
        if (!debug.m_FromFile)
        {
            window->SetTexture(m_TextureSlots[0], &textureRect);
            (void)window->Hide();
        }
        // Joins the list that GetTopWindow searches.
        m_TopWindows.push_back(window);
    }
    // The links are made after the loop, when both ends exist, so the order of the table does not
    // matter to them.
    if (m_SoundDebugWindow)
        m_SoundDebugWindow->SetGodModeWindow(m_GodModeWindow);
    if (m_DebugWindow)
        m_DebugWindow->SetTestWindow(m_TestWindow);
}

DWnd* DMMIHandler::GetTopWindow(std::u16string_view name) const
{
    // The names must match exactly and the first match wins. Null means that there is no such
    // window, so callers have to check the result.
    for (DWnd* window : m_TopWindows)
        if (window && window->GetName() == name)
            return window;
    return nullptr;
}

DHeader* DMMIHandler::GetHeader() const
{
    // Null both when the window is absent and when it has another class.
    return dynamic_cast<DHeader*>(GetTopWindow(u"Header Window"));
}

DHiveUnit* DMMIHandler::GetHiveUnit() const
{
    return dynamic_cast<DHiveUnit*>(GetTopWindow(u"Hive Unit Window"));
}

// Makes `desktop` the current one; null leaves none current. The old desktop's system dialog is
// hidden first, while m_CurrentDesktop still leads to it. Setting the current desktop again keeps
// the render target's contents, but still hides the dialog, drops focus and hover and invalidates
// the desktop.
void DMMIHandler::SetDesktop(DWnd* desktop)
{
    // 1
    if (DWnd* dialog = SysDlgOf(m_CurrentDesktop))
        (void)dialog->Hide();
    // 2
    if (m_FocusWindow)
        m_FocusWindow->SetHasFocus(false);
    // The window has been told of the loss before the pointer goes. Focus and hover may both point
    // into the desktop being left, so neither is carried over.
    m_FocusWindow = nullptr;
    m_HoverWindow = nullptr;
    // 3
    const bool changed = desktop != m_CurrentDesktop;
    m_CurrentDesktop = desktop;
    // Where a window of the new desktop draws transparent texels, what the last one drew
    // would show through: the new desktop starts from an empty target.
    if (changed)
    {
        CCriticalSectionLock hold(m_MMILock);
        ClearRenderTarget(m_RenderTarget, m_Device, m_Manager);
    }
    if (desktop)
        desktop->Invalidate();
}

DWnd* DMMIHandler::SysDlgOf(const DWnd* desktop) const
{
    // This test has to come first. CreateAllWindows resets m_CreateDesktop, so a null desktop
    // would otherwise match it below and yield the create dialog's entry.
    if (!desktop)
        return nullptr;
    if (desktop == m_GameDesktop.get())
        return m_SysDlgs[c_GameDialog];
    if (desktop == m_InitDesktop.get())
        return m_SysDlgs[c_InitDialog];
    if (desktop == m_OptionsDesktop.get())
        return m_SysDlgs[c_OptionsDialog];
    if (desktop == m_CreateDesktop.get())
        return m_SysDlgs[c_CreateDialog];
    return nullptr;
}

DSysDlg* DMMIHandler::GetCurrentSysDlg()
{
    if (!m_CurrentDesktop)
        return nullptr;
    // Unlike ShowSysDlg, which logs a missing dialog and returns null, this asserts that a current
    // desktop has one. Having no current desktop is accepted and gives null above.
    auto* dialog = dynamic_cast<DSysDlg*>(SysDlgOf(m_CurrentDesktop));
    QV_ASSERT_TEXT(dialog != nullptr, "Dlg!=NULL", lmMMI);
    return dialog;
}

// Swaps the login window and the splash screen: true shows the login window, false the splash
// screen. Windows that were not built are passed over.
void DMMIHandler::ShowLoginWindowOnly(bool shown)
{
    if (m_LoginWindow)
        (void)(shown ? m_LoginWindow->Show() : m_LoginWindow->Hide());
    if (m_SplashScreen)
        (void)(shown ? m_SplashScreen->Hide() : m_SplashScreen->Show());
    if (CLoginScreen* screen = m_LoginScreen.load())
        screen->ShowLoginWindow(shown);
}

void DMMIHandler::ShowLoginDesktop()
{
    // 1
    {
        // Held for this block alone, so the cursor is set after the lock is released.
        CCriticalSectionLock hold(m_MMILock);
        SetState(msLogin);
        ShowLoginWindowOnly(true);
        // The lock is re-entrant: the desktop never changes under a frame in progress.
        if (m_CurrentDesktop != m_InitDesktop.get())
            SetDesktop(m_InitDesktop.get());
    }
    // 2
    SetCursorIndex(c_NormalCursor, true);
}

void DMMIHandler::ShowGameDesktop()
{
    // State and desktop change under one hold of the lock, so no other holder sees the one without
    // the other.
    CCriticalSectionLock hold(m_MMILock);
    m_HoverWindow = nullptr;
    m_FocusWindow = nullptr;
    SetState(msGame);
    SetDesktop(m_GameDesktop.get());
}

void DMMIHandler::ShowOptionsDesktop()
{
    // 1: the view's flags lock, outside the MMI lock.
    EdgeScroll(true);
    // 2
    CCriticalSectionLock hold(m_MMILock);
    SetState(msOptions);
    SetDesktop(m_OptionsDesktop.get());
    if (m_OptionsWindow)
        (void)m_OptionsWindow->Show();
}

void DMMIHandler::SetLabelText(const char16_t* text)
{
    // A null text keeps the old message, and the splash screen is invalidated all the same.
    if (m_MotdLabel && text)
        m_MotdLabel->SetText(text);
    if (m_SplashScreen)
        m_SplashScreen->Invalidate();
}

// The unit tree window holds none while it is a plain window.
DWnd* DMMIHandler::GetCommandWindow()
{
    return nullptr;
}

// Places the edge windows between the press point and (x, y). The view is given the selection
// rectangle once the pointer is more than c_FrameSelectThreshold away from the press point on at
// least one axis, so a slightly shaky click selects no area.
void DMMIHandler::DrawSelectionFrame(int32_t x, int32_t y)
{
    // 1
    const int32_t top = std::min(m_PressY, y) - 1;
    const int32_t bottom = std::max(m_PressY, y) + 1;
    const int32_t left = std::min(m_PressX, x);
    const int32_t right = std::max(m_PressX, x);
    // The lower corner without the extra pixel that `bottom` carries; the bottom edge and the
    // view's rectangle are built from it.
    const int32_t lower = std::max(m_PressY, y);
    // 2
    const TGfxRect edges[] = {
        {right - 1, top, right + 2, bottom},
        {left - 1, top, left + 2, bottom},
        {left - 1, top, right, top + 3},
        {left - 1, lower - 1, right, lower + 2},
    };
    // The windows take the rows in order: right, left, top, bottom. The array may not hold more
    // windows than there are rows.
    for (size_t i = 0; i < m_SelectWindows.size(); ++i)
        if (DWnd* edge = m_SelectWindows[i])
            (void)edge->SetRect(edges[i].m_Left, edges[i].m_Top, edges[i].m_Right, edges[i].m_Bottom, true);
    // 3
    if (m_View && (std::abs(x - m_PressX) > c_FrameSelectThreshold || std::abs(y - m_PressY) > c_FrameSelectThreshold))
        m_View->SetSelectionRect(TViewRect{left, std::min(m_PressY, y), right, lower});
}

// The view's rectangle is reset just when no object is being dragged. The pressed flags and the
// windows are reset in either case.
void DMMIHandler::HideSelectionFrame()
{
    // 1
    if (m_DragObject.m_Kind == dkNone && m_View)
        m_View->SetSelectionRect(TViewRect{-1, 0, 0, 0});
    // 2
    m_Pressed = false;
    m_ButtonDrag.m_Pressed = false;
    // 3
    for (DWnd* edge : m_SelectWindows)
        if (edge)
            (void)edge->Hide();
    if (m_DragWindow)
        (void)m_DragWindow->Hide();
}

std::string DMMIHandler::DescribeStatesReached() const
{
    std::string text;
    // Read once, so the loop works on one consistent value. Bit n stands for state n: if states 2
    // and 5 are the ones reached in the range below, the text is "2,5", and with none it is empty.
    const uint32_t reached = m_StatesReached.load();
    // Quitting ends every run: not a state the player worked in.
    for (int state = msLogin; state < msQuitting; ++state)
        if (reached & (1u << uint32_t(state)))
            text += (text.empty() ? "" : ",") + std::to_string(state);
    return text;
}

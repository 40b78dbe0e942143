#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include "faceplate/FaceplateExport.h"
#include "faceplate/mmi/MMIHtmlReplySinks.h"
#include "faceplate/mmi/controls/DWnd.h"

class C3DTextureObject;
class DButton;
class DInputBox;

// The avatar creation window of the creation desktop: six avatar kinds to choose from, then
// the chosen kind's starting units and a name box; Create asks the web host to make the
// avatar and, once it did, the login is made again after the server's 20 s. Interface
// thread only; the web reply arrives as the controller's creation sink.
class FACEPLATE_API DWndCreate final : public DWnd, public CCreateResultSink
{
public:
    static constexpr int32_t c_Kinds = 6;
    static constexpr int32_t c_Lines = 12;
    static constexpr int32_t c_NameChars = 24;
    static constexpr uint32_t c_LoginWaitMs = 20000;
    static constexpr uint8_t c_AvatarType = 30;
    static constexpr uint32_t c_ErrorColour = 0xFFFF0000;
    static constexpr size_t c_MaxQueryChars = 511;

    DWndCreate();

    ~DWndCreate() override;                                                                                      // 3
    bool Create(const char16_t* name, uint32_t flags, const TGfxRect* rect, DWnd* parent, int32_t id) override;  // 9
    void OnNotify(DWnd* sender, int32_t event, int32_t param) override;                                          // 26

    // The name the login answered with; a given name cannot be changed.
    void SetInitialName(std::u16string_view name);
    void OnCreateResult(bool ok, int32_t result, const std::u16string& text) override;
    // The controller's one-shot timer after a successful creation: the login follows. The
    // login removes the creation desktop and this window with it.
    void OnLoginWaitOver();

    // The creation query of `kind` and `name`; false when it would pass c_MaxQueryChars.
    // Blanks become "%20" and "&" ":" as the web host expects; anything else outside
    // letters, digits and "-._~" is percent-encoded from UTF-8.
    static bool BuildQuery(int32_t kind, std::u16string_view name, std::u16string& query);

    void ChooseKind(int32_t kind);
    void SendRequest();

    DWnd* GetSelectWindow() const { return m_SelectWnd; }
    DWnd* GetNameWindow() const { return m_NameWnd; }
    DButton* GetKindButton(int32_t kind) const { return kind >= 0 && kind < c_Kinds ? m_KindButtons[kind] : nullptr; }
    DWnd* GetLineLabel(int32_t line) const { return line >= 0 && line < c_Lines ? m_LineLabels[line] : nullptr; }
    DWnd* GetLineIcon(int32_t line) const { return line >= 0 && line < c_Lines ? m_LineIcons[line] : nullptr; }
    DInputBox* GetNameBox() const { return m_NameBox; }
    DButton* GetCreateButton() const { return m_CreateButton; }
    DButton* GetSelectBackButton() const { return m_SelectBack; }
    DButton* GetNameBackButton() const { return m_NameBack; }
    DWnd* GetUnitListLabel() const { return m_UnitListLabel; }
    DWnd* GetCreatingLabel() const { return m_CreatingLabel; }
    DWnd* GetErrorLabel() const { return m_ErrorLabel; }
    DWnd* GetSelectLabel() const { return m_SelectLabel; }
    int32_t GetChosenKind() const { return m_Kind; }
    bool IsWaitingForLogin() const { return m_WaitingForLogin; }
    const std::u16string& GetCreateAddress() const { return m_CreateAddress; }

private:
    void ShowUnitList(int32_t kind);
    void BackToChoosing();
    void ShowError(const std::u16string& text);
    void ReleaseNamePicture();

    // Not owned: the window tree owns them.
    DWnd* m_SelectWnd = nullptr;
    DWnd* m_SelectLabel = nullptr;
    std::array<DButton*, c_Kinds> m_KindButtons{};
    DButton* m_SelectBack = nullptr;
    DWnd* m_NameWnd = nullptr;
    std::array<DWnd*, c_Lines> m_LineLabels{};
    std::array<DWnd*, c_Lines> m_LineIcons{};
    DInputBox* m_NameBox = nullptr;
    DButton* m_CreateButton = nullptr;
    DButton* m_NameBack = nullptr;
    DWnd* m_UnitListLabel = nullptr;
    DWnd* m_CreatingLabel = nullptr;
    DWnd* m_ErrorLabel = nullptr;
    std::u16string m_CreateAddress;
    // Shared uses of the content manager's pictures, released here.
    C3DTextureObject* m_SelectPicture = nullptr;
    C3DTextureObject* m_NamePicture = nullptr;
    int32_t m_Kind = 0;
    bool m_WaitingForLogin = false;
};

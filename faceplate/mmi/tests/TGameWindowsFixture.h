#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/players/CPlayerElement.h"
#include "faceplate/mmi/DChatBox.h"
#include "faceplate/mmi/DHeader.h"
#include "faceplate/mmi/controls/DInputBox.h"
#include "faceplate/mmi/controls/tests/TControlsFixture.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "wirebus/CComm.h"
#include "wirebus/transport/tests/TRecordingTransport.h"

// An avatar with a name and an admin rank of the test's choosing.
class TChatAvatar final : public CAvatarPlayer
{
public:
    TChatAvatar(TUniqueID id, bool aiWorld) : CAvatarPlayer(id, aiWorld) {}
    std::u16string GetName() override { return m_Name; }
    std::u16string GetBaseName() override { return m_Name; }
    int32_t GetAdminLevel() const override { return m_Admin; }
    std::u16string m_Name = u"Me";
    int32_t m_Admin = 0;
};

// The shipped window sections on the recording device, the content player classes, a client
// avatar under the World root, other avatars made by name, the window set's top bar with its chat box, and
// a transport that keeps what is sent.
class TGameWindowsFixture : public TControlsFixture
{
protected:
    static constexpr uint8_t c_ContentPlayerType = 22;
    std::string Sections() const override { return SampleWindowFile(); }
    bool BuildsWindowSet() const override { return true; }
    void SetUp() override
    {
        TControlsFixture::SetUp();
        auto* types = m_Core.GetEngineElementTypeMngr();
        types->RegisterElementClass(c_ContentPlayerType, CPlayerElement::c_ElementType,
                                    &ElementFactory<CPlayerElement>, sizeof(CPlayerElement), 0, "ContentPlayer", "",
                                    0.f, nullptr, esPresent, true);
        types->RegisterElementClass(CAvatarPlayer::c_ElementType, c_ContentPlayerType, &ElementFactory<CAvatarPlayer>,
                                    sizeof(CAvatarPlayer), 0, "AvatarPlayer", "", 0.f, nullptr, esPresent, true);
        ASSERT_TRUE(m_Core.GetComm()->SetTransport(std::make_unique<TRecordingTransport>(m_Sent)));
        ASSERT_TRUE(m_Core.GetComm()->Start());
        m_World = m_Core.GetGlobalRoot();
        ASSERT_NE(m_World, nullptr);
        m_Client = Avatar(0x6000, u"Me");
        m_Client->ChangeControllerOfSubTree(*m_Client, false, false);
        m_Core.m_ClientPlayerElement = m_Client;
        // The window set's own top bar.
        m_Header = m_Controller->GetHeader();
        ASSERT_NE(m_Header, nullptr);
        m_Chat = m_Header->GetChatBox();
        ASSERT_NE(m_Chat, nullptr);
        ASSERT_NE(m_Chat->GetInputBox(), nullptr);
        m_Sent.clear();
    }
    void TearDown() override
    {
        m_Core.m_ClientPlayerElement = nullptr;
        TControlsFixture::TearDown();
        if (m_Core.GetComm())
            m_Core.GetComm()->Stop();
    }
    TChatAvatar* Avatar(uint32_t low, const char16_t* name)
    {
        TChatAvatar* avatar = MakeElement<TChatAvatar>(low);
        avatar->SetType(CAvatarPlayer::c_ElementType);
        avatar->SetStateAndTicking(esPresent);
        avatar->m_Name = name;
        m_World->InsertChild(*avatar, false);
        return avatar;
    }
    template <class T>
    T* MakeElement(uint32_t low)
    {
        return TEngineElementsFixture::Make<T>(low);
    }
    // Types `line` into the chat input and performs it in `channel`.
    void Say(const std::u16string& line, int32_t channel)
    {
        m_Chat->GetInputBox()->SetText(line);
        m_Header->SendChatInput(channel);
    }
    std::u16string InputText() const { return m_Chat->GetInputBox()->GetText(); }

    std::vector<TSentMsg> m_Sent;
    CConnectionManagerElement* m_World = nullptr;
    TChatAvatar* m_Client = nullptr;
    DHeader* m_Header = nullptr;
    DChatBox* m_Chat = nullptr;
};

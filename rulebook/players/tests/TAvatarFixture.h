#pragma once
#include <vector>
#include "bedrock/messages/ElementMessages.h"
#include "rulebook/players/CAvatarPlayer.h"
#include "rulebook/players/CAvatarPlayerExtraData.h"
#include "rulebook/unit/tests/TFightingWorldFixture.h"

// The fighting world (the client's avatar 0x2000 with unit A, the monsters with B, the
// loopback transport, the timer) with helpers for the avatar's messages and layers.
class TAvatarFixture : public TFightingWorldFixture
{
protected:
    void SetUp() override
    {
        TFightingWorldFixture::SetUp();
        Begin();
        m_Extra = m_Avatar->GetExtraData();
        ASSERT_NE(m_Extra, nullptr);
        SetKarma(1000);  // maximum flux 42, six unit slots
    }
    void SetKarma(int32_t karma)
    {
        m_Avatar->SetShortAttributeLong(CAvatarPlayer::c_KarmaAttribute, 0);
        m_Avatar->AddKarma(karma);
    }
    // The body offset where the base element's Create Instance part ends in `msg`.
    static size_t InstanceEnd(const CMsg& msg)
    {
        TCreateInstanceBase part;
        EXPECT_TRUE(LoadElementMsg(msg, part));
        return part.GetElementSpecificData();
    }
    static std::vector<uint8_t> Bytes(const CMsg& msg, size_t at, size_t count)
    {
        return std::vector<uint8_t>(msg.GetBody() + at, msg.GetBody() + at + count);
    }
    // `msg`'s whole body, then the message is freed.
    static std::vector<uint8_t> BodyAndFree(CMsg* msg)
    {
        std::vector<uint8_t> body;
        if (msg)
            body.assign(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
        CMsg_delete(msg);
        return body;
    }
    size_t Recoverable() const { return m_Log->Count("Recoverable error."); }

    CAvatarPlayerExtraData* m_Extra = nullptr;
};

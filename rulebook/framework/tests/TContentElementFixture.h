#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bedrock/identity/EngineElementTypeMngr.h"
#include "bedrock/identity/TElementState.h"
#include "bedrock/messages/tests/TMsgTestSupport.h"
#include "rulebook/framework/tests/TContentFixture.h"

// The engine and the content library started without communication; content elements are
// built in element chunks under the World root, so the engine's tear-down takes them.
class TContentElementFixture : public TContentFixture
{
protected:
    void SetUp() override
    {
        TContentFixture::SetUp();
        Start(prNoCommClient);
    }

    template <class T>
    T* Make(uint32_t low, TElementState state = esThinking, CBTreeElement* parent = nullptr)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), TUniqueID::FromParts(low, 0), false);
        EXPECT_NE(element, nullptr);
        (parent ? parent : static_cast<CBTreeElement*>(m_Core.GetGlobalRoot()))->InsertChild(*element);
        element->SetElementState(state);
        return element;
    }

    EngineElementTypeMngr& Types() { return *m_Core.GetEngineElementTypeMngr(); }

    // A received message of `id` with exactly `body`.
    CMsg* Received(uint16_t id, const std::vector<uint8_t>& body) { return m_Msgs.WithBody(id, body); }
    // The body of a built message, which is freed.
    static std::vector<uint8_t> TakeBody(CMsg* msg)
    {
        EXPECT_NE(msg, nullptr);
        if (!msg)
            return {};
        std::vector<uint8_t> body(msg->GetBody(), msg->GetBody() + msg->GetDataLen());
        CMsg_delete(msg);
        return body;
    }

    TMsgFactory m_Msgs;
};

#pragma once
#include <gtest/gtest.h>
#include <memory>
#include "wirebus/CComm.h"
#include "wirebus/CMsg.h"
#include "wirebus/transport/CLoopbackTransport.h"

// A current communication object over the loopback transport, with a few registered types:
// 20 fixed 12 bytes (handler 2), 19 variable up to 133 bytes (handler 9, registered with
// three sizes), 130 fixed 77 bytes without a name.
class CommFixture : public ::testing::Test
{
protected:
    static constexpr uint16_t c_Fixed = 20;
    static constexpr uint16_t c_Variable = 19;
    static constexpr uint16_t c_Unnamed = 130;

    void SetUp() override
    {
        CComm* raw = nullptr;
        ASSERT_TRUE(CommCreate(nullptr, &raw));
        m_Comm.reset(raw);
        auto loopback = std::make_unique<CLoopbackTransport>();
        m_Loopback = loopback.get();
        ASSERT_TRUE(m_Comm->SetTransport(std::move(loopback)));
        CMsgRegistry& registry = m_Comm->GetRegistry();
        ASSERT_TRUE(registry.RegisterMsg(c_Fixed, 12, 1, 15, false, false, 2, 0, 1, "Update Instance"));
        ASSERT_TRUE(registry.RegisterMsg(c_Variable, 113, 1, 10, false, true, 9, 3, 3, "Create Instance"));
        ASSERT_TRUE(registry.RegisterMsg(c_Variable, 125, 0, 0, false, true, 9, 3, 3, "Create Instance"));
        ASSERT_TRUE(registry.RegisterMsg(c_Variable, 133, 0, 0, false, true, 9, 3, 3, "Create Instance"));
        ASSERT_TRUE(registry.RegisterMsg(c_Unnamed, 77, 50, 50, true, false, 0, 0, 0, nullptr));
        ASSERT_TRUE(m_Comm->Start());
    }

    void TearDown() override
    {
        m_Comm.reset();
        EXPECT_EQ(CComm::GetCurrent(), nullptr);
    }

    std::unique_ptr<CComm> m_Comm;
    CLoopbackTransport* m_Loopback = nullptr;  // owned by m_Comm
};

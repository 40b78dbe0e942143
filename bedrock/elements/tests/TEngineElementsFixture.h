#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/core/tests/TEngineDataFixture.h"
#include "bedrock/elements/ElementChunk.h"
#include "wirebus/CMsg.h"

// The engine started without communication in a throw-away install, with its class
// registry; elements made through Make are deleted (newest first) before the engine.
class TEngineElementsFixture : public TEngineDataFixture
{
protected:
    void SetUp() override
    {
        TEngineDataFixture::SetUp();
        WriteDataFile("Quelvaris.ini", QuelvarisIni());
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        ASSERT_NE(m_Engine, nullptr);
        m_Core.m_EngineGlobals = m_Engine;
    }

    void TearDown() override
    {
        for (auto it = m_Elements.rbegin(); it != m_Elements.rend(); ++it)
            delete *it;
        m_Engine->Shutdown();
        delete m_Engine;
        TEngineDataFixture::TearDown();
    }

    virtual const char* QuelvarisIni() const { return "[AI]\nActive=0\n[Lang]\nLang=English\n"; }

    template <class T>
    T* Make(uint32_t low)
    {
        T* element = CreateElement<T>(TUniqueID{low, 0}, false);
        EXPECT_NE(element, nullptr);
        m_Elements.push_back(element);
        return element;
    }

    // The body length of a built element message (0 for none); the message is freed.
    static uint32_t LengthOf(CMsg* msg)
    {
        const uint32_t length = msg ? msg->GetDataLen() : 0;
        CMsg_delete(msg);
        return length;
    }

    // Create Prototype, Additional Data, Create Instance and Update Instance lengths.
    template <class TElement>
    static std::vector<uint32_t> Lengths(TElement& element)
    {
        return {LengthOf(element.BuildCreatePrototypeMsg()), LengthOf(element.BuildAdditionalDataMsg()),
                LengthOf(element.BuildCreateInstanceMsg()), LengthOf(element.BuildUpdateInstanceMsg())};
    }

    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    std::vector<CEngineElement*> m_Elements;
};

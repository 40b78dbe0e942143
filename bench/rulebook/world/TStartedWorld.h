#pragma once
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/core/CEngineCoreGlobals.h"
#include "bedrock/players/CConnectionManagerElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "bench/rulebook/framework/TSampleTree.h"
#include "rulebook/framework/CContentGlobals.h"

// The engine and the content library started on a copy of the sample tree in the client role
// without communication, as the content tests run them. Elements made here hang under the
// World root, whose tear-down deletes them. Lives for one benchmark.
class TStartedWorld
{
public:
    TStartedWorld()
    {
        if (!m_Tree.IsReady())
            return;
        m_Core.m_ProcessRole = prNoCommClient;
        m_Engine = CoreGlobalsCreate(&m_Core, nullptr);
        if (!m_Engine)
            return;
        m_Core.m_EngineGlobals = m_Engine;
        ContentGlobalsCreate(&m_Core, &m_Content);
        m_Core.m_ContentGlobals = m_Content;
        m_Ready = m_Content != nullptr;
    }
    ~TStartedWorld()
    {
        if (m_Engine)
            m_Engine->Shutdown();
        delete m_Content;
        m_Core.m_ContentGlobals = nullptr;
        delete m_Engine;
        m_Core.m_EngineGlobals = nullptr;
    }
    TStartedWorld(const TStartedWorld&) = delete;
    TStartedWorld& operator=(const TStartedWorld&) = delete;

    bool IsReady() const { return m_Ready; }
    CCoreGlobals& Core() { return m_Core; }

    // An element of class T with `id` under the World root, alive (state 32); null when no
    // chunk is free.
    template <class T>
    T* Make(const TUniqueID& id)
    {
        T* element = CreateElementInChunk<T>(*m_Core.GetElementsAllocator(), id, false);
        if (!element)
            return nullptr;
        static_cast<CBTreeElement*>(m_Core.GetGlobalRoot())->InsertChild(*element);
        element->SetElementState(esThinking);
        return element;
    }

private:
    TSampleTree m_Tree;  // first: every start-up reads its files
    CCoreGlobals m_Core;
    CEngineCoreGlobals* m_Engine = nullptr;
    CContentGlobals* m_Content = nullptr;
    bool m_Ready = false;
};

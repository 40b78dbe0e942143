#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/elements/CBTreeElement.h"
#include "bedrock/elements/ElementChunk.h"
#include "faceplate/mmi/CMMIGlobals.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "rulebook/framework/tests/TContentInstall.h"
#include "rulebook/players/CAvatarPlayer.h"

// The sample content started as a client without a server, its core the process's while the
// world lives, and the interface's controller without its thread. A benchmark's world builds
// its elements on it and sets m_Ready when all is in place; the benchmark's thread only.
class TContentBenchWorld
{
public:
    explicit TContentBenchWorld(int64_t size) : m_Size(size) {}
    virtual ~TContentBenchWorld()
    {
        delete static_cast<CBaseGlobal*>(m_Globals);
        if (m_Ready)
            m_Install.Core().m_ClientPlayerElement = nullptr;
        if (m_Started)
            CoreGlobals = m_PreviousCore;
    }
    TContentBenchWorld(const TContentBenchWorld&) = delete;
    TContentBenchWorld& operator=(const TContentBenchWorld&) = delete;
    bool IsReady() const { return m_Ready; }
    int64_t Size() const { return m_Size; }

protected:
    // False when the content did not start.
    bool StartContent()
    {
        if (!m_Install.Prepare(std::filesystem::path(QV_SOURCE_DIR) / "DataFiles") || !m_Install.Start(prNoCommClient))
            return false;
        m_PreviousCore = CoreGlobals;
        CoreGlobals = &m_Install.Core();
        m_Started = true;
        return true;
    }
    // An element of class T under `parent`, with the next id.
    template <class T>
    T* Make(CBTreeElement& parent)
    {
        CCoreGlobals& core = m_Install.Core();
        T* element = CreateElementInChunk<T>(*core.GetElementsAllocator(), TUniqueID::FromParts(m_NextLow++, 0), false);
        parent.InsertChild(*element);
        return element;
    }
    // The client's avatar under the world root, its own owner.
    CAvatarPlayer* MakeClientAvatar()
    {
        CCoreGlobals& core = m_Install.Core();
        CAvatarPlayer* avatar = Make<CAvatarPlayer>(*static_cast<CBTreeElement*>(core.GetGlobalRoot()));
        avatar->SetOwner(avatar);
        core.m_ClientPlayerElement = avatar;
        return avatar;
    }
    bool MakeController()
    {
        m_Controller = CreateMMIGlobals(&m_Install.Core(), &m_Globals);
        return m_Controller != nullptr;
    }

    TContentInstall m_Install;
    bool m_Ready = false;
    DMMIHandler* m_Controller = nullptr;  // the globals'

private:
    int64_t m_Size;
    bool m_Started = false;
    uint32_t m_NextLow = 0x10000;
    CCoreGlobals* m_PreviousCore = nullptr;
    CMMIGlobals* m_Globals = nullptr;
};

// Ends every controller host (defined beside the program's main).
void EndControllerBenchHosts();

// One world at a time: the content library's globals allow no second. The benchmark of the
// last size resets it, before the program's own teardown.
template <class TWorld>
std::unique_ptr<TWorld>& TheWorld()
{
    static std::unique_ptr<TWorld> world;
    return world;
}

// The world of `size`, made again when the last one was of another size.
template <class TWorld>
TWorld& WorldOf(int64_t size)
{
    std::unique_ptr<TWorld>& world = TheWorld<TWorld>();
    if (!world || world->Size() != size)
    {
        world.reset();
        EndControllerBenchHosts();
        world = std::make_unique<TWorld>(size);
    }
    return *world;
}

// Microseconds per call of `run`, over `count` calls.
template <class F>
double MicrosecondsPer(int32_t count, F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < count; ++i)
        run();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / count;
}

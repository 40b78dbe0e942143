/*
 * Picks the window system from the backend option: wbSdl goes through CSdlWindowSystem::Create,
 * any other value builds the headless one.
 */
#include "platform/window/CWindowSystem.h"
#include "platform/window/headless/CHeadlessWindowSystem.h"
#include "platform/window/sdl/CSdlWindowSystem.h"

std::unique_ptr<CWindowSystem> CWindowSystem::Create(const TWindowSystemOptions& options)
{
    if (options.m_Backend == wbSdl)
        return CSdlWindowSystem::Create(options);
    return std::make_unique<CHeadlessWindowSystem>(options);
}

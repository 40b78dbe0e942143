#include "faceplate/graphics/motion/C3DViewServices.h"

#include <atomic>

#include "bedrock/elements/CDrawableElement.h"

namespace
{
std::atomic<C3DViewServices*> s_CurrentView{nullptr};
}

C3DViewServices* C3DViewServices::GetCurrent()
{
    return s_CurrentView.load(std::memory_order_acquire);
}

void C3DViewServices::SetCurrent(C3DViewServices* view)
{
    s_CurrentView.store(view, std::memory_order_release);
}

uint32_t C3DViewServices::GetGraphicsTick() const
{
    return uint32_t(CDrawableElement::GetGraphicsLastTick());
}

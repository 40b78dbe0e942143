#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "faceplate/graphics/particles/C3DParticleStore.h"
#include "faceplate/graphics/view/C3DGraphics.h"
#include "faceplate/mmi/DMMIHandler.h"
#include "platform/threads/CCriticalSection.h"

// What the particle editor windows share: their changes to the view's particle store and the
// keys of the particle file. Interface thread.

// Runs `change` on the view's particle store with the render lock, then the content lock,
// held: the order the frame takes them in. False when there is no view or content yet.
template <class TChange>
bool WithParticleStore(TChange&& change)
{
    DMMIHandler* controller = DMMIHandler::GetInstance();
    C3DGraphics* view = controller ? controller->GetView() : nullptr;
    C3DContentManager* content = view ? view->GetContentDatabase() : nullptr;
    if (!content)
        return false;
    view->Lock();
    {
        CCriticalSectionLock hold(content->GetLock());
        change(content->GetParticles());
    }
    view->Unlock();
    return true;
}

// The key of an emitter or group in the particle file: "0x" and its index's low byte in hex.
inline std::string ParticleKey(int32_t index)
{
    char key[8];
    std::snprintf(key, sizeof key, "0x%02x", unsigned(index) & 0xFF);
    return key;
}

/*
 * Counts the users of one vertex buffer, which is built for the first of them and dropped with the
 * last, under the content manager's lock.
 */
#include "faceplate/graphics/objects/C3DSharedKindBuffer.h"

#include "faceplate/graphics/device/C3DManager.h"
#include "faceplate/graphics/objects/C3DContentManager.h"
#include "platform/threads/CCriticalSection.h"

CSharedKindBuffer::CSharedKindBuffer() = default;
// At exit the device layer may be gone before a leaked model: its buffer is not touched.
CSharedKindBuffer::~CSharedKindBuffer()
{
    if (m_Users > 0)
        (void)m_Buffer.release();
}

bool CSharedKindBuffer::Acquire(TCreate create)
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    if (!content)
        return false;
    CCriticalSectionLock hold(content->GetLock());
    // A user counted without a device gets no buffer; later ones see a count above 0 and create
    // none, so Get stays null until the count has returned to 0.
    if (m_Users++ > 0 || !content->GetManager() || !content->GetManager()->GetDevice())
        return true;
    m_Buffer = std::make_unique<TVertexBuffer>();
    create(*content->GetManager(), *m_Buffer);
    return true;
}

void CSharedKindBuffer::Release()
{
    C3DContentManager* content = C3DContentManager::GetInstance();
    if (!content || m_Users <= 0)
        return;
    CCriticalSectionLock hold(content->GetLock());
    if (--m_Users == 0)
        m_Buffer.reset();
}

/*
 * Takes an element's lock on construction, either waiting for it or only trying. A null section
 * stands for holding nothing, so after a null element or a failed try the destructor has nothing
 * to leave.
 */
#include "bedrock/elements/CElementLock.h"
#include "bedrock/elements/CEngineElement.h"

CElementLock::CElementLock(const CEngineElement& element) : m_Section(&element.GetLock())
{
    m_Section->Enter();
}

CElementLock::CElementLock(const CEngineElement* element) : m_Section(element ? &element->GetLock() : nullptr)
{
    if (m_Section)
        m_Section->Enter();
}

CElementLock::CElementLock(const CEngineElement& element, std::try_to_lock_t) : m_Section(&element.GetLock())
{
    if (!m_Section->TryEnter())
        m_Section = nullptr;
}

CElementLock::CElementLock(const CEngineElement* element, std::try_to_lock_t)
    : m_Section(element ? &element->GetLock() : nullptr)
{
    if (m_Section && !m_Section->TryEnter())
        m_Section = nullptr;
}

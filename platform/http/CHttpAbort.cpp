/*
 * Keeps the flag and the wait handle under one mutex, so once Detach returns, Abort can no longer
 * wake a multi handle that the transfer is about to destroy.
 */
#include "platform/http/CHttpAbort.h"

#include <curl/curl.h>

void CHttpAbort::Abort()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Aborted.store(true, std::memory_order_release);
    if (m_Multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_Multi));
}

void CHttpAbort::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Aborted.store(false, std::memory_order_release);
}

void CHttpAbort::Attach(void* multi)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Multi = multi;
}

void CHttpAbort::Detach()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Multi = nullptr;
}

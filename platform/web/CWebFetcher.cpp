/*
 * Runs the web view's transfers on one thread and hands finished ones back through a queue. The
 * owner's calls and the worker loop meet under m_Mutex, while the transfer and the decoding run
 * outside it, so posting and cancelling do not wait for the network. Navigation numbers decide
 * what is still wanted: m_Floor is checked when a job is posted, when a cancel empties the queues,
 * and again when a transfer ends.
 */
#include "platform/web/CWebFetcher.h"

#include <algorithm>

#include "platform/clock/CClock.h"
#include "platform/device/GfxLog.h"
#include "platform/http/HttpUrl.h"
#include "platform/image/DxtDecoder.h"
#include "platform/image/ImageFile.h"

namespace
{
// Pictures are drawn from A8R8G8B8 only.
bool DecodePicture(const TWebFetchResult& result, TImage& out)
{
    TImage image;
    const std::string& bytes = result.m_Reply.m_Data;
    const std::string name = UrlForLog(result.m_Job.m_Url);
    if (!ReadImageMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name, image))
        return false;
    if (image.m_Format == gfA8R8G8B8 || image.m_Format == gfX8R8G8B8)
    {
        image.m_Format = gfA8R8G8B8;
        out = std::move(image);
        return true;
    }
    TImage decoded;
    decoded.m_Width = image.m_Width;
    decoded.m_Height = image.m_Height;
    decoded.m_Format = gfA8R8G8B8;
    decoded.m_Pixels.resize(size_t(image.m_Width) * image.m_Height * 4);
    // Other formats go through the DXT decoder; when it refuses one, `out` stays untouched.
    if (!DecodeDxt(image.m_Format, image.m_Pixels.data(), image.m_Pixels.size(), image.m_Width, image.m_Height,
                   decoded.m_Pixels.data(), size_t(image.m_Width) * 4))
        return false;
    out = std::move(decoded);
    return true;
}
}  // namespace

CWebFetcher::CWebFetcher(const THttpOptions& options, std::function<void()> onResult)
    : m_Options(options), m_OnResult(std::move(onResult)), m_Thread("WebFetch")
{
    // m_Options is this object's own copy, so it can point at the m_Abort that CancelBefore and
    // the destructor trigger.
    m_Options.m_Abort = &m_Abort;
}

CWebFetcher::~CWebFetcher()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the lock, so the worker either sees it before it sleeps or is already waiting
        // for the notify. Run tests it before resetting m_Abort, so the abort below is not wiped.
        m_Stopping = true;
        m_Jobs.clear();
        m_Abort.Abort();
    }
    m_JobPosted.notify_all();
    if (m_Thread.IsRunning())
        m_Thread.Join();
}

bool CWebFetcher::Start()
{
    return m_Thread.Start([this] { return Run(); });
}

void CWebFetcher::Post(TWebFetchJob job)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (job.m_Navigation < m_Floor)
            return;
        m_Jobs.push_back(std::move(job));
    }
    m_JobPosted.notify_one();
}

void CWebFetcher::CancelBefore(uint64_t navigation)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The floor never drops: at 5, a job of navigation 4 goes and one of 5 stays.
    m_Floor = std::max(m_Floor, navigation);
    const auto stale = [&](uint64_t asked) { return asked < m_Floor; };
    std::erase_if(m_Jobs, [&](const TWebFetchJob& job) { return stale(job.m_Navigation); });
    std::erase_if(m_Results, [&](const TWebFetchResult& result) { return stale(result.m_Job.m_Navigation); });
    // 0 means idle and would otherwise count as older than the floor.
    if (m_Running != 0 && stale(m_Running))
        m_Abort.Abort();
}

void CWebFetcher::TakeResults(std::vector<TWebFetchResult>& results)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (TWebFetchResult& result : m_Results)
        results.push_back(std::move(result));
    m_Results.clear();
}

bool CWebFetcher::WaitForResult(CClock& clock, uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return clock.WaitFor(lock, m_ResultReady, timeoutMs, [&] { return !m_Results.empty(); });
}

uint32_t CWebFetcher::Run()
{
    for (;;)
    {
        TWebFetchJob job;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_JobPosted.wait(lock, [&] { return m_Stopping || !m_Jobs.empty(); });
            if (m_Stopping)
                return 0;
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            // Reset under the lock, so a cancel that comes after it is never lost.
            m_Abort.Reset();
            m_Running = job.m_Navigation;
        }

        TWebFetchResult result;
        result.m_Job = std::move(job);
        CHttpRequest::Fetch(result.m_Job.m_Url, m_Options, result.m_Reply);
        // A picture that fails to decode still carries hrOk; m_HasImage alone tells the owner.
        if (result.m_Job.m_Kind == wfkImage && result.m_Reply.m_Result == hrOk && result.m_Reply.m_Status < 400)
        {
            result.m_HasImage = DecodePicture(result, result.m_Image);
            result.m_Reply.m_Data.clear();
            result.m_Reply.m_Data.shrink_to_fit();
        }

        bool kept = false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Running = 0;
            // The cancel may have come during the decoding, too late for the abort to stop
            // anything.
            if (result.m_Job.m_Navigation >= m_Floor && !m_Stopping)
            {
                m_Results.push_back(std::move(result));
                kept = true;
            }
        }
        if (kept)
        {
            // Signalled after the lock is released, so onResult may call TakeResults without
            // deadlocking.
            m_ResultReady.notify_all();
            if (m_OnResult)
                m_OnResult();
        }
    }
}

#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/CHttpAbort.h"
#include "platform/http/CHttpRequest.h"
#include "platform/image/Image.h"
#include "platform/threads/CThread.h"

class CClock;

enum TWebFetchKind
{
    wfkPage,
    wfkImage,  // decoded on the worker into m_Image
};

struct TWebFetchJob
{
    uint64_t m_Navigation = 0;  // which navigation asked; older ones are dropped
    TWebFetchKind m_Kind = wfkPage;
    std::string m_Url;
};

struct TWebFetchResult
{
    TWebFetchJob m_Job;
    THttpReply m_Reply;
    bool m_HasImage = false;  // m_Image holds the picture as A8R8G8B8
    TImage m_Image;
};

// The web view's one worker thread: fetches pages and pictures one at a time, in the
// order posted, and keeps the results until the owner takes them. Cancelling a
// navigation drops its queued jobs and results and aborts its transfer in progress. The
// owner posts, cancels and takes; `onResult` runs on the worker after each result.
class CWebFetcher
{
public:
    CWebFetcher(const THttpOptions& options, std::function<void()> onResult);
    ~CWebFetcher();  // aborts what runs and joins the worker
    CWebFetcher(const CWebFetcher&) = delete;
    CWebFetcher& operator=(const CWebFetcher&) = delete;

    [[nodiscard]] bool Start();
    void Post(TWebFetchJob job);
    // Every job and result of the navigations before `navigation` goes.
    void CancelBefore(uint64_t navigation);
    void TakeResults(std::vector<TWebFetchResult>& results);
    // Waits on `clock` until a result is there; true when one is.
    bool WaitForResult(CClock& clock, uint32_t timeoutMs);

private:
    uint32_t Run();

    THttpOptions m_Options;
    std::function<void()> m_OnResult;
    CHttpAbort m_Abort;
    CThread m_Thread;

    std::mutex m_Mutex;  // guards everything below
    std::condition_variable m_JobPosted;
    std::condition_variable m_ResultReady;
    std::deque<TWebFetchJob> m_Jobs;
    std::vector<TWebFetchResult> m_Results;
    uint64_t m_Floor = 0;    // navigations below this one are dropped
    uint64_t m_Running = 0;  // navigation of the transfer in progress, 0 for none
    bool m_Stopping = false;
};

/*
 * Runs web requests on worker threads and brings their replies back to the interface thread.
 * Request copies its arguments into a heap record and starts a worker; Work takes the exchange
 * lock, does the transfer and posts the reply text together with the record; OnReply later parses
 * the text by the record's kind and calls the matching sink. Ownership of the record moves from
 * Request to the worker and, once the post is accepted, to the receiver of the message. Shutdown
 * clears the active flag, aborts the transfer in progress and joins the workers.
 */
#include "faceplate/mmi/MMIHtmlClient.h"
#include "bedrock/core/CCoreGlobals.h"
#include "bedrock/graphics/CTickLockScope.h"
#include "bedrock/players/CPlayerElement.h"
#include "bedrock/timer/CHighLevelTimer.h"
#include "faceplate/mmi/MMIHtmlReplies.h"
#include "faceplate/mmi/MMIMessages.h"
#include "groundwork/logger/CLogger.h"
#include "platform/threads/CThread.h"

namespace
{
// Keeps the low byte of each UTF-16 unit and drops the high one, so U+0142 becomes 0x42, "B". Text
// beyond `limit` units is cut without a log line.
std::string LowBytes(const std::u16string& text, size_t limit)
{
    std::string narrow;
    for (size_t i = 0; i < text.size() && i < limit; ++i)
        narrow.push_back(char(text[i] & 0xFF));
    return narrow;
}

// Names a kind for the log lines. Request does not check the kind, so another value is still sent,
// appears here as "unknown", and its reply is ignored by OnReply.
const char* KindName(int32_t kind)
{
    switch (kind)
    {
    case TMMIHtmlRequest::hkServerStatus: return "server status";
    case TMMIHtmlRequest::hkPlayerClan: return "player clan";
    case TMMIHtmlRequest::hkCreateAvatar: return "avatar creation";
    case TMMIHtmlRequest::hkPlayerLookup: return "player lookup";
    default: return "unknown";
    }
}
}  // namespace

MMIHtmlClient::MMIHtmlClient(TPoster poster, TWebQuery webQuery)
    : m_Poster(std::move(poster)), m_WebQuery(std::move(webQuery))
{
    m_Options.m_ConnectTimeoutMs = c_ConnectTimeoutMs;
    m_Options.m_TotalTimeoutMs = c_TotalTimeoutMs;
    m_Options.m_MaxReplyBytes = c_DefaultMaxReplyBytes;
}

MMIHtmlClient::~MMIHtmlClient()
{
    // The workers run Work on this object, so they must have ended before its members are
    // destroyed.
    Shutdown();
}

std::string MMIHtmlClient::BuildQuery(const std::string& query, int32_t kind, const std::string& webQuery)
{
    std::string text = query;
    if (!text.empty() && text[0] != '?')
        text.insert(text.begin(), '?');
    // With web query "b=2", "?a=1" becomes "?a=1&b=2" and an empty query becomes "?b=2".
    if (kind == TMMIHtmlRequest::hkCreateAvatar)
        text += (text.empty() ? "?" : "&") + webQuery;
    // The cut falls on the end of the joined text. A query of 199 characters and the "&" leave 311
    // for the web query.
    if (text.size() > c_MaxQueryChars)
        text.resize(c_MaxQueryChars);
    return text;
}

bool MMIHtmlClient::Request(const std::string& host, const std::string& hostHeader, const std::u16string& path,
                            const std::u16string& query, int32_t kind, int32_t port)
{
    // Workers that have ended stay in the list until someone joins them; doing it on each request
    // keeps the list from growing.
    JoinEnded();
    // 1
    auto request = std::make_unique<TMMIHtmlRequest>();
    request->m_Port = port;
    request->m_Kind = kind;
    // 2, 3
    std::u16string prefixed = query;
    // The "?" goes in before the cut to c_MaxField, so it counts as one of the 199 characters.
    if (!prefixed.empty() && prefixed[0] != u'?')
        prefixed.insert(prefixed.begin(), u'?');
    request->m_Host = host.substr(0, TMMIHtmlRequest::c_MaxField);
    request->m_HostHeader = hostHeader.substr(0, TMMIHtmlRequest::c_MaxField);
    request->m_Path = LowBytes(path, TMMIHtmlRequest::c_MaxField);
    request->m_Query = LowBytes(prefixed, TMMIHtmlRequest::c_MaxField);
    // 4
    std::lock_guard<std::mutex> hold(m_WorkersLock);
    // The flag is read, the thread started and the worker listed under one hold of the lock
    // Shutdown takes. A request is therefore either refused or its worker is in the list that
    // Shutdown joins; releasing the lock in between could leave a worker unjoined.
    if (!m_Active.load())
    {
        GLog(lmMMI, lsMinor, "MMI: html request (%s) refused: the client is shut down\n", KindName(kind));
        return false;
    }
    auto worker = std::make_unique<CThread>("MMIHtml");
    TMMIHtmlRequest* record = request.get();
    // Until Start succeeds the unique_ptr still owns the record, so the failure path frees it on
    // return.
    if (!worker->Start([this, record] { return Work(record); }))
    {
        GLog(lmMMI, lsSevere, "MMI: html request (%s): its thread could not be started\n", KindName(kind));
        return false;
    }
    // The worker owns the record from here on.
    (void)request.release();
    m_Workers.push_back(std::move(worker));
    return true;
}

uint32_t MMIHtmlClient::Work(TMMIHtmlRequest* request)
{
    auto reply = std::make_unique<std::string>();
    bool succeeded = false;
    // 1
    {
        std::lock_guard<std::mutex> exchange(m_ExchangeLock);
        // The token is reset before the flag is read: a shutdown's abort after the reset
        // stops this transfer, one before it is seen in the flag.
        m_Abort.Reset();
        if (!m_Active.load())
        {
            delete request;
            return 0;
        }
        // 2, 3
        const std::string query =
            BuildQuery(request->m_Query, request->m_Kind, m_WebQuery && request->m_Kind == TMMIHtmlRequest::hkCreateAvatar ? m_WebQuery() : std::string());
        // Each transfer works on its own copy of the options, with the shared abort token put in
        // whatever SetOptions stored.
        THttpOptions options = m_Options;
        options.m_Abort = &m_Abort;
        THttpReply answer;
        // 4 to 6: the query holds the player's id and key and is never logged.
        const THttpResult result = CHttpRequest::Get(request->m_Host, uint16_t(request->m_Port),
                                                     request->m_HostHeader, request->m_Path, query, options, answer);
        if (result == hrOk)
        {
            // 7
            succeeded = true;
            *reply = std::move(answer.m_Data);
        }
        else if (result == hrResolveFailed)
            GLog(lmMMI, lsSevere, "MMI: html connection error (gethostby name) #%i\n", int32_t(result));
        else if (result != hrConnectFailed && result != hrAborted)
            GLog(lmMMI, lsMinor, "MMI: html request (%s) for %s failed: %s\n", KindName(request->m_Kind),
                 request->m_Path, HttpResultName(result));
        // The outcome has to be in the record before the post, because the receiver may read and
        // free the record at once. Failed requests are posted too, with an empty text, so that
        // OnReply can report the failure. Posting under the exchange lock keeps the replies in the
        // order of the exchanges.
        request->m_Succeeded = succeeded;
        // 8: after a shutdown nobody reads the reply.
        if (m_Active.load() && m_Poster &&
            m_Poster(mwmHttpReply, TWParam(reinterpret_cast<uintptr_t>(reply.get())),
                     TLParam(reinterpret_cast<uintptr_t>(request))))
        {
            (void)reply.release();
            // After an accepted post the record may already be gone. The null makes the delete
            // below do nothing; a refused post leaves both the reply and the record to be freed
            // here.
            request = nullptr;
        }
    }
    // 9
    delete request;
    return succeeded ? 1 : 0;
}

void MMIHtmlClient::OnReply(const std::string& reply, const TMMIHtmlRequest& request)
{
    switch (request.m_Kind)
    {
    case TMMIHtmlRequest::hkServerStatus:
    {
        // A failed request becomes a default result with m_Ok false and still reaches the login
        // window. Avatar creation works the same way, while a failed clan request or player lookup
        // ends without a call.
        const TServerStatusReply status =
            request.m_Succeeded ? ParseServerStatusReply(reply) : TServerStatusReply{};
        if (!m_Sinks.m_Connect)
        {
            GLog(lmMMI, lsMinor, "MMI: server status reply dropped: there is no login window\n");
            return;
        }
        m_Sinks.m_Connect->OnServerStatus(status.m_Ok, status.m_Major, status.m_Minor, status.m_Build,
                                          status.m_Compatibility, status.m_Online, status.m_Motd);
        return;
    }
    case TMMIHtmlRequest::hkPlayerClan:
    {
        if (!request.m_Succeeded)
            return;
        const TClanInfoReply clan = ParseClanInfoReply(reply);
        if (!clan.m_Ok)
        {
            GLog(lmMMI, lsMinor, "MMI: player clan reply without a readable player id or names; dropped\n");
            return;
        }
        if (!m_Sinks.m_Diplomacy)
        {
            GLog(lmMMI, lsMinor, "MMI: player clan reply dropped: there is no diplomacy page\n");
            return;
        }
        m_Sinks.m_Diplomacy->SetClanInfo(clan.m_Player.GetLowPart(), clan.m_Player.GetHighWord(), clan.m_ClanName,
                                         clan.m_FullName);
        return;
    }
    case TMMIHtmlRequest::hkCreateAvatar:
    {
        const TCreateResultReply created =
            request.m_Succeeded ? ParseCreateResultReply(reply) : TCreateResultReply{};
        if (!m_Sinks.m_Create)
        {
            GLog(lmMMI, lsMinor, "MMI: avatar creation reply dropped: there is no avatar creation window\n");
            return;
        }
        m_Sinks.m_Create->OnCreateResult(created.m_Ok, created.m_Result, created.m_Text);
        return;
    }
    case TMMIHtmlRequest::hkPlayerLookup:
    {
        if (!request.m_Succeeded)
            return;
        const TPlayerLookupReply lookup = ParsePlayerLookupReply(reply);
        // The globals, the client player or the timer may be absent when the reply arrives; the
        // lookup is then dropped, and the timer is checked before the tick lock dereferences it.
        CPlayerElement* client = CoreGlobals ? CoreGlobals->GetClientPlayerElement() : nullptr;
        CHighLevelTimer* timer = CoreGlobals ? CoreGlobals->GetTimer() : nullptr;
        if (!lookup.m_Ok || !client || !timer)
            return;
        // The World tree changes under the tick lock only.
        CTickLockScope tick(*timer, tlhNone);
        if (!client->CreateDummyPlayer(lookup.m_Player))
            GLog(lmMMI, lsSevere, "MMI: no element chunk for the player %I64X of a lookup\n", lookup.m_Player);
        return;
    }
    default:
        return;
    }
}

void MMIHtmlClient::Shutdown()
{
    std::list<std::unique_ptr<CThread>> workers;
    {
        std::lock_guard<std::mutex> hold(m_WorkersLock);
        // The flag must fall before the abort. The other way round, a worker could reset the token
        // after the abort, still find the flag set, and run its whole transfer while the join
        // below waits.
        m_Active.store(false);
        m_Abort.Abort();
        // Swapping the list out lets the joins run without the lock and leaves nothing for a
        // second call to join.
        workers.swap(m_Workers);
    }
    for (std::unique_ptr<CThread>& worker : workers)
        (void)worker->Join();
}

void MMIHtmlClient::JoinEnded()
{
    std::list<std::unique_ptr<CThread>> ended;
    {
        std::lock_guard<std::mutex> hold(m_WorkersLock);
        for (auto it = m_Workers.begin(); it != m_Workers.end();)
        {
            if ((*it)->IsRunning())
                ++it;
            else
            {
                ended.push_back(std::move(*it));
                it = m_Workers.erase(it);
            }
        }
    }
    // These threads have finished running, so the joins are short; they are still done outside the
    // lock, which covers only the list.
    for (std::unique_ptr<CThread>& worker : ended)
        (void)worker->Join();
}

size_t MMIHtmlClient::WorkerCount()
{
    JoinEnded();
    std::lock_guard<std::mutex> hold(m_WorkersLock);
    return m_Workers.size();
}

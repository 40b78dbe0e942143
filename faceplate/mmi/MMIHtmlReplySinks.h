#pragma once
#include <cstdint>
#include <string>

// The windows that take the web host's replies, reached through the controller's pointers
// (MMIHtmlClient::SetSinks). A reply whose window is missing is dropped with a log line.

// The login window: the server status poll's answer.
class CServerStatusSink
{
public:
    virtual ~CServerStatusSink() = default;
    virtual void OnServerStatus(bool ok, int32_t major, int32_t minor, int32_t build, uint32_t compatibility,
                                bool online, const std::u16string& motd) = 0;
};

// The diplomacy page of the info dialog: a player's clan.
class CClanInfoSink
{
public:
    virtual ~CClanInfoSink() = default;
    virtual void SetClanInfo(uint32_t idLow, uint32_t idHigh, const std::u16string& clanName,
                             const std::u16string& fullName) = 0;
};

// The avatar creation window: the creation's result.
class CCreateResultSink
{
public:
    virtual ~CCreateResultSink() = default;
    virtual void OnCreateResult(bool ok, int32_t result, const std::u16string& text) = 0;
};

struct TMMIHtmlSinks
{
    CServerStatusSink* m_Connect = nullptr;  // not owned
    CClanInfoSink* m_Diplomacy = nullptr;    // not owned
    CCreateResultSink* m_Create = nullptr;   // not owned
};

// libFuzzer entry: the first byte picks the request's kind and whether its exchange
// succeeded, the rest is the web host's reply as the dispatcher gets it. Only a crash, a
// sanitizer report or a result outside its bounds is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include "faceplate/graphics/objects/K3OQuietLogger.h"
#include "faceplate/mmi/MMIHtmlClient.h"
#include "faceplate/mmi/MMIHtmlReplies.h"

namespace
{
class CCheckingSinks final : public CServerStatusSink, public CClanInfoSink, public CCreateResultSink
{
public:
    void OnServerStatus(bool ok, int32_t, int32_t, int32_t, uint32_t, bool, const std::u16string& motd) override
    {
        if (motd.size() > c_MaxQuotedBytes || (!ok && !motd.empty()))
            __builtin_trap();
    }
    void SetClanInfo(uint32_t, uint32_t, const std::u16string& clanName, const std::u16string& fullName) override
    {
        if (clanName.size() > c_MaxQuotedBytes || fullName.size() > c_MaxQuotedBytes)
            __builtin_trap();
    }
    void OnCreateResult(bool ok, int32_t, const std::u16string& text) override
    {
        if (text.size() > c_MaxQuotedBytes || (!ok && !text.empty()))
            __builtin_trap();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CK3OQuietLogger logger;
    static CCheckingSinks sinks;
    static MMIHtmlClient client([](uint32_t, TWParam, TLParam) { return false; }, [] { return std::string(); });
    static const int32_t kinds[] = {1, 2, 6, 7, 0, 3};
    if (size == 0)
        return 0;
    client.SetSinks(TMMIHtmlSinks{&sinks, &sinks, &sinks});
    TMMIHtmlRequest request;
    request.m_Kind = kinds[(data[0] & 0x7F) % 6];
    request.m_Succeeded = (data[0] & 0x80) == 0;
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    client.OnReply(reply, request);
    // The lookup's rule: a player's own id or nothing.
    const TPlayerLookupReply lookup = ParsePlayerLookupReply(reply);
    if (lookup.m_Ok && (lookup.m_Player == NullElementID || (lookup.m_Player.GetLowPart() & 0x1FFF) != 0 ||
                        lookup.m_Player.GetHighWord() > 0xFF))
        __builtin_trap();
    return 0;
}

#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"

// The web host's replies as the interface reads them. A reply is searched as a whole,
// headers included, for "Key=" followed by its value; quoted values run to the next double
// quote, keep at most c_MaxQuotedBytes bytes and are UTF-8. Replies are outside input:
// anything missing, malformed or out of range gives the failure result.

inline constexpr size_t c_MaxQuotedBytes = 1997;

// Kind 1: "ServerOk=", "ServerData=%d.%d.%d.%x", "TimeDiff=", "MOTD=\"...\"", in that order;
// what the parse did not reach stays 0.
struct TServerStatusReply
{
    bool m_Ok = false;  // all four were read
    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Build = 0;
    uint32_t m_Compatibility = 0;
    bool m_Online = false;  // TimeDiff below 20
    std::u16string m_Motd;
};
TServerStatusReply ParseServerStatusReply(std::string_view reply);

// Kind 2: "PlayerID=%I64X", optional "ClanName=\"...\"" and "FullName=\"...\"". A reply without
// a readable player id is refused: its clan would belong to nobody.
struct TClanInfoReply
{
    bool m_Ok = false;
    TUniqueID m_Player;
    std::u16string m_ClanName;
    std::u16string m_FullName;
};
TClanInfoReply ParseClanInfoReply(std::string_view reply);

// Kind 6: "Ok=" and "ResultStr=\"...\"".
struct TCreateResultReply
{
    bool m_Ok = false;  // both were read
    int32_t m_Result = 0;
    std::u16string m_Text;
};
TCreateResultReply ParseCreateResultReply(std::string_view reply);

// Kind 7: "PlayerID=%I64X", taken only when it names a player: not null, low 13 bits clear,
// the high part within 8 bits.
struct TPlayerLookupReply
{
    bool m_Ok = false;
    TUniqueID m_Player;
};
TPlayerLookupReply ParsePlayerLookupReply(std::string_view reply);

#pragma once
#include <cstdint>
#include <string_view>
#include "bedrock/identity/TUniqueID.h"
#include "faceplate/FaceplateExport.h"

class CMsg;

// The chat line a player sends (message 128): from the local player to one element, with the
// kind that tells the server how far it goes. The body is built field by field; the text is cut
// to what the body holds and always ends with a zero.
class FACEPLATE_API CChatMsg
{
public:
    static constexpr uint16_t c_Type = 128;
    static constexpr uint32_t c_Size = 297;  // header and the registered 256-byte body
    static constexpr size_t c_MaxChars = 117;
    static constexpr uint32_t c_FixedBody = 22;  // ids, kind and the closing zero
    enum TKind : int32_t
    {
        ckPrivate = 0,
        ckEveryone = 1,
        ckSystem = 3,
        ckFriends = 5,
    };

    // The message addressed to `sender`'s element, null when none could be made.
    static CMsg* Build(const TUniqueID& sender, const TUniqueID& recipient, int32_t kind, std::u16string_view text);
    // Build and send; false when nothing went.
    static bool Send(const TUniqueID& sender, const TUniqueID& recipient, int32_t kind, std::u16string_view text);
};

/*
 * Turns login requests and login answers into control frames and back. An encoder checks the text
 * limits, writes the fields into a payload and appends it to the caller's buffer behind a flagged
 * length word. A decoder takes the payload without that word, checks the kind, reads the fields in
 * the same order and insists that nothing is left over. Results are built in a local object and
 * handed over only when the whole payload is accepted, so a refused one leaves the caller's object
 * as it was.
 */
#include "wirebus/transport/CControlFrame.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"

namespace
{
// Wraps a finished payload in its length word.
void AppendFrame(const std::vector<uint8_t>& payload, std::vector<uint8_t>& out)
{
    // The length word counts the payload only, with the control flag set on top of it. The frame
    // goes to the end of `out`, so whatever the buffer already holds is kept.
    std::vector<uint8_t> frame;
    CByteWriter writer(frame);
    writer.WriteU32(CControlFrame::c_ControlFlag | static_cast<uint32_t>(payload.size()));
    writer.WriteBytes(payload.data(), payload.size());
    out.insert(out.end(), frame.begin(), frame.end());
}

// A length of `lengthBytes` (1 or 2) and that many bytes, at most `limit`.
bool ReadText(CByteReader& reader, size_t lengthBytes, size_t limit, std::string& out, TControlVerdict& verdict)
{
    size_t length = 0;
    uint8_t length8 = 0;
    uint16_t length16 = 0;
    // Only the reader that fits lengthBytes runs, so exactly one or two bytes are consumed.
    if (lengthBytes == 1 ? !reader.ReadU8(length8) : !reader.ReadU16(length16))
    {
        verdict = cvTooShort;
        return false;
    }
    length = lengthBytes == 1 ? length8 : length16;
    // Checked before the string is allocated, so a large announced length costs no memory.
    if (length > limit)
    {
        verdict = cvFieldTooLong;
        return false;
    }
    std::string text(length, '\0');
    if (!reader.ReadBytes(text.data(), length))
    {
        verdict = cvTooShort;
        return false;
    }
    // `out` changes only on success. The verdict is not set here in that case; CheckEnd does so
    // once the whole payload has been read.
    out = std::move(text);
    return true;
}

// Numeric fields are read without checking each result, so a short payload may first be noticed
// here through Failed(). That test comes first, so missing bytes are reported as such and not as a
// question of leftovers.
bool CheckEnd(const CByteReader& reader, TControlVerdict& verdict)
{
    if (reader.Failed())
    {
        verdict = cvTooShort;
        return false;
    }
    if (reader.GetRemaining() != 0)
    {
        verdict = cvTrailingBytes;
        return false;
    }
    verdict = cvAccepted;
    return true;
}

// Consumes the two kind bytes and leaves the reader at the first field. A payload too short to
// hold a kind is reported as too short, not as the wrong kind.
bool CheckKind(CByteReader& reader, uint16_t wanted, TControlVerdict& verdict)
{
    uint16_t kind = 0;
    if (!reader.ReadU16(kind))
    {
        verdict = cvTooShort;
        return false;
    }
    if (kind != wanted)
    {
        verdict = cvWrongKind;
        return false;
    }
    return true;
}
}  // namespace

const char* CControlFrame::DescribeVerdict(TControlVerdict verdict)
{
    switch (verdict)
    {
    case cvAccepted: return "accepted";
    case cvTooShort: return "a field runs past the end";
    case cvTrailingBytes: return "bytes after the last field";
    case cvWrongKind: return "another kind of control frame";
    case cvFieldTooLong: return "a text beyond its limit";
    }
    // Reached only by a value outside the listed verdicts.
    return "?";
}

// Looks at the first two bytes only and checks nothing else. 0 stands for a payload too short to
// have a kind, so it cannot be told apart from a kind written as 0.
uint16_t CControlFrame::GetKind(const uint8_t* payload, size_t size)
{
    CByteReader reader(payload, size);
    uint16_t kind = 0;
    return reader.ReadU16(kind) ? kind : 0;
}

bool CControlFrame::EncodeLoginRequest(const TLoginRequest& request, std::vector<uint8_t>& out)
{
    // Refused before anything is written, so `out` is unchanged when the result is false.
    if (request.m_Name.size() > c_MaxAccountChars || request.m_Password.size() > c_MaxAccountChars ||
        request.m_Host.size() > c_MaxHostChars)
        return false;
    std::vector<uint8_t> payload;
    CByteWriter writer(payload);
    writer.WriteU16(c_LoginRequest);
    // The casts depend on the limits checked above: the account limit must fit in 8 bits and the
    // host limit in 16. Otherwise a length of 256 would be stored as 0.
    writer.WriteU8(static_cast<uint8_t>(request.m_Name.size()));
    writer.WriteBytes(request.m_Name.data(), request.m_Name.size());
    writer.WriteU8(static_cast<uint8_t>(request.m_Password.size()));
    writer.WriteBytes(request.m_Password.data(), request.m_Password.size());
    writer.WriteU32(request.m_Compatibility);
    writer.WriteU32(request.m_Checksum);
    writer.WriteU16(static_cast<uint16_t>(request.m_Host.size()));
    writer.WriteBytes(request.m_Host.data(), request.m_Host.size());
    AppendFrame(payload, out);
    return true;
}

bool CControlFrame::EncodeLoginAnswer(const TLoginAnswer& answer, std::vector<uint8_t>& out)
{
    if (answer.m_Text.size() > c_MaxAnswerText || answer.m_SuggestedName.size() > c_MaxSuggestedName)
        return false;
    std::vector<uint8_t> payload;
    CByteWriter writer(payload);
    writer.WriteU16(c_LoginAnswer);
    writer.WriteI32(answer.m_Code);
    // The 64-bit id travels as two halves, low one first: 0x0000000100000002 is written as 2 and
    // then 1.
    writer.WriteU32(static_cast<uint32_t>(answer.m_PlayerId));
    writer.WriteU32(static_cast<uint32_t>(answer.m_PlayerId >> 32));
    writer.WriteU16(answer.m_Value);
    writer.WriteU16(static_cast<uint16_t>(answer.m_Text.size()));
    writer.WriteBytes(answer.m_Text.data(), answer.m_Text.size());
    // Counts 16-bit units, not bytes: a name of 5 units is a length byte of 5 followed by 10
    // bytes.
    writer.WriteU8(static_cast<uint8_t>(answer.m_SuggestedName.size()));
    for (char16_t unit : answer.m_SuggestedName)
        writer.WriteU16(static_cast<uint16_t>(unit));
    AppendFrame(payload, out);
    return true;
}

bool CControlFrame::DecodeLoginRequest(const uint8_t* payload, size_t size, TLoginRequest& out,
                                       TControlVerdict& verdict)
{
    CByteReader reader(payload, size);
    if (!CheckKind(reader, c_LoginRequest, verdict))
        return false;
    TLoginRequest request;
    if (!ReadText(reader, 1, c_MaxAccountChars, request.m_Name, verdict) ||
        !ReadText(reader, 1, c_MaxAccountChars, request.m_Password, verdict))
        return false;
    // These results are not tested on the spot; a payload that ends here is refused by one of the
    // checks that follow.
    reader.ReadU32(request.m_Compatibility);
    reader.ReadU32(request.m_Checksum);
    if (!ReadText(reader, 2, c_MaxHostChars, request.m_Host, verdict))
        return false;
    if (!CheckEnd(reader, verdict))
        return false;
    out = std::move(request);
    return true;
}

bool CControlFrame::DecodeLoginAnswer(const uint8_t* payload, size_t size, TLoginAnswer& out,
                                      TControlVerdict& verdict)
{
    CByteReader reader(payload, size);
    if (!CheckKind(reader, c_LoginAnswer, verdict))
        return false;
    TLoginAnswer answer;
    uint32_t low = 0, high = 0;
    uint8_t nameLength = 0;
    reader.ReadI32(answer.m_Code);
    reader.ReadU32(low);
    reader.ReadU32(high);
    reader.ReadU16(answer.m_Value);
    if (!ReadText(reader, 2, c_MaxAnswerText, answer.m_Text, verdict))
        return false;
    if (!reader.ReadU8(nameLength))
    {
        verdict = cvTooShort;
        return false;
    }
    // Tested before the resize, and in units like the length that was written.
    if (nameLength > c_MaxSuggestedName)
    {
        verdict = cvFieldTooLong;
        return false;
    }
    answer.m_SuggestedName.resize(nameLength);
    for (char16_t& unit : answer.m_SuggestedName)
    {
        // Starts at 0 so that a failed read never leaves the unit undefined; CheckEnd then refuses
        // the payload.
        uint16_t value = 0;
        reader.ReadU16(value);
        unit = static_cast<char16_t>(value);
    }
    if (!CheckEnd(reader, verdict))
        return false;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    answer.m_PlayerId = (uint64_t(high) << 32) | low;
    out = std::move(answer);
    return true;
}

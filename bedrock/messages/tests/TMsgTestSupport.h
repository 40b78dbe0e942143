/*
 * Gives message tests a logger that remembers what it receives, a factory for messages with chosen
 * bodies, and a builder for those bodies. A test usually creates the factory and the logger,
 * builds bytes with TBody or a plain vector, and passes them to WithBody. It then runs the code
 * under test and asks the logger what was reported. Recording, counting and clearing share one
 * lock, so code on other threads may log meanwhile.
 */
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "bedrock/identity/TUniqueID.h"
#include "bedrock/messages/MsgHelpers.h"
#include "groundwork/allocator/CAllocator.h"
#include "groundwork/logger/CLogger.h"
#include "wirebus/CMsg.h"

// Keeps every line and binary record whatever its severity, and installs itself as the
// process logger for its lifetime.
class TRecordingLogger : public CLogger
{
public:
    struct TRecord
    {
        int m_Module;
        int m_Severity;
        uint32_t m_Id;
        std::vector<uint64_t> m_Arguments;
    };

    // Remembers the logger it replaces, and the destructor puts that one back. Nested recorders
    // must therefore end in reverse order of creation, or GLogger is left pointing at one that is
    // gone.
    TRecordingLogger() : m_Previous(GLogger) { GLogger = this; }
    ~TRecordingLogger() override { GLogger = m_Previous; }

    void SetLogFileName(const char*) override {}
    // Module and severity are dropped and the text is copied, so the caller may reuse its buffer.
    // The text must not be null.
    void WriteLine(int, int, const char* text) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Lines.push_back(text);
    }
    void WriteRecord(int module, int severity, uint32_t id, uint32_t count, const uint64_t* arguments) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Copies the count values, so the caller's array need not outlive the call.
        m_Records.push_back({module, severity, id, std::vector<uint64_t>(arguments, arguments + count)});
    }
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return lsDebug; }

    // Lines that contain `text`.
    size_t Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        size_t n = 0;
        // Counts lines, not occurrences: a line that contains the text twice adds one.
        for (const std::string& line : m_Lines)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    size_t CountRecords(uint32_t id) const
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        size_t n = 0;
        for (const TRecord& record : m_Records)
            n += record.m_Id == id ? 1 : 0;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Lines.clear();
        m_Records.clear();
    }

    // Public for direct inspection, but m_Lock is private, so read these two lists only when no
    // other thread can be logging.
    std::vector<std::string> m_Lines;
    std::vector<TRecord> m_Records;

private:
    CLogger* m_Previous;
    // Mutable because the const counting methods must lock it too.
    mutable std::mutex m_Lock;
};

// Messages for handlers under test, built without a communication object: any id, any body
// (variable-size, so SetDataLen works up to the given maximum). Every message must be freed
// (CMsg_delete) before the factory goes.
class TMsgFactory
{
public:
    // Sets the chunk size, so neither maxBody in New nor the body given to WithBody may exceed 400
    // bytes.
    static constexpr uint32_t c_MaxBody = 400;

    CMsg* New(uint16_t id, uint16_t maxBody, uint32_t serial = 0, TUniqueID target = NullElementID)
    {
        CMsg* msg = CMsg::Construct(m_Allocator.GetChunk(0), c_Chunk, static_cast<uint16_t>(id | CMsg::c_VariableSizeFlag),
                                    maxBody, 0, "Test", 1);
        msg->SetSerial(serial);
        SetTargetElementID(*msg, target);
        return msg;
    }
    CMsg* WithBody(uint16_t id, const std::vector<uint8_t>& body, uint32_t serial = 0,
                   TUniqueID target = NullElementID)
    {
        // The maximum is the exact size of the given bytes, and no SetDataLen call follows; a test
        // that wants a shorter body has to set the length itself.
        CMsg* msg = New(id, static_cast<uint16_t>(body.size()), serial, target);
        for (size_t i = 0; i < body.size(); ++i)
            msg->GetBody()[i] = body[i];
        return msg;
    }
    // True once each message has been deleted; tests call it last to catch a leaked one.
    bool AllFree() const { return m_Allocator.GetAvailableChunks() == m_Allocator.GetTotalChunks(); }

private:
    static constexpr uint32_t c_Chunk = MsgChunkBytes(CMsg::c_HeaderSize + c_MaxBody);
    CAllocator m_Allocator{c_Chunk, 16, 16, 0, 0, "Test Messages"};
};

// Little-endian body builder.
class TBody
{
public:
    // Keeps the low eight bits only, which U16 relies on when it passes its value unmasked.
    TBody& U8(uint32_t v)
    {
        m_Bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    TBody& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    // U32(0x01020304) appends 04 03 from the low half, then 02 01 from the shifted one.
    TBody& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    // Eight bytes, low word first, the same layout ReadBodyID expects.
    TBody& Id(TUniqueID id) { return U32(id.m_Low).U32(id.m_High); }
    TBody& Zeros(size_t n)
    {
        m_Bytes.insert(m_Bytes.end(), n, 0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    // Lets a builder chain be passed straight to WithBody. The reference points into the builder,
    // so it must not be kept after a temporary one ends.
    operator const std::vector<uint8_t>&() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

/*
 * Writes and reads the packed form of a set of config files: a header, then each name and content
 * with its length in front, then a CRC-32 of everything before it. BuildPackFromIndex collects the
 * files and BuildPackImage lays them out; ParsePackImage checks and unpacks the result, and
 * returns the stored checksum as the signature.
 */
#include "groundwork/config/CPackedFile.h"
#include "groundwork/checksum/Checksum.h"
#include "groundwork/logger/Assert.h"
#include "platform/bytes/CByteReader.h"
#include "platform/bytes/CByteWriter.h"
#include "platform/files/CPathResolver.h"

namespace
{
constexpr uint8_t c_Magic[4] = {'Z', 'Q', 'P', 'K'};
// Magic, version, count and checksum; each file adds at least its two lengths and one name byte.
constexpr size_t c_FixedSize = 16;
constexpr size_t c_MinEntrySize = 9;

bool Refuse(const char* source, const char* why)
{
    LogRecoverable(lmGroundwork, "Packed file %s refused: %s", source ? source : "", why);
    return false;
}
}  // namespace

// Entries are not checked here. Names must be non-empty and lengths within c_MaxNameLength and
// c_MaxContentLength, or ParsePackImage refuses the image. One file "a" holding "xyz" takes 12 + 4
// + 1 + 4 + 3 + 4 = 28 bytes.
std::vector<uint8_t> BuildPackImage(const std::vector<TPackedEntry>& entries)
{
    std::vector<uint8_t> image;
    CByteWriter writer(image);
    writer.WriteBytes(c_Magic, sizeof(c_Magic));
    writer.WriteU32(c_PackVersion);
    writer.WriteU32(static_cast<uint32_t>(entries.size()));
    for (const TPackedEntry& entry : entries)
    {
        writer.WriteU32(static_cast<uint32_t>(entry.m_Name.size()));
        writer.WriteBytes(entry.m_Name.data(), entry.m_Name.size());
        writer.WriteU32(static_cast<uint32_t>(entry.m_Content.size()));
        writer.WriteBytes(entry.m_Content.data(), entry.m_Content.size());
    }
    const size_t body = writer.GetPosition();
    writer.WriteU32(DSCalc(image.data(), body));
    image.resize(writer.GetPosition());
    return image;
}

// On refusal, out and signature keep their old values, as both are set only after the last check.
bool ParsePackImage(const uint8_t* data, size_t size, const char* source, std::vector<TPackedEntry>& out,
                    uint32_t& signature)
{
    if (!data || size < c_FixedSize)
        return Refuse(source, "shorter than its header");
    CByteReader reader(data, size - 4);  // the body, without the checksum
    uint8_t magic[4] = {};
    uint32_t version = 0, count = 0;
    reader.ReadBytes(magic, sizeof(magic));
    reader.ReadU32(version);
    reader.ReadU32(count);
    if (magic[0] != c_Magic[0] || magic[1] != c_Magic[1] || magic[2] != c_Magic[2] || magic[3] != c_Magic[3])
        return Refuse(source, "not a packed data file");
    if (version != c_PackVersion)
        return Refuse(source, "unknown version");

    CByteReader tail(data + size - 4, 4);
    uint32_t stored = 0;
    tail.ReadU32(stored);
    // Checked after magic and version, so a file of another kind or version is reported as such
    // and not as corrupt.
    if (DSCalc(data, size - 4) != stored)
        return Refuse(source, "checksum mismatch (truncated or corrupt)");
    // Bounds the count before reserve uses it. A 28-byte pack can hold at most (28 - 16) / 9 = 1
    // file.
    if (count > (size - c_FixedSize) / c_MinEntrySize)
        return Refuse(source, "file count larger than the pack");

    std::vector<TPackedEntry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t nameLength = 0, contentLength = 0;
        // Each length is compared with the bytes remaining before the string is resized, so a
        // wrong length cannot cause a large allocation.
        if (!reader.ReadU32(nameLength) || nameLength == 0 || nameLength > c_MaxNameLength ||
            nameLength > reader.GetRemaining())
            return Refuse(source, "bad name length");
        TPackedEntry entry;
        entry.m_Name.resize(nameLength);
        reader.ReadBytes(entry.m_Name.data(), nameLength);
        if (reader.GetRemaining() < 4 || !reader.ReadU32(contentLength) || contentLength > c_MaxContentLength ||
            contentLength > reader.GetRemaining())
            return Refuse(source, "bad content length");
        entry.m_Content.resize(contentLength);
        // An empty file is valid and has nothing to read.
        if (contentLength)
            reader.ReadBytes(entry.m_Content.data(), contentLength);
        entries.push_back(std::move(entry));
    }
    if (reader.Failed() || reader.GetRemaining() != 0)
        return Refuse(source, "bytes left after the last file");
    out = std::move(entries);
    signature = stored;
    return true;
}

// Unlike CFileConfiguration::LoadIndex, one unreadable file fails the whole build, and image is
// then left untouched. The names are those ReadIndexFile gives, so a file is registered under the
// same name from the pack as from the index.
bool BuildPackFromIndex(std::string_view indexName, TIndexKind kind, const char* baseDirectory,
                        std::vector<uint8_t>& image)
{
    std::vector<TIndexEntry> listed;
    if (!ReadIndexFile(indexName, kind, baseDirectory, listed))
        return false;
    std::vector<TPackedEntry> entries;
    for (const TIndexEntry& file : listed)
    {
        TPackedEntry entry;
        entry.m_Name = file.m_Name;
        if (!ReadWholeTextFile(file.m_DiskPath, entry.m_Content))
        {
            GLog(lmGroundwork, lsSevere, "Configuration: cannot read %s listed in %s", file.m_DiskPath, indexName);
            return false;
        }
        if (entry.m_Content.size() > c_MaxContentLength || entry.m_Name.size() > c_MaxNameLength)
        {
            GLog(lmGroundwork, lsSevere, "Configuration: %s is too large to pack", file.m_DiskPath);
            return false;
        }
        entries.push_back(std::move(entry));
    }
    image = BuildPackImage(entries);
    return true;
}

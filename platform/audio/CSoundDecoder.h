#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSoundBuffer;
struct TAlDevice;

// A decoded sound file: the samples as recorded and, for a file of more than one channel,
// their mono mix-down (the same buffer for a mono file). Positioned voices need mono.
struct TDecodedSound
{
    std::string m_Path;  // the resolved path it was read from
    std::shared_ptr<const CSoundBuffer> m_AsRecorded;
    std::shared_ptr<const CSoundBuffer> m_Mono;
};

enum TDecodeResult
{
    drOk = 0,
    drMissing,     // no such file
    drUnreadable,  // not a sound file libsndfile decodes, or a damaged one
    drTooLarge,    // more samples than a buffer holds
    drNoBuffer,    // the device refused the samples
};

struct TDecodeError
{
    TDecodeResult m_Result = drOk;
    int m_Code = 0;  // libsndfile's or OpenAL's error number
    std::string m_Text;
};

// Decodes sound files with libsndfile (WAV PCM and ADPCM, Ogg Vorbis, FLAC, and whatever
// else it reads) into buffers of one device, cached by resolved path: a file asked for again
// is not read again, and the same file gives the same sound. Used on the playing thread.
class CSoundDecoder
{
public:
    // Samples per buffer at most (about six minutes of stereo at 44100 Hz).
    static constexpr uint64_t c_MaxSamples = 32u * 1024u * 1024u;

    explicit CSoundDecoder(std::shared_ptr<TAlDevice> device);
    ~CSoundDecoder();
    CSoundDecoder(const CSoundDecoder&) = delete;
    CSoundDecoder& operator=(const CSoundDecoder&) = delete;

    // The sound of the file at `path` (resolved: backslashes, any case); null with the reason.
    std::shared_ptr<const TDecodedSound> Load(std::string_view path, TDecodeError& error);
    // Drops a sound from the cache (what plays it keeps it); false when it was not cached.
    bool Release(const TDecodedSound* sound);
    void Clear();
    size_t GetCachedCount() const { return m_Cache.size(); }
    // Changes whenever a sound leaves the cache, so a holder of a sound it looked up knows
    // whether a new look-up could answer otherwise.
    uint32_t GetVersion() const { return m_Version; }
    // Files read so far (cache misses that opened a file).
    uint32_t GetFileReads() const { return m_FileReads; }

    // Reads a whole file as interleaved 16-bit samples, without a device.
    [[nodiscard]] static bool ReadSamples(const std::string& resolvedPath, std::vector<int16_t>& samples,
                                          uint32_t& channels, uint32_t& sampleRate, TDecodeError& error);
    // The mean of each frame's channels.
    static std::vector<int16_t> MixDownToMono(const std::vector<int16_t>& samples, uint32_t channels);

private:
    std::shared_ptr<TAlDevice> m_Device;
    std::map<std::string, std::shared_ptr<const TDecodedSound>> m_Cache;  // by resolved path
    // The paths as asked for, so a sound asked for again by the same name skips resolving.
    std::map<std::string, std::shared_ptr<const TDecodedSound>, std::less<>> m_ByRequest;
    uint32_t m_FileReads = 0;
    uint32_t m_Version = 0;
};

/*
 * Turns a sound file into device buffers and remembers the result under two keys. Load looks up
 * the path as asked, then the resolved path, and only then has ReadSamples decode the file,
 * MixDownToMono fold its channels and CSoundBuffer upload it. Both maps share one TDecodedSound,
 * so Release and Clear must take it out of both. Failures are not remembered: asking again tries
 * the file again.
 */
#include "platform/audio/CSoundDecoder.h"
#include <sndfile.h>
#include <cerrno>
#include <sys/stat.h>
#include "platform/audio/CSoundBuffer.h"
#include "platform/files/CPathResolver.h"

namespace
{
constexpr uint32_t c_MaxChannels = 8;
constexpr uint32_t c_MaxSampleRate = 384000;
constexpr sf_count_t c_ReadFrames = 4096;

// Returns false so that a caller can fill in the error and fail in one statement.
bool Refuse(TDecodeError& error, TDecodeResult result, int code, std::string text)
{
    error.m_Result = result;
    error.m_Code = code;
    error.m_Text = std::move(text);
    return false;
}
}  // namespace

CSoundDecoder::CSoundDecoder(std::shared_ptr<TAlDevice> device) : m_Device(std::move(device)) {}

CSoundDecoder::~CSoundDecoder() = default;

bool CSoundDecoder::ReadSamples(const std::string& resolvedPath, std::vector<int16_t>& samples,
                                uint32_t& channels, uint32_t& sampleRate, TDecodeError& error)
{
    struct stat status
    {
    };
    // Checked before libsndfile opens the path, so a missing file or a directory gives drMissing
    // and not drUnreadable.
    if (stat(resolvedPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return Refuse(error, drMissing, ENOENT, "no such file");
    SF_INFO info{};
    SNDFILE* file = sf_open(resolvedPath.c_str(), SFM_READ, &info);
    // With no handle to ask, a null one gives the error of the failed open.
    if (!file)
        return Refuse(error, drUnreadable, sf_error(nullptr), sf_strerror(nullptr));
    if (info.channels <= 0 || static_cast<uint32_t>(info.channels) > c_MaxChannels || info.samplerate <= 0 ||
        static_cast<uint32_t>(info.samplerate) > c_MaxSampleRate)
    {
        sf_close(file);
        return Refuse(error, drUnreadable, SF_ERR_UNRECOGNISED_FORMAT,
                      "channel count or sample rate out of range");
    }
    // Float data past full scale would wrap when read as integers.
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    channels = static_cast<uint32_t>(info.channels);
    sampleRate = static_cast<uint32_t>(info.samplerate);
    samples.clear();
    // The header's frame count is not trusted: read in steps up to the limit.
    std::vector<int16_t> block(static_cast<size_t>(c_ReadFrames) * channels);
    for (;;)
    {
        // Counts frames, not samples: a full step of a stereo file is 4096 frames, or 8192 values.
        const sf_count_t got = sf_readf_short(file, block.data(), c_ReadFrames);
        if (got <= 0)
            break;
        const size_t count = static_cast<size_t>(got) * channels;
        // Tested before the insert, so the vector never grows past the limit; exactly c_MaxSamples
        // still passes.
        if (samples.size() + count > c_MaxSamples)
        {
            sf_close(file);
            return Refuse(error, drTooLarge, 0, "more samples than a sound buffer holds");
        }
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // A read that fails ends the loop just as the end of the file does, so the error tells them
    // apart. It is taken before sf_close, which ends the handle.
    const int failure = sf_error(file);
    std::string failureText = failure ? sf_strerror(file) : "";
    sf_close(file);
    if (failure != SF_ERR_NO_ERROR)
        return Refuse(error, drUnreadable, failure, failureText);
    if (samples.empty())
        return Refuse(error, drUnreadable, SF_ERR_MALFORMED_FILE, "the file holds no samples");
    return true;
}

std::vector<int16_t> CSoundDecoder::MixDownToMono(const std::vector<int16_t>& samples, uint32_t channels)
{
    if (channels <= 1)
        return samples;
    std::vector<int16_t> mono(samples.size() / channels);
    for (size_t frame = 0; frame < mono.size(); ++frame)
    {
        int32_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c)
            sum += samples[frame * channels + c];
        // Integer division rounds toward zero: 100 and -103 sum to -3 and give -1. The mean of
        // 16-bit values fits 16 bits again, so no clipping is needed.
        mono[frame] = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
    }
    return mono;
}

std::shared_ptr<const TDecodedSound> CSoundDecoder::Load(std::string_view path, TDecodeError& error)
{
    // A cache hit returns with drOk, whatever the caller's error held before.
    error = TDecodeError{};
    if (auto asked = m_ByRequest.find(path); asked != m_ByRequest.end())
        return asked->second;
    const std::string resolved = ResolvePath(path);
    if (auto found = m_Cache.find(resolved); found != m_Cache.end())
    {
        // The file is cached under another spelling; noting this one lets the next request skip
        // resolving.
        m_ByRequest.emplace(std::string(path), found->second);
        return found->second;
    }
    std::vector<int16_t> samples;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    // Counted before the read, so a read that fails counts too.
    ++m_FileReads;
    if (!ReadSamples(resolved, samples, channels, sampleRate, error))
        return nullptr;
    auto sound = std::make_shared<TDecodedSound>();
    sound->m_Path = resolved;
    std::string why;
    int code = 0;
    // Only mono and stereo play as recorded; more channels play as their mix-down.
    if (channels > 2)
    {
        samples = MixDownToMono(samples, channels);
        // Set before the frames are counted: 12000 samples of 6 channels become 2000 mono samples,
        // which are 2000 frames.
        channels = 1;
    }
    const uint64_t frames = samples.size() / channels;
    sound->m_AsRecorded =
        CSoundBuffer::Create(m_Device, samples.data(), frames, channels, sampleRate, why, code);
    if (!sound->m_AsRecorded)
    {
        Refuse(error, drNoBuffer, code, why);
        return nullptr;
    }
    if (channels == 1)
    {
        sound->m_Mono = sound->m_AsRecorded;
    }
    else
    {
        const std::vector<int16_t> mono = MixDownToMono(samples, channels);
        sound->m_Mono = CSoundBuffer::Create(m_Device, mono.data(), frames, 1, sampleRate, why, code);
        if (!sound->m_Mono)
        {
            Refuse(error, drNoBuffer, code, why);
            // The sound is not cached yet, so its stereo buffer is freed with it.
            return nullptr;
        }
    }
    m_Cache.emplace(resolved, sound);
    m_ByRequest.emplace(std::string(path), sound);
    return sound;
}

bool CSoundDecoder::Release(const TDecodedSound* sound)
{
    if (!sound)
        return false;
    auto found = m_Cache.find(sound->m_Path);
    // The path alone is not enough: after a release and a new load, the same path holds another
    // sound, which an old pointer must not drop.
    if (found == m_Cache.end() || found->second.get() != sound)
        return false;
    m_Cache.erase(found);
    ++m_Version;
    // Several spellings may lead to this sound, and one left behind would let Load go on returning
    // it. The pointer is only compared here, since the last erase may free the sound.
    for (auto asked = m_ByRequest.begin(); asked != m_ByRequest.end();)
        asked = asked->second.get() == sound ? m_ByRequest.erase(asked) : std::next(asked);
    return true;
}

void CSoundDecoder::Clear()
{
    m_ByRequest.clear();
    m_Cache.clear();
    ++m_Version;
}

/*
 * Checks the path from a sound file on disk to decoded samples, OpenAL buffers and the decoder's
 * cache, along with the wildcard file search and the WAV writer. Most tests write files with known
 * contents into a temporary folder, load them and compare the result with what was written. The
 * decoder belongs to the fixture's output, which is opened anew for each test, so counts of file
 * reads and cached sounds are not carried from one test to the next.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "platform/audio/CAudioOutput.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/CSoundDecoder.h"
#include "platform/audio/SoundFileSearch.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/tests/AudioTestFiles.h"
#include "platform/files/CPathResolver.h"

namespace
{
using AudioTestFiles::TFolder;

class CSoundDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_Output = CAudioOutput::Open(aokCapture, error);
        ASSERT_NE(m_Output, nullptr) << error;
        ForgetResolvedPaths();
    }
    CSoundDecoder& Decoder() { return m_Output->GetDecoder(); }
    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Declared before the output, so the folder is removed only after the output and its decoder
    // are gone.
    TFolder m_Folder;
    std::unique_ptr<CAudioOutput> m_Output;
};

TEST_F(CSoundDecoderTest, EachFormatDecodesIntoBuffersOfItsLengthAndRate)
{
    // A mono tone of 4410 samples, or 0.2 seconds at the 22050 rate used below.
    const std::vector<int16_t> tone = AudioTestFiles::Sine(4410);
    const struct
    {
        const char* m_Name;
        int m_Format;
        bool m_Lossless;
    } formats[] = {
        {"pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, false},
        {"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, false},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
    };
    for (const auto& format : formats)
    {
        SCOPED_TRACE(format.m_Name);
        ASSERT_TRUE(AudioTestFiles::Write(m_Folder / format.m_Name, format.m_Format, 1, 22050, tone));
        std::vector<int16_t> samples;
        uint32_t channels = 0, rate = 0;
        TDecodeError error;
        ASSERT_TRUE(CSoundDecoder::ReadSamples(m_Folder / format.m_Name, samples, channels, rate, error))
            << error.m_Text;
        EXPECT_EQ(channels, 1u);
        EXPECT_EQ(rate, 22050u);
        // ADPCM pads its last block.
        EXPECT_GE(samples.size(), tone.size());
        // Leaves room for the padding of a block codec while still catching a decoder that returns
        // far too much.
        EXPECT_LE(samples.size(), tone.size() + 2048);
        if (format.m_Lossless)
        {
            // Only the lossless formats must return the exact samples; the others are held to
            // length, channels and rate.
            EXPECT_TRUE(std::equal(tone.begin(), tone.end(), samples.begin()));
        }
        auto sound = Decoder().Load(m_Folder / format.m_Name, error);
        ASSERT_NE(sound, nullptr) << error.m_Text;
        EXPECT_EQ(sound->m_AsRecorded->GetSampleRate(), 22050u);
        // The file is mono, so its number of samples is also its number of frames.
        EXPECT_EQ(sound->m_AsRecorded->GetFrames(), samples.size());
        // A mono file needs no mix-down, so both pointers refer to the same buffer.
        EXPECT_EQ(sound->m_Mono, sound->m_AsRecorded);
    }
}

TEST_F(CSoundDecoderTest, AStereoFileGetsAMonoMixDownBesideItsRecordedSamples)
{
    std::vector<int16_t> stereo;
    for (int i = 0; i < 1000; ++i)
    {
        stereo.push_back(1000);
        stereo.push_back(3001);
    }
    ASSERT_TRUE(AudioTestFiles::WriteWav(m_Folder / "st.wav", 2, stereo));
    TDecodeError error;
    auto sound = Decoder().Load(m_Folder / "st.wav", error);
    ASSERT_NE(sound, nullptr) << error.m_Text;
    EXPECT_EQ(sound->m_AsRecorded->GetChannels(), 2u);
    EXPECT_EQ(sound->m_Mono->GetChannels(), 1u);
    EXPECT_EQ(sound->m_Mono->GetFrames(), 1000u);
    // Each frame becomes the mean of its channels: (1000 + 3001) / 2 = 2000.5 loses its half and
    // gives 2000, and (-4 + 2) / 2 gives -1.
    EXPECT_EQ(CSoundDecoder::MixDownToMono({1000, 3001, -4, 2}, 2), (std::vector<int16_t>{2000, -1}));
}

TEST_F(CSoundDecoderTest, TheCacheKeysOnTheResolvedPathAndReadsAFileOnce)
{
    std::filesystem::create_directories(m_Folder / "Sounds");
    ASSERT_TRUE(AudioTestFiles::WriteWav(m_Folder / "Sounds/Click.wav", 1, AudioTestFiles::Sine(441)));
    TDecodeError error;
    auto first = Decoder().Load(m_Folder / "Sounds/Click.wav", error);
    ASSERT_NE(first, nullptr);
    // Another spelling of the same file, then the file gone: both from the cache.
    EXPECT_EQ(Decoder().Load(m_Folder.Path() + "\\SOUNDS\\click.WAV", error), first);
    std::filesystem::remove(m_Folder / "Sounds/Click.wav");
    EXPECT_EQ(Decoder().Load(m_Folder / "Sounds/Click.wav", error), first);
    // Three loads, one of them under another spelling and one after the file was deleted, cost a
    // single read and made a single entry.
    EXPECT_EQ(Decoder().GetFileReads(), 1u);
    EXPECT_EQ(Decoder().GetCachedCount(), 1u);
    // Released, the next load reads the disk again (and finds nothing).
    EXPECT_TRUE(Decoder().Release(first.get()));
    // The entry is already gone, so a second release reports false. The pointer is still valid
    // because `first` shares ownership of the sound.
    EXPECT_FALSE(Decoder().Release(first.get()));
    // The file was deleted above, so only a leftover cache entry could still produce a sound here.
    EXPECT_EQ(Decoder().Load(m_Folder / "Sounds/Click.wav", error), nullptr);
    EXPECT_EQ(error.m_Result, drMissing);
    // What still holds the sound keeps its buffer.
    EXPECT_NE(first->m_AsRecorded->GetName(), 0u);
}

TEST_F(CSoundDecoderTest, MissingAndMalformedFilesAreRefusedWithTheirReason)
{
    // The bytes of a valid file, from which the damaged ones are made.
    std::vector<uint8_t> wav;
    {
        ASSERT_TRUE(AudioTestFiles::WriteWav(m_Folder / "good.wav", 1, AudioTestFiles::Sine(441)));
        std::ifstream in(m_Folder / "good.wav", std::ios::binary);
        wav.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<uint8_t> badRate = wav;
    badRate[24] = badRate[25] = badRate[26] = badRate[27] = 0;  // the fmt chunk's sample rate
    // Twenty bytes hold the 12-byte RIFF header and the 8-byte header of the fmt chunk, but none
    // of that chunk's contents.
    WriteBytes(m_Folder / "header.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 20));
    WriteBytes(m_Folder / "noise.wav", std::vector<uint8_t>(300, 0x5A));
    WriteBytes(m_Folder / "empty.wav", {});
    WriteBytes(m_Folder / "rate.wav", badRate);
    // A folder with a sound file's name must count as missing, not as unreadable.
    std::filesystem::create_directories(m_Folder / "folder.wav");
    const struct
    {
        const char* m_Name;
        TDecodeResult m_Result;
    } cases[] = {{"missing.wav", drMissing}, {"folder.wav", drMissing}, {"header.wav", drUnreadable}, {"noise.wav", drUnreadable}, {"empty.wav", drUnreadable}, {"rate.wav", drUnreadable}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.m_Name);
        TDecodeError error;
        EXPECT_EQ(Decoder().Load(m_Folder / row.m_Name, error), nullptr);
        EXPECT_EQ(error.m_Result, row.m_Result);
        EXPECT_FALSE(error.m_Text.empty());
    }
    // Refused files must leave no entry behind in the cache.
    EXPECT_EQ(Decoder().GetCachedCount(), 0u);
}

TEST(SoundFileSearchTest, WildcardsMatchWithoutRegardToCase)
{
    // A star also matches nothing, as in sel.wav, while a question mark takes exactly one
    // character. For abcabd against *abd, the match that begins at the first "ab" fails at "c", so
    // the star has to be widened and tried again. The pattern must cover the whole name, which is
    // why walk.wav.bak does not match *.wav.
    const struct
    {
        const char* m_Name;
        const char* m_Pattern;
        bool m_Matches;
    } cases[] = {{"sel1.wav", "sel*.wav", true},
                 {"SEL2.WAV", "sel*.wav", true},
                 {"sel.wav", "sel*.wav", true},
                 {"select.ogg", "sel*.wav", false},
                 {"a1.wav", "a?.wav", true},
                 {"a12.wav", "a?.wav", false},
                 {"x.wav", "*", true},
                 {"abcabd", "*abd", true},
                 {"abc", "abc*d", false},
                 {"Walk.WAV", "walk.wav", true},
                 {"walk.wav.bak", "*.wav", false}};
    for (const auto& row : cases)
        EXPECT_EQ(MatchesSoundFilePattern(row.m_Name, row.m_Pattern), row.m_Matches)
            << row.m_Name << " " << row.m_Pattern;
}

TEST(SoundFileSearchTest, FindsTheMatchingFilesOfADirectoryNamedInAnyCase)
{
    TFolder folder;
    // The innermost folder is named like a sound file so that the search has a directory to leave
    // out.
    std::filesystem::create_directories(folder / "Units/Hero/sub.wav");
    // The 24 bytes are not valid audio: the search goes by name and reports the size without
    // decoding.
    for (const char* name : {"sel1.wav", "SEL2.WAV", "other.wav"})
        std::ofstream(folder / (std::string("Units/Hero/") + name)) << std::string(24, 'x');
    ForgetResolvedPaths();
    const std::vector<TFoundSoundFile> found = FindSoundFiles(folder.Path() + "\\units\\HERO\\sel*.wav");
    ASSERT_EQ(found.size(), 2u);
    // Plain byte order would put SEL2.WAV first, because capitals sort before small letters; the
    // expected order disregards case.
    EXPECT_EQ(found[0].m_Name, "sel1.wav");
    EXPECT_EQ(found[1].m_Name, "SEL2.WAV");
    EXPECT_EQ(found[0].m_Size, 24u);
    EXPECT_EQ(FindSoundFiles(folder.Path() + "/Units/Hero/*.wav").size(), 3u);  // not the folder
    EXPECT_TRUE(FindSoundFiles(folder.Path() + "/Nowhere/*.wav").empty());
    // Nothing follows the last slash, so there is no pattern to match and the result is empty.
    EXPECT_TRUE(FindSoundFiles(folder.Path() + "/Units/Hero/").empty());
}
}  // namespace

namespace
{
TEST_F(CSoundDecoderTest, TheProjectsOwnWavWriterReadsBackSampleExact)
{
    // The left channel climbs from -15000 to 14900 and the right falls from 0 to -299, so swapped
    // channels, lost signs or shifted frames would all show up.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 300; ++i)
    {
        stereo.push_back(static_cast<int16_t>(i * 100 - 15000));
        stereo.push_back(static_cast<int16_t>(-i));
    }
    ASSERT_TRUE(WriteWavFile(m_Folder / "own.wav", 2, 22050, stereo));
    std::vector<int16_t> samples;
    uint32_t channels = 0, rate = 0;
    TDecodeError error;
    ASSERT_TRUE(CSoundDecoder::ReadSamples(m_Folder / "own.wav", samples, channels, rate, error))
        << error.m_Text;
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(samples, stereo);
    // The scale is 32767: 0.5 gives 16383.5, rounded to 16384. Values outside -1 to 1 are clamped
    // first, so -2.0 gives -32767.
    EXPECT_EQ(FloatSamplesTo16({0.5f, -2.0f, 1.5f}), (std::vector<int16_t>{16384, -32767, 32767}));
}
}  // namespace

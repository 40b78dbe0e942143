/*
 * Tests how the interface-sound player registers files per type, subtype and kind, picks one of
 * them for an element and plays it. Most cases stop at the pick and need no audio output: they
 * write files of chosen sizes, register them by pattern and move a virtual clock by hand. File
 * size matters because durations derive from it, and a duration decides how long an element counts
 * as busy. The last case initialises the output and listens to the mix.
 */
#include <filesystem>
#include "faceplate/sound/CZqMMISnd.h"
#include "faceplate/sound/TSoundElement.h"
#include "faceplate/sound/TSoundPosition.h"
#include "faceplate/sound/tests/TSoundFixture.h"

namespace
{
// The interface-sound player with a virtual clock and a random source the test sets.
class CZqMMISndTest : public TSoundFixture
{
protected:
    void SetUp() override
    {
        TSoundFixture::SetUp();
        // The lambda reads m_Next at each call, so a test can change the next random value after
        // the player is built.
        m_Player = std::make_unique<CZqMMISnd>(&m_Clock, [this] { return m_Next; });
    }
    void TearDown() override
    {
        m_Player->Close();
        m_Player.reset();
        TSoundFixture::TearDown();
    }
    // A file of exactly `bytes` bytes (a WAV header and silence).
    void WriteSized(const std::string& name, size_t bytes)
    {
        // A sample takes 2 bytes and the header 44, so 1244 bytes hold 600 samples. The size must
        // be even and at least 44: an odd one comes out a byte short, a smaller one wraps around
        // in the unsigned subtraction.
        WriteSound(name, Constant(static_cast<uint32_t>((bytes - 44) / 2), 0));
    }
    std::string Pick(int kind, const TSoundElement& element)
    {
        const char* name = m_Player->SndGetFname(kind, element);
        return name ? name : "(none)";
    }
    static TSoundElement Element(uint32_t low, uint8_t type = 40, uint8_t subType = 3)
    {
        TSoundElement element;
        element.m_ID = TUniqueID{low, 0};
        element.m_Type = type;
        element.m_SubType = subType;
        return element;
    }

    std::unique_ptr<CZqMMISnd> m_Player;
    uint32_t m_Next = 0;
};

TEST_F(CZqMMISndTest, APatternAddsEachMatchWithItsDirectoryOnceWithItsDuration)
{
    WriteSized("Units/Hero/sel1.wav", 1244);
    WriteSized("Units/Hero/SEL2.WAV", 2444);
    WriteSized("Units/Hero/other.wav", 444);
    m_Player->RegisterSound(40, 3, 1, "Units\\Hero\\sel*.wav");
    const TMMISoundEntry* entry = m_Player->FindEntry(40, 3, 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_Names, (std::vector<std::string>{"Units\\Hero\\sel1.wav", "Units\\Hero\\SEL2.WAV"}));
    // Both values equal the file size divided by 12 and rounded down: 1244 gives 103, 2444 gives
    // 203.
    EXPECT_EQ(entry->m_Durations, (std::vector<int>{103, 203}));
    // An index of -1 means that nothing has been picked from the entry yet.
    EXPECT_EQ(entry->m_Current, -1);
    // Again, in another case, and with words that match nothing: nothing more.
    m_Player->RegisterSound(40, 3, 1, "Units\\Hero\\sel*.wav  units\\hero\\SEL1.WAV nothing*.wav");
    EXPECT_EQ(entry->GetCount(), 2);
    m_Player->RegisterSound(40, 3, 1, "Units/Hero/other.wav");
    EXPECT_EQ(entry->m_Names.back(), "Units/Hero/other.wav");
    m_Player->RegisterSound(40, 3, 1, nullptr);
    m_Player->RegisterSound(40, 3, 1, "");
    EXPECT_EQ(entry->GetCount(), 3);
}

TEST_F(CZqMMISndTest, AnEntryKeepsFiftyFilesAndTooLongPatternsAreRefused)
{
    // Creates f100 to f150, 51 files in name order. The first 50 fill the entry, so f149 is the
    // last one kept and f150 is the one named in the log.
    for (int i = 0; i < 51; ++i)
        WriteSized("Many/f" + std::to_string(100 + i) + ".wav", 100);
    m_Player->RegisterSound(40, 3, 5, "Many\\f*.wav");
    const TMMISoundEntry* entry = m_Player->FindEntry(40, 3, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetCount(), 50);
    EXPECT_EQ(entry->m_Names.back(), "Many\\f149.wav");
    EXPECT_EQ(CountLines("Many\\f150.wav and further ones are dropped"), 1u);
    // With the 20 characters of the sounds folder the pattern has 270 and is refused. The entry
    // for this kind exists afterwards all the same, but empty.
    m_Player->RegisterSound(40, 3, 6, std::string(250, 'x').c_str());
    EXPECT_EQ(CountLines("is longer than 259 characters; it is ignored"), 1u);
    EXPECT_EQ(m_Player->FindEntry(40, 3, 6)->GetCount(), 0);
}

TEST_F(CZqMMISndTest, OutOfRangeRegistrationsAreRefusedWithOneLineEach)
{
    WriteSized("a.wav", 100);
    // Each row has a single bad value: a type, a subtype, then three kinds. Kinds 39 and 46 are
    // valid system sounds, but they cannot be registered for an element.
    const struct
    {
        int m_Type;
        int m_SubType;
        int m_Kind;
    } cases[] = {{97, 0, 1}, {0, 151, 1}, {40, 3, 39}, {40, 3, 46}, {40, 3, -1}};
    for (const auto& row : cases)
        m_Player->RegisterSound(static_cast<uint8_t>(row.m_Type), static_cast<uint8_t>(row.m_SubType),
                                row.m_Kind, "a.wav");
    EXPECT_EQ(CountLines("reached registed sound with unknown sound type"), 5u);
    EXPECT_TRUE(m_Log.Contains("unknown sound type 39 for element Type 40 Subtype 3 Requested name: a.wav"));
    EXPECT_EQ(m_Player->FindEntry(40, 3, 39), nullptr);
}

// The first pick at time 0 keeps the element busy for 103 ms. At 50 ms another kind is refused,
// and at 50 + 54 = 104 ms it is allowed. The busy state belongs to the element's id, so a second
// element of the same type may speak meanwhile.
TEST_F(CZqMMISndTest, AnElementSpeaksOneSoundAtATimeWhateverTheKind)
{
    WriteSized("sel.wav", 1244);  // 103 ms
    WriteSized("go.wav", 1244);
    m_Player->RegisterSound(40, 3, 1, "sel.wav");
    m_Player->RegisterSound(40, 3, 6, "go.wav");
    const TSoundElement unit = Element(0x2001);
    EXPECT_EQ(Pick(1, unit), "sel.wav");
    m_Clock.Advance(50);
    EXPECT_EQ(Pick(6, unit), "(none)");
    EXPECT_TRUE(
        m_Log.Contains("CZqMMISnd::SndGetFname(): more then 1 for sound sndUnitSelectMoveGo for type 40 "
                       "subtype 3 Element 2001\n"));
    EXPECT_EQ(Pick(1, Element(0x2002)), "sel.wav");  // another element is free
    m_Clock.Advance(54);
    EXPECT_EQ(Pick(6, unit), "go.wav");
    // Nothing registered: logged, and the element is free again once time moves.
    m_Clock.Advance(200);
    EXPECT_EQ(Pick(7, unit), "(none)");
    EXPECT_TRUE(m_Log.Contains("No parameters for sound sndUnitSelectAttack for type 40 subtype 3\n"));
    m_Clock.Advance(1);
    m_Player->PurgeBusy();
    EXPECT_EQ(m_Player->GetBusyCount(), 0u);
    // A type out of range is turned away before the element is marked busy, unlike the pick with
    // nothing registered above.
    EXPECT_EQ(Pick(1, Element(0x2003, 97)), "(none)");  // out of range: nothing, no busy entry
    EXPECT_EQ(m_Player->GetBusyCount(), 0u);
}

// Kind 2 steps through its files in order and wraps after the third, while kind 1 uses the random
// source, where the value 1 selects the second of two files. The s2 pick in between makes the next
// kind 2 request start at a1 again instead of going on to a3.
TEST_F(CZqMMISndTest, AlreadySelectedPlaysInOrderAndAnotherSoundStartsItOver)
{
    for (const char* name : {"a1.wav", "a2.wav", "a3.wav", "s1.wav", "s2.wav"})
        WriteSized(name, 56);  // 1 ms
    m_Player->RegisterSound(40, 3, 2, "a*.wav");
    m_Player->RegisterSound(40, 3, 1, "s*.wav");
    const TSoundElement unit = Element(0x2001);
    std::vector<std::string> picks;
    m_Next = 1;
    for (int kind : {2, 2, 1, 2, 2, 2, 2})
    {
        picks.push_back(Pick(kind, unit));
        // Moves past the end of the tiny file, so no pick is refused because the element is still
        // busy.
        m_Clock.Advance(10);
    }
    EXPECT_EQ(picks, (std::vector<std::string>{"a1.wav", "a2.wav", "s2.wav", "a1.wav", "a2.wav", "a3.wav",
                                               "a1.wav"}));
}

TEST_F(CZqMMISndTest, ElementAndSystemSoundsPlayOnTheCaptureOutput)
{
    // The key's value has two words and only the first names a file the test creates, so hearing
    // the sound shows that the first word is used.
    WriteDataFile("Sound.ini", "[System Sounds]\nsndSystemNewMine=mine.wav ignored.wav\n");
    ASSERT_EQ(m_Player->Init(), 0);
    CZqAudioSegment::SetSearchDirectory("..\\DataFiles\\Sounds\\");
    WriteSound("mine.wav", Constant(4410, 9000));
    WriteSound("hello.wav", Constant(4410, 9000));
    m_Player->RegisterSound(40, 3, 1, "hello.wav");
    m_Player->PlayForElement(1, Element(0x2001), nullptr);
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    // Ends the element's sound and renders past it, so the next level check cannot be met by
    // hello.wav.
    m_Player->Stop();
    (void)Render(100);
    m_Player->PlaySystemSound(40, nullptr);
    EXPECT_GT(Left(Render(100), 50), 0.0f);
    EXPECT_TRUE(CZqAudioSegment::IsSegmentPlaying(m_Player->GetCurrentSegment()));
    // A system sound without a file logs and plays nothing.
    m_Player->PlaySystemSound(45, nullptr);
    EXPECT_TRUE(m_Log.Contains("CZqMMISnd::SndGetFname(): No parameters for sound file sndSystemChat\n"));
    EXPECT_TRUE(m_Log.Contains("AudioPlayFile: Empty sound file name"));
}
}  // namespace

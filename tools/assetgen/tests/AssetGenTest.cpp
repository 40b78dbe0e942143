/*
 * Runs the asset generators into scratch folders and checks the results by reading them back. The
 * fixtures generate their files afresh for each test, call ForgetResolvedPaths once the files
 * exist, and delete the folder afterwards. The tests compare the fresh files with the committed
 * ones in folders given by build macros, repeat runs to see that the bytes stay the same, and load
 * models, cursors, sounds and pictures through the readers. CursorWriterTest works in memory
 * alone, and one test leaves pictures in test-output below the working directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "faceplate/graphics/objects/K3OModel.h"
#include "platform/files/CPathResolver.h"
#include "platform/image/ImageFile.h"
#include "tools/assetgen/AssetGen.h"
#include "tools/assetgen/AssetMmi.h"
#include "tools/assetgen/AssetMmiWindows.h"
#include "tools/assetgen/AssetModels.h"
#include "tools/assetgen/AssetSounds.h"
#include "tools/assetgen/CursorWriter.h"
#include "tools/assetgen/MmiAtlas.h"
#include "platform/audio/CSoundDecoder.h"
#include "platform/files/Profile.h"
#include "platform/image/DxtDecoder.h"
#include "platform/image/PngWriter.h"
#include "platform/window/CursorFile.h"

namespace
{
namespace fs = std::filesystem;

// Lists the regular files directly in the folder and does not go into subfolders. A missing folder
// makes the iterator throw, so it cannot pass for an empty one.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

// Every file below `folder`, by its path relative to it.
std::set<std::string> FilesBelow(const std::string& folder)
{
    std::set<std::string> names;
    // generic_string writes forward slashes, so the relative names from two folders can be
    // compared as they are.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), folder).generic_string());
    return names;
}

// Goes by the extension, in lower case as written here. It decides how files are compared: images
// by what they decode to, everything else by its bytes.
bool IsImage(const std::string& name)
{
    const std::string extension = fs::path(name).extension().string();
    return extension == ".png" || extension == ".jpg" || extension == ".bmp" || extension == ".tga" ||
           extension == ".dds";
}

// Generates the sample media anew for each test. A fatal failure in SetUp skips the test body, but
// TearDown still removes the folder.
class AssetGenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time out of each other's
        // folder.
        m_Out = (fs::temp_directory_path() / ("qv-assetgen-" + std::to_string(getpid()))).string();
        // A run that was killed may have left a folder under the same number, and FilesIn would
        // count its files as generated.
        fs::remove_all(m_Out);
        ASSERT_TRUE(GenerateSampleMedia(m_Out));
        ForgetResolvedPaths();
    }
    void TearDown() override { fs::remove_all(m_Out); }

    std::string m_Out;
};

// Checks names in both directions before contents, so a file that was added, dropped or changed on
// one side alone is reported by name. After a deliberate change to the generator the committed
// files have to be written again.
TEST_F(AssetGenTest, TheCommittedMediaAreWhatTheGeneratorWrites)
{
    const std::set<std::string> generated = FilesIn(m_Out);
    const std::set<std::string> committed = FilesIn(QV_MEDIA_DIR);
    for (const std::string& name : generated)
        EXPECT_TRUE(committed.count(name)) << name << " is generated but not committed";
    for (const std::string& name : committed)
        EXPECT_TRUE(generated.count(name)) << name << " is committed but not generated";
    for (const std::string& name : generated)
    {
        // Already reported above; trying to read it would end the test at the ASSERT and hide the
        // files after it.
        if (!committed.count(name))
            continue;
        const std::string mine = m_Out + "/" + name;
        const std::string theirs = std::string(QV_MEDIA_DIR) + "/" + name;
        if (IsImage(name))
        {
            TImage a;
            TImage b;
            ASSERT_TRUE(ReadImageFile(mine, a)) << name;
            ASSERT_TRUE(ReadImageFile(theirs, b)) << name;
            EXPECT_EQ(a.m_Width, b.m_Width) << name;
            EXPECT_EQ(a.m_Height, b.m_Height) << name;
            EXPECT_EQ(a.m_Format, b.m_Format) << name;
            // For the .dds files these are the compressed blocks, not decoded colours, so the
            // encoder has to produce the same blocks too.
            EXPECT_TRUE(a.m_Pixels == b.m_Pixels) << name << " differs in its pixels";
        }
        else
        {
            std::vector<uint8_t> a;
            std::vector<uint8_t> b;
            ASSERT_TRUE(ReadWholeFile(mine, a)) << name;
            ASSERT_TRUE(ReadWholeFile(theirs, b)) << name;
            EXPECT_TRUE(a == b) << name << " differs";
        }
    }
}

// Names the files that must exist whatever the committed folder holds, so a file dropped from both
// sides is still noticed here.
TEST_F(AssetGenTest, TheListedTexturesAreThereAndReadable)
{
    const std::set<std::string> generated = FilesIn(m_Out);
    for (const char* name : {"Shadow.png", "circle-green.png", "circle-green-3.png", "circle-highlight.png",
                             "circle-highlight-1.png", "Water.fca", "Water00.png", "Water07.png", "Rock.dds",
                             "Glass.dds", "Sand.jpg", "Grass.bmp", "Bark.tga", "Dirt.ref", "SampleUnit.png",
                             "SampleUnit-3.png", "SampleHouse-self.png", "SampleHouse-foe.png", "SampleMetal.png",
                             "SampleTree.png", "SampleShield.png", "SampleBanner.png", "SampleBanner-3.png",
                             "PathMarker.png", "TargetMarker.png", "Particles.png", "SampleRock.png", "Wave.png"})
        EXPECT_TRUE(generated.count(name)) << name;
    // The water frames run from 00 to 07, so a ninth one would mean that the count has changed.
    EXPECT_FALSE(generated.count("Water08.png"));
    // One sample for each storage format that matters here: two block-compressed ones, one without
    // alpha and one with it.
    struct TCase
    {
        const char* name;
        TGfxFormat format;
    } formats[] = {{"Rock.dds", gfDxt1}, {"Glass.dds", gfDxt5}, {"Sand.jpg", gfX8R8G8B8}, {"Bark.tga", gfA8R8G8B8}};
    for (const TCase& c : formats)
    {
        TImage image;
        ASSERT_TRUE(ReadImageFile(m_Out + "/" + c.name, image)) << c.name;
        EXPECT_EQ(image.m_Format, c.format) << c.name;
        EXPECT_EQ(image.m_Width, 64u) << c.name;
    }
    // A second run writes the same bytes.
    const std::string again = m_Out + "-again";
    // This folder lies beside m_Out and not in it, so TearDown does not reach it and the test
    // removes it itself.
    ASSERT_TRUE(GenerateSampleMedia(again));
    // Compares bytes for images as well: both runs use the same writers, so even the file headers
    // have to agree.
    for (const std::string& name : generated)
    {
        std::vector<uint8_t> a;
        std::vector<uint8_t> b;
        ASSERT_TRUE(ReadWholeFile(m_Out + "/" + name, a));
        ASSERT_TRUE(ReadWholeFile(again + "/" + name, b));
        EXPECT_TRUE(a == b) << name;
    }
    fs::remove_all(again);
}

// The client's reader takes every model the generator writes; the figure has what the unit
// draws need in both layouts.
TEST_F(AssetGenTest, TheModelsReadBackThroughTheClientsReader)
{
    const char* models[] = {"SampleUnit.k3o", "SampleUnitV3.k3o", "SampleHouse.k3o", "SampleRuin.k3o",
                            "SampleTree.k3o", "SampleSword.k3o", "SampleShield.k3o", "SampleBanner.k3o",
                            "SampleMissile.k3o", "SamplePlaceholder.k3o", "SampleRock.k3o",
                            "SampleAnimal.k3o", "SampleLair.k3o"};
    for (const char* name : models)
    {
        TK3OModel model;
        ASSERT_TRUE(ReadK3OFile(m_Out + "/" + name, TK3OLoadSettings{2.0f, 0.f}, model)) << name;
        // The model must have some extent in x and rise above z = 0, which catches a file that
        // loads but holds no usable shape.
        EXPECT_GT(model.m_BoxMax.x - model.m_BoxMin.x, 0.f) << name;
        EXPECT_GT(model.m_BoxMax.z, 0.f) << name;
        // The model names its texture without an extension, so the test adds .png before looking
        // for the file.
        const std::string texture = model.m_Texture;
        EXPECT_TRUE(fs::exists(m_Out + "/" + texture + ".png")) << name << " names texture " << texture;
    }

    // The range keeps the figure's level of detail within bounds; further down the count read from
    // the file must match this number exactly.
    const size_t triangles = FigureTriangleCount();
    EXPECT_GE(triangles, 250u);
    EXPECT_LE(triangles, 350u);
    TK3OModel unit, old;
    ASSERT_TRUE(ReadK3OFile(m_Out + "/SampleUnit.k3o", TK3OLoadSettings{}, unit));
    ASSERT_TRUE(ReadK3OFile(m_Out + "/SampleUnitV3.k3o", TK3OLoadSettings{}, old));
    EXPECT_FLOAT_EQ(unit.m_Version, 0.04f);
    EXPECT_FLOAT_EQ(old.m_Version, 0.03f);
    EXPECT_EQ(size_t(unit.m_FaceCount), triangles);
    EXPECT_TRUE(unit.m_Animated);
    for (int animation : {gaStand, gaWalk, gaAttack, gaDie, gaDead, gaCast})
    {
        const TK3OAnimation& a = unit.m_Animations[size_t(animation)];
        EXPECT_GT(a.m_Frames, 0) << animation;
        // Vertices of all frames lie in one array, one entry per frame and vertex: 10 frames of
        // 200 vertices would need 2000.
        EXPECT_EQ(a.m_Vertices.size(), size_t(a.m_Frames) * size_t(unit.m_VertexCount)) << animation;
        EXPECT_EQ(a.m_RootTrack.size(), size_t(a.m_Frames)) << animation;
        // A set, so neither order nor repeats matter. The comparison is exact: a missing kind
        // fails, and so does one too many.
        std::set<int> links;
        for (const TK3OLink& link : a.m_Links)
            links.insert(link.m_Kind);
        EXPECT_EQ(links, (std::set<int>{LinkWeapon, LinkShield, LinkBanner, LinkFirePos})) << animation;
        // Sparks only while casting.
        const TK3OEmitterTrack& sparks = a.m_Emitters[0];
        ASSERT_EQ(sparks.m_Active.size(), size_t(a.m_Frames)) << animation;
        const bool anyActive = std::find(sparks.m_Active.begin(), sparks.m_Active.end(), 1) != sparks.m_Active.end();
        // Works both ways: casting must have at least one active frame, and the other five
        // animations must have none.
        EXPECT_EQ(anyActive, animation == gaCast) << animation;
        EXPECT_EQ(old.m_Animations[size_t(animation)].m_Frames, a.m_Frames) << animation;
    }
    // An animation that the file does not carry reads back with no vertices.
    EXPECT_TRUE(unit.m_Animations[gaStandShowOff].m_Vertices.empty());
    ASSERT_EQ(unit.m_EmitterGroups, (std::vector<std::string>{"sparks"}));
    // The two layouts carry the same figure.
    ASSERT_EQ(old.m_VertexCount, unit.m_VertexCount);
    // The sizes are asserted first, because the loop indexes both arrays with the same i.
    ASSERT_EQ(old.m_TexCoords.size(), unit.m_TexCoords.size());
    for (size_t i = 0; i < unit.m_TexCoords.size(); ++i)
    {
        EXPECT_FLOAT_EQ(old.m_TexCoords[i].u, unit.m_TexCoords[i].u);
        EXPECT_FLOAT_EQ(old.m_TexCoords[i].v, unit.m_TexCoords[i].v);
    }
    // Compared exactly and not within a tolerance, so both layouts must bring back the very same
    // float.
    EXPECT_EQ(old.m_Animations[gaWalk].m_Vertices[7].z, unit.m_Animations[gaWalk].m_Vertices[7].z);
    // Walking moves the legs along y.
    EXPECT_GT(unit.m_WalkRate, 1.0f / unit.m_Animations[gaStand].m_Time);

    TK3OModel house;
    ASSERT_TRUE(ReadK3OFile(m_Out + "/SampleHouse.k3o", TK3OLoadSettings{}, house));
    ASSERT_EQ(house.m_Animations[gaStand].m_Parts.size(), 1u);
    EXPECT_EQ(house.m_Animations[gaStand].m_Parts[0].m_Type, 18);
    EXPECT_EQ(house.m_Animations[gaStand].m_Parts[0].m_Subtype, 1);
    EXPECT_EQ(house.m_Animations[gaStand].m_Parts[0].m_RotationMode, 1);
    EXPECT_FLOAT_EQ(house.m_BaseWidth, 4.5f);
    // Smoke rises from the chimney top, above the ridge.
    ASSERT_EQ(house.m_EmitterGroups, (std::vector<std::string>{"smoke"}));
    const TK3OEmitterTrack& smoke = house.m_Animations[gaStand].m_Emitters[0];
    ASSERT_EQ(smoke.m_Active, (std::vector<uint8_t>{1}));
    ASSERT_EQ(smoke.m_Matrices.size(), 1u);
    // Element 14 is the z part of the matrix's translation, here the height of the emitter. It may
    // lie at most 0.05 below the top of the model's box.
    EXPECT_GT(smoke.m_Matrices[0].m[14], house.m_BoxMax.z - 0.05f);
    // Its part is drawn every frame; a tree has nothing that moves.
    EXPECT_TRUE(house.m_Animated);
    TK3OModel tree;
    ASSERT_TRUE(ReadK3OFile(m_Out + "/SampleTree.k3o", TK3OLoadSettings{}, tree));
    EXPECT_FALSE(tree.m_Animated);
}

// Cells 0 to 15 are 32 pixels wide, the rest 16; every cell holds something to see.
TEST_F(AssetGenTest, TheParticleSheetHasItsCells)
{
    TImage sheet;
    ASSERT_TRUE(ReadImageFile(m_Out + "/Particles.png", sheet));
    // The size is asserted before any pixel is read, since alphaAt counts with a fixed row length
    // of 256 and does no range check.
    ASSERT_EQ(sheet.m_Width, 256u);
    ASSERT_EQ(sheet.m_Height, 256u);
    auto alphaAt = [&](uint32_t x, uint32_t y) { return sheet.m_Pixels[(size_t(y) * 256 + x) * 4 + 3]; };
    // 208 cells are 16 large ones in two rows of eight and 192 small ones in twelve rows of
    // sixteen. The small ones start at y = 64: cell 16 lies at (0, 64) and cell 207 at (240, 240),
    // which fills the sheet exactly.
    for (int32_t cell = 0; cell < 208; ++cell)
    {
        const uint32_t size = cell < 16 ? 32 : 16;
        const uint32_t x = cell < 16 ? uint32_t(cell % 8) * 32 : uint32_t((cell - 16) % 16) * 16;
        const uint32_t y = cell < 16 ? uint32_t(cell / 8) * 32 : 64 + uint32_t((cell - 16) / 16) * 16;
        // The strongest alpha in the cell; an empty cell would leave it at 0.
        uint8_t most = 0;
        for (uint32_t dy = 0; dy < size; ++dy)
            for (uint32_t dx = 0; dx < size; ++dx)
                most = std::max(most, alphaAt(x + dx, y + dy));
        EXPECT_GT(most, 128) << "cell " << cell;
        // The cell's corner is clear, so neighbouring cells do not bleed into each other.
        EXPECT_LT(alphaAt(x, y), 16) << "cell " << cell;
    }
}
}  // namespace

// Stands outside the unnamed namespace but can still use its fixture, because both are in the same
// source file.
TEST_F(AssetGenTest, TerrainAtlasAndAlphaMasks)
{
    TImage atlas;
    ASSERT_TRUE(ReadImageFile(m_Out + "/Terrains.png", atlas));
    EXPECT_EQ(atlas.m_Width, 256u);
    EXPECT_EQ(atlas.m_Height, 256u);
    TImage masks;
    ASSERT_TRUE(ReadImageFile(m_Out + "/TerrainAlpha.png", masks));
    ASSERT_EQ(masks.m_Width, 256u);
    const auto alpha = [&](uint32_t x, uint32_t y) {
        uint32_t texel;
        // Copied out because the byte buffer need not be aligned for a uint32_t. Alpha is the
        // fourth byte of the pixel and so, on a little-endian machine, the top byte of the number.
        std::memcpy(&texel, masks.m_Pixels.data() + (size_t(y) * masks.m_Width + x) * 4, 4);
        return texel >> 24;
    };
    // Column 15 covers the whole cell, column 0 nothing; column 1 only near corner (0, 0).
    for (uint32_t row = 0; row < 16; ++row)
    {
        // Cells are 16 pixels square and are sampled at their middle: column 15 at x = 15 * 16 + 8
        // = 248, column 0 at x = 8.
        EXPECT_EQ(alpha(15 * 16 + 8, row * 16 + 8), 255u) << row;
        EXPECT_EQ(alpha(8, row * 16 + 8), 0u) << row;
        // Compares the two opposite corners of the cell in column 1, x = 16 against x = 31, and
        // asks for a falling alpha, not for exact values.
        EXPECT_GT(alpha(16 + 0, row * 16 + 0), alpha(16 + 15, row * 16 + 15)) << row;
    }
}

namespace
{
// Like the fixture above, for the sounds. Here mkdtemp creates a new empty folder under a name not
// yet in use, so nothing has to be cleared first.
class AssetGenSoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp overwrites the six X in place.
        char pattern[] = "/tmp/qv-assetgen-sounds-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Out = pattern;
        ASSERT_TRUE(GenerateSampleSounds(m_Out));
        ForgetResolvedPaths();
    }
    void TearDown() override { fs::remove_all(m_Out); }

    std::string m_Out;
};

TEST_F(AssetGenSoundsTest, TheCommittedSoundsAreWhatTheGeneratorWritesAndTheyDecode)
{
    const std::set<std::string> generated = FilesBelow(m_Out);
    const std::set<std::string> committed = FilesBelow(QV_SOUNDS_DIR);
    // One comparison of the whole sets covers both directions, and a failure prints both lists.
    EXPECT_EQ(generated, committed);
    for (const std::string& name : generated)
    {
        std::vector<uint8_t> a;
        std::vector<uint8_t> b;
        ASSERT_TRUE(ReadWholeFile(m_Out + "/" + name, a)) << name;
        // The missing name has failed above already, so the loop goes on to the files that can
        // still be compared.
        if (!committed.count(name))
            continue;
        ASSERT_TRUE(ReadWholeFile(std::string(QV_SOUNDS_DIR) + "/" + name, b)) << name;
        EXPECT_TRUE(a == b) << name << " differs";
        std::vector<int16_t> samples;
        uint32_t channels = 0, rate = 0;
        TDecodeError error;
        // Decodes the fresh file, not the committed one; the byte comparison just before ties the
        // two together.
        EXPECT_TRUE(CSoundDecoder::ReadSamples(m_Out + "/" + name, samples, channels, rate, error)) << name;
        EXPECT_EQ(channels, 1u) << name;
        // Small sample data: at most a few seconds each.
        EXPECT_LE(samples.size(), 22050u * 3) << name;
    }
}

// Each file Sound.ini names is a committed sound (the play list, the system sounds and the
// class sections' patterns).
TEST_F(AssetGenSoundsTest, SoundIniNamesOnlyCommittedSounds)
{
    // Sound.ini lies one level above the folder of sounds.
    const std::string ini = std::string(QV_SOUNDS_DIR) + "/../Sound.ini";
    auto exists = [](const std::string& name) {
        std::string path = std::string(QV_SOUNDS_DIR) + "/" + name;
        // Names with backslashes between folders have to be turned into forward slashes before the
        // path is looked up.
        std::replace(path.begin(), path.end(), '\\', '/');
        return fs::exists(ResolvePath(path));
    };
    // The count tells how many Wave keys are read below: 3 means Wave0, Wave1 and Wave2. Without
    // the key the default 0 fails the next check and the loop reads nothing.
    const int number = GetPrivateProfileInt("BackGround Sounds", "Number", 0, ini.c_str());
    EXPECT_EQ(number, 3);
    std::vector<std::string> names;
    for (int i = 0; i < number; ++i)
        names.push_back(GetPrivateProfileStdString("BackGround Sounds", ("Wave" + std::to_string(i)).c_str(), "", ini.c_str()));
    names.push_back(GetPrivateProfileStdString("BackGround Sounds", "loadingmusic", "", ini.c_str()));
    for (const char* kind : {"sndSystem", "sndSystemNewMine", "sndSystemNewUnits", "sndSystemDiplomaticChange",
                             "sndSystemContractEnded", "sndSystemMarketPlaceTransaction", "sndSystemChat",
                             "sndSystemMarker"})
        names.push_back(GetPrivateProfileStdString("System Sounds", kind, "", ini.c_str()));
    // The name is tested for being empty first, since an empty one would leave just the path of
    // the sounds folder itself.
    for (const std::string& name : names)
        EXPECT_TRUE(!name.empty() && exists(name)) << "Sound.ini names " << name;
}
}  // namespace

namespace
{
// Both files read back alike: images by their pixels (a writer's header may differ), every
// other file byte for byte.
void ExpectSameFile(const std::string& mine, const std::string& theirs, const std::string& name)
{
    // The ASSERT macros need a function that returns void, and here they leave just this helper. A
    // file that cannot be read is reported and the caller goes on with the next one.
    if (IsImage(name))
    {
        TImage a;
        TImage b;
        ASSERT_TRUE(ReadImageFile(mine, a)) << name;
        ASSERT_TRUE(ReadImageFile(theirs, b)) << name;
        EXPECT_EQ(a.m_Width, b.m_Width) << name;
        EXPECT_EQ(a.m_Height, b.m_Height) << name;
        EXPECT_EQ(a.m_Format, b.m_Format) << name;
        EXPECT_TRUE(a.m_Pixels == b.m_Pixels) << name << " differs in its pixels";
        return;
    }
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(mine, a)) << name;
    ASSERT_TRUE(ReadWholeFile(theirs, b)) << name;
    EXPECT_TRUE(a == b) << name << " differs";
}

// Runs both interface generators into two subfolders of a new folder, so the pictures can be
// listed without the window file among them.
class AssetGenMmiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qv-assetgen-mmi-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Out = pattern;
        ASSERT_TRUE(GenerateMmiPictures(m_Out + "/qel"));
        ASSERT_TRUE(GenerateMmiWindowFile(m_Out + "/mmi"));
        ForgetResolvedPaths();
    }
    void TearDown() override { fs::remove_all(m_Out); }

    std::string m_Out;
};

TEST_F(AssetGenMmiTest, TheCommittedInterfaceFilesAreWhatTheGeneratorWrites)
{
    const std::set<std::string> generated = FilesBelow(m_Out + "/qel");
    const std::set<std::string> committed = FilesBelow(QV_QEL_DIR);
    // Fonts of our own would lie in qel/fonts; the sample ships none.
    EXPECT_EQ(generated, committed);
    // Names on one side alone have been reported by the comparison of the sets, so contents are
    // checked just for files that both have.
    for (const std::string& name : generated)
        if (committed.count(name))
            ExpectSameFile(m_Out + "/qel/" + name, std::string(QV_QEL_DIR) + "/" + name, name);
    ExpectSameFile(m_Out + "/mmi/MMIWnd.dat", std::string(QV_DATA_DIR) + "/Lang/English/MMI/MMIWnd.dat", "MMIWnd.dat");

    // The pictures at their sizes and formats; a second run writes the same bytes.
    struct TCase
    {
        const char* m_Name;
        uint32_t m_Width;
        uint32_t m_Height;
        TGfxFormat m_Format;
    } cases[] = {{"MmiWnd.dds", 1024, 1024, gfDxt5}, {"MmiIcons.dds", 1024, 1024, gfDxt1}, {"MmiElementPics.dds", 512, 512, gfDxt1}, {"login_back.dds", 512, 512, gfDxt1}, {"loading00.jpg", 512, 384, gfX8R8G8B8}, {"loading06.jpg", 512, 384, gfX8R8G8B8}};
    // Checks the fresh files on their own, so a wrong size or format fails even if the committed
    // file has the same one.
    for (const TCase& c : cases)
    {
        TImage image;
        ASSERT_TRUE(ReadImageFile(m_Out + "/qel/" + c.m_Name, image)) << c.m_Name;
        EXPECT_EQ(image.m_Width, c.m_Width) << c.m_Name;
        EXPECT_EQ(image.m_Height, c.m_Height) << c.m_Name;
        EXPECT_EQ(image.m_Format, c.m_Format) << c.m_Name;
    }
    // Lies inside m_Out, so TearDown removes it, and beside qel, so it is not among the files
    // listed there.
    const std::string again = m_Out + "/again";
    ASSERT_TRUE(GenerateMmiPictures(again));
    for (const std::string& name : generated)
    {
        std::vector<uint8_t> a;
        std::vector<uint8_t> b;
        ASSERT_TRUE(ReadWholeFile(m_Out + "/qel/" + name, a));
        ASSERT_TRUE(ReadWholeFile(again + "/" + name, b));
        EXPECT_TRUE(a == b) << name;
    }
}

// What the window layer loads for the cursor table's fourteen entries (ten files).
TEST_F(AssetGenMmiTest, EveryCursorReadsBackThroughTheWindowLayer)
{
    // Entry by entry as the cursor table has it. crosstarget.ani stands there five times, so
    // fourteen entries come down to ten files.
    const char* const table[14] = {"normal.cur", "hourglass.ani", "crosstarget.ani", "attack.ani",
                                   "pick.ani", "pick_Greyed.cur", "dialog.ani", "crosstarget.ani",
                                   "crosstarget.ani", "crosstarget.ani", "enterplace.ani", "crosstarget.ani",
                                   "HelpEnabled.cur", "HelpDisabled.cur"};
    std::set<std::string> distinct(std::begin(table), std::end(table));
    EXPECT_EQ(distinct.size(), 10u);
    // Exact in both directions: a cursor file that no entry uses fails as well as a missing one.
    EXPECT_EQ(FilesIn(m_Out + "/qel/CRSRS"), distinct);
    // The pictures as drawn, by file name, are the reference for what the reader returns from the
    // files.
    std::map<std::string, TMmiCursor> built;
    for (const TMmiCursor& cursor : BuildMmiCursors())
        built[cursor.m_Name] = cursor;
    for (const std::string& name : distinct)
    {
        // Adds the file name to each failure below, as most of the checks do not print it
        // themselves.
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(m_Out + "/qel/CRSRS/" + name, bytes));
        TCursorImage image;
        const char* why = nullptr;
        ASSERT_TRUE(ReadCursorFile(bytes.data(), bytes.size(), name, image, why)) << (why ? why : "");
        ASSERT_EQ(built.count(name), 1u);
        // The reader returns a single picture, so for an animated file too it is compared with the
        // first frame.
        const TCursorImage& first = built[name].m_Frames.front();
        EXPECT_EQ(image.m_Width, 32u);
        EXPECT_EQ(image.m_Height, 32u);
        EXPECT_EQ(image.m_HotX, first.m_HotX);
        EXPECT_EQ(image.m_HotY, first.m_HotY);
        // The colours come back as drawn where the picture shows; clear pixels stay clear.
        size_t shown = 0;
        for (size_t i = 0; i < image.m_Pixels.size(); ++i)
        {
            const uint32_t drawn = first.m_Pixels[i];
            // A clear pixel has no colour to keep, so just its alpha is compared; for all others
            // the whole value must match.
            if ((drawn >> 24) == 0)
                EXPECT_EQ(image.m_Pixels[i] >> 24, 0u) << i;
            else
                EXPECT_EQ(image.m_Pixels[i], drawn) << i;
            // Counts pixels that are at least half opaque, so an almost invisible cursor fails
            // although it reads back correctly.
            shown += (drawn >> 24) >= 128;
        }
        EXPECT_GT(shown, 40u);
        // Ties the extension to the contents: .ani files have more than one frame, .cur files
        // exactly one.
        EXPECT_EQ(built[name].m_Frames.size() > 1, name.find(".ani") != std::string::npos);
    }
}

// The builders report a picture they cannot write by returning no bytes, so a caller has to test
// for an empty result.
TEST(CursorWriterTest, RefusesPicturesItCannotWrite)
{
    TCursorImage empty;
    EXPECT_TRUE(BuildCurFile(empty).empty());
    TCursorImage wrongSize;
    wrongSize.m_Width = 2;
    wrongSize.m_Height = 2;
    // A 2 by 2 picture needs four pixels and gets three.
    wrongSize.m_Pixels.resize(3);
    EXPECT_TRUE(BuildCurFile(wrongSize).empty());
    TCursorImage tooLarge;
    // One past the limit, with a pixel count that fits, so the size alone can be the reason for
    // the refusal.
    tooLarge.m_Width = c_MaxCursorSize + 1;
    tooLarge.m_Height = 1;
    tooLarge.m_Pixels.resize(tooLarge.m_Width);
    EXPECT_TRUE(BuildCurFile(tooLarge).empty());
    EXPECT_TRUE(BuildAniFile({}, 10).empty());
    // A single bad frame makes the whole animation fail; it is not left out.
    EXPECT_TRUE(BuildAniFile({wrongSize}, 10).empty());

    // An odd-sized frame is padded inside the list and the second frame still reads.
    TCursorImage small;
    small.m_Width = 3;
    small.m_Height = 1;
    // The last column, so a hot spot that was lost or reset to 0 would show.
    small.m_HotX = 2;
    // One opaque, one clear and one half transparent pixel; all three must come back bit for bit,
    // partial alpha included.
    small.m_Pixels = {0xFF102030, 0x00000000, 0x80FFFFFF};
    const std::vector<uint8_t> cur = BuildCurFile(small);
    TCursorImage back;
    const char* why = nullptr;
    ASSERT_TRUE(ReadCursorFile(cur.data(), cur.size(), "small.cur", back, why)) << (why ? why : "");
    EXPECT_EQ(back.m_Pixels, small.m_Pixels);
    EXPECT_EQ(back.m_HotX, 2u);
}

// Every picture decoded into test-output/ for a reader to look at, and the cursors' frames
// side by side (one row per file) on grey.
TEST_F(AssetGenMmiTest, ThePicturesAreWrittenOutForALook)
{
    // Relative to the working directory, and not removed afterwards, because the pictures are
    // meant to be looked at.
    fs::create_directories("test-output");
    // FilesIn does not enter subfolders, so the cursors in CRSRS are left out here and get a sheet
    // of their own below.
    for (const std::string& name : FilesIn(m_Out + "/qel"))
    {
        TImage image;
        ASSERT_TRUE(ReadImageFile(m_Out + "/qel/" + name, image)) << name;
        std::vector<uint8_t> pixels = image.m_Pixels;
        const bool compressed = image.m_Format == gfDxt1 || image.m_Format == gfDxt5;
        if (compressed)
        {
            // Compressed pictures hold blocks, so the copy is replaced by a buffer of four bytes
            // per pixel for the decoder to fill.
            pixels.assign(size_t(image.m_Width) * image.m_Height * 4, 0);
            ASSERT_TRUE(DecodeDxt(image.m_Format, image.m_Pixels.data(), image.m_Pixels.size(), image.m_Width,
                                  image.m_Height, pixels.data(), size_t(image.m_Width) * 4))
                << name;
        }
        const std::string png = "test-output/AssetGen-" + fs::path(name).stem().string() + ".png";
        // The last argument is false for gfX8R8G8B8, whose fourth byte is not an alpha value.
        EXPECT_TRUE(WritePngFile(png, pixels.data(), image.m_Width, image.m_Height, size_t(image.m_Width) * 4,
                                 image.m_Format != gfX8R8G8B8));
    }
    const std::vector<TMmiCursor> cursors = BuildMmiCursors();
    // Cells are 36 pixels, a 32 pixel cursor with a margin of 2 all round. The sheet has room for
    // four frames in a row, so a cursor with more would need a larger width here.
    const uint32_t width = 4 * 36, height = uint32_t(cursors.size()) * 36;
    std::vector<uint32_t> sheet(size_t(width) * height, 0xFF808080u);
    for (size_t row = 0; row < cursors.size(); ++row)
        for (size_t frame = 0; frame < cursors[row].m_Frames.size(); ++frame)
        {
            const TCursorImage& image = cursors[row].m_Frames[frame];
            for (uint32_t y = 0; y < image.m_Height; ++y)
                for (uint32_t x = 0; x < image.m_Width; ++x)
                {
                    const uint32_t c = image.m_Pixels[size_t(y) * image.m_Width + x];
                    if ((c >> 24) >= 128)
                        sheet[(row * 36 + 2 + y) * width + frame * 36 + 2 + x] = c | 0xFF000000u;
                }
        }
    // The numbers are handed over as bytes, which on a little-endian machine gives B, G, R, A. No
    // alpha is needed, since the ground and the copied pixels are all opaque.
    EXPECT_TRUE(WritePngFile("test-output/AssetGen-cursors.png", reinterpret_cast<const uint8_t*>(sheet.data()), width,
                             height, size_t(width) * 4, false));
}
}  // namespace

/*
 * Tests the file search, the affiliation sets, the use counts, runtime textures and the file name
 * helpers against real files in a temporary folder. Most tests write images whose names carry the
 * meaning, look a texture up and compare the file its device slot was loaded from. Uses taken
 * through Find end with the TTexture, while objects got from the content database are released by
 * hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "faceplate/graphics/textures/C3DAnimatedTexture.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"
#include "faceplate/graphics/textures/FileNames.h"
#include "faceplate/graphics/textures/tests/TextureTestSupport.h"

namespace fs = std::filesystem;

class C3DTextureObjectTest : public CTextureFixture
{
};

TEST_F(C3DTextureObjectTest, ExtensionsAreTriedInOrder)
{
    // The files are made in the reverse of the search order, so the order of creation cannot
    // produce the expected result.
    for (const char* extension : {".png", ".tga", ".bmp", ".jpg", ".dds"})
        Image(std::string("rock") + extension);
    for (const char* want : {"rock.dds", "rock.jpg", "rock.bmp", "rock.tga", "rock.png"})
    {
        TTexture texture = Find("rock");
        ASSERT_TRUE(texture) << want;
        EXPECT_FALSE(texture->IsAnimated());
        EXPECT_EQ(FileOf(texture.get()), want);
        EXPECT_EQ(texture->GetName(), "rock");
        // The use is given back before the file is deleted, so the next search starts with no
        // texture held. Each deletion uncovers the next extension: with rock.dds gone, rock.jpg is
        // found.
        texture.reset();
        Remove(want);
    }
    EXPECT_FALSE(Find("rock"));
    EXPECT_TRUE(m_Device.m_Log.Contains("Texture not found: rock"));

    // An animation wins over every image.
    Image("sea.dds");
    // Both sea.dds and the animation's frame exist; getting sea00.png shows that the ".fca" was
    // taken first.
    Image("sea00.png");
    Text("sea.fca", "[Animation]\nFrames=1\nFiles=sea??.png\n");
    TTexture sea = Find("sea");
    ASSERT_TRUE(sea);
    EXPECT_TRUE(sea->IsAnimated());
    EXPECT_EQ(FileOf(sea.get()), "sea00.png");
}

// A file that is there but does not decode is refused with one severe line that names it
// and says what its reader found.
TEST_F(C3DTextureObjectTest, AFileThatDoesNotDecodeIsNamedWithTheReason)
{
    Image("whole.png");
    std::ifstream in(m_Media + "/whole.png", std::ios::binary);
    // The extra parentheses keep the compiler from reading this line as a function declaration.
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct
    {
        // One picture cut in half, one that ends just after the 8-byte PNG signature and the
        // 4-byte length of its first chunk, and one with the opening bytes of a JPEG followed by
        // text. All three look right at the start and fail later.
        const char* m_File;
        std::string m_Bytes;
    } cases[] = {
        {"cut.png", png.substr(0, png.size() / 2)},
        {"header.png", png.substr(0, 12)},
        {"noise.jpg", std::string("\xFF\xD8\xFF\xE0 not a picture at all")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_File);
        Text(c.m_File, c.m_Bytes);
        const std::string name = std::filesystem::path(c.m_File).stem().string();
        EXPECT_FALSE(Find(name));
        // The log keeps the lines of earlier cases, so they are filtered by file name before being
        // counted.
        const auto lines = m_Device.m_Log.Find("Texture file ");
        size_t named = 0;
        for (const auto& [line, severity] : lines)
            if (line.find(c.m_File) != std::string::npos)
            {
                ++named;
                EXPECT_EQ(severity, lsSevere);
                EXPECT_NE(line.find("cannot be read: "), std::string::npos) << line;
                // The searched text is 16 characters long, so the line must hold at least two more
                // after it; a single trailing character does not pass for a reason.
                EXPECT_GT(line.size(), line.find("cannot be read: ") + 17) << "no reason: " << line;
            }
        EXPECT_EQ(named, 1u);
        Remove(c.m_File);
    }
}

TEST_F(C3DTextureObjectTest, AReferenceRedirectsButKeepsTheRequestedName)
{
    Image("stone.png");
    Text("alias.ref", "[Reference]\nFile=stone\n");
    TTexture texture = Find("Alias");  // names are matched without case
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetName(), "Alias");
    EXPECT_EQ(FileOf(texture.get()), "stone.png");

    // A reference must stay inside the folder too.
    fs::create_directories(m_Media + "/../qv-outside");
    // The target really exists, and the log line checked below shows that the reference was
    // refused, not that a file was missing.
    Text("../qv-outside/secret.png", "x");
    Text("escape.ref", "[Reference]\nFile=..\\qv-outside\\secret\n");
    EXPECT_FALSE(Find("escape"));
    EXPECT_TRUE(m_Device.m_Log.Contains("Texture reference"));
    fs::remove_all(m_Media + "/../qv-outside");
}

TEST_F(C3DTextureObjectTest, NamesMustBeShortAndStayInsideTheFolder)
{
    // The limit is 100 and the check is "at least", so 99 characters is the longest name accepted.
    // Both files exist, which leaves the length as the one difference.
    const std::string name99(99, 'n');
    const std::string name100(100, 'n');
    Image(name99 + ".png");
    Image(name100 + ".png");
    EXPECT_TRUE(Find(name99));
    EXPECT_FALSE(Find(name100));
    EXPECT_TRUE(m_Device.m_Log.Contains("Texture name too long (100 characters)"));
    EXPECT_EQ(m_Content->LoadTexture(name100.c_str(), m_Media.c_str()), -1);

    // The file is there, so a refusal cannot be mistaken for a missing texture.
    Image("inside.png");
    for (const char* refused : {"../inside", "sub/../../inside", "..\\inside", "/tmp/inside", "\\inside", "C:inside"})
        EXPECT_FALSE(Find(refused)) << refused;
    EXPECT_TRUE(m_Device.m_Log.Contains("Texture name refused: ../inside"));
    fs::create_directories(m_Media + "/sub");
    Image("sub/inner.png");
    EXPECT_TRUE(Find("sub/inner"));  // a folder inside is fine
}

TEST_F(C3DTextureObjectTest, AffiliationFilesByIndexThenSuffixThenBareName)
{
    Image("unit.png");         // index 0: the bare name
    Image("unit-1.png");       // index 1 by number ...
    Image("unit-self.png");    // ... before its suffix
    Image("unit-friend.png");  // index 2 by suffix
    Image("unit-6.png");
    Image("unit-sp3.png");
    const int32_t index = m_Content->LoadTexture("unit", m_Media.c_str());
    ASSERT_GE(index, 0);
    C3DTextureObject* object = m_Content->GetTextureObjectAt(index);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetName(), "unit");
    // Index 1 has two candidates and the number wins over "self". Index 6 is found by number, 2
    // and 7 by suffix, and 3 to 5 have no file and stay empty.
    const char* want[tsMaxTextures] = {"unit.png", "unit-1.png", "unit-friend.png", "", "", "", "unit-6.png",
                                       "unit-sp3.png"};
    for (int32_t i = 0; i < tsMaxTextures; ++i)
        EXPECT_EQ(FileOf(object->GetTexture(i)), want[i]) << i;

    struct TCase
    {
        int32_t index;
        // Index 3 and 5 have no texture and 9 is out of range; all three fall back to unit.png.
        const char* file;
    } selections[] = {{2, "unit-friend.png"}, {3, "unit.png"}, {7, "unit-sp3.png"}, {5, "unit.png"}, {9, "unit.png"}};
    for (const TCase& c : selections)
    {
        object->SelectAffiliation(c.index);
        EXPECT_EQ(FileOf(object->GetSelectedTexture()), c.file) << c.index;
    }
    object->SelectAffiliation(2);
    object->Apply(0.f, 1);
    EXPECT_EQ(m_Device.M().GetStageTexture(1), object->GetTexture(2)->GetDeviceTexture(0.f));

    // Only the "-0" file: index 0 from the number, nothing else.
    Image("tree-0.png");
    // The folder and the extension are stripped first, so the search runs for "tree" in the media
    // folder and not for a file under "models".
    C3DTextureObject* tree = m_Content->GetTextureObject("models\\tree.k3o", m_Media.c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(FileOf(tree->GetTexture(0)), "tree-0.png");
    tree->SelectAffiliation(3);
    EXPECT_EQ(tree->GetSelectedTexture(), tree->GetTexture(0));
    EXPECT_EQ(m_Content->GetTextureObject("missing.png", m_Media.c_str()), nullptr);
    // The variants a texture lacks are no fault; only a texture missing altogether is logged.
    EXPECT_FALSE(m_Device.m_Log.Contains("Texture not found: unit-"));
    EXPECT_FALSE(m_Device.m_Log.Contains("Texture not found: tree"));
    EXPECT_FALSE(m_Device.m_Log.Contains("Texture not found: missing-"));
    EXPECT_TRUE(m_Device.m_Log.Contains("Texture not found: missing"));
    tree->Release();
    object->Release();
}

TEST_F(C3DTextureObjectTest, UsageCountsShareAndFreeObjectsAndSlots)
{
    Image("wall.png");
    Image("roof.png");
    const int32_t wall = m_Content->LoadTexture("wall", m_Media.c_str());
    ASSERT_GE(wall, 0);
    C3DTextureObject* object = m_Content->GetTextureObjectAt(wall);
    EXPECT_EQ(object->GetUsageCount(), 1);
    // Names match without case, so the second load returns the same index and adds a use to the
    // existing object.
    EXPECT_EQ(m_Content->LoadTexture("WALL", m_Media.c_str()), wall);
    EXPECT_EQ(object->GetUsageCount(), 2);
    const int32_t roof = m_Content->LoadTexture("roof", m_Media.c_str());
    EXPECT_EQ(roof, wall + 1);
    // The slot number is read while the texture is alive, to look at the device slot after
    // everything is released.
    const int32_t slot = object->GetTexture(0)->GetDeviceTexture(0.f);
    ASSERT_GE(slot, 0);
    object->Release();
    EXPECT_EQ(m_Content->GetTextureObjectAt(wall), object);
    object->Release();  // the last use: the object, its textures and their device slot go
    EXPECT_EQ(m_Content->GetTextureObjectAt(wall), nullptr);
    EXPECT_STREQ(m_Content->GetTextureName(wall), "");
    EXPECT_EQ(m_Device.M().GetTextureSlot(slot).Texture, nullptr);
    // The count covers places, not living objects, so freeing "wall" does not lower it.
    EXPECT_EQ(m_Content->GetTextureObjectCount(), uint32_t(roof + 1));
    // The freed slot is taken again.
    EXPECT_EQ(m_Content->LoadTexture("wall", m_Media.c_str()), wall);
    // A failed load leaves no object behind; the count only grows.
    EXPECT_EQ(m_Content->LoadTexture("nothing", m_Media.c_str()), -1);
    // The failed load went to the new place roof + 1, which stays empty although it is counted.
    EXPECT_EQ(m_Content->GetTextureObjectCount(), uint32_t(roof + 2));
    EXPECT_EQ(m_Content->GetTextureObjectAt(roof + 1), nullptr);
    m_Content->GetTextureObjectAt(wall)->Release();
    m_Content->GetTextureObjectAt(roof)->Release();

    // Plain textures: a new one has one use; the device slot is shared by path.
    TTexture first = Find("roof");
    // A separate texture object with its own use count, yet both report the same device slot.
    C3DBaseObject* second = FindTextureFile("roof", m_Media.c_str());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetDeviceTexture(0.f), second->GetDeviceTexture(0.f));
    EXPECT_EQ(first->GetUsageCount(), 1);
    second->AddUsage();
    second->Release();
    EXPECT_EQ(second->GetUsageCount(), 1);
    second->Release();
    // The second texture is gone, but the first still holds the shared slot, so the device texture
    // must survive.
    EXPECT_NE(m_Device.M().GetTextureSlot(first->GetDeviceTexture(0.f)).Texture, nullptr);
}

TEST_F(C3DTextureObjectTest, RuntimeTexturesAreCreatedNamedAndLocked)
{
    struct TCase
    {
        // Picks the creating call: 0 for Create, 1 for CreateRenderTarget, 2 for CreateDynamic.
        int32_t kind;
        const char* name;
    } cases[] = {{0, "Created at runtime"}, {1, "Created at runtime as render target"}, {2, "Created at runtime as dynamic"}};
    for (const TCase& c : cases)
    {
        auto* texture = new C3DRuntimeTexture();
        const bool made = c.kind == 0   ? texture->Create(8, 4, gfA8R8G8B8)
                          : c.kind == 1 ? texture->CreateRenderTarget(8, 4, gfA8R8G8B8)
                                        : texture->CreateDynamic(8, 4, gfA8R8G8B8);
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(texture->GetName(), c.name);
        EXPECT_EQ(texture->GetSize(), std::make_pair(8u, 4u));
        EXPECT_EQ(texture->GetD3DTexture(0.f), m_Device.M().GetTextureSlot(texture->GetSlot()).Texture);
        // The render target is left out of the lock check. For the others a byte is written,
        // unlocked and read back under a second lock, which shows that the write reached the
        // texture.
        if (c.kind != 1)
        {
            TGfxLockedRect locked{};
            texture->Lock(locked, C3DRuntimeTexture::lmWrite, nullptr);
            ASSERT_NE(locked.m_Bits, nullptr);
            static_cast<uint8_t*>(locked.m_Bits)[0] = 0x5A;
            texture->Unlock();
            texture->Lock(locked, C3DRuntimeTexture::lmRead, nullptr);
            EXPECT_EQ(static_cast<uint8_t*>(locked.m_Bits)[0], 0x5A);
            texture->Unlock();
        }
        // Kept in a local because Release deletes the texture with its last use.
        const int32_t slot = texture->GetSlot();
        texture->Release();
        EXPECT_EQ(m_Device.M().GetTextureSlot(slot).Texture, nullptr);
    }
}

TEST_F(C3DTextureObjectTest, AffiliationIndexFollowsTheRelationToTheClient)
{
    struct TCase
    {
        const char* what;
        // In order: item, graphic element, has a player, is the client's player, hostility. The
        // hostility of 200 in the first four rows would give 3 by itself, so these rows show that
        // the earlier tests win. The others sit on both sides of the limits at 63/64 and 127/128.
        TAffiliationFacts facts;
        int32_t want;
    } cases[] = {
        {"item", {true, false, true, false, 200}, 0},
        {"graphic element", {false, true, true, false, 200}, 4},
        {"no player", {false, false, false, false, 200}, 1},
        {"own player", {false, false, true, true, 200}, 1},
        {"allied 63", {false, false, true, false, 63}, 2},
        {"neutral 64", {false, false, true, false, 64}, 0},
        {"neutral 127", {false, false, true, false, 127}, 0},
        {"hostile 128", {false, false, true, false, 128}, 3},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AffiliationFromFacts(c.facts), c.want) << c.what;
}

TEST_F(C3DTextureObjectTest, FileNameHelpers)
{
    struct TCase
    {
        // The last full stop alone cuts, so "name.tar.gz" leaves "name.tar", and a path that ends
        // in a separator leaves an empty name.
        const char* path;
        const char* base;
    } cases[] = {{"..\\DataFiles\\Media\\unit.k3o", "unit"}, {"a/b.c/name.tar.gz", "name.tar"}, {"plain", "plain"}, {"dir\\", ""}, {"mixed/dir\\file.png", "file"}};
    for (const TCase& c : cases)
        EXPECT_EQ(GetBaseFileName(c.path), c.base) << c.path;
    EXPECT_TRUE(BeginsWithWord("SUN; 1,2,3", "sun;"));
    EXPECT_TRUE(BeginsWithWord("Terrain", "terrain"));
    // The text is shorter than the word, so a matching start is not enough.
    EXPECT_FALSE(BeginsWithWord("Ter", "terrain"));
    EXPECT_FALSE(BeginsWithWord("moon;", "sun;"));
}

/*
 * Tests the K3O model reader against files built in memory with CK3OWriter. Helpers make boxes,
 * frames and tracks whose coordinates tell frame, animation and track apart, and UnitFile joins
 * them into one complete model that several tests read back. The accepting tests check vertices,
 * timing, normalisation and attachments. The refusing ones take damaged variants from
 * MalformedSamples, or a file cut at any byte, and expect a false result and a log line naming the
 * file. CSeverityLogger catches such lines by taking the place of GLogger. Two tests read files
 * from disk and can write them when an environment variable is set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "faceplate/graphics/objects/K3OModel.h"
#include "faceplate/graphics/objects/K3OWriter.h"
#include "groundwork/logger/CLogger.h"
#include "groundwork/logger/LogTypes.h"
#include "platform/files/CPathResolver.h"

namespace
{
// Installs itself as GLogger for its lifetime and keeps each line with its severity. The
// destructor puts back the logger found at construction, so nested instances must go in reverse
// order, as scoped locals do. It has to exist before the read whose lines a test wants to see.
class CSeverityLogger final : public CLogger
{
public:
    struct TLine
    {
        int m_Severity;
        std::string m_Text;
    };
    CSeverityLogger() : m_Previous(GLogger) { GLogger = this; }
    ~CSeverityLogger() override { GLogger = m_Previous; }
    void SetLogFileName(const char*) override {}
    void WriteLine(int, int severity, const char* text) override { m_Lines.push_back({severity, text}); }
    void WriteRecord(int, int, uint32_t, uint32_t, const uint64_t*) override {}
    bool Start() override { return true; }
    bool Poll() override { return true; }
    void Flush(int, int) override {}
    int GetThreshold(int) const override { return 0; }

    std::vector<TLine> m_Lines;
    CLogger* m_Previous;
};

using TFrames = std::vector<std::vector<TK3OVertex>>;

// A box of 8 vertices from (x0, y0, z0) to (x1, y1, z1), 12 faces.
std::vector<TK3OVertex> Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    std::vector<TK3OVertex> v;
    // Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side: vertex 5 is (x1, y0,
    // z1), and vertex 7 is the far corner (x1, y1, z1) whose x the tests read.
    for (int i = 0; i < 8; ++i)
        v.push_back({i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0, 0, 0, 1});
    return v;
}

// Two triangles for each of the six sides, numbered as Box lays out its corners. The highest index
// is 7, so the mesh needs at least eight vertices.
const std::vector<uint16_t> c_BoxFaces = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                                          2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};

std::vector<TK3OTexCoord> BoxTexCoords()
{
    // Multiples of 1/8 are exact in float, which suits the EXPECT_EQ of the layout test, and no
    // two vertices share a pair, so a mixed-up order would show.
    std::vector<TK3OTexCoord> uv;
    for (int i = 0; i < 8; ++i)
        uv.push_back({i * 0.125f, 1 - i * 0.125f});
    return uv;
}

// `count` frames of a box that grows by one unit in x per frame from `x1`.
std::vector<TK3OVertex> Frames(int count, float x1)
{
    // Frames lie one after another in a flat list, eight vertices each: Frames(2, 4) has x 4 at
    // index 7 and x 5 at index 15.
    std::vector<TK3OVertex> all;
    for (int f = 0; f < count; ++f)
    {
        const std::vector<TK3OVertex> box = Box(0, 0, 0, x1 + f, 1, 2);
        all.insert(all.end(), box.begin(), box.end());
    }
    return all;
}

TGfxMatrix Translation(float x, float y, float z) { return MatrixTranslation(x, y, z); }

std::vector<std::vector<TGfxMatrix>> Track(const std::vector<int>& frames, float step)
{
    std::vector<std::vector<TGfxMatrix>> all;
    for (size_t a = 0; a < frames.size(); ++a)
    {
        all.emplace_back();
        // Each matrix tells its own place: x is step times the frame counted from 1, y is the
        // animation's position in the table. Track({2, 3}, 3) gives the last frame of the second
        // animation the translation (9, 1, 0.5).
        for (int f = 0; f < frames[a]; ++f)
            all.back().push_back(Translation(step * (f + 1), float(a), 0.5f));
    }
    return all;
}

// gaStand (2 frames, 500 ms) then gaWalk (3 frames, 800 ms), a link, an emitter and a root
// track before the mesh, a part after it.
CK3OWriter UnitFile(std::string_view version = "0.04")
{
    // The writer itself is returned, as callers want its bytes and, for the cuts, its section
    // starts.
    CK3OWriter w(version);
    // This table fixes the order and size of the lists below: first an entry for stand with 2
    // items, then one for walk with 3. The steps 1 to 4 keep the four tracks apart.
    w.Animations({{gaStand, 2, 500}, {gaWalk, 3, 800}});
    w.Track(otLink, "Weapon01", Track({2, 3}, 1));
    // The last argument holds one active flag per frame, for stand and then for walk.
    w.Track(otEmitter, "smoke", Track({2, 3}, 2), {{1, 0}, {0, 1, 1}});
    w.Track(otTrack, "root", Track({2, 3}, 3));
    w.Mesh("Unit", "unittex", c_BoxFaces, 8, BoxTexCoords(), {Frames(2, 4), Frames(3, 2)});
    w.Track(otPart, "part0012rotfixed", Track({2, 3}, 4));
    w.End();
    return w;
}

bool Read(const CK3OWriter& w, TK3OModel& model, TK3OLoadSettings settings = {})
{
    return ReadK3OModel(w.Bytes().data(), w.Bytes().size(), "unit.k3o", settings, model);
}

void ExpectMatrixNear(const TGfxMatrix& a, const TGfxMatrix& b)
{
    // The tolerance is needed because the expected matrices come through a numeric inverse and two
    // products and need not match bit for bit.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << "element " << i;
}

// Gauss-Jordan, so the test does not lean on how the reader undoes its transform.
TGfxMatrix Inverse(TGfxMatrix m)
{
    // The row operations that turn m into the identity turn r from the identity into the inverse.
    // The matrix must be invertible, since the pivot is divided by.
    TGfxMatrix r = MatrixIdentity();
    for (int c = 0; c < 4; ++c)
    {
        // The largest remaining entry of the column becomes the pivot, which avoids a zero on the
        // diagonal and keeps rounding errors small.
        int pivot = c;
        for (int row = c + 1; row < 4; ++row)
            if (std::fabs(m(row, c)) > std::fabs(m(pivot, c)))
                pivot = row;
        for (int k = 0; k < 4; ++k)
        {
            std::swap(m(c, k), m(pivot, k));
            std::swap(r(c, k), r(pivot, k));
        }
        // Copied before the loop, as m(c, c) becomes 1 at k == c and the later columns still need
        // the old value. The factor f below is a copy for the same reason.
        const float d = m(c, c);
        for (int k = 0; k < 4; ++k)
        {
            m(c, k) /= d;
            r(c, k) /= d;
        }
        for (int row = 0; row < 4; ++row)
        {
            if (row == c)
                continue;
            const float f = m(row, c);
            for (int k = 0; k < 4; ++k)
            {
                m(row, k) -= f * m(c, k);
                r(row, k) -= f * r(c, k);
            }
        }
    }
    return r;
}

TEST(K3OModelTest, ReadsAnimationsInTheOrderTheTableListsThem)
{
    TK3OModel model;
    ASSERT_TRUE(Read(UnitFile(), model));
    EXPECT_EQ(model.m_Name, "unit");
    EXPECT_EQ(model.m_Texture, "unittex");
    EXPECT_EQ(model.m_VertexCount, 8);
    EXPECT_EQ(model.m_FaceCount, 12);
    EXPECT_EQ(model.m_Indices, c_BoxFaces);
    const TK3OAnimation& stand = model.m_Animations[gaStand];
    const TK3OAnimation& walk = model.m_Animations[gaWalk];
    ASSERT_EQ(stand.m_Frames, 2);
    ASSERT_EQ(walk.m_Frames, 3);
    ASSERT_EQ(stand.m_Vertices.size(), 16u);
    ASSERT_EQ(walk.m_Vertices.size(), 24u);
    // Stand frames grow from x 4, walk frames from x 2: the first listed is stand.
    EXPECT_EQ(stand.m_Vertices[7].x, 4);
    EXPECT_EQ(stand.m_Vertices[15].x, 5);
    EXPECT_EQ(walk.m_Vertices[23].x, 4);
    ASSERT_EQ(stand.m_Links.size(), 1u);
    EXPECT_EQ(stand.m_Links[0].m_Kind, LinkWeapon);
    EXPECT_EQ(stand.m_Links[0].m_Matrices.size(), 2u);
    EXPECT_EQ(walk.m_Links[0].m_Matrices.size(), 3u);
    ASSERT_EQ(walk.m_Parts.size(), 1u);
    // The four digits are read as hex, so 0012 gives 0x12 and not 12.
    EXPECT_EQ(walk.m_Parts[0].m_Type, 18);
    EXPECT_EQ(walk.m_Parts[0].m_Subtype, 0x12);
    EXPECT_EQ(walk.m_Parts[0].m_RotationMode, 1);
    ASSERT_EQ(model.m_EmitterGroups, std::vector<std::string>{"smoke"});
    EXPECT_EQ(stand.m_Emitters[0].m_Active, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(walk.m_Emitters[0].m_Active, (std::vector<uint8_t>{0, 1, 1}));
    // There are emitter slots beyond the groups the file names; slot 1 has no track here and stays
    // empty.
    EXPECT_TRUE(stand.m_Emitters[1].m_Matrices.empty());
    // An animation that the table does not list keeps zero frames and no vertices.
    EXPECT_EQ(model.m_Animations[gaAttack].m_Frames, 0);
    EXPECT_TRUE(model.m_Animations[gaAttack].m_Vertices.empty());
}

TEST(K3OModelTest, BothLayoutsReadTheSameModel)
{
    const CK3OWriter current = UnitFile("0.04"), first = UnitFile("0.03");
    // Eight bytes more per vertex of each of the 5 frames, less the shared block.
    EXPECT_EQ(first.Bytes().size(), current.Bytes().size() + 5 * 8 * 8 - 8 * 8);
    TK3OModel a, b;
    ASSERT_TRUE(Read(current, a));
    ASSERT_TRUE(Read(first, b));
    EXPECT_FLOAT_EQ(a.m_Version, 0.04f);
    EXPECT_FLOAT_EQ(b.m_Version, 0.03f);
    ASSERT_EQ(b.m_TexCoords.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(a.m_TexCoords[i].u, b.m_TexCoords[i].u);
        EXPECT_EQ(a.m_TexCoords[i].v, b.m_TexCoords[i].v);
    }
    for (int anim : {gaStand, gaWalk})
    {
        ASSERT_EQ(a.m_Animations[anim].m_Vertices.size(), b.m_Animations[anim].m_Vertices.size());
        // Exact comparison works here, as both files are written from the same floats and read
        // with the same settings.
        for (size_t i = 0; i < a.m_Animations[anim].m_Vertices.size(); ++i)
        {
            EXPECT_EQ(a.m_Animations[anim].m_Vertices[i].x, b.m_Animations[anim].m_Vertices[i].x);
            EXPECT_EQ(a.m_Animations[anim].m_Vertices[i].nz, b.m_Animations[anim].m_Vertices[i].nz);
        }
    }
}

TEST(K3OModelTest, LongAnimationsAreLoggedAndAllButDyingClampedTo940)
{
    CSeverityLogger log;
    CK3OWriter w;
    // The four times lie around two limits. 1000 is clamped to 940 without a line, while 1200
    // brings one; 941 shows that the clamp starts right above 940. gaDie keeps its 1200 but is
    // logged all the same.
    w.Animations({{gaStand, 1, 1000}, {gaAttack, 1, 1200}, {gaDie, 1, 1200}, {gaCast, 1, 941}});
    w.Mesh("m", "t", c_BoxFaces, 8, BoxTexCoords(), {Frames(1, 1), Frames(1, 1), Frames(1, 1), Frames(1, 1)});
    w.End();
    TK3OModel model;
    ASSERT_TRUE(Read(w, model));
    EXPECT_EQ(model.m_Animations[gaStand].m_Time, 940);
    EXPECT_EQ(model.m_Animations[gaAttack].m_Time, 940);
    EXPECT_EQ(model.m_Animations[gaDie].m_Time, 1200);
    EXPECT_EQ(model.m_Animations[gaCast].m_Time, 940);
    ASSERT_EQ(log.m_Lines.size(), 2u);
    EXPECT_EQ(log.m_Lines[0].m_Text, "Animation 2 of object unit.k3o is of length 1200\n");
    EXPECT_EQ(log.m_Lines[1].m_Text, "Animation 3 of object unit.k3o is of length 1200\n");
    EXPECT_EQ(log.m_Lines[0].m_Severity, lsMinor);
}

TEST(K3OModelTest, AModelIsAnimatedWithMoreThanOneFrameOrAnAttachment)
{
    // Links and parts count as attachments, emitters do not: a single frame with an emitter stays
    // unanimated.
    struct TCase
    {
        const char* m_What;
        int16_t m_StandFrames;
        std::function<void(CK3OWriter&)> m_Before;
        bool m_Animated;
    } cases[] = {
        {"one frame", 1, {}, false},
        {"two frames", 2, {}, true},
        {"one frame and a link", 1, [](CK3OWriter& w) { w.Track(otLink, "shield", Track({1}, 1)); }, true},
        {"one frame and a part", 1, [](CK3OWriter& w) { w.Track(otPart, "part0001", Track({1}, 1)); }, true},
        {"one frame and an emitter", 1, [](CK3OWriter& w) { w.Track(otEmitter, "fire", Track({1}, 1)); }, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        CK3OWriter w;
        w.Animations({{gaStand, c.m_StandFrames, 500}});
        // The first two cases leave the function empty, and calling an empty std::function throws.
        if (c.m_Before)
            c.m_Before(w);
        w.Mesh("m", "t", c_BoxFaces, 8, BoxTexCoords(), {Frames(c.m_StandFrames, 1)});
        w.End();
        TK3OModel model;
        ASSERT_TRUE(Read(w, model));
        EXPECT_EQ(model.m_Animated, c.m_Animated);
    }
}

TEST(K3OModelTest, NormalisationCentresScalesAndTurnsTheStandBox)
{
    // The settings' size 2 over the width 4 gives the scale 0.5. x and y are centred on 0, while z
    // keeps its base at 0, so 0..2 becomes 0..1. A base width of 8 takes the place of the measured
    // 4: the scale is 2 / 8 = 0.25 and x runs from -0.5 to 0.5. The quarter turn swaps the x and y
    // extents.
    struct TCase
    {
        const char* m_What;
        float m_BaseWidth;
        float m_Rotation;
        TGfxVector3 m_Min, m_Max;
    } cases[] = {
        // Box 0..4 x 0..1 x 0..2, size 2: scale 0.5.
        {"width", 0, 0, {-1, -0.25f, 0}, {1, 0.25f, 1}},
        {"reference width", 8, 0, {-0.5f, -0.125f, 0}, {0.5f, 0.125f, 0.5f}},
        {"quarter turn", 0, float(M_PI / 2), {-0.25f, -1, 0}, {0.25f, 1, 1}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_What);
        CK3OWriter w;
        if (c.m_BaseWidth > 0)
            w.BaseWidth(c.m_BaseWidth);
        w.Animations({{gaStand, 1, 500}});
        w.Mesh("m", "t", c_BoxFaces, 8, BoxTexCoords(), {Frames(1, 4)});
        w.End();
        TK3OModel model;
        ASSERT_TRUE(Read(w, model, {2.0f, c.m_Rotation}));
        EXPECT_NEAR(model.m_BoxMin.x, c.m_Min.x, 1e-5f);
        EXPECT_NEAR(model.m_BoxMin.y, c.m_Min.y, 1e-5f);
        EXPECT_NEAR(model.m_BoxMin.z, c.m_Min.z, 1e-5f);
        EXPECT_NEAR(model.m_BoxMax.x, c.m_Max.x, 1e-5f);
        EXPECT_NEAR(model.m_BoxMax.y, c.m_Max.y, 1e-5f);
        EXPECT_NEAR(model.m_BoxMax.z, c.m_Max.z, 1e-5f);
        // The table has no gaWalk, and the expected rate is then one over the stand time of 500,
        // whatever the scale or turn.
        EXPECT_FLOAT_EQ(model.m_WalkRate, 1.0f / 500);
    }
}

TEST(K3OModelTest, TracksBeforeTheMeshMoveIntoTheNormalisedSpace)
{
    TK3OModel model;
    const TK3OLoadSettings settings{2.0f, 0.3f};
    ASSERT_TRUE(Read(UnitFile(), model, settings));
    // The root track keeps the stand box from being centred: scaling by 2 / 4, then the turn.
    const TGfxMatrix n = MatrixMultiply(MatrixScaling(0.5f, 0.5f, 0.5f), MatrixRotationZ(0.3f));
    ExpectMatrixNear(model.m_Normalisation, n);
    const TGfxMatrix inverse = Inverse(n);
    // Vectors are rows, so products read from left to right: back to the file's space, through the
    // track's matrix, and into the normalised space again. The link's first stand translation (1,
    // 0, 0.5) shrinks to (0.5, 0, 0.25) and is then turned by 0.3.
    const auto conjugated = [&](const TGfxMatrix& t) { return MatrixMultiply(MatrixMultiply(inverse, t), n); };

    const std::vector<std::vector<TGfxMatrix>> links = Track({2, 3}, 1), emitters = Track({2, 3}, 2),
                                               roots = Track({2, 3}, 3), parts = Track({2, 3}, 4);
    // Maps the position in the table, which indexes the written tracks, to the animation number,
    // which indexes the model.
    const int order[] = {gaStand, gaWalk};
    for (size_t a = 0; a < 2; ++a)
    {
        const TK3OAnimation& animation = model.m_Animations[order[a]];
        for (size_t f = 0; f < links[a].size(); ++f)
        {
            SCOPED_TRACE(testing::Message() << "animation " << order[a] << " frame " << f);
            ExpectMatrixNear(animation.m_Links[0].m_Matrices[f], conjugated(links[a][f]));
            const TGfxMatrix root = conjugated(roots[a][f]);
            ExpectMatrixNear(animation.m_RootTrack[f], root);
            TGfxMatrix emitter = conjugated(emitters[a][f]);
            // Elements 12 to 14 are the translation. An emitter has the root's translation added
            // to its own, which a link has not.
            for (int k = 12; k < 15; ++k)
                emitter.m[k] += root.m[k];
            ExpectMatrixNear(animation.m_Emitters[0].m_Matrices[f], emitter);
            // The part comes after the mesh and stays as written.
            ExpectMatrixNear(animation.m_Parts[0].m_Matrices[f], parts[a][f]);
        }
    }
    // The stand box (0..4, 0..1, 0..2 in the file) follows the first stand root matrix.
    const TGfxMatrix toBox = MatrixMultiply(n, model.m_Animations[gaStand].m_RootTrack[0]);
    // Two opposite corners are transformed and then ordered per axis. This gives the box around
    // the turned diagonal; the other six corners play no part in it.
    const TGfxVector3 a = Vec3TransformCoord({0, 0, 0}, toBox), b = Vec3TransformCoord({4, 1, 2}, toBox);
    EXPECT_NEAR(model.m_BoxMin.x, std::min(a.x, b.x), 1e-5f);
    EXPECT_NEAR(model.m_BoxMin.y, std::min(a.y, b.y), 1e-5f);
    EXPECT_NEAR(model.m_BoxMin.z, std::min(a.z, b.z), 1e-5f);
    EXPECT_NEAR(model.m_BoxMax.x, std::max(a.x, b.x), 1e-5f);
    EXPECT_NEAR(model.m_BoxMax.y, std::max(a.y, b.y), 1e-5f);
    EXPECT_NEAR(model.m_BoxMax.z, std::max(a.z, b.z), 1e-5f);
}

TEST(K3OModelTest, TheWalkRateComesFromTheFirstWalkFrame)
{
    TK3OModel model;
    // The later walk frames are 3 and 4 wide and would give smaller rates; the width 2 leads to
    // 0.9 / 800 = 0.001125.
    ASSERT_TRUE(Read(UnitFile(), model));
    // First walk frame: x extent 2, y extent 1, 800 ms.
    EXPECT_FLOAT_EQ(model.m_WalkRate, 1.0f / 2 * 1.8f / 800);
}

TEST(K3OModelTest, ATwentySixthEmitterGroupIsDroppedAndTheModelKept)
{
    CSeverityLogger log;
    CK3OWriter w;
    w.Animations({{gaStand, 1, 500}});
    // The names run from group0 to group25, one more than the 25 that are kept. The last costs a
    // severe line but no refusal, so such a line alone does not mean that the read failed.
    for (int i = 0; i < 26; ++i)
        w.Track(otEmitter, "group" + std::to_string(i), Track({1}, 1));
    w.Mesh("m", "t", c_BoxFaces, 8, BoxTexCoords(), {Frames(1, 1)});
    w.End();
    TK3OModel model;
    ASSERT_TRUE(Read(w, model));
    EXPECT_EQ(model.m_EmitterGroups.size(), 25u);
    EXPECT_EQ(model.m_EmitterGroups.back(), "group24");
    ASSERT_EQ(log.m_Lines.size(), 1u);
    EXPECT_EQ(log.m_Lines[0].m_Severity, lsSevere);
    EXPECT_NE(log.m_Lines[0].m_Text.find("group25"), std::string::npos);
}

// The name has three uses: file name on disk, name handed to the reader and key into c_Faults. A
// sample renamed here must be renamed in that table too, or its fault text is no longer checked.
struct TMalformed
{
    std::string m_Name;
    std::vector<uint8_t> m_File;
};

// Works on its own copy, so one good file can serve for several patches. at() throws when an
// offset runs past the end.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, std::initializer_list<uint8_t> values)
{
    for (uint8_t v : values)
        bytes.at(at++) = v;
    return bytes;
}

// Files the reader must refuse; tests/data keeps them (QV_WRITE_K3O_SAMPLES=<dir> writes them).
std::vector<TMalformed> MalformedSamples()
{
    std::vector<TMalformed> m;
    const CK3OWriter unit = UnitFile();
    const std::vector<uint8_t>& good = unit.Bytes();
    const std::vector<size_t>& sections = unit.SectionStarts();
    // Each section is cut at half its length, the last one being taken to run to the end of the
    // file: a section from byte 100 to 140 would be cut at 120. These names have no entry in
    // c_Faults, so the fault text is left open.
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const size_t end = i + 1 < sections.size() ? sections[i + 1] : good.size();
        const size_t cut = sections[i] + (end - sections[i]) / 2;
        m.push_back({"cut-in-section-" + std::to_string(i) + ".k3o",
                     std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
    }
    m.push_back({"cut-in-header.k3o", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    // Without the last four bytes the closing tag is gone, while the sections before it stay
    // whole.
    m.push_back({"cut-before-eof.k3o", std::vector<uint8_t>(good.begin(), good.end() - 4)});

    auto file = [](std::string_view version, const std::function<void(CK3OWriter&)>& body) {
        // The lambda's return type is deduced as a plain value, so the bytes outlive the writer.
        CK3OWriter w(version);
        body(w);
        return w.Bytes();
    };
    // A valid rest of the file for a table with one stand frame, so that the fault lies in what
    // was written before it.
    auto standMesh = [](CK3OWriter& w) {
        w.Mesh("m", "t", c_BoxFaces, 8, BoxTexCoords(), {Frames(1, 1)});
        w.End();
    };
    m.push_back({"negative-animation-count.k3o", file("0.04", [](CK3OWriter& w) {
                     // Written field by field, as a list handed to Animations cannot have -1
                     // entries.
                     w.PutU32(0x414E494D);
                     w.PutI16(-1);
                     w.End();
                 })});
    m.push_back({"negative-frame-count.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, -1, 500}});
                     standMesh(w);
                 })});
    m.push_back({"no-faces.k3o", file("0.04", [](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     w.Mesh("m", "t", {}, 8, BoxTexCoords(), {Frames(1, 1)});
                     w.End();
                 })});
    {
        // The face count -1 in place of 12.
        CK3OWriter w;
        w.Animations({{gaStand, 1, 500}});
        // Start of the mesh section. Its fields are the tag with 4 bytes, type 1, name length 2,
        // name 1, texture length 2 and texture 1. That puts the texture length at 8, the face
        // count at 11 and the vertex count at 13. Names longer than the single letters m and t
        // would shift these offsets.
        const size_t mesh = w.Bytes().size();
        standMesh(w);
        m.push_back({"face-count-minus-one.k3o", Patched(w.Bytes(), mesh + 4 + 1 + 2 + 1 + 2 + 1, {0xFF, 0xFF})});
        m.push_back({"vertex-count-minus-one.k3o", Patched(w.Bytes(), mesh + 4 + 1 + 2 + 1 + 2 + 1 + 2, {0xFF, 0xFF})});
        m.push_back({"texture-length-minus-one.k3o", Patched(w.Bytes(), mesh + 4 + 1 + 2 + 1, {0xFF, 0xFF})});
        // The low byte comes first, so FF 7F is 32767, the largest count the field can hold. The
        // count itself passes, and the file ends before that many texture coordinates.
        m.push_back({"vertex-count-32767.k3o", Patched(w.Bytes(), mesh + 4 + 1 + 2 + 1 + 2 + 1 + 2, {0xFF, 0x7F})});
    }
    m.push_back({"name-of-70-bytes.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     w.Mesh(std::string(70, 'n'), "t", c_BoxFaces, 8, BoxTexCoords(), {Frames(1, 1)});
                     w.End();
                 })});
    m.push_back({"negative-name-length.k3o", file("0.04", [](CK3OWriter& w) {
                     w.PutU32(0x4F424A20);
                     w.PutU8(otLink);
                     w.PutI16(-5);
                     w.End();
                 })});
    m.push_back({"index-equal-to-vertex-count.k3o", file("0.04", [](CK3OWriter& w) {
                     std::vector<uint16_t> faces = c_BoxFaces;
                     // The eight vertices have the indices 0 to 7, so 8 is the first one out of
                     // range.
                     faces[5] = 8;
                     w.Animations({{gaStand, 1, 500}});
                     w.Mesh("m", "t", faces, 8, BoxTexCoords(), {Frames(1, 1)});
                     w.End();
                 })});
    m.push_back({"unknown-tag.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     w.PutText("ZZZZ");
                     standMesh(w);
                 })});
    m.push_back({"ten-animations.k3o", file("0.04", [&](CK3OWriter& w) {
                     std::vector<CK3OWriter::TAnim> list;
                     // i % 9 keeps the animation numbers themselves valid. The tenth entry repeats
                     // number 0, but c_Faults wants the count of 10 named, so the count has to be
                     // checked before duplicates are.
                     for (int16_t i = 0; i < 10; ++i)
                         list.push_back({int16_t(i % 9), 1, 500});
                     w.Animations(list);
                     standMesh(w);
                 })});
    m.push_back({"animation-number-9.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}, {9, 1, 500}});
                     standMesh(w);
                 })});
    m.push_back({"animation-listed-twice.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}, {gaStand, 2, 500}});
                     standMesh(w);
                 })});
    m.push_back({"second-anim-section.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     w.Animations({{gaStand, 2, 500}});
                     standMesh(w);
                 })});
    m.push_back({"version-0.05.k3o", file("0.05", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     standMesh(w);
                 })});
    // As a number the text still means 0.04, so only its length can be the fault.
    m.push_back({"version-text-of-13-bytes.k3o", file("0.04000000000", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     standMesh(w);
                 })});
    m.push_back({"wrong-magic.k3o", Patched(good, 0, {'K'})});
    // The four bytes before this one stay as they were, so the magic still matches and the version
    // tag is what fails.
    m.push_back({"wrong-version-tag.k3o", Patched(good, 4, {0})});
    m.push_back({"object-type-5.k3o", file("0.04", [](CK3OWriter& w) {
                     w.PutU32(0x4F424A20);
                     w.PutU8(5);
                     w.PutI16(1);
                     w.PutText("x");
                     w.End();
                 })});
    m.push_back({"unknown-link-name.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     w.Track(otLink, "sword", Track({1}, 1));
                     standMesh(w);
                 })});
    // In turn: the number zero, letters that are not hex digits, two digits in place of four, and
    // no part prefix at all.
    for (const char* name : {"part0000", "partxyzw", "part12", "hat"})
        m.push_back({std::string("invalid-part-name-") + name + ".k3o", file("0.04", [&](CK3OWriter& w) {
                         w.Animations({{gaStand, 1, 500}});
                         w.Track(otPart, name, Track({1}, 1));
                         standMesh(w);
                     })});
    m.push_back({"stand-time-0.k3o", file("0.04", [&](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 0}});
                     standMesh(w);
                 })});
    m.push_back({"no-stand-frames.k3o", file("0.04", [](CK3OWriter& w) {
                     w.Animations({{gaStand, 0, 500}, {gaWalk, 1, 500}});
                     // Walk has a frame, so the mesh is not without vertices; what is absent is
                     // the stand box, from which the normalisation is measured.
                     w.Mesh("m", "t", c_BoxFaces, 8, BoxTexCoords(), {{}, Frames(1, 1)});
                     w.End();
                 })});
    m.push_back({"flat-box.k3o", file("0.04", [](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     // Both x sides are 1, so the width is 0 and no scale can be derived from it.
                     w.Mesh("m", "t", c_BoxFaces, 8, BoxTexCoords(), {Box(1, 0, 0, 1, 1, 1)});
                     w.End();
                 })});
    m.push_back({"no-mesh.k3o", file("0.04", [](CK3OWriter& w) {
                     w.Animations({{gaStand, 1, 500}});
                     w.End();
                 })});
    // data() of an empty vector may be null, so the reader has to go by the size of 0.
    m.push_back({"empty.k3o", {}});
    return m;
}

// Each crafted sample must be refused for its own fault, not for an earlier one.
const std::map<std::string, std::string> c_Faults = {
    {"negative-animation-count.k3o", "-1 animations"},
    {"negative-frame-count.k3o", "-1 frames"},
    {"no-faces.k3o", "0 faces"},
    {"face-count-minus-one.k3o", "-1 faces"},
    {"vertex-count-minus-one.k3o", "-1 vertices"},
    {"texture-length-minus-one.k3o", "texture name of -1 bytes"},
    {"vertex-count-32767.k3o", "ends inside the texture coordinates"},
    {"name-of-70-bytes.k3o", "name of 70 bytes"},
    {"negative-name-length.k3o", "name of -5 bytes"},
    {"index-equal-to-vertex-count.k3o", "index 8 of a mesh of 8 vertices"},
    {"unknown-tag.k3o", "unknown section tag"},
    {"ten-animations.k3o", "10 animations"},
    {"animation-number-9.k3o", "animation number 9"},
    {"animation-listed-twice.k3o", "listed twice"},
    {"second-anim-section.k3o", "second ANIM"},
    {"version-0.05.k3o", "version \"0.05\""},
    {"version-text-of-13-bytes.k3o", "version text of 13 bytes"},
    {"wrong-magic.k3o", "not a K3O file"},
    {"wrong-version-tag.k3o", "no version tag"},
    {"object-type-5.k3o", "object type 5"},
    {"unknown-link-name.k3o", "unknown link type"},
    {"invalid-part-name-part0000.k3o", "invalid part"},
    {"invalid-part-name-partxyzw.k3o", "invalid part"},
    {"invalid-part-name-part12.k3o", "invalid part"},
    {"invalid-part-name-hat.k3o", "invalid part"},
    {"stand-time-0.k3o", "time of 0"},
    {"no-stand-frames.k3o", "gaStand has no frame"},
    {"flat-box.k3o", "degenerate"},
    {"no-mesh.k3o", "no mesh"},
    {"cut-before-eof.k3o", "no EOF"},
};

// The model gets a marker name first, as a refused read must leave the caller's model as it was.
// Exactly one severe line is expected, though less severe ones may come with it. A name that is
// not in c_Faults, such as cut.k3o, gets no check of the fault text.
void ExpectRefusedWithOneLine(const std::vector<uint8_t>& bytes, const std::string& name)
{
    CSeverityLogger log;
    TK3OModel model;
    model.m_Name = "kept";
    EXPECT_FALSE(ReadK3OModel(bytes.data(), bytes.size(), name, {}, model));
    EXPECT_EQ(model.m_Name, "kept");
    std::vector<CSeverityLogger::TLine> severe;
    for (const auto& line : log.m_Lines)
        if (line.m_Severity >= lsSevere)
            severe.push_back(line);
    ASSERT_EQ(severe.size(), 1u);
    EXPECT_EQ(severe[0].m_Severity, lsSevere);
    EXPECT_NE(severe[0].m_Text.find(name), std::string::npos) << severe[0].m_Text;
    if (const auto fault = c_Faults.find(name); fault != c_Faults.end())
    {
        EXPECT_NE(severe[0].m_Text.find(fault->second), std::string::npos) << severe[0].m_Text;
    }
}

TEST(K3OModelTest, TheMalformedTableIsRefusedWithOneLineNamingTheFile)
{
    for (const TMalformed& sample : MalformedSamples())
    {
        SCOPED_TRACE(sample.m_Name);
        ExpectRefusedWithOneLine(sample.m_File, sample.m_Name);
    }
}

TEST(K3OModelTest, AFileCutAtAnyByteIsRefused)
{
    for (const char* version : {"0.04", "0.03"})
    {
        // Kept in a vector of its own, since the writer is a temporary that is gone after this
        // statement.
        const std::vector<uint8_t> good = UnitFile(version).Bytes();
        // Starts with no bytes at all and stops one byte short of the full file, which is valid.
        for (size_t length = 0; length < good.size(); ++length)
        {
            SCOPED_TRACE(testing::Message() << version << " cut at " << length);
            ExpectRefusedWithOneLine(std::vector<uint8_t>(good.begin(), good.begin() + long(length)), "cut.k3o");
            // A failed ASSERT in the helper only leaves the helper, so the loop has to be ended
            // here; otherwise one fault could be reported for every further length. Failed EXPECTs
            // do not end it.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(K3OModelTest, TheKeptMalformedFilesAreRefused)
{
    // Writing comes before reading, so a run with the variable set to the test data directory
    // refreshes the files and checks them at once.
    if (const char* dir = std::getenv("QV_WRITE_K3O_SAMPLES"))
    {
        for (const TMalformed& sample : MalformedSamples())
            ASSERT_TRUE(WriteFileAtomically(std::string(dir) + "/" + sample.m_Name, sample.m_File.data(),
                                            sample.m_File.size()));
    }
    size_t files = 0;
    // Each entry of the directory must be refused, so a valid model put there fails the test. The
    // iterator throws if the directory does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(QV_K3O_TEST_DATA))
    {
        SCOPED_TRACE(entry.path().string());
        CSeverityLogger log;
        TK3OModel model;
        EXPECT_FALSE(ReadK3OFile(entry.path().string(), {}, model));
        // Stricter than ExpectRefusedWithOneLine: lines of every severity count here.
        ASSERT_EQ(log.m_Lines.size(), 1u);
        EXPECT_NE(log.m_Lines[0].m_Text.find(entry.path().filename().string()), std::string::npos);
        ++files;
    }
    // More files than the table has are allowed. Fewer mean that a sample was added to the table
    // but not written to the directory.
    EXPECT_GE(files, MalformedSamples().size());
}

// The fuzzer's seeds are the unit file in both layouts (QV_WRITE_K3O_SEEDS=<dir> writes them).
TEST(K3OModelTest, TheFuzzSeedsAreReadFromDisk)
{
    for (const char* version : {"0.04", "0.03"})
    {
        SCOPED_TRACE(version);
        const std::string path = std::string(QV_K3O_FUZZ_SEEDS) + "/unit-" + version + ".k3o";
        // The seed goes to the directory named by the variable, while the read below uses
        // QV_K3O_FUZZ_SEEDS; only when both are the same does the test read what it has just
        // written.
        if (const char* dir = std::getenv("QV_WRITE_K3O_SEEDS"))
        {
            const CK3OWriter unit = UnitFile(version);
            const std::vector<uint8_t>& bytes = unit.Bytes();
            ASSERT_TRUE(WriteFileAtomically(std::string(dir) + "/unit-" + version + ".k3o", bytes.data(),
                                            bytes.size()));
        }
        TK3OModel fromDisk, fromMemory;
        ASSERT_TRUE(ReadK3OFile(path, {}, fromDisk));
        ASSERT_TRUE(Read(UnitFile(version), fromMemory));
        EXPECT_EQ(fromDisk.m_Indices, fromMemory.m_Indices);
        EXPECT_EQ(fromDisk.m_Animations[gaWalk].m_Vertices.size(), 24u);
    }
}

TEST(K3OModelTest, AMissingFileIsFalseWithNothingLogged)
{
    CSeverityLogger log;
    TK3OModel model;
    // An absent file is told by the return value alone, while a malformed one also brings a log
    // line. A caller can therefore try a path without filling the log.
    EXPECT_FALSE(ReadK3OFile("no/such/model.k3o", {}, model));
    EXPECT_TRUE(log.m_Lines.empty());
}
}  // namespace

/*
 * Builds sample models from code and returns them as named byte buffers. CMeshBuilder collects
 * vertices, texture coordinates, bone numbers and triangle indices from simple solids, and the
 * mesh functions combine those solids into a figure, buildings, plants, props and animals. For the
 * figure, FigurePose supplies bone matrices per animation and time, Pose turns them into frame
 * vertices, and FigureTrack moves attachment points by the same matrices. CK3OWriter then receives
 * the animation table first, the mesh and tracks next, and End before Bytes. The figure's tables
 * and tracks all follow c_FigureAnims, so their frame counts agree.
 */
#include "tools/assetgen/AssetModels.h"

#include <cmath>
#include <functional>

#include "faceplate/graphics/objects/K3OWriter.h"
#include "platform/files/CPathResolver.h"

namespace
{
constexpr float c_Pi = 3.14159265f;

// Triangles over rest-pose vertices, each vertex moved by one bone of a pose.
class CMeshBuilder
{
public:
    // A rectangle of the texture in texture coordinates. Cylinder sides, spheres and the sides of
    // a box put v0 at the higher z and v1 at the lower, so a picture stands upright on them.
    struct TRect
    {
        float u0, v0, u1, v1;
    };

    // The count is narrowed to 16 bits with a sign, and the indices are 16 bits too, so one mesh
    // must stay at or below 32767 vertices. Nothing here checks that.
    int16_t VertexCount() const { return int16_t(m_Rest.size()); }
    size_t TriangleCount() const { return m_Indices.size() / 3; }
    const std::vector<uint16_t>& Indices() const { return m_Indices; }
    const std::vector<TK3OTexCoord>& TexCoords() const { return m_TexCoords; }

    // Axis-aligned box, flat faces.
    void Box(TGfxVector3 centre, TGfxVector3 half, int bone, TRect uv)
    {
        // Corner signs per face, listed counter-clockwise as seen from outside. The first two
        // corners of a side face are its lower edge, which is why they take v1 in `corners`. A new
        // order must keep both properties.
        static const int c_Faces[6][4][3] = {
            {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}}};
        static const float c_Normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
        for (int f = 0; f < 6; ++f)
        {
            // Each face gets four vertices of its own, 24 per box, because a vertex holds a single
            // normal and shared corners could not be shaded flat.
            const uint16_t first = uint16_t(m_Rest.size());
            const TGfxVector3 n{c_Normals[f][0], c_Normals[f][1], c_Normals[f][2]};
            const float corners[4][2] = {{uv.u0, uv.v1}, {uv.u1, uv.v1}, {uv.u1, uv.v0}, {uv.u0, uv.v0}};
            for (int c = 0; c < 4; ++c)
            {
                const int* s = c_Faces[f][c];
                // The signs scale the half extents, so `half` is half the size: centre z 1.45 with
                // half 0.05 gives a box from 1.40 to 1.50.
                Vertex({centre.x + half.x * float(s[0]), centre.y + half.y * float(s[1]), centre.z + half.z * float(s[2])},
                       n, bone, corners[c][0], corners[c][1]);
            }
            Quad(first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3));
        }
    }

    // A closed cylinder or cone along z from `base`, smooth sides.
    void Cylinder(TGfxVector3 base, float bottomRadius, float topRadius, float height, int segments, int bone, TRect uv)
    {
        const uint16_t first = uint16_t(m_Rest.size());
        // The side normal leans up by the radius lost per unit of height: radii 1.0 and 0 over a
        // height of 1.6 give 0.625, equal radii give 0. `height` must not be zero, since it is the
        // divisor.
        const float slope = (bottomRadius - topRadius) / height;
        // Runs to `segments` inclusive: the last pair repeats the first position but carries u1
        // instead of u0. Without it the final strip would run the texture backwards across the
        // whole rectangle.
        for (int s = 0; s <= segments; ++s)
        {
            const float a = 2.f * c_Pi * float(s) / float(segments);
            const TGfxVector3 n = Vec3Normalize({std::cos(a), std::sin(a), slope});
            const float u = uv.u0 + (uv.u1 - uv.u0) * float(s) / float(segments);
            Vertex({base.x + bottomRadius * std::cos(a), base.y + bottomRadius * std::sin(a), base.z}, n, bone, u, uv.v1);
            Vertex({base.x + topRadius * std::cos(a), base.y + topRadius * std::sin(a), base.z + height}, n, bone, u, uv.v0);
        }
        for (int s = 0; s < segments; ++s)
        {
            // Vertices alternate bottom and top, so segment s starts at first + 2s. For s = 2 the
            // quad takes first + 4, + 6, + 7 and + 5: bottom, next bottom, next top, top.
            const uint16_t b = uint16_t(first + 2 * s);
            Quad(b, uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 1));
        }
        Cap(base, bottomRadius, segments, bone, uv, false);
        // A cone has no top disc. Its side quads are still written in full, so one triangle in
        // each has two corners at the tip and no area, yet it counts in TriangleCount.
        if (topRadius > 0.f)
            Cap({base.x, base.y, base.z + height}, topRadius, segments, bone, uv, true);
    }

    // A grid of rings + 1 rows from the top pole to the bottom one, each with segments + 1
    // vertices so that the texture seam has both u0 and u1. The unit direction from the centre
    // serves as the normal.
    void Sphere(TGfxVector3 centre, float radius, int rings, int segments, int bone, TRect uv)
    {
        const uint16_t first = uint16_t(m_Rest.size());
        for (int r = 0; r <= rings; ++r)
        {
            const float polar = c_Pi * float(r) / float(rings);
            for (int s = 0; s <= segments; ++s)
            {
                const float a = 2.f * c_Pi * float(s) / float(segments);
                const TGfxVector3 n{std::sin(polar) * std::cos(a), std::sin(polar) * std::sin(a), std::cos(polar)};
                Vertex({centre.x + radius * n.x, centre.y + radius * n.y, centre.z + radius * n.z}, n, bone,
                       uv.u0 + (uv.u1 - uv.u0) * float(s) / float(segments),
                       uv.v0 + (uv.v1 - uv.v0) * float(r) / float(rings));
            }
        }
        const int row = segments + 1;
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s)
            {
                // Index of the grid's upper left corner of a cell, and of the vertex one row below
                // it. With 8 segments a row has 9 vertices, so r = 1, s = 2 gives first + 11 and
                // first + 20.
                const uint16_t a = uint16_t(first + r * row + s);
                const uint16_t b = uint16_t(a + row);
                // Vertices of a pole row share one position, so the triangle with two corners
                // there would have no area. Dropping it at both ends leaves 2 * segments * (rings
                // - 1) triangles: 80 for 6 rings and 8 segments.
                if (r > 0)
                    Triangle(a, uint16_t(a + 1), b);
                if (r < rings - 1)
                    Triangle(uint16_t(a + 1), uint16_t(b + 1), b);
            }
    }

    // A flat triangle fan of any convex outline (a roof gable, a fin), one-sided.
    void Polygon(const std::vector<TGfxVector3>& outline, int bone, TRect uv)
    {
        // The normal comes from the first three points alone, so the outline needs at least three,
        // they must not lie on one line, and the rest should lie in their plane. Their order
        // decides the visible side: counter-clockwise as seen from it.
        const TGfxVector3 n = Vec3Normalize(Vec3Cross({outline[1].x - outline[0].x, outline[1].y - outline[0].y,
                                                       outline[1].z - outline[0].z},
                                                      {outline[2].x - outline[0].x, outline[2].y - outline[0].y,
                                                       outline[2].z - outline[0].z}));
        const uint16_t first = uint16_t(m_Rest.size());
        for (size_t i = 0; i < outline.size(); ++i)
        {
            // Texture coordinates are only a rough spread: u advances by one step per point and
            // never reaches u1, while v flips between the two edges. Four points get u at 0, 1/4,
            // 1/2 and 3/4 of the width.
            const float t = float(i) / float(outline.size());
            Vertex(outline[i], n, bone, uv.u0 + (uv.u1 - uv.u0) * t, i % 2 ? uv.v0 : uv.v1);
        }
        for (size_t i = 1; i + 1 < outline.size(); ++i)
            Triangle(first, uint16_t(first + i), uint16_t(first + i + 1));
    }

    // The vertices of one frame: every vertex moved by its bone's matrix.
    std::vector<TK3OVertex> Pose(const std::vector<TGfxMatrix>& bones) const
    {
        // The result keeps the order of m_Rest, so the one set of indices and texture coordinates
        // fits whatever frame is posed.
        std::vector<TK3OVertex> out(m_Rest.size());
        for (size_t i = 0; i < m_Rest.size(); ++i)
        {
            // No range check: `bones` must have an entry for the highest bone number used in the
            // mesh. WriteStill passes a single matrix, so still meshes must use bone 0 throughout.
            const TGfxMatrix& m = bones[size_t(m_Bones[i])];
            const TGfxVector3 p = Vec3TransformCoord({m_Rest[i].x, m_Rest[i].y, m_Rest[i].z}, m);
            // The normal is turned as a direction, so the matrix's translation does not affect it,
            // and is brought back to length 1.
            const TGfxVector3 n = Vec3Normalize(Vec3TransformNormal({m_Rest[i].nx, m_Rest[i].ny, m_Rest[i].nz}, m));
            out[i] = {p.x, p.y, p.z, n.x, n.y, n.z};
        }
        return out;
    }

private:
    void Vertex(TGfxVector3 p, TGfxVector3 n, int bone, float u, float v)
    {
        m_Rest.push_back({p.x, p.y, p.z, n.x, n.y, n.z});
        m_TexCoords.push_back({u, v});
        m_Bones.push_back(bone);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) { m_Indices.insert(m_Indices.end(), {a, b, c}); }
    // Splits along the a-c diagonal, and both triangles keep the winding of a, b, c, d.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    // Closes one end of a cylinder with a fan around a centre vertex. The rim is written again
    // with a straight up or down normal, since reusing the side's vertices would round off the
    // edge. The texture is a disc cut from the middle of `uv`.
    void Cap(TGfxVector3 centre, float radius, int segments, int bone, TRect uv, bool up)
    {
        const uint16_t middle = uint16_t(m_Rest.size());
        const TGfxVector3 n{0, 0, up ? 1.f : -1.f};
        Vertex(centre, n, bone, (uv.u0 + uv.u1) * 0.5f, (uv.v0 + uv.v1) * 0.5f);
        for (int s = 0; s <= segments; ++s)
        {
            const float a = 2.f * c_Pi * float(s) / float(segments);
            Vertex({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z}, n, bone,
                   uv.u0 + (uv.u1 - uv.u0) * (0.5f + 0.5f * std::cos(a)),
                   uv.v0 + (uv.v1 - uv.v0) * (0.5f + 0.5f * std::sin(a)));
        }
        for (int s = 0; s < segments; ++s)
        {
            // Rim vertices follow the centre vertex directly, hence middle + 1 + s. The two
            // branches swap the last two corners so that the lower cap faces down and the upper
            // one up.
            const uint16_t a = uint16_t(middle + 1 + s);
            if (up)
                Triangle(middle, a, uint16_t(a + 1));
            else
                Triangle(middle, uint16_t(a + 1), a);
        }
    }

    // These three vectors run in parallel, one entry per vertex, and grow only in Vertex().
    // m_Indices holds three entries per triangle that point into them.
    std::vector<TK3OVertex> m_Rest;
    std::vector<TK3OTexCoord> m_TexCoords;
    std::vector<int> m_Bones;
    std::vector<uint16_t> m_Indices;
};

constexpr CMeshBuilder::TRect c_Whole{0.f, 0.f, 1.f, 1.f};

// A turn about the x axis through `pivot`: how limbs swing.
TGfxMatrix SwingAbout(TGfxVector3 pivot, float angleX, float angleY = 0.f)
{
    // The left factor acts first: move the pivot to the origin, turn about x, then about y, and
    // move back. With another order the limb would leave its joint.
    return MatrixMultiply(MatrixMultiply(MatrixTranslation(-pivot.x, -pivot.y, -pivot.z),
                                         MatrixMultiply(MatrixRotationX(angleX), MatrixRotationY(angleY))),
                          MatrixTranslation(pivot.x, pivot.y, pivot.z));
}

// The unit figure's bones.
enum TBone
{
    // These values index the vector that FigurePose returns, and boCount is its size. The gaStand
    // case also relies on the head and both arms being consecutive.
    boBody,
    boHead,
    boLeftArm,
    boRightArm,
    boLeftLeg,
    boRightLeg,
    boCount
};

// Joints and hands in rest-pose coordinates. They must match the solids in FigureMesh: an arm's
// cylinder runs from 0.85 up to 1.40, which is the shoulder's height.
const TGfxVector3 c_LeftShoulder{-0.28f, 0.f, 1.4f};
const TGfxVector3 c_RightShoulder{0.28f, 0.f, 1.4f};
const TGfxVector3 c_LeftHip{-0.12f, 0.f, 0.85f};
const TGfxVector3 c_RightHip{0.12f, 0.f, 0.85f};
const TGfxVector3 c_RightHand{0.30f, 0.f, 0.85f};
const TGfxVector3 c_LeftHand{-0.30f, 0.f, 0.85f};

// One frame of the figure: the bones' matrices for animation `animation` at t in [0, 1).
std::vector<TGfxMatrix> FigurePose(int animation, float t)
{
    // Bones that a case does not set keep the identity and so stay in the rest pose, as does the
    // whole figure for an unlisted animation.
    std::vector<TGfxMatrix> bones(boCount, MatrixIdentity());
    const float wave = std::sin(2.f * c_Pi * t);
    switch (animation)
    {
    case gaStand:
        bones[boBody] = MatrixTranslation(0.f, 0.f, 0.01f * wave);
        // Head and arms take over the body's matrix, otherwise they would separate from it. The
        // legs are left out and the feet stay on the ground.
        for (int b = boHead; b <= boRightArm; ++b)
            bones[size_t(b)] = bones[boBody];
        break;
    case gaWalk:
        // The legs swing against each other, and each arm swings against the leg on its own side.
        // At t = 0.25 the wave is 1, so the left leg is at 0.5 and the left arm at -0.4 radians.
        bones[boLeftLeg] = SwingAbout(c_LeftHip, 0.5f * wave);
        bones[boRightLeg] = SwingAbout(c_RightHip, -0.5f * wave);
        bones[boLeftArm] = SwingAbout(c_LeftShoulder, -0.4f * wave);
        bones[boRightArm] = SwingAbout(c_RightShoulder, 0.4f * wave);
        break;
    case gaAttack:
        // Half a sine wave: the arm starts at rest, is furthest at t = 0.5 with 2.2 radians, and
        // is on its way back by the end. With 6 frames that peak falls on frame 3.
        bones[boRightArm] = SwingAbout(c_RightShoulder, -2.2f * std::sin(c_Pi * t));
        bones[boLeftArm] = SwingAbout(c_LeftShoulder, -0.6f * std::sin(c_Pi * t));
        break;
    case gaDie:
    case gaDead:
    {
        // Falls backwards about the heels.
        const float fall = animation == gaDead ? 1.f : t;
        // One matrix for every bone keeps the body rigid as it falls. gaDead uses the full 1.45
        // radians whatever t is, the same tilt that gaDie reaches at t = 1.
        const TGfxMatrix tilt = SwingAbout({0.f, 0.f, 0.f}, 1.45f * fall);
        for (TGfxMatrix& bone : bones)
            bone = tilt;
        break;
    }
    case gaCast:
        bones[boLeftArm] = SwingAbout(c_LeftShoulder, -2.6f * std::sin(c_Pi * t), 0.4f);
        bones[boRightArm] = SwingAbout(c_RightShoulder, -2.6f * std::sin(c_Pi * t), -0.4f);
        bones[boHead] = SwingAbout({0.f, 0.f, 1.5f}, 0.2f * std::sin(c_Pi * t));
        break;
    default:
        break;
    }
    return bones;
}

CMeshBuilder FigureMesh()
{
    // Neighbouring solids overlap slightly so that no gap opens at the joints: the legs end at
    // 0.86 inside the hip box, which spans 0.79 to 0.91. The soles are at z = 0 and the feet reach
    // further towards +y, the figure's front.
    CMeshBuilder mesh;
    const CMeshBuilder::TRect cloth{0.f, 0.25f, 1.f, 1.f};
    const CMeshBuilder::TRect skin{0.f, 0.f, 1.f, 0.25f};
    mesh.Cylinder({0.f, 0.f, 0.85f}, 0.2f, 0.26f, 0.6f, 8, boBody, cloth);
    mesh.Box({0.f, 0.f, 1.45f}, {0.3f, 0.1f, 0.05f}, boBody, cloth);
    mesh.Cylinder({0.f, 0.f, 1.45f}, 0.05f, 0.05f, 0.1f, 6, boHead, skin);
    mesh.Sphere({0.f, 0.f, 1.65f}, 0.13f, 6, 8, boHead, skin);
    mesh.Cylinder({c_LeftShoulder.x, 0.f, 0.85f}, 0.05f, 0.06f, 0.55f, 6, boLeftArm, cloth);
    mesh.Cylinder({c_RightShoulder.x, 0.f, 0.85f}, 0.05f, 0.06f, 0.55f, 6, boRightArm, cloth);
    mesh.Box({c_LeftHand.x, 0.f, 0.82f}, {0.04f, 0.04f, 0.04f}, boLeftArm, skin);
    mesh.Box({c_RightHand.x, 0.f, 0.82f}, {0.04f, 0.04f, 0.04f}, boRightArm, skin);
    mesh.Box({0.f, 0.f, 0.85f}, {0.2f, 0.1f, 0.06f}, boBody, cloth);
    mesh.Cylinder({c_LeftHip.x, 0.f, 0.06f}, 0.07f, 0.08f, 0.8f, 6, boLeftLeg, cloth);
    mesh.Cylinder({c_RightHip.x, 0.f, 0.06f}, 0.07f, 0.08f, 0.8f, 6, boRightLeg, cloth);
    mesh.Box({c_LeftHip.x, 0.04f, 0.03f}, {0.06f, 0.1f, 0.03f}, boLeftLeg, skin);
    mesh.Box({c_RightHip.x, 0.04f, 0.03f}, {0.06f, 0.1f, 0.03f}, boRightLeg, skin);
    return mesh;
}

struct TFigureAnim
{
    int16_t m_Number;
    int16_t m_Frames;
    int16_t m_Time;
};

// gaStand first in the table: the order in which the frames follow in the file.
const std::vector<TFigureAnim> c_FigureAnims = {{gaStand, 2, 1000}, {gaWalk, 8, 800}, {gaAttack, 6, 700}, {gaDie, 6, 1000}, {gaDead, 1, 1000}, {gaCast, 6, 900}};

// Time of a frame within its animation. Cyclic ones divide by the frame count, so 8 walk frames
// end at 0.875 and frame 0 follows without a repeat. gaDie divides by one less, so its 6 frames
// run 0, 0.2 up to 1 and end exactly in the gaDead pose. A single frame gets 0 and avoids a
// division by zero.
float FrameTime(const TFigureAnim& anim, int frame)
{
    return anim.m_Frames > 1 && anim.m_Number != gaDie ? float(frame) / float(anim.m_Frames)
           : anim.m_Frames > 1                         ? float(frame) / float(anim.m_Frames - 1)
                                                       : 0.f;
}

// Matrices per listed animation and frame of a point carried by `bone` at `at`.
std::vector<std::vector<TGfxMatrix>> FigureTrack(int bone, TGfxVector3 at, const TGfxMatrix& local = MatrixIdentity())
{
    std::vector<std::vector<TGfxMatrix>> out;
    for (const TFigureAnim& anim : c_FigureAnims)
    {
        std::vector<TGfxMatrix> frames;
        for (int f = 0; f < anim.m_Frames; ++f)
        {
            // `local` turns the attached object about its own origin first, then it is moved to
            // `at` in the rest pose, and the bone's matrix comes last. This way it follows the
            // limb just as the limb's vertices do.
            const TGfxMatrix placed = MatrixMultiply(local, MatrixTranslation(at.x, at.y, at.z));
            frames.push_back(MatrixMultiply(placed, FigurePose(anim.m_Number, FrameTime(anim, f))[size_t(bone)]));
        }
        out.push_back(std::move(frames));
    }
    return out;
}

std::vector<uint8_t> WriteFigure(std::string_view version)
{
    const CMeshBuilder mesh = FigureMesh();
    CK3OWriter out(version);
    std::vector<CK3OWriter::TAnim> table;
    for (const TFigureAnim& anim : c_FigureAnims)
        table.push_back({anim.m_Number, anim.m_Frames, anim.m_Time});
    out.Animations(table);
    // The root track comes before the mesh: the reader brings it into the normalised space.
    std::vector<std::vector<TGfxMatrix>> root;
    for (const TFigureAnim& anim : c_FigureAnims)
    {
        std::vector<TGfxMatrix> frames;
        for (int f = 0; f < anim.m_Frames; ++f)
        {
            const float t = FrameTime(anim, f);
            // The walk rises twice per cycle, once for each step: with 8 frames the height is 0.03
            // at frames 2 and 6 and about 0 at 0 and 4. It is only in the root track, because
            // FigurePose does not contain it.
            const float bob = anim.m_Number == gaWalk ? 0.03f * std::fabs(std::sin(2.f * c_Pi * t)) : 0.f;
            frames.push_back(MatrixTranslation(0.f, 0.f, bob));
        }
        root.push_back(std::move(frames));
    }
    out.Track(otTrack, "root", root);
    std::vector<std::vector<TK3OVertex>> frames;
    for (const TFigureAnim& anim : c_FigureAnims)
    {
        std::vector<TK3OVertex> all;
        for (int f = 0; f < anim.m_Frames; ++f)
        {
            // Whole poses are laid end to end, one block of VertexCount() vertices per frame. The
            // figure has 395 vertices, so the 8 walk frames give 3160 entries.
            const std::vector<TK3OVertex> pose = mesh.Pose(FigurePose(anim.m_Number, FrameTime(anim, f)));
            all.insert(all.end(), pose.begin(), pose.end());
        }
        frames.push_back(std::move(all));
    }
    out.Mesh("figure", "SampleUnit", mesh.Indices(), mesh.VertexCount(), mesh.TexCoords(), frames);
    // The weapon points forward out of the fist, the shield faces forward on the left arm.
    out.Track(otLink, "weapon", FigureTrack(boRightArm, c_RightHand, MatrixRotationX(-c_Pi * 0.5f)));
    out.Track(otLink, "shield", FigureTrack(boLeftArm, {c_LeftHand.x - 0.05f, 0.f, c_LeftHand.z + 0.1f}));
    out.Track(otLink, "firepos", FigureTrack(boRightArm, {c_RightHand.x, 0.6f, c_RightHand.z}));
    // A hero's banner stands up from the back.
    out.Track(otLink, "banner", FigureTrack(boBody, {0.f, -0.2f, 1.05f}));
    // Sparks above the hands while casting, nothing otherwise.
    std::vector<std::vector<uint8_t>> active;
    for (const TFigureAnim& anim : c_FigureAnims)
    {
        // One byte per frame, shaped like the track it goes with. The cast's 6 frames become 0, 1,
        // 1, 1, 1, 0, so the sparks are off at both ends of the animation.
        std::vector<uint8_t> bytes(size_t(anim.m_Frames), 0);
        if (anim.m_Number == gaCast)
            for (int f = 1; f + 1 < anim.m_Frames; ++f)
                bytes[size_t(f)] = 1;
        active.push_back(std::move(bytes));
    }
    out.Track(otEmitter, "sparks", FigureTrack(boBody, {0.f, 0.1f, 2.0f}), active);
    out.End();
    return out.Bytes();
}

// A one-frame model, its mesh turned by `rest`, then `tracks` after the mesh.
std::vector<uint8_t> WriteStill(std::string_view name, std::string_view texture, const CMeshBuilder& mesh,
                                float baseWidth = 0.f, const std::function<void(CK3OWriter&)>& tracks = nullptr,
                                const TGfxMatrix& rest = MatrixIdentity())
{
    // The calls keep the writer's order: animations, the optional base width, the mesh, then
    // tracks. The table announces one gaStand frame, so each track added by `tracks` must also
    // hold one animation with one matrix.
    CK3OWriter out("0.04");
    out.Animations({{gaStand, 1, 1000}});
    // Zero, the default, means that no base width is written at all.
    if (baseWidth > 0.f)
        out.BaseWidth(baseWidth);
    out.Mesh(name, texture, mesh.Indices(), mesh.VertexCount(), mesh.TexCoords(), {mesh.Pose({rest})});
    if (tracks)
        tracks(out);
    out.End();
    return out.Bytes();
}

CMeshBuilder HouseMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect roof{0.f, 0.f, 1.f, 0.25f};
    const CMeshBuilder::TRect walls{0.f, 0.25f, 1.f, 1.f};
    mesh.Box({0.f, 0.f, 1.f}, {2.f, 1.5f, 1.f}, 0, walls);
    // The door reaches 0.05 out of the wall at y = -1.5. Flush with the wall, the two surfaces
    // would flicker through each other.
    mesh.Box({0.f, -1.5f, 0.6f}, {0.35f, 0.05f, 0.6f}, 0, roof);
    // Two roof slopes and the two gables.
    mesh.Polygon({{-2.1f, -1.6f, 2.f}, {2.1f, -1.6f, 2.f}, {2.1f, 0.f, 3.f}, {-2.1f, 0.f, 3.f}}, 0, roof);
    // The points start from the opposite end compared with the front slope, so that this slope's
    // normal also points up and outwards. The two gables are reversed against each other for the
    // same reason.
    mesh.Polygon({{2.1f, 1.6f, 2.f}, {-2.1f, 1.6f, 2.f}, {-2.1f, 0.f, 3.f}, {2.1f, 0.f, 3.f}}, 0, roof);
    mesh.Polygon({{2.f, -1.5f, 2.f}, {2.f, 1.5f, 2.f}, {2.f, 0.f, 3.f}}, 0, walls);
    mesh.Polygon({{-2.f, 1.5f, 2.f}, {-2.f, -1.5f, 2.f}, {-2.f, 0.f, 3.f}}, 0, walls);
    // The chimney stands through the back slope; its top is the smoke's emitter point.
    mesh.Box({-1.1f, 0.7f, 2.9f}, {0.22f, 0.22f, 0.55f}, 0, roof);
    return mesh;
}

// Slightly above the chimney box, which ends at 2.9 + 0.55 = 3.45. Move it together with the box
// in HouseMesh.
const TGfxVector3 c_ChimneyTop{-1.1f, 0.7f, 3.5f};

CMeshBuilder RuinMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect walls{0.f, 0.25f, 1.f, 1.f};
    // Each wall piece has its centre z equal to its half height, so it stands on z = 0.
    mesh.Box({-1.4f, 0.f, 0.5f}, {0.2f, 1.5f, 0.5f}, 0, walls);
    mesh.Box({0.6f, 1.3f, 0.3f}, {1.4f, 0.2f, 0.3f}, 0, walls);
    mesh.Box({0.5f, -0.4f, 0.15f}, {0.6f, 0.5f, 0.15f}, 0, walls);
    mesh.Box({1.6f, -1.2f, 0.2f}, {0.3f, 0.3f, 0.2f}, 0, walls);
    return mesh;
}

CMeshBuilder TreeMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect bark{0.f, 0.5f, 1.f, 1.f};
    const CMeshBuilder::TRect leaves{0.f, 0.f, 1.f, 0.5f};
    mesh.Cylinder({0.f, 0.f, 0.f}, 0.18f, 0.12f, 1.4f, 8, 0, bark);
    // The lower cone covers the trunk's end at 1.4, and the upper cone starts at 1.9, inside the
    // lower one, whose tip is at 2.6. The tree looks closed from the side.
    mesh.Cylinder({0.f, 0.f, 1.0f}, 1.0f, 0.f, 1.6f, 10, 0, leaves);
    mesh.Cylinder({0.f, 0.f, 1.9f}, 0.75f, 0.f, 1.3f, 10, 0, leaves);
    return mesh;
}

// A low boulder: a squashed, uneven octahedron with a flat underside.
CMeshBuilder RockMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect whole{0.f, 0.f, 1.f, 1.f};
    const TGfxVector3 top{0.1f, -0.05f, 0.7f}, bottom{0.f, 0.f, 0.f};
    const TGfxVector3 ring[6] = {{0.55f, 0.f, 0.25f}, {0.3f, 0.5f, 0.3f}, {-0.25f, 0.45f, 0.2f}, {-0.5f, 0.f, 0.3f}, {-0.2f, -0.45f, 0.25f}, {0.3f, -0.4f, 0.2f}};
    for (int i = 0; i < 6; ++i)
    {
        // Each triangle is a polygon with its own vertices and normal, which gives the hard
        // facets. The lower one takes the ring points in reverse so that it faces outwards too.
        mesh.Polygon({ring[i], ring[(i + 1) % 6], top}, 0, whole);
        mesh.Polygon({ring[(i + 1) % 6], ring[i], bottom}, 0, whole);
    }
    return mesh;
}

CMeshBuilder SwordMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect blade{0.f, 0.f, 0.5f, 1.f};
    const CMeshBuilder::TRect grip{0.5f, 0.f, 1.f, 1.f};
    // The origin is the end of the grip and the blade points along +z, up to 1.02. The figure's
    // weapon track turns that axis forward, so a weapon built along another axis would sit wrongly
    // in the fist.
    mesh.Cylinder({0.f, 0.f, 0.f}, 0.03f, 0.03f, 0.18f, 6, 0, grip);
    mesh.Box({0.f, 0.f, 0.2f}, {0.15f, 0.03f, 0.02f}, 0, grip);
    mesh.Box({0.f, 0.f, 0.62f}, {0.04f, 0.01f, 0.4f}, 0, blade);
    return mesh;
}

CMeshBuilder ShieldMesh()
{
    CMeshBuilder mesh;
    // A disc in the x-z plane, facing +y, with a grip behind it.
    CMeshBuilder::TRect face{0.f, 0.f, 1.f, 1.f};
    const int segments = 12;
    std::vector<TGfxVector3> front, back;
    for (int s = 0; s < segments; ++s)
    {
        const float a = 2.f * c_Pi * float(s) / float(segments);
        // The circle's centre is 0.4 above the origin and its radius is 0.4, so the link point
        // lies at the disc's lower edge.
        front.push_back({0.4f * std::cos(a), 0.03f, 0.4f + 0.4f * std::sin(a)});
        back.push_back({0.4f * std::cos(-a), -0.03f, 0.4f + 0.4f * std::sin(-a)});
    }
    mesh.Polygon(back, 0, face);
    mesh.Polygon(front, 0, face);
    mesh.Box({0.f, -0.05f, 0.4f}, {0.05f, 0.02f, 0.12f}, 0, face);
    return mesh;
}

CMeshBuilder BannerMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect pole{0.9f, 0.f, 1.f, 1.f};
    const CMeshBuilder::TRect cloth{0.f, 0.f, 0.9f, 1.f};
    mesh.Cylinder({0.f, 0.f, 0.f}, 0.03f, 0.03f, 2.f, 6, 0, pole);
    // The cloth spans x from 0.02 to 0.68, and its inner edge is inside the pole of radius 0.03,
    // so no gap shows between them.
    mesh.Box({0.35f, 0.f, 1.6f}, {0.33f, 0.01f, 0.35f}, 0, cloth);
    return mesh;
}

CMeshBuilder MissileMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect wood{0.5f, 0.f, 1.f, 1.f};
    const CMeshBuilder::TRect metal{0.f, 0.f, 0.5f, 1.f};
    // Built along z, written along y (forward).
    mesh.Cylinder({0.f, 0.f, 0.f}, 0.015f, 0.015f, 0.8f, 6, 0, wood);
    // The tip ends at 0.8 + 0.15 = 0.95, the base width that BuildSampleModels passes for this
    // model. Change both together.
    mesh.Cylinder({0.f, 0.f, 0.8f}, 0.04f, 0.f, 0.15f, 6, 0, metal);
    mesh.Box({0.f, 0.f, 0.08f}, {0.06f, 0.003f, 0.06f}, 0, wood);
    mesh.Box({0.f, 0.f, 0.08f}, {0.003f, 0.06f, 0.06f}, 0, wood);
    return mesh;
}

// A four-legged animal facing +y: body, neck and head, tail, legs.
CMeshBuilder AnimalMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect fur{0.f, 0.f, 1.f, 1.f};
    mesh.Box({0.f, 0.f, 0.55f}, {0.18f, 0.45f, 0.16f}, 0, fur);
    mesh.Box({0.f, 0.5f, 0.72f}, {0.12f, 0.14f, 0.12f}, 0, fur);
    mesh.Box({0.f, 0.7f, 0.7f}, {0.07f, 0.1f, 0.06f}, 0, fur);
    mesh.Polygon({{-0.09f, 0.5f, 0.84f}, {-0.02f, 0.5f, 0.84f}, {-0.06f, 0.52f, 0.98f}}, 0, fur);
    mesh.Polygon({{0.02f, 0.5f, 0.84f}, {0.09f, 0.5f, 0.84f}, {0.06f, 0.52f, 0.98f}}, 0, fur);
    mesh.Box({0.f, -0.55f, 0.55f}, {0.04f, 0.14f, 0.04f}, 0, fur);
    // Two signs on each axis give the four legs. They end at 0.42, a little above the body's
    // underside at 0.39, to stay joined to it.
    for (float x : {-0.12f, 0.12f})
        for (float y : {-0.35f, 0.35f})
            mesh.Cylinder({x, y, 0.f}, 0.05f, 0.045f, 0.42f, 6, 0, fur);
    return mesh;
}

// A lair: a mound of boulders around a dark cave mouth facing -y.
CMeshBuilder LairMesh()
{
    CMeshBuilder mesh;
    const CMeshBuilder::TRect stone{0.f, 0.f, 1.f, 1.f};
    const CMeshBuilder::TRect dark{0.f, 0.95f, 0.05f, 1.f};
    // The sphere is centred at ground height, so only its upper half shows as the mound.
    mesh.Sphere({0.f, 0.3f, 0.f}, 1.6f, 6, 12, 0, stone);
    mesh.Box({-0.9f, -1.2f, 0.45f}, {0.35f, 0.35f, 0.45f}, 0, stone);
    mesh.Box({0.9f, -1.2f, 0.45f}, {0.35f, 0.35f, 0.45f}, 0, stone);
    mesh.Box({0.f, -1.25f, 1.05f}, {1.2f, 0.35f, 0.2f}, 0, stone);
    // The dark block's front is at y = -1.5, behind the pillars at -1.55 and the lintel at -1.6,
    // so it reads as a recess. Its tiny texture rectangle gives it a nearly even colour.
    mesh.Box({0.f, -1.2f, 0.42f}, {0.55f, 0.3f, 0.42f}, 0, dark);
    return mesh;
}

CMeshBuilder PlaceholderMesh()
{
    CMeshBuilder mesh;
    // An octahedron standing on its tip.
    const TGfxVector3 top{0.f, 0.f, 1.f}, bottom{0.f, 0.f, 0.f};
    const TGfxVector3 ring[4] = {{0.35f, 0.f, 0.5f}, {0.f, 0.35f, 0.5f}, {-0.35f, 0.f, 0.5f}, {0.f, -0.35f, 0.5f}};
    for (int i = 0; i < 4; ++i)
    {
        mesh.Polygon({ring[i], ring[(i + 1) % 4], top}, 0, c_Whole);
        mesh.Polygon({ring[(i + 1) % 4], ring[i], bottom}, 0, c_Whole);
    }
    return mesh;
}
}  // namespace

// Builds the figure's mesh anew on each call, so the count follows changes in FigureMesh; at
// present it is 304.
size_t FigureTriangleCount() { return FigureMesh().TriangleCount(); }

std::vector<TSampleModel> BuildSampleModels()
{
    std::vector<TSampleModel> models;
    // The same figure is written under two format versions, with identical input to the writer
    // apart from the version string.
    models.push_back({"SampleUnit.k3o", WriteFigure("0.04")});
    models.push_back({"SampleUnitV3.k3o", WriteFigure("0.03")});
    // The house carries a part (type 18, subtype 1) on its ridge and smoke on its chimney.
    models.push_back({"SampleHouse.k3o", WriteStill("house", "SampleHouse", HouseMesh(), 4.5f, [](CK3OWriter& out) {
                          out.Track(otPart, "part0001rotfixed", {{MatrixTranslation(1.2f, 0.f, 2.6f)}});
                          // The trailing {{1}} is the emitter's activity: one animation with one
                          // frame, switched on.
                          out.Track(otEmitter, "smoke",
                                    {{MatrixTranslation(c_ChimneyTop.x, c_ChimneyTop.y, c_ChimneyTop.z)}}, {{1}});
                      })});
    models.push_back({"SampleRuin.k3o", WriteStill("ruin", "SampleHouse", RuinMesh())});
    models.push_back({"SampleTree.k3o", WriteStill("tree", "SampleTree", TreeMesh())});
    models.push_back({"SampleRock.k3o", WriteStill("rock", "SampleRock", RockMesh())});
    models.push_back({"SampleSword.k3o", WriteStill("sword", "SampleMetal", SwordMesh())});
    models.push_back({"SampleShield.k3o", WriteStill("shield", "SampleShield", ShieldMesh())});
    models.push_back({"SampleBanner.k3o", WriteStill("banner", "SampleBanner", BannerMesh())});
    // Its width is a shaft's: the base width gives it the length of the definition's size.
    models.push_back({"SampleMissile.k3o", WriteStill("missile", "SampleMetal", MissileMesh(), 0.95f, nullptr,
                                                      MatrixRotationX(-c_Pi * 0.5f))});
    models.push_back({"SamplePlaceholder.k3o", WriteStill("placeholder", "SampleMetal", PlaceholderMesh())});
    models.push_back({"SampleAnimal.k3o", WriteStill("animal", "SampleRock", AnimalMesh())});
    models.push_back({"SampleLair.k3o", WriteStill("lair", "SampleRock", LairMesh())});
    return models;
}

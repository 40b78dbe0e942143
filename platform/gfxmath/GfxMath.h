#pragma once
#include <cstddef>
#include <cstdint>

// Vector and matrix helpers with the conventions the renderer's matrices use: row vectors
// multiplied on the left (v x M), so a product A x B applies A first; translation in
// elements 12 to 14; a left-handed world; projections give clip z in [0, w].
// Plain values, no state: any thread may call them.

struct TGfxVector2
{
    float x, y;
};

struct TGfxVector3
{
    float x, y, z;
};

struct TGfxVector4
{
    float x, y, z, w;
};

// 16 floats row by row, as model files and the device store them.
struct TGfxMatrix
{
    float m[16];

    float& operator()(int row, int column) { return m[row * 4 + column]; }
    float operator()(int row, int column) const { return m[row * 4 + column]; }
};

// The device's viewport: pixel rectangle and depth range.
struct TGfxViewport
{
    uint32_t m_X, m_Y, m_Width, m_Height;
    float m_MinZ, m_MaxZ;
};

TGfxMatrix MatrixIdentity();
TGfxMatrix MatrixTranslation(float x, float y, float z);
TGfxMatrix MatrixScaling(float x, float y, float z);
// Angles in radians, clockwise when looking along the axis towards the origin.
TGfxMatrix MatrixRotationX(float angle);
TGfxMatrix MatrixRotationY(float angle);
TGfxMatrix MatrixRotationZ(float angle);
// Roll about z first, then pitch about x, then yaw about y.
TGfxMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
// a x b: transforms by a, then by b.
TGfxMatrix MatrixMultiply(const TGfxMatrix& a, const TGfxMatrix& b);
// False (out untouched) when the matrix is singular. determinant may be null.
[[nodiscard]] bool MatrixInverse(const TGfxMatrix& matrix, TGfxMatrix& out, float* determinant = nullptr);
TGfxMatrix MatrixTranspose(const TGfxMatrix& matrix);
// Left-handed perspective: fovY the vertical field of view in radians, aspect width / height.
TGfxMatrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// Left-handed view matrix looking from eye at at, with up as the rough up direction.
TGfxMatrix MatrixLookAtLH(const TGfxVector3& eye, const TGfxVector3& at, const TGfxVector3& up);

float Vec3Dot(const TGfxVector3& a, const TGfxVector3& b);
TGfxVector3 Vec3Cross(const TGfxVector3& a, const TGfxVector3& b);
float Vec3Length(const TGfxVector3& v);
// A zero vector stays zero.
TGfxVector3 Vec3Normalize(const TGfxVector3& v);
// (x, y, z, 1) x M, divided by the resulting w.
TGfxVector3 Vec3TransformCoord(const TGfxVector3& v, const TGfxMatrix& m);
// (x, y, z, 0) x M: directions and normals, no translation.
TGfxVector3 Vec3TransformNormal(const TGfxVector3& v, const TGfxMatrix& m);
// (x, y, z, 1) x M, kept in four dimensions.
TGfxVector4 Vec3Transform(const TGfxVector3& v, const TGfxMatrix& m);
TGfxVector4 Vec4Transform(const TGfxVector4& v, const TGfxMatrix& m);
// Object space to screen: world, view, projection, then the viewport (x right, y down,
// z in [m_MinZ, m_MaxZ]).
TGfxVector3 Vec3Project(const TGfxVector3& v, const TGfxViewport& viewport, const TGfxMatrix& projection,
                        const TGfxMatrix& view, const TGfxMatrix& world);

// Bounding box of count points, the first three floats of every stride bytes from points
// (stride at least 12). False for no points or a smaller stride.
[[nodiscard]] bool ComputeBoundingBox(const void* points, size_t count, size_t stride, TGfxVector3& min,
                                      TGfxVector3& max);

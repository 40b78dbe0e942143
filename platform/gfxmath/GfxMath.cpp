/*
 * Builds 4x4 transforms, applies them to vectors and finds the bounding box of raw vertex data.
 * Translation, rotation and view matrices start from an identity and overwrite what differs, while
 * scaling and perspective start from zeros. Vector transforms all end in Vec4Transform, where the
 * w passed in decides whether translation counts. Vec3Project joins the two halves by multiplying
 * three matrices and sending one point through the product. MatrixInverse and ComputeBoundingBox
 * return false on unusable input and write their result only on success.
 */
#include "platform/gfxmath/GfxMath.h"

#include <cmath>
#include <cstring>

TGfxMatrix MatrixIdentity()
{
    return MatrixScaling(1.0f, 1.0f, 1.0f);
}

TGfxMatrix MatrixTranslation(float x, float y, float z)
{
    TGfxMatrix result = MatrixIdentity();
    result.m[12] = x;
    result.m[13] = y;
    result.m[14] = z;
    return result;
}

TGfxMatrix MatrixScaling(float x, float y, float z)
{
    // The braces zero all 16 elements, and only the diagonal is set afterwards.
    TGfxMatrix result{};
    result(0, 0) = x;
    result(1, 1) = y;
    result(2, 2) = z;
    result(3, 3) = 1.0f;
    return result;
}

TGfxMatrix MatrixRotationX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    TGfxMatrix result = MatrixIdentity();
    result(1, 1) = c;
    // Row 1 is where the y axis ends up: a quarter turn has c = 0 and s = 1, so (0, 1, 0) becomes
    // (0, 0, 1).
    result(1, 2) = s;
    result(2, 1) = -s;
    result(2, 2) = c;
    return result;
}

TGfxMatrix MatrixRotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    TGfxMatrix result = MatrixIdentity();
    result(0, 0) = c;
    // The minus sits above the diagonal here, unlike in the x and z rotations, because the
    // positive turn about y takes z to x and x to -z.
    result(0, 2) = -s;
    result(2, 0) = s;
    result(2, 2) = c;
    return result;
}

TGfxMatrix MatrixRotationZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    TGfxMatrix result = MatrixIdentity();
    result(0, 0) = c;
    result(0, 1) = s;
    result(1, 0) = -s;
    result(1, 1) = c;
    return result;
}

TGfxMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), MatrixRotationX(pitch)), MatrixRotationY(yaw));
}

TGfxMatrix MatrixMultiply(const TGfxMatrix& a, const TGfxMatrix& b)
{
    // Left uninitialised because the loops write every element. Being a local, it also lets a
    // caller assign the product back to a or b.
    TGfxMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a(row, k) * b(k, column);
            result(row, column) = sum;
        }
    return result;
}

TGfxMatrix MatrixTranspose(const TGfxMatrix& matrix)
{
    TGfxMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result(row, column) = matrix(column, row);
    return result;
}

// Elements are copied to doubles before out is written, so matrix and out may be the same object.
// Only an exactly zero or non-finite determinant is refused; there is no tolerance for nearly
// singular input.
bool MatrixInverse(const TGfxMatrix& matrix, TGfxMatrix& out, float* determinant)
{
    // Cofactor expansion in double precision; the adjugate over the determinant.
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = matrix.m[i];
    double inv[16];
    // inv receives the cofactors already transposed: inv[4] is the cofactor of m[1], inv[1] that
    // of m[4]. Scaling by (2, 3, 4) gives inv[0] = 3 * 4 * 1 = 12.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Expands along the first row, reusing the cofactors stored in inv 0, 4, 8 and 12. For the
    // scaling by (2, 3, 4) this is 2 * 12 = 24, and element 0 of the inverse becomes 12 / 24 =
    // 0.5.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Written before the singularity test, so the caller gets the value even when the function
    // returns false.
    if (determinant)
        *determinant = static_cast<float>(det);
    if (det == 0.0 || !std::isfinite(det))
        return false;
    for (int i = 0; i < 16; ++i)
        out.m[i] = static_cast<float>(inv[i] / det);
    return true;
}

// Needs zNear and zFar to differ and a nonzero aspect, since both are used in divisors.
TGfxMatrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    TGfxMatrix result{};
    result(0, 0) = yScale / aspect;
    result(1, 1) = yScale;
    result(2, 2) = zFar / (zFar - zNear);
    // Copies view z into w, so the later divide by w gives the perspective. With near 1 and far 3,
    // z = 2 gives (2 * 1.5 - 1.5) / 2 = 0.75, so depth is not linear in distance.
    result(2, 3) = 1.0f;
    result(3, 2) = -zNear * zFar / (zFar - zNear);
    return result;
}

TGfxMatrix MatrixLookAtLH(const TGfxVector3& eye, const TGfxVector3& at, const TGfxVector3& up)
{
    const TGfxVector3 zAxis = Vec3Normalize({at.x - eye.x, at.y - eye.y, at.z - eye.z});
    // If eye equals at, or up is zero or parallel to the view direction, the cross product
    // vanishes and the x and y axes become zero, leaving a singular matrix.
    const TGfxVector3 xAxis = Vec3Normalize(Vec3Cross(up, zAxis));
    // Needs no normalising: zAxis and xAxis are perpendicular unit vectors, so their cross product
    // has length 1.
    const TGfxVector3 yAxis = Vec3Cross(zAxis, xAxis);
    TGfxMatrix result = MatrixIdentity();
    const TGfxVector3 axes[3] = {xAxis, yAxis, zAxis};
    for (int column = 0; column < 3; ++column)
    {
        // The axes go into columns, so multiplying a row vector takes its dot product with each
        // axis. The last row subtracts the eye's own coordinates along them, which puts the eye at
        // the origin.
        result(0, column) = axes[column].x;
        result(1, column) = axes[column].y;
        result(2, column) = axes[column].z;
        result(3, column) = -Vec3Dot(axes[column], eye);
    }
    return result;
}

float Vec3Dot(const TGfxVector3& a, const TGfxVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TGfxVector3 Vec3Cross(const TGfxVector3& a, const TGfxVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Length(const TGfxVector3& v)
{
    return std::sqrt(Vec3Dot(v, v));
}

TGfxVector3 Vec3Normalize(const TGfxVector3& v)
{
    const float length = Vec3Length(v);
    // Avoids 0 / 0, which would put NaN in every component.
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

TGfxVector4 Vec4Transform(const TGfxVector4& v, const TGfxMatrix& m)
{
    // Row 3 holds the translation and is scaled by v.w, so w = 1 applies it in full and w = 0
    // drops it.
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + v.w * m(3, 0),
            v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + v.w * m(3, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + v.w * m(3, 2),
            v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + v.w * m(3, 3)};
}

TGfxVector4 Vec3Transform(const TGfxVector3& v, const TGfxMatrix& m)
{
    return Vec4Transform({v.x, v.y, v.z, 1.0f}, m);
}

// The resulting w must not be zero; under a perspective matrix it is zero for points level with
// the eye.
TGfxVector3 Vec3TransformCoord(const TGfxVector3& v, const TGfxMatrix& m)
{
    const TGfxVector4 r = Vec3Transform(v, m);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// The length follows the scale in m: a unit vector under a scaling by 2 comes back with length 2.
TGfxVector3 Vec3TransformNormal(const TGfxVector3& v, const TGfxMatrix& m)
{
    const TGfxVector4 r = Vec4Transform({v.x, v.y, v.z, 0.0f}, m);
    return {r.x, r.y, r.z};
}

TGfxVector3 Vec3Project(const TGfxVector3& v, const TGfxViewport& viewport, const TGfxMatrix& projection,
                        const TGfxMatrix& view, const TGfxMatrix& world)
{
    const TGfxMatrix all = MatrixMultiply(MatrixMultiply(world, view), projection);
    const TGfxVector3 clip = Vec3TransformCoord(v, all);
    // Clip x and y from -1 to 1 span the rectangle, with y flipped. For x 10 and width 640, clip x
    // 0 gives 10 + 640 * 0.5 = 330. Nothing is clamped, so points outside the view land outside
    // the rectangle.
    return {viewport.m_X + (1.0f + clip.x) * viewport.m_Width * 0.5f,
            viewport.m_Y + (1.0f - clip.y) * viewport.m_Height * 0.5f,
            viewport.m_MinZ + clip.z * (viewport.m_MaxZ - viewport.m_MinZ)};
}

bool ComputeBoundingBox(const void* points, size_t count, size_t stride, TGfxVector3& min, TGfxVector3& max)
{
    if (!points || count == 0 || stride < 3 * sizeof(float))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(points);
    TGfxVector3 low, high;
    for (size_t i = 0; i < count; ++i)
    {
        float p[3];
        std::memcpy(p, bytes + i * stride, sizeof(p));  // strides need not keep floats aligned
        // The first point seeds both corners, so no artificial starting limits are needed and a
        // single point gives a box of zero size.
        if (i == 0)
        {
            low = high = {p[0], p[1], p[2]};
            continue;
        }
        // fmin and fmax return the other operand when one is NaN, so a NaN coordinate is passed
        // over as long as that axis has a number in some point.
        low = {std::fmin(low.x, p[0]), std::fmin(low.y, p[1]), std::fmin(low.z, p[2])};
        high = {std::fmax(high.x, p[0]), std::fmax(high.y, p[1]), std::fmax(high.z, p[2])};
    }
    min = low;
    max = high;
    return true;
}

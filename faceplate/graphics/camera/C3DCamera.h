#pragma once
#include <cstdint>
#include <vector>

#include "faceplate/FaceplateExport.h"
#include "faceplate/graphics/camera/AccurateLocation.h"
#include "faceplate/graphics/camera/C3DTerrainSource.h"
#include "platform/device/GfxDeviceTypes.h"
#include "platform/gfxmath/GfxMath.h"

class CGfxDevice;

// Turns the view's centre and the user's zoom, tilt and turn into the device's viewport,
// view and projection, keeps the look-at point on the ground, and answers screen-to-world
// questions. World units are cells relative to the centre's cell; z is height.
// Used only by the thread that draws its view.
class FACEPLATE_API C3DCamera
{
public:
    static constexpr float c_MinElevation = 0.6981317f;  // 40 degrees
    static constexpr float c_MaxElevation = 1.5358897f;  // 88 degrees
    static constexpr float c_NearPlane = 1.f;
    static constexpr float c_FarPlane = 500.f;
    static constexpr int32_t c_PickSquares = 101;

    // The maximum rotation from Gfx.ini [Camera] "MaxAngle" (degrees) when the core is there.
    C3DCamera();

    // Either may be null. A terrain source that is not null also becomes the one cell
    // windows read.
    void Attach(CGfxDevice* device, C3DTerrainSource* terrain);
    void SetProjection(uint32_t width, uint32_t height);
    void SetProjectionForRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void Apply(bool withViewport);
    void SetCustom(const TGfxViewport& viewport, const TGfxMatrix& projection, const TGfxMatrix& view);
    void Recompute();

    void SetFieldOfView(float radians) { m_FieldOfView = radians; }
    void SetDistance(float value);
    void SetDistanceOffset(float value);
    float SetElevation(float angle, bool recompute);
    float SetRotation(float angle);
    void SetMaxRotation(float radians) { m_MaxRotation = radians; }
    void SetDescentLimit(float value) { m_DescentLimit = value; }
    void SetWaterLevel(float level) { m_WaterLevel = level; }
    void SetCenter(const AccurateLocation& location);
    bool SmoothHeight();

    const AccurateLocation& GetCenterLocation() const { return m_Center; }
    TGfxMatrix GetBillboardMatrix() const { return m_BillboardMatrix; }
    TGfxVector3 Project(const TGfxVector3& point, const TGfxMatrix& world) const;
    TGfxRect GetScreenRect(const TGfxMatrix& world, const TGfxVector3& low, const TGfxVector3& high,
                           bool allCorners) const;
    bool IsRectVisible(const TGfxRect& rect) const;
    float GetCellHeight(const CMapLocation& location) const;
    float GetGroundHeight(const CMapLocation& location, float fx, float fy) const;
    float GetGroundHeight(const AccurateLocation& location) const
    {
        return GetGroundHeight(location, location.m_FractionX, location.m_FractionY);
    }
    TGfxVector3 ScreenToRay(float x, float y) const;
    // The cell under a screen point. Points outside the viewport are clamped into it; rays
    // that cannot meet the ground give the centre, a centre without a map the null location.
    void PickLocation(float x, float y, bool precise, AccurateLocation& outLocation, bool* outOnWater) const;

    float GetDistance() const { return m_Distance; }
    float GetDistanceOffset() const { return m_DistanceOffset; }
    float GetCurrentHeight() const { return m_CurrentHeight; }
    float GetTargetHeight() const { return m_TargetHeight; }
    float GetRotation() const { return m_Rotation; }
    float GetElevation() const { return m_Elevation; }
    float GetMaxRotation() const { return m_MaxRotation; }
    float GetWaterLevel() const { return m_WaterLevel; }
    bool IsCustom() const { return m_Custom != 0; }
    const TGfxVector3& GetEye() const { return m_Eye; }
    TGfxVector3 GetUp() const { return m_Up; }
    const TGfxViewport& GetViewport() const { return m_Viewport; }
    const TGfxMatrix& GetViewportMatrix() const { return m_ViewportMatrix; }
    const TGfxMatrix& GetViewMatrix() const { return m_ViewMatrix; }
    const TGfxMatrix& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    const TGfxMatrix& GetProjectionToViewport() const { return m_ProjectionToViewport; }
    const TGfxMatrix& GetWorldToScreen() const { return m_WorldToScreen; }

    // The terrain that cell windows read (the last one attached).
    static C3DTerrainSource* GetCellReadTerrain() { return s_CellReadTerrain; }
    static void SetCellReadTerrain(C3DTerrainSource* terrain) { s_CellReadTerrain = terrain; }

private:
    void ComputeViewportMatrix();
    void ComputeDerivedMatrices();
    bool IsBelowWater(float height) const { return height < m_WaterLevel; }
    TGfxVector3 Ground(const TGfxVector3& ray) const;

    CGfxDevice* m_Device = nullptr;  // not owned
    uint8_t m_Custom = 0;
    C3DTerrainSource* m_Terrain = nullptr;  // not owned
    float m_FieldOfView = 0.7853982f;
    float m_DistanceOffset = 0.f;
    float m_Distance = 15.f;
    float m_CurrentHeight = 0.f;
    float m_DescentLimit = 1.f;
    float m_TargetHeight = 0.f;
    float m_Rotation = 0.f;
    float m_Elevation = 0.7853982f;
    float m_MaxRotation = 44.f * 0.017453292f;
    TGfxVector3 m_Eye{0.f, 0.f, 0.f};
    TGfxViewport m_Viewport{0, 0, 640, 480, 0.f, 1.f};
    TGfxMatrix m_ViewportMatrix = MatrixIdentity();
    TGfxMatrix m_ViewMatrix = MatrixIdentity();
    TGfxMatrix m_ProjectionMatrix = MatrixIdentity();
    TGfxMatrix m_ProjectionToViewport = MatrixIdentity();
    TGfxMatrix m_WorldToScreen = MatrixIdentity();
    TGfxMatrix m_BillboardMatrix = MatrixIdentity();
    AccurateLocation m_Center;
    float m_WaterLevel = -100.f;
    TGfxVector3 m_Up{0.f, 0.f, 1.f};

    static C3DTerrainSource* s_CellReadTerrain;
};

// The cell words of a rectangle of cells, copied square by square from the cell-read
// terrain, so the terrain build and the fog of war read a consistent snapshot.
class FACEPLATE_API C3DCellWindow
{
public:
    static constexpr int32_t c_ReadSize = 20;

    C3DCellWindow(C3DTerrainSource* terrain, const CMapLocation& origin, int32_t sizeX, int32_t sizeY);
    // The cell must lie inside the window. With `unseen`, a square without sight data shows
    // the stamp (currentTick - 4) in bits 16-23.
    uint32_t ReadCell(int32_t inX, int32_t inY, bool unseen, uint32_t currentTick) const;

    // 400 words from corner - 2 to corner + 17 in x and y, x outer, read as unseen.
    static void ReadCellWords(const CMapLocation& corner, uint32_t out[400], uint32_t currentTick);
    // The same with the timer's current tick.
    static void ReadCellWords(const CMapLocation& corner, uint32_t out[400]);

private:
    struct TSquare
    {
        uint32_t m_Cells[256];
        int32_t m_Status;
    };
    const TSquare& SquareOf(int32_t inX, int32_t inY) const;

    CMapLocation m_Orig;
    int32_t m_SizeX;
    int32_t m_SizeY;
    int32_t m_FirstSquareX;
    int32_t m_FirstSquareY;
    int32_t m_SquaresX;
    int32_t m_SquaresY;
    std::vector<TSquare> m_Squares;
};

// The five current matrices (row-vector convention: A x B applies A first), the frustum and the view bounds.
#pragma once

#include <cstdint>

struct Matrix4 {
    float m[16];
};

constexpr int kMatrixView = 0;
constexpr int kMatrixProjection = 1;
constexpr int kMatrixWorld = 2;
constexpr int kMatrixWorldView = 3;
constexpr int kMatrixWorldViewProjection = 4;

struct Frustum {
    float planes[6][4];  // left, right, top, bottom, near, far
};

Matrix4 Matrix_Identity();
Matrix4 Matrix_Multiply(const Matrix4& a, const Matrix4& b);
bool Matrix_Inverse(Matrix4* m);
// View matrix from eye towards target (left-handed: it looks down its own +z); degenerate input gives
// non-finite elements, unreported.
Matrix4 Matrix_BuildLookAt(const float eye[3], const float target[3], const float up[3]);
// Projections map near to depth 0 and far to depth 1; a zero size (zero fov or aspect) or near == far
// gives the identity instead of a division by zero. A negative height flips y.
Matrix4 Matrix_BuildOrtho(float width, float height, float nearPlane, float farPlane);
Matrix4 Matrix_BuildPerspective(float width, float height, float nearPlane, float farPlane);
// fov: vertical, in radians; aspect: width / height.
Matrix4 Matrix_BuildPerspectiveFov(float fov, float aspect, float nearPlane, float farPlane);
// Counter-clockwise on a screen whose y points down.
Matrix4 Matrix_BuildRotationZ(float degrees);
Matrix4 Matrix_BuildTranslation(float x, float y, float z = 0.0f);
Matrix4 Matrix_BuildScaling(float x, float y, float z = 1.0f);

// The projection's y direction on this platform: code deriving a view area from a script-set view
// multiplies the projection by diag(1, -1, 1, 1) unless it is -1.
constexpr int GR_ProjectionFlipY = 1;

void GR_Matrix_Get(int kind, Matrix4* out);
const Matrix4* GR_Matrix_GetPtr(int kind);
void GR_Matrix_Set(int kind, const Matrix4& m);
void GR_Matrix_SetViewProj(const Matrix4* world, const Matrix4* view, const Matrix4* projection);
int GR_Matrix_InitHook();
const Frustum& GR_GetFrustum();
void GR_Frustum_FromMatrix(Frustum* f, const Matrix4& m);
void GR_SetViewBounds(float x, float y, float width, float height, float angle);
const float* GR_GetViewBounds();
// The view bounds {left, top, right, bottom} as given (no margin added).
void GR_CopyViewBounds(const float bounds[4]);
void GR_UpdateViewAreaFromMatrices(const Matrix4& view, const Matrix4& projection, const Matrix4* inverseView,
                                   const Matrix4* inverseViewProjection);
// The two halves of GR_UpdateViewAreaFromMatrices: the area {x, y, width, height, angle} the matrices
// show (a perspective projection gives {0, 0, 1, 1, 0}), and making an area the renderer's view area
// with its view bounds.
void GR_ViewAreaFromMatrices(const Matrix4& view, const Matrix4& projection, const Matrix4* inverseView,
                             const Matrix4* inverseViewProjection, float area[5]);
void GR_StoreViewArea(const float area[5]);
// Matrices and frustum back to the start values (tests).
void GR_Matrix_ResetForTest();

// The view area's view and projection (called by GR_D3D_SetViewArea).
void GR_Matrix_SetViewArea(float x, float y, float width, float height, float angle);
// View and projection for an area as GR_D3D_SetViewArea builds them, without recording the area as the
// renderer's view area; sets the view flag.
void Runner_SetViewMatrices(float x, float y, float width, float height, float angle);
// The view flag the surface stack saves and restores.
bool GR_Matrix_GetViewFlag();
void GR_Matrix_SetViewFlag(bool on);

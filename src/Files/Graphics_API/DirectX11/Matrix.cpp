// The current matrices and their products, the frustum planes and the view bounds used for culling.
#include "Files/Graphics_API/DirectX11/Matrix.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Shader/CShader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Holds the view, projection and world matrices with their two products, and derives the culling
// data from them. GR_Matrix_Set and GR_Matrix_SetViewProj store inputs and call UpdateProducts,
// which recomputes the products, marks the matrix constants for upload and passes the matrices to
// the user shader. Frustum planes are recomputed lazily: a change of view or projection sets a
// dirty flag that GR_GetFrustum clears. View bounds are separate state, written from a view area
// or copied in directly. GR_Matrix_SetViewArea turns an area into matrices, and
// GR_ViewAreaFromMatrices goes the other way.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
// Margin around an unrotated view so that sprites touching its edge are not culled.
constexpr float kViewBoundsMargin = 0.999f;
// Below this angle (degrees) a view counts as unrotated.
constexpr float kUnrotatedAngle = 0.001f;
// Camera distance and planes of the default orthographic view.
constexpr float kViewEyeDepth = -16000.0f;
constexpr float kViewNear = 1.0f;
constexpr float kViewFar = 32000.0f;

// The first three matrices are inputs; world-view and world-view-projection are derived and must
// be rebuilt by UpdateProducts after any input changes.
struct MatrixState {
    Matrix4 matrices[5];
    Frustum frustum;
    // True at the start, so the first GR_GetFrustum call replaces the placeholder planes from
    // MakeStart.
    bool frustumDirty = true;
    // Left, top, right, bottom in world units.
    float viewBounds[4] = {};
    // Set when the current view and projection came from a view area rather than a camera.
    bool viewFlag = false;
};

// Identity matrices and six planes with normal (0, 0, 1) and distance 0. Used both for static
// initialisation and for the test reset, so the two cannot drift apart.
MatrixState MakeStart()
{
    MatrixState s;
    for (Matrix4& m : s.matrices) m = Matrix_Identity();
    for (auto& plane : s.frustum.planes) {
        plane[0] = plane[1] = plane[3] = 0;
        plane[2] = 1;
    }
    return s;
}

MatrixState g_Matrices = MakeStart();

// Pass worldView as false when only the projection changed: the stored world-view product is then
// still right and one multiplication is saved. World-view must be refreshed first, because the
// second product is built from it.
void UpdateProducts(bool worldView)
{
    Matrix4* m = g_Matrices.matrices;
    if (worldView) m[kMatrixWorldView] = Matrix_Multiply(m[kMatrixWorld], m[kMatrixView]);
    m[kMatrixWorldViewProjection] = Matrix_Multiply(m[kMatrixWorldView], m[kMatrixProjection]);
    StateManager_DirtyGroups() |= kGroupMatrices;
    // A user shader reads the matrices from its own td_Matrices uniform.
    Shader_UploadMatrices();
}

// Multiplies by 1 / sqrt(length squared); a zero vector becomes non-finite, as the callers accept.
void Normalise(float v[3])
{
    const float scale = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] *= scale;
    v[1] *= scale;
    v[2] *= scale;
}

// The order of the operands decides the sign of the result; Matrix_BuildLookAt relies on it for
// its left-handed axes.
void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A clip-space point mapped through a matrix, divided by w.
void TransformPoint(const Matrix4& m, float x, float y, float out[2])
{
    const float* e = m.m;
    // The z terms (elements 8 to 11) are left out because the input point has z = 0.
    const float w = x * e[3] + y * e[7] + e[15];
    out[0] = (x * e[0] + y * e[4] + e[12]) / w;
    out[1] = (x * e[1] + y * e[5] + e[13]) / w;
}

}  // namespace

Matrix4 Matrix_Identity()
{
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// Each element is a row of a times a column of b. The sum is built in a local matrix, so the
// result may be assigned back to either operand.
Matrix4 Matrix_Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + col];
            r.m[row * 4 + col] = sum;
        }
    }
    return r;
}

// Inverts in place by the adjugate divided by the determinant. With a determinant of exactly 0 it
// returns false and leaves the matrix unchanged.
bool Matrix_Inverse(Matrix4* matrix)
{
    const float* m = matrix->m;
    // The cofactors go to a separate array because every one of them still reads the original
    // elements through m.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along the first row, reusing the cofactors already computed.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return false;
    for (int i = 0; i < 16; ++i) matrix->m[i] = inv[i] / det;
    return true;
}

// Builds the axes in dependency order: z from eye to target, x as up cross z, then y as z cross x,
// which makes y perpendicular even when up is tilted towards z. The axes form the columns, and the
// last row moves the eye to the origin.
Matrix4 Matrix_BuildLookAt(const float eye[3], const float target[3], const float up[3])
{
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3];
    Cross(u, z, x);
    Normalise(x);
    float y[3];
    Cross(z, x, y);
    Normalise(y);
    return {{x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}};
}

Matrix4 Matrix_BuildOrtho(float width, float height, float nearPlane, float farPlane)
{
    if (width == 0.0f || height == 0.0f || nearPlane == farPlane) return Matrix_Identity();
    // Depth is z / (far - near) + near / (near - far): at z = near the terms cancel to 0, at z =
    // far they add up to 1.
    return {{2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1 / (farPlane - nearPlane), 0, 0, 0,
             nearPlane / (nearPlane - farPlane), 1}};
}

Matrix4 Matrix_BuildPerspective(float width, float height, float nearPlane, float farPlane)
{
    if (width == 0.0f || height == 0.0f || nearPlane == farPlane) return Matrix_Identity();
    const float depth = farPlane - nearPlane;
    // Width and height are measured at the near plane. The 1 in element 11 copies view z into w,
    // so the later divide by w shrinks distant points; GR_ViewAreaFromMatrices uses the same
    // element to recognise a perspective projection.
    return {{2 * nearPlane / width, 0, 0, 0, 0, 2 * nearPlane / height, 0, 0, 0, 0, farPlane / depth, 1, 0, 0,
             -nearPlane * farPlane / depth, 0}};
}

Matrix4 Matrix_BuildPerspectiveFov(float fov, float aspect, float nearPlane, float farPlane)
{
    if (fov == 0.0f || aspect == 0.0f || nearPlane == farPlane) return Matrix_Identity();
    // Cotangent of half the angle: a fov of pi / 2 gives 1, so a point as far off axis as it is
    // deep lands on the edge of the view.
    const float s = 1.0f / std::tan(fov * 0.5f);
    const float depth = farPlane - nearPlane;
    return {{s / aspect, 0, 0, 0, 0, s, 0, 0, 0, 0, farPlane / depth, 1, 0, 0, -nearPlane * farPlane / depth, 0}};
}

Matrix4 Matrix_BuildRotationZ(float degrees)
{
    const float a = degrees * kDegreesToRadians;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // With row vectors and 90 degrees, (1, 0) becomes (0, -1), which points up where y runs down.
    return {{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Matrix4 Matrix_BuildTranslation(float x, float y, float z)
{
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

Matrix4 Matrix_BuildScaling(float x, float y, float z)
{
    return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}};
}

// Copies the matrix out; a kind outside the five leaves *out as it was.
void GR_Matrix_Get(int kind, Matrix4* out)
{
    if (kind >= 0 && kind <= kMatrixWorldViewProjection) *out = g_Matrices.matrices[kind];
}

// Points into the live table, so the contents change with later setter calls. Null for a kind
// outside the five.
const Matrix4* GR_Matrix_GetPtr(int kind)
{
    return (kind >= 0 && kind <= kMatrixWorldViewProjection) ? &g_Matrices.matrices[kind] : nullptr;
}

// Accepts only view, projection and world, since the other two kinds are products that would be
// overwritten. Without a device nothing is stored.
void GR_Matrix_Set(int kind, const Matrix4& m)
{
    if (GR_D3D_Device().device == nullptr || kind < 0 || kind > kMatrixWorld) return;
    // Flushed before the matrix changes, so whatever this submits still uses the old one.
    VertexBuilder_Flush();
    g_Matrices.matrices[kind] = m;
    UpdateProducts(true);
    if (kind == kMatrixView || kind == kMatrixProjection) g_Matrices.frustumDirty = true;
}

// Replaces several matrices with one flush and one round of products; a null pointer keeps the
// current matrix.
void GR_Matrix_SetViewProj(const Matrix4* world, const Matrix4* view, const Matrix4* projection)
{
    if (GR_D3D_Device().device == nullptr) return;
    VertexBuilder_Flush();
    if (world != nullptr) g_Matrices.matrices[kMatrixWorld] = *world;
    if (view != nullptr) g_Matrices.matrices[kMatrixView] = *view;
    if (projection != nullptr) g_Matrices.matrices[kMatrixProjection] = *projection;
    if (view != nullptr || projection != nullptr) g_Matrices.frustumDirty = true;
    UpdateProducts(world != nullptr || view != nullptr);
}

int GR_Matrix_InitHook()
{
    return 0;
}

// The planes come from view x projection without the world matrix, so they are in world space.
const Frustum& GR_GetFrustum()
{
    if (g_Matrices.frustumDirty) {
        GR_Frustum_FromMatrix(&g_Matrices.frustum, Matrix_Multiply(g_Matrices.matrices[kMatrixView],
                                                                   g_Matrices.matrices[kMatrixProjection]));
        g_Matrices.frustumDirty = false;
    }
    return g_Matrices.frustum;
}

void GR_Frustum_FromMatrix(Frustum* f, const Matrix4& matrix)
{
    const float* m = matrix.m;
    float c[4][4];
    // With row vectors a clip coordinate is the point times a column, so c[k] gathers column k: x,
    // y, z and w for k = 0 to 3.
    for (int k = 0; k < 4; ++k) {
        c[k][0] = m[k];
        c[k][1] = m[4 + k];
        c[k][2] = m[8 + k];
        c[k][3] = m[12 + k];
    }
    for (int i = 0; i < 4; ++i) {
        // Each plane is a clip condition written so that inside is positive: left is w + x >= 0,
        // right is w - x >= 0. Near is just z >= 0, because depth runs from 0 to 1.
        f->planes[0][i] = c[3][i] + c[0][i];
        f->planes[1][i] = c[3][i] - c[0][i];
        f->planes[2][i] = c[3][i] - c[1][i];
        f->planes[3][i] = c[3][i] + c[1][i];
        f->planes[4][i] = c[2][i];
        f->planes[5][i] = c[3][i] - c[2][i];
    }
    for (auto& plane : f->planes) {
        // Only the normal's length counts, but the distance is divided too; the plane equation
        // then yields a distance in world units.
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        for (float& v : plane) v /= length;
    }
}

// Computes the axis-aligned box that encloses the view area turned about its centre.
void GR_SetViewBounds(float x, float y, float w, float h, float angle)
{
    float* b = g_Matrices.viewBounds;
    if (std::fabs(angle) < kUnrotatedAngle) {
        b[0] = x - kViewBoundsMargin;
        b[1] = y - kViewBoundsMargin;
        b[2] = x + w + kViewBoundsMargin;
        b[3] = y + h + kViewBoundsMargin;
        return;
    }
    const float a = angle * kDegreesToRadians;
    const float s = std::fabs(std::sin(a));
    const float c = std::fabs(std::cos(a));
    // Size of the box around the turned rectangle. For 200 x 100 at (0, 0) and 90 degrees, bw is
    // 100 and bh is 200, giving left 50, right 150, top -50 and bottom 150.
    const float bw = c * w + s * h;
    const float bh = s * w + c * h;
    b[0] = x + (w - bw) / 2;
    b[2] = x + (w + bw) / 2;
    b[1] = y + (h - bh) / 2;
    b[3] = y + (h + bh) / 2;
}

const float* GR_GetViewBounds()
{
    return g_Matrices.viewBounds;
}

void GR_CopyViewBounds(const float bounds[4])
{
    // GR_GetViewBounds hands out this very array, and memcpy must not be given overlapping ranges.
    if (bounds != g_Matrices.viewBounds) {
        memcpy(g_Matrices.viewBounds, bounds, 4 * sizeof(float));
    }
}

void GR_ViewAreaFromMatrices(const Matrix4& view, const Matrix4& projection, const Matrix4* inverseView,
                             const Matrix4* inverseViewProjection, float area[5])
{
    // A perspective projection leaves with this default, because its visible area depends on
    // depth.
    const float start[5] = {0, 0, 1, 1, 0};
    memcpy(area, start, sizeof(start));
    if (projection.m[11] == 0.0f) {
        Matrix4 invView = inverseView != nullptr ? *inverseView : view;
        if (inverseView == nullptr) Matrix_Inverse(&invView);
        Matrix4 invViewProj = inverseViewProjection != nullptr ? *inverseViewProjection : Matrix_Multiply(view, projection);
        if (inverseViewProjection == nullptr) Matrix_Inverse(&invViewProj);
        float l[2], r[2], t[2], bt[2];
        // Maps the midpoints of the four clip edges back to the world; the distances between
        // opposite ones are the width and height whatever the rotation.
        TransformPoint(invViewProj, -1, 0, l);
        TransformPoint(invViewProj, 1, 0, r);
        TransformPoint(invViewProj, 0, -1, t);
        TransformPoint(invViewProj, 0, 1, bt);
        const float width = std::hypot(r[0] - l[0], r[1] - l[1]);
        const float height = std::hypot(bt[0] - t[0], bt[1] - t[1]);
        const float dx = bt[0] - t[0];
        const float dy = bt[1] - t[1];
        // Rounding can push the ratio just past 1, where acos has no value, hence the clamp. acos
        // covers only 0 to 180 degrees, so the sign of dx picks the other half: dx = -100, dy = 0
        // gives 90, turned into 270.
        float angle = std::acos(std::clamp(dy / height, -1.0f, 1.0f));
        if (dx < 0) angle = kTwoPi - angle;
        // The last row of the inverse view is the camera position, taken as the centre of the
        // area.
        area[0] = invView.m[12] - width / 2;
        area[1] = invView.m[13] - height / 2;
        area[2] = width;
        area[3] = height;
        area[4] = angle * 360.0f / kTwoPi;
    }
}

// Records the area on the device state and updates the culling bounds; the matrices are not
// touched.
void GR_StoreViewArea(const float area[5])
{
    memcpy(GR_D3D_Device().viewArea, area, 5 * sizeof(float));
    GR_SetViewBounds(area[0], area[1], area[2], area[3], area[4]);
}

void GR_UpdateViewAreaFromMatrices(const Matrix4& view, const Matrix4& projection, const Matrix4* inverseView,
                                   const Matrix4* inverseViewProjection)
{
    float area[5];
    GR_ViewAreaFromMatrices(view, projection, inverseView, inverseViewProjection, area);
    GR_StoreViewArea(area);
}

bool GR_Matrix_GetViewFlag()
{
    return g_Matrices.viewFlag;
}

void GR_Matrix_SetViewFlag(bool on)
{
    g_Matrices.viewFlag = on;
}

void Runner_SetViewMatrices(float x, float y, float width, float height, float angle)
{
    GR_Matrix_SetViewArea(x, y, width, height, angle);
    g_Matrices.viewFlag = true;
}

// Places the camera over the centre of the area, looking along +z at depth 0. For 640 x 480 at (0,
// 0) the eye is (320, 240, -16000), and the planes at 1 and 32000 show world z from -15999 to
// 16000. The bounds are updated even without a device, while the matrices are not.
void GR_Matrix_SetViewArea(float x, float y, float w, float h, float angle)
{
    GR_SetViewBounds(x, y, w, h, angle);
    const float eye[3] = {x + w / 2, y + h / 2, kViewEyeDepth};
    const float target[3] = {x + w / 2, y + h / 2, 0};
    // The camera's up vector turns against the angle; at 0 degrees it is (0, 1, 0).
    const float radians = -angle * kDegreesToRadians;
    const float up[3] = {std::sin(radians), std::cos(radians), 0};
    const Matrix4 view = Matrix_BuildLookAt(eye, target, up);
    // The negative height flips y, so the area's smallest y lands at clip y = 1, the top of the
    // screen.
    const Matrix4 projection = Matrix_BuildOrtho(w, -h, kViewNear, kViewFar);
    GR_Matrix_SetViewProj(nullptr, &view, &projection);
}

void GR_Matrix_ResetForTest()
{
    g_Matrices = MakeStart();
}

// Matrices without a device: the routines' conventions and fallbacks, inverses, view bounds, the view area read back from view and projection, frustum planes.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics_API/DirectX11/Matrix.h"

#include <cmath>

namespace {

// The library keeps its matrices, view bounds, view area and frustum in global state, so each test
// is bracketed by a reset. The setter and frustum tests rely on it: they read stored values before
// anything has been put there successfully.
class MatrixTest : public testing::Test {
protected:
    void SetUp() override { Graphics_ResetForTests(); }
    void TearDown() override { Graphics_ResetForTests(); }
};

// Compares exactly, with no tolerance. A NaN element makes it false, while -0 counts as 0, so the
// sign of a zero has to be checked separately.
bool IsIdentity(const Matrix4& m)
{
    const Matrix4 id = Matrix_Identity();
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != id.m[i]) return false;
    }
    return true;
}

// The row vector (x, y, z, 1) through m, divided by w.
void Project(const Matrix4& m, float x, float y, float z, float out[3])
{
    // Translation sits in elements 12 to 14, and w comes from elements 3, 7, 11 and 15. Nothing
    // guards against w = 0, so callers must pass points off the eye plane of a perspective matrix.
    const float w = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    for (int c = 0; c < 3; ++c) out[c] = (x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c]) / w;
}

TEST_F(MatrixTest, ProjectionsFallBackToTheIdentityInsteadOfDividingByZero)
{
    struct Case {
        const char* what;
        Matrix4 m;
        bool identity;
    };
    // Each degenerate row zeroes one divisor: a width, a height, a depth range, an angle or an
    // aspect. The last row is the counterweight, since a builder that returned the identity for
    // everything would fail it.
    const Case cases[] = {
        {"ortho width 0", Matrix_BuildOrtho(0, 10, 1, 100), true},
        {"ortho height 0", Matrix_BuildOrtho(10, 0, 1, 100), true},
        {"ortho near = far", Matrix_BuildOrtho(10, 10, 5, 5), true},
        {"ortho 2 x 2, 0..1", Matrix_BuildOrtho(2, 2, 0, 1), true},
        {"perspective width 0", Matrix_BuildPerspective(0, 10, 1, 100), true},
        {"perspective near = far", Matrix_BuildPerspective(10, 10, 5, 5), true},
        {"fov 0", Matrix_BuildPerspectiveFov(0, 1, 1, 100), true},
        {"aspect 0", Matrix_BuildPerspectiveFov(1, 0, 1, 100), true},
        {"fov near = far", Matrix_BuildPerspectiveFov(1, 1, 5, 5), true},
        {"ortho 640 x 480", Matrix_BuildOrtho(640, 480, 1, 100), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIdentity(c.m), c.identity) << c.what;
        for (float e : c.m.m) EXPECT_TRUE(std::isfinite(e)) << c.what;
    }
    // The 2 x 2 case reaches its identity by arithmetic: element 14 is -0.
    EXPECT_TRUE(std::signbit(Matrix_BuildOrtho(2, 2, 0, 1).m[14]));
}

TEST_F(MatrixTest, ProjectionsMapNearToDepthZeroAndFarToOne)
{
    for (const Matrix4& m : {Matrix_BuildPerspective(4, 3, 2, 50), Matrix_BuildPerspectiveFov(1.0f, 1.5f, 2, 50),
                             Matrix_BuildOrtho(4, 3, 2, 50)}) {
        float nearPoint[3], farPoint[3];
        Project(m, 0.5f, 0.25f, 2, nearPoint);
        Project(m, 0.5f, 0.25f, 50, farPoint);
        EXPECT_NEAR(nearPoint[2], 0.0f, 1e-6f);
        EXPECT_NEAR(farPoint[2], 1.0f, 1e-6f);
    }
    // A point at the edge of the near plane's view size lands on the clip edge.
    float edge[3];
    // At the near distance of 2 the view is 4 wide and 3 high, so its corner is (2, 1.5), which
    // must project to (1, 1).
    Project(Matrix_BuildPerspective(4, 3, 2, 50), 2, 1.5f, 2, edge);
    EXPECT_NEAR(edge[0], 1.0f, 1e-6f);
    EXPECT_NEAR(edge[1], 1.0f, 1e-6f);
}

TEST_F(MatrixTest, LookAtAndRotationKeepTheirConventions)
{
    const float eye[3] = {0, 0, 0};
    const float ahead[3] = {0, 0, 1};
    const float up[3] = {0, 5, 0};  // normalised before use
    EXPECT_TRUE(IsIdentity(Matrix_BuildLookAt(eye, ahead, up)));
    // Up along the viewing direction leaves no sideways axis: their cross product has length zero.
    // Unlike the projections, the look-at has no identity fallback, and non-finite elements are
    // the expected result.
    const float parallel[3] = {0, 0, 3};
    bool anyNonFinite = false;
    for (float e : Matrix_BuildLookAt(eye, ahead, parallel).m) anyNonFinite |= !std::isfinite(e);
    EXPECT_TRUE(anyNonFinite);
    anyNonFinite = false;
    // Eye and target coincide, so the viewing direction itself has length zero.
    for (float e : Matrix_BuildLookAt(eye, eye, up).m) anyNonFinite |= !std::isfinite(e);
    EXPECT_TRUE(anyNonFinite);
    // The eye moves to the origin.
    const float from[3] = {10, 20, -30};
    const float to[3] = {10, 20, 0};
    float p[3];
    Project(Matrix_BuildLookAt(from, to, up), 10, 20, -30, p);
    EXPECT_NEAR(p[0], 0, 1e-4f);
    EXPECT_NEAR(p[2], 0, 1e-4f);
    // 90 degrees about z: (1, 0, 0) becomes (~0, -1, 0).
    Project(Matrix_BuildRotationZ(90), 1, 0, 0, p);
    EXPECT_NEAR(p[0], 0, 1e-6f);
    EXPECT_NEAR(p[1], -1, 1e-6f);
    EXPECT_EQ(p[2], 0);
}

TEST_F(MatrixTest, SettersNeedADeviceAndSingularMatricesAreNotInverted)
{
    Matrix4 scale = Matrix_Identity();
    scale.m[0] = 2;
    // No device exists after the reset, so the call must leave the stored world matrix alone:
    // element 0 stays 1, not 2.
    GR_Matrix_Set(kMatrixWorld, scale);
    EXPECT_EQ(GR_Matrix_GetPtr(kMatrixWorld)->m[0], 1.0f);

    Matrix4 singular = Matrix_Identity();
    // A zero row makes the determinant 0. The inverse must then report failure and leave its
    // argument as it was.
    singular.m[4] = singular.m[5] = singular.m[6] = singular.m[7] = 0;
    const Matrix4 before = singular;
    EXPECT_FALSE(Matrix_Inverse(&singular));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(singular.m[i], before.m[i]);
    Matrix4 m = scale;
    m.m[13] = 5;
    ASSERT_TRUE(Matrix_Inverse(&m));
    // m scales x by 2 and moves y by 5, so its inverse holds 0.5 and -5. Multiplying by the plain
    // scale cancels only the x factor: 0.5 * 2 = 1, and the -5 remains.
    const Matrix4 product = Matrix_Multiply(m, scale);
    EXPECT_NEAR(product.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(product.m[13], -5.0f, 1e-6f);
}

TEST_F(MatrixTest, ViewBoundsCoverTheRotatedArea)
{
    GR_SetViewBounds(0, 0, 640, 480, 0);
    // The pointer is fetched once and read again after the later calls, so the bounds must stay in
    // the same storage and be updated in place.
    const float* b = GR_GetViewBounds();
    EXPECT_FLOAT_EQ(b[0], -0.999f);
    EXPECT_FLOAT_EQ(b[1], -0.999f);
    EXPECT_FLOAT_EQ(b[2], 640.999f);
    EXPECT_FLOAT_EQ(b[3], 480.999f);
    GR_SetViewBounds(0, 0, 100, 100, 90);
    // A square turned by 90 degrees about its centre covers itself. The 0.999 margin of the
    // unrotated case does not appear here.
    EXPECT_NEAR(b[0], 0, 1e-3);
    EXPECT_NEAR(b[2], 100, 1e-3);
    GR_SetViewBounds(0, 0, 100, 0, 45);
    EXPECT_NEAR(b[2] - b[0], 100 * std::sqrt(0.5), 1e-3);
}

TEST_F(MatrixTest, TheViewAreaReadsBackFromItsMatrices)
{
    struct Case {
        float x, y, w, h, angle;
    };
    for (const Case& c : {Case{0, 0, 640, 480, 0}, Case{100, 50, 320, 240, 30}, Case{-20, 10, 64, 48, 200}}) {
        const float radians = -c.angle * 0.017453292f;
        const float eye[3] = {c.x + c.w / 2, c.y + c.h / 2, -16000};
        const float target[3] = {c.x + c.w / 2, c.y + c.h / 2, 0};
        const float up[3] = {std::sin(radians), std::cos(radians), 0};
        const Matrix4 view = Matrix_BuildLookAt(eye, target, up);
        // The negative height makes y grow downwards. The eye sits 16000 in front of the z = 0
        // plane, about midway between near and far.
        const Matrix4 projection = Matrix_BuildOrtho(c.w, -c.h, 1, 32000);
        GR_UpdateViewAreaFromMatrices(view, projection, nullptr, nullptr);
        const float* area = GR_D3D_Device().viewArea;
        // Position and size come back as those of the unrotated rectangle, not of the box around
        // the turned one.
        EXPECT_NEAR(area[0], c.x, 0.05) << c.angle;
        EXPECT_NEAR(area[1], c.y, 0.05) << c.angle;
        EXPECT_NEAR(area[2], c.w, 0.05) << c.angle;
        EXPECT_NEAR(area[3], c.h, 0.05) << c.angle;
        // The angle is measured from clip space's downward axis, which the default view's negative
        // height turns upward: the default view of angle a reads back as 180 - a.
        EXPECT_NEAR(std::fmod(area[4] + 360, 360), std::fmod(540 - c.angle, 360), 0.05) << c.angle;
    }
}

TEST_F(MatrixTest, FrustumPlanesOfAnOrthographicViewBoundItsArea)
{
    const Frustum& start = GR_GetFrustum();
    EXPECT_EQ(start.planes[0][2], 0.0f);  // rebuilt from identity matrices: left plane is x >= -1
    Frustum f;
    // The volume is centred on the view axis: x within 100, y within 50, z from 1 to 100. The
    // probes below lie one unit inside or outside a side, and each outside probe crosses just one
    // plane.
    GR_Frustum_FromMatrix(&f, Matrix_BuildOrtho(200, 100, 1, 100));
    // A point is inside when a x + b y + c z + d >= 0 for every plane.
    const auto inside = [&](float x, float y, float z) {
        for (const auto& p : f.planes) {
            // Only the sign matters, so the planes need not have unit normals, and a point exactly
            // on a plane counts as inside.
            if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(inside(0, 0, 50));
    EXPECT_TRUE(inside(99, 49, 50));
    EXPECT_FALSE(inside(101, 0, 50));
    EXPECT_FALSE(inside(0, -51, 50));
    EXPECT_FALSE(inside(0, 0, 101));
}

}  // namespace

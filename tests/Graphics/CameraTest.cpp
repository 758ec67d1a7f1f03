// Cameras: following a target, the kind of rebuild, hooks read back from saves, the 2D rectangle cache and rotated bounds.
#include "Harness/InstanceTestSupport.h"

#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RunLoop.h"

#include <cstring>

namespace {

// Object index that SetUp registers as obj_player. A camera's target can hold this number in place
// of an instance id, and the camera then looks for an instance of the object.
constexpr int32_t kObject = 3;

// Gives a test an empty camera manager, one registered object and a 1000 x 800 room. The manager
// is global, so it is reset on both sides of a test and cameras left behind do not reach the next
// one.
class CameraFollowTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        Camera_ResetManager();
        AddObject(kObject, "obj_player");
        // The clamp works from this size: with a view 100 wide, the left edge can go no further
        // than 1000 - 100 = 900.
        m_room->width = 1000;
        m_room->height = 800;
    }
    void TearDown() override
    {
        // The cameras go first, while the room and the instances set up by the base class are
        // still there.
        Camera_ResetManager();
        InstanceTest::TearDown();
    }

    // The manager keeps the camera, so callers do not delete it: it goes with DestroyCamera or
    // with the reset in TearDown. x and y are the top left corner, while BuildOrthoMatrices takes
    // the centre, so a view of 0, 0, 100, 100 is built around 50, 50.
    CCamera* MakeCamera(float x, float y, float w, float h)
    {
        CCamera* camera = g_CameraManager.CreateCamera();
        camera->SetViewX(x);
        camera->SetViewY(y);
        camera->SetViewWidth(w);
        camera->SetViewHeight(h);
        camera->BuildOrthoMatrices(x + w / 2, y + h / 2);
        return camera;
    }
};

// Builds one camera and one player per row, runs a single Update and compares the view's corner. A
// speed of -1 lifts the limit, so the view arrives in that one step.
TEST_F(CameraFollowTest, TheViewFollowsItsTargetWithBordersTheRoomClampAndSpeed)
{
    struct Case {
        const char* what;
        float viewX, viewY, viewW, viewH;
        float border, speed;
        int32_t roomWidth;
        float targetX, targetY;
        float expectedX, expectedY;
    };
    // Past the right border the view ends 10 beyond the target: 300 + 10 - 100 = 210. Past the
    // left border it starts 10 before it: 205.9 is floored to 205, and 205 - 10 = 195. Centring
    // takes half the view off: 500 - 50 = 450. At the room's end 995 + 10 - 100 = 905 is cut to
    // 900. In the room of 80 the right-hand limit wins over 0: 80 - 100 = -20.
    const Case cases[] = {
        {"a border of half the width or more centres", 0, 0, 100, 100, 60, -1, 1000, 500, 330, 450, 330 - 50},
        {"a target past the right border pulls the view", 0, 0, 100, 100, 10, -1, 1000, 300, 50, 210, 0},
        {"a target past the left border pulls it back", 200, 0, 100, 100, 10, -1, 1000, 205.9f, 50, 195, 0},
        {"the target's position is floored", 0, 0, 100, 100, 10, -1, 1000, 150.7f, 50, 60, 0},
        {"a target inside the borders leaves the view", 100, 100, 100, 100, 10, -1, 1000, 150, 150, 100, 100},
        {"a speed of 2 moves at most 2 units", 0, 0, 100, 100, 10, 2, 1000, 300, 300, 2, 2},
        {"the view never goes left of 0", 50, 0, 100, 100, 10, -1, 1000, 5, 50, 0, 0},
        {"a view wider than the room ends left of 0", 0, 0, 100, 100, 60, -1, 80, 40, 50, -20, 0},
        {"the view stops at the room's end", 0, 0, 100, 100, 10, -1, 1000, 995, 50, 900, 0},
    };
    for (const Case& c : cases) {
        m_room->width = c.roomWidth;
        CCamera* camera = MakeCamera(c.viewX, c.viewY, c.viewW, c.viewH);
        camera->borderX = camera->borderY = c.border;
        camera->speedX = camera->speedY = c.speed;
        CInstance* player = MakeInstance(c.targetX, c.targetY, kObject);
        camera->target = player->id;
        camera->Update();
        // Exact comparison works here because flooring the target leaves whole numbers, which a
        // float holds exactly.
        EXPECT_EQ(camera->GetViewX(), c.expectedX) << c.what;
        EXPECT_EQ(camera->GetViewY(), c.expectedY) << c.what;
        // The matrices follow: clip-space 0, 0 is the new centre.
        Matrix4 inverse;
        camera->GetInvViewProjMat(&inverse);
        // Element 12 is the x that the inverse gives for the clip-space origin. In the first row
        // that is 450 + 50 = 500. Matrices still built for the old position would fail here even
        // with the view fields right.
        EXPECT_NEAR(inverse.m[12], c.expectedX + c.viewW / 2, 0.01f) << c.what;
        DestroyInstance(player);
        g_CameraManager.DestroyCamera(camera->GetID());
    }
}

// Four instances of one object stand at different x, so a wrong pick shows in the result: 600, 700
// and 800 would give 510, 610 and 710, while the usable one at 300 gives 300 + 10 - 100 = 210.
TEST_F(CameraFollowTest, AnObjectTargetFollowsItsFirstUsableInstanceAndAGoneTargetNothing)
{
    CCamera* camera = MakeCamera(0, 0, 100, 100);
    camera->borderX = camera->borderY = 10;
    camera->speedX = camera->speedY = -1;
    // The unusable instances are made before the usable one, so that the search has something to
    // pass over.
    CInstance* destroyed = MakeInstance(600, 50, kObject);
    destroyed->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    CInstance* deactivated = MakeInstance(700, 50, kObject);
    deactivated->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    CInstance* excluded = MakeInstance(800, 50, kObject);
    excluded->instanceFlags |= INSTANCE_FLAG_EXCLUDED;
    MakeInstance(300, 50, kObject);
    camera->target = kObject;
    camera->Update();
    EXPECT_EQ(camera->GetViewX(), 210.0f) << "the three unusable instances are passed over";

    // An instance id whose instance is destroyed, and one that names nothing: the view stays.
    for (int32_t target : {destroyed->id, m_nextId + 50}) {
        camera->target = target;
        // The earlier follow left the view at 210. Starting again from 0 shows that Update did not
        // move it, since following the destroyed instance would give 510.
        camera->SetViewX(0.0f);
        camera->Update();
        EXPECT_EQ(camera->GetViewX(), 0.0f) << target;
    }
}

// A hook value that names no script must be skipped without ending Update early: the view still
// has to reach 210, and the current event has to be as it was.
TEST_F(CameraFollowTest, AHookNumberThatNamesNoScriptNeitherRunsNorStopsTheFollow)
{
    CCamera* camera = MakeCamera(0, 0, 100, 100);
    camera->borderX = camera->borderY = 10;
    camera->speedX = camera->speedY = -1;
    camera->target = MakeInstance(300, 50, kObject)->id;
    // 12 differs from kObject, so an event object that Update set for the hook and left behind
    // would show in the check below.
    const CurrentEvent before{7, 4, 12};
    const CurrentEventScope event(before);
    // As a saved game may bring them back: a negative number would otherwise reach the built-ins' ids.
    for (double hook : {-5.0, 99999.0, 123456.0}) {
        RValue_SetReal(&camera->updateScript, hook);
        // Without going back to 0, the 210 left by the previous hook would pass the check even if
        // this Update did nothing.
        camera->SetViewX(0.0f);
        camera->Update();
        EXPECT_EQ(camera->GetViewX(), 210.0f) << hook;
        EXPECT_EQ(Event_GetCurrent().objectIndex, 12) << "the event object comes back";
    }
}

// Follows one camera through three rebuilds: orthographic by default, perspective after
// SetProjMat, and zero width, where the projection has to stay as it is. The camera is a local, so
// the manager plays no part.
TEST(CameraMatrices, ARebuildKeepsTheProjectionKindAndAZeroWidthKeepsThePerspective)
{
    CCamera camera;
    camera.SetViewWidth(200.0f);
    camera.SetViewHeight(100.0f);
    camera.RebuildMatrices();
    EXPECT_TRUE(camera.Is2D());
    // Element 11 carries depth into w. It is 0 in an orthographic projection and not 0 in a
    // perspective one, which makes it a test of the kind that does not depend on the view size.
    EXPECT_EQ(camera.GetProjMat().m[11], 0.0f);

    camera.SetProjMat(Matrix_BuildPerspective(1.0f, -0.5f, 1.0f, 32000.0f));
    EXPECT_FALSE(camera.Is2D()) << "the setter decides the kind";
    camera.SetViewX(40.0f);
    camera.MarkForRebuild();
    camera.RebuildMatrices();
    EXPECT_NE(camera.GetProjMat().m[11], 0.0f) << "a perspective camera stays one";
    EXPECT_FALSE(camera.Is2D());
    EXPECT_FALSE(camera.NeedsMatrixRebuild());
    Matrix4 inverse;
    camera.GetInvViewMat(&inverse);
    // The view starts at 40 and is 200 wide, so its centre is 40 + 100 = 140. The distance is
    // taken from the width too, which puts the eye at z = -200.
    EXPECT_NEAR(inverse.m[12], 40.0f + 100.0f, 0.01f) << "the eye is over the new centre";
    EXPECT_NEAR(inverse.m[14], -200.0f, 0.01f) << "one view width away";

    // This has to be a copy: a reference would follow the camera's own matrix, and the comparison
    // below could not fail.
    const Matrix4 kept = camera.GetProjMat();
    camera.SetViewWidth(0.0f);
    camera.MarkForRebuild();
    camera.RebuildMatrices();
    EXPECT_EQ(std::memcmp(&kept, &camera.GetProjMat(), sizeof kept), 0);
    // The mark is cleared even though the projection was left alone, so a camera of zero width
    // does not stay marked.
    EXPECT_FALSE(camera.NeedsMatrixRebuild());
}

// The view cache, the camera manager and the run clock are global. SetUp empties the first two and
// notes the frame number; TearDown empties them again and puts the number back, because a test
// here sets the clock by hand.
class CameraViewCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        Camera_ResetManager();
        Camera_ClearViewCache();
        m_savedFrame = Run_GetClock().frameNumber;
    }
    void TearDown() override
    {
        Run_GetClock().frameNumber = m_savedFrame;
        Camera_ClearViewCache();
        Camera_ResetManager();
    }
    uint64_t m_savedFrame = 0;
};

// Two cameras are given nearly the same rectangle, to tell a cache hit from a miss by the exact x
// that comes back.
TEST_F(CameraViewCacheTest, ARectangleWithinTheEpsilonReusesTheCachedTransforms)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    Camera_SetViewRect(10.0f, 20.0f, 300.0f, 200.0f, 0.0f, camera);
    EXPECT_EQ(camera->GetViewX(), 10.0f);
    // A second camera pointed at the same rectangle plus less than the epsilon takes the entry as it was.
    CCamera* other = g_CameraManager.CreateCamera();
    Camera_SetViewRect(10.000001f, 20.0f, 300.0f, 200.0f, 0.0f, other);
    // 10.000001f is a different float from 10.0f, so an exact 10 can come only from the cached
    // entry and not from the rectangle passed in.
    EXPECT_EQ(other->GetViewX(), 10.0f) << "a hit copies the entry";
    EXPECT_EQ(std::memcmp(&camera->GetViewMat(), &other->GetViewMat(), sizeof(Matrix4)), 0);
    // The hit still gives the renderer its view area.
    GR_D3D_Device().viewArea[0] = -1.0f;
    // -1 is a marker: it would still be there if a hit skipped the step that passes the area on.
    // Index 0 holds the left edge and index 3 the height.
    Camera_SetViewRect(10.0f, 20.0f, 300.0f, 200.0f, 0.0f, other);
    EXPECT_NEAR(GR_D3D_Device().viewArea[0], 10.0f, 1e-3f);
    EXPECT_NEAR(GR_D3D_Device().viewArea[3], 200.0f, 1e-3f);
    // Beyond the epsilon it is a new rectangle.
    Camera_SetViewRect(10.01f, 20.0f, 300.0f, 200.0f, 0.0f, other);
    EXPECT_EQ(other->GetViewX(), 10.01f);
    Camera_SetViewRect(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, nullptr);  // nothing for no camera
}

// Fills the cache, refreshes the oldest entry, adds a new rectangle and then asks which of the
// first two is still there.
TEST_F(CameraViewCacheTest, AFullCacheReplacesTheLeastRecentlyUsedRectangle)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    // Rectangle i is x = i, used in frame 100 + i. The differing frame numbers give the entries a
    // clear order of age, with rectangle 0 the oldest at 100 and rectangle 1 next at 101.
    for (int32_t i = 0; i < CAMERA_VIEW_CACHE_SIZE; ++i) {
        Run_GetClock().frameNumber = 100 + static_cast<uint64_t>(i);
        Camera_SetViewRect(static_cast<float>(i), 0.0f, 64.0f, 48.0f, 0.0f, camera);
    }
    // Rectangle 0 is used again, so rectangle 1 is now the oldest and gives way to a new one.
    Run_GetClock().frameNumber = 200;
    // A hit that moves rectangle 0 from frame 100 to 200. The miss on the next line then finds 101
    // as the lowest number and takes that entry.
    Camera_SetViewRect(0.0f, 0.0f, 64.0f, 48.0f, 0.0f, camera);
    Camera_SetViewRect(500.0f, 0.0f, 64.0f, 48.0f, 0.0f, camera);
    // A hit would hand back the cached x exactly; a miss keeps the x asked for.
    Camera_SetViewRect(1.000001f, 0.0f, 64.0f, 48.0f, 0.0f, camera);
    EXPECT_EQ(camera->GetViewX(), 1.000001f) << "rectangle 1 was replaced";
    // The order of these two lookups matters little for rectangle 0: the miss before it also
    // replaces an entry, but rectangle 0 was used in frame 200 and is not the oldest.
    Camera_SetViewRect(0.000001f, 0.0f, 64.0f, 48.0f, 0.0f, camera);
    EXPECT_EQ(camera->GetViewX(), 0.0f) << "rectangle 0 was kept";
}

// Once there is an angle, the corners run from 0, 0 to 100, 50 and the 5, 5 in rect plays no part.
// The result is left, top, right, bottom.
TEST(CameraRects, RotatedBoundsTurnTheCornersAboutThePivot)
{
    const float rect[4] = {5.0f, 5.0f, 100.0f, 50.0f};
    float out[4];
    Rect_GetRotatedBounds(rect, 0.0f, 0.0f, 0.000001f, out);
    EXPECT_EQ(std::memcmp(out, rect, sizeof rect), 0) << "within the epsilon: unchanged, left and top included";
    // A quarter turn about 0, 0 takes the corner 100, 50 to -50, 100, so the bounds are -50, 0, 0,
    // 100. Counting the 5, 5 would have given -50, 5, -5, 100.
    Rect_GetRotatedBounds(rect, 0.0f, 0.0f, 90.0f, out);
    EXPECT_NEAR(out[0], -50.0f, 1e-4f);
    EXPECT_NEAR(out[1], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2], 0.0f, 1e-4f);
    EXPECT_NEAR(out[3], 100.0f, 1e-4f);
    // The pivot is the middle of the 100 x 50 box, so a half turn swaps opposite corners and the
    // bounds come out as 0, 0, 100, 50 again.
    Rect_GetRotatedBounds(rect, 50.0f, 25.0f, 180.0f, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-4f);
    EXPECT_NEAR(out[1], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2], 100.0f, 1e-4f);
    EXPECT_NEAR(out[3], 50.0f, 1e-4f);
}

}  // namespace

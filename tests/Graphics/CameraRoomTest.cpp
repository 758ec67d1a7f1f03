// The camera table around rooms and saves: hooks and their proxy, the view lookup, room end, saved tables and pixels the right way up.
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TestRoom.h"

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Buffer/BufferFields.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Camera_GCProxy.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

namespace {

// The camera table is a global shared by all tests, so this fixture resets it before opening a
// room and again afterwards. TearDown ends the room in the table first, then resets the table, and
// closes the room last, so the table has let go of the room's views while the room still exists.
class CameraRoomTest : public testing::Test {
protected:
    void SetUp() override
    {
        Camera_ResetManager();
        m_room = m_testRoom.Open();
    }
    void TearDown() override
    {
        g_CameraManager.EndRoom();
        Camera_ResetManager();
        m_testRoom.Close();
    }

    TestRoom m_testRoom;
    CRoom* m_room = nullptr;
};

TEST_F(CameraRoomTest, HooksTakeScriptsAndMethodsAndAMethodIsKeptByTheCamerasRoot)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    ScriptErrorCapture errors;
    // The kind of reference decides, not the index: 4 is accepted under 0x1000005 and refused
    // under 0x1000001 in the list below.
    camera->SetBeginScript(RValue_MakeRef(0x1000005, 4));
    EXPECT_EQ(RValue_ToInt32(&camera->beginScript), 4);
    EXPECT_TRUE(errors.Errors().empty());
    const RValue refused[] = {RValue_MakeUndefined(), RValue_MakeNull(), RValue_MakeRef(0x1000001, 4),
                              RValue_MakePtr(nullptr)};
    for (const RValue& value : refused) {
        // Clearing first makes sure that the error checked next was raised by this value and not
        // by the one before.
        errors.Clear();
        camera->SetEndScript(value);
        EXPECT_EQ(errors.LastError(), "camera_set_end_script :: invalid script reference") << RValue_KindName(&value);
        EXPECT_EQ(RValue_ToReal(&camera->endScript), CAMERA_NO_HOOK) << "a refused value changes nothing";
    }

    auto* method = new CScriptRef();
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, method);
    camera->SetUpdateScript(value);
    // The local value gives up its hold here, so from now on the method depends on what the camera
    // keeps.
    RValue_Free(&value);
    ASSERT_EQ(camera->updateScript.Kind(), KIND_OBJECT);
    EXPECT_EQ(camera->updateScript.obj, method);
    // The proxy is the root that marks the method; destroying the camera lets it go.
    GCObjectContainer* roots = GC_GetRootContainer();
    Camera_GCProxy* proxy = nullptr;
    for (auto& entry : *roots->set) {
        // The root set holds entries of other types as well, so the proxy is found by its type and
        // by the camera it points to.
        if (auto* found = dynamic_cast<Camera_GCProxy*>(entry.key); found != nullptr && found->camera == camera) {
            proxy = found;
        }
    }
    ASSERT_NE(proxy, nullptr);
    g_CameraManager.DestroyCamera(camera->GetID());
    // The camera is gone by now and its pointer must not be used; only the proxy is looked at. It
    // has to drop its camera pointer and leave the roots, or a collection would follow a dead
    // camera.
    EXPECT_EQ(proxy->camera, nullptr);
    EXPECT_FALSE(roots->Contains(proxy));
}

TEST_F(CameraRoomTest, TheViewLookupFollowsTheRoomAndForgetsDestroyedCameras)
{
    CCamera* first = g_CameraManager.CreateCamera();
    CCamera* second = g_CameraManager.CreateCamera();
    // Room view n appears in the lookup at n + 1, because entry 0 belongs to the default view
    // camera. Views 0 and 7 are therefore read back as 1 and 8.
    m_room->views[0]->cameraId = first->GetID();
    m_room->views[7]->cameraId = second->GetID();
    // The lookup is filled when the room starts, so the views need their camera ids before this
    // call.
    g_CameraManager.StartRoom();
    ASSERT_NE(g_CameraManager.GetScriptSelf(), nullptr);
    EXPECT_EQ(g_CameraManager.GetViewCamera(0), g_CameraManager.GetCamera(Camera_GetDefaultViewId()));
    EXPECT_EQ(g_CameraManager.GetViewCamera(1), first);
    EXPECT_EQ(g_CameraManager.GetViewCamera(8), second);
    EXPECT_EQ(g_CameraManager.GetViewCamera(2), nullptr);

    CCamera* fallback = g_CameraManager.GetDefaultCamera();
    EXPECT_EQ(g_CameraManager.GetDefaultCamera(), fallback) << "made once";
    g_CameraManager.SetActiveCamera(first->GetID());
    // The id is saved first because DestroyCamera frees the object that holds it. Destroying it
    // must also clear its lookup entry and the active camera, which would otherwise point at freed
    // memory.
    const int32_t firstId = first->GetID();
    g_CameraManager.DestroyCamera(firstId);
    EXPECT_EQ(g_CameraManager.GetViewCamera(1), nullptr);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(firstId), nullptr);
    EXPECT_EQ(g_CameraManager.FindIndex(firstId), -1);
    g_CameraManager.DestroyCamera(fallback->GetID());
    EXPECT_NE(g_CameraManager.GetDefaultCamera(), nullptr) << "a new fallback after the old one went";

    g_CameraManager.Clear();
    for (int32_t i = 0; i < CAMERA_VIEW_CAMERA_COUNT; ++i) {
        EXPECT_EQ(g_CameraManager.GetViewCamera(i), nullptr) << i;
    }
    EXPECT_EQ(g_CameraManager.GetScriptSelf(), nullptr);
}

TEST_F(CameraRoomTest, RoomEndKeepsAPersistentRoomsCopiesAndDropsTheOthers)
{
    CCamera* asset = g_CameraManager.CreateCamera();
    // The mark separates the cameras made so far, which outlive any room, from the copies made
    // later, which room end may drop.
    g_CameraManager.MarkRoomCameras();
    for (bool persistent : {true, false}) {
        // Only the id of the copy is kept, since the camera itself may be freed at room end and a
        // lookup by id then gives null.
        const int32_t copy = g_CameraManager.CloneCamera(asset->GetID())->GetID();
        m_room->views[2]->cameraId = copy;
        m_room->persistent = persistent;
        CameraManager_RoomStart(m_room);
        EXPECT_EQ(g_CameraManager.GetViewCamera(3), g_CameraManager.GetCamera(copy));
        CameraManager_RoomEnd(m_room);
        // The copy survives only in the persistent pass. The lookup and the script self are
        // cleared in both.
        EXPECT_EQ(g_CameraManager.GetCamera(copy) != nullptr, persistent) << persistent;
        EXPECT_EQ(g_CameraManager.GetViewCamera(3), nullptr);
        EXPECT_EQ(g_CameraManager.GetScriptSelf(), nullptr);
        EXPECT_NE(g_CameraManager.GetCamera(asset->GetID()), nullptr) << "the room's own camera stays";
    }
}

TEST_F(CameraRoomTest, AViewWithoutCameraShowsTheEmptyRectangleAndARotatedOneItsBounds)
{
    // Starting from ones shows that a view without a camera writes a zero rectangle, and does not
    // just return true.
    float bounds[4] = {1, 1, 1, 1};
    m_room->viewsEnabled = false;
    EXPECT_FALSE(Camera_ViewRectangle(m_room, 0, bounds));
    m_room->viewsEnabled = true;
    m_room->views[0]->visible = false;
    EXPECT_FALSE(Camera_ViewRectangle(m_room, 0, bounds));
    m_room->views[0]->visible = true;
    m_room->views[0]->cameraId = -1;
    ASSERT_TRUE(Camera_ViewRectangle(m_room, 0, bounds));
    EXPECT_EQ(bounds[0] + bounds[1] + bounds[2] + bounds[3], 0.0f);

    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewX(100.0f);
    camera->SetViewY(50.0f);
    camera->SetViewWidth(200.0f);
    camera->SetViewHeight(100.0f);
    camera->SetViewAngle(90.0f);
    camera->MarkForRebuild();
    m_room->views[0]->cameraId = camera->GetID();
    ASSERT_TRUE(Camera_ViewRectangle(m_room, 0, bounds));
    EXPECT_FALSE(camera->NeedsMatrixRebuild()) << "brought up to date first";
    // Turned a quarter about its centre (200, 100): 100 wide, 200 high.
    const float expected[4] = {150.0f, 0.0f, 250.0f, 200.0f};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(bounds[i], expected[i], 1.0f) << i;
    }
}

// A saved table written by hand: count, then per slot a flag and a record with the given id.
std::vector<uint8_t> SavedTable(const std::vector<int32_t>& ids, int32_t count)
{
    Buffer_Standard buffer(64, buffer_grow, 1);
    // The count is written as given and not derived from the ids, so a test can claim more slots
    // than follow.
    BufferField_WriteS32(&buffer, count);
    for (int32_t id : ids) {
        BufferField_WriteS32(&buffer, 1);
        BufferField_WriteS32(&buffer, id);
        // After the flag and the id, a record has 6 * 16 + 9 = 105 floats and then 6 integers.
        // This layout must match what Deserialise reads, or even the accepted case would fail.
        for (int32_t i = 0; i < 6 * 16 + 9; ++i) {
            BufferField_WriteF32(&buffer, 1.0f);
        }
        for (int32_t i = 0; i < 1 + 3 + 2; ++i) {
            BufferField_WriteS32(&buffer, -1);
        }
    }
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

bool LoadTable(CCameraManager* table, std::vector<uint8_t> bytes)
{
    // The buffer is fixed at exactly the size of the table, so a count that promises more runs out
    // of bytes.
    Buffer_Standard buffer(bytes.data(), static_cast<int>(bytes.size()), buffer_fixed, 1, false);
    return table->Deserialise(&buffer);
}

TEST_F(CameraRoomTest, SavedTablesKeepIdsAtTheirSlotsAndHostileOnesAreRefused)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    auto* method = new CScriptRef();
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, method);
    camera->SetBeginScript(value);
    RValue_Free(&value);
    camera->SetEndScript(RValue_MakeReal(12.0));
    Buffer_Standard saved(64, buffer_grow, 1);
    g_CameraManager.Serialise(&saved);
    // Loading goes into a separate table first, and the live one is replaced by TakeFrom only
    // after the load has succeeded.
    CCameraManager staged;
    ASSERT_TRUE(LoadTable(&staged, std::vector<uint8_t>(saved.data, saved.data + saved.position)));
    g_CameraManager.StartRoom();
    m_room->views[0]->cameraId = camera->GetID();
    // This puts the present camera into the lookup, so that TakeFrom has an old pointer to
    // replace.
    g_CameraManager.RefreshViewCameras();
    g_CameraManager.TakeFrom(staged);
    CCamera* loaded = g_CameraManager.GetCamera(camera->GetID());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RValue_ToReal(&loaded->beginScript), CAMERA_NO_HOOK) << "a method comes back as -1";
    EXPECT_EQ(RValue_ToReal(&loaded->endScript), 12.0);
    EXPECT_EQ(g_CameraManager.GetViewCamera(1), loaded) << "the lookup names the loaded cameras, not the freed ones";

    struct Case {
        const char* what;
        std::vector<int32_t> ids;
        int32_t count;
        bool accepted;
    };
    // An id must equal the slot it is stored in: 0, 1 is accepted, while 5 in slot 1 is refused.
    const Case cases[] = {
        {"ids at their slots", {0, 1}, 2, true},
        {"an id below -1", {-2}, 1, false},
        {"an id of -1", {-1}, 1, false},
        {"an id past its slot", {0, 5}, 2, false},
        {"a count beyond the bytes", {0}, 0x7FFFFFFF, false},
        {"a negative count", {}, -4, false},
    };
    for (const Case& c : cases) {
        CCameraManager table;
        EXPECT_EQ(LoadTable(&table, SavedTable(c.ids, c.count)), c.accepted) << c.what;
        // In the 0, 5 case the first record is good and the second is not, so camera 0 must be
        // dropped again when the load fails.
        EXPECT_EQ(table.GetCamera(0) != nullptr, c.accepted) << c.what << ": a refused table is left empty";
        table.Clear();
    }
}

TEST_F(CameraRoomTest, InsertingPastTheEndGrowsAndAnOccupiedSlotLosesItsCamera)
{
    CCameraManager table;
    auto* close = new CCamera();
    // The table takes over the camera it is given, so the test frees none of them itself.
    EXPECT_TRUE(table.InsertCamera(close, 1));
    EXPECT_EQ(table.GetCapacity(), 2) << "within twice the capacity: doubled";
    auto* distant = new CCamera();
    EXPECT_TRUE(table.InsertCamera(distant, 40));
    // Slot 40 is far beyond twice the capacity of 2, so the table grows to the slot plus 16, which
    // is 56.
    EXPECT_EQ(table.GetCapacity(), 40 + 16);
    EXPECT_EQ(table.GetCamera(40), distant);
    auto* replacing = new CCamera();
    // Slot 1 already holds the first camera, which the table gives up here; its pointer must not
    // be used afterwards.
    EXPECT_TRUE(table.InsertCamera(replacing, 1));
    EXPECT_EQ(table.GetCamera(1), replacing);
    EXPECT_FALSE(table.InsertCamera(new CCamera(), -7)) << "refused and freed";
    auto* anywhere = new CCamera();
    // An index of -1 asks for any slot. Slots 1 and 40 are taken, so the camera lands in 0.
    EXPECT_TRUE(table.InsertCamera(anywhere, -1));
    EXPECT_EQ(anywhere->GetID(), 0) << "the first free slot";
    table.Clear();
}

// Draws through a camera on a real device frame. SetUp needs the device before it can start and
// clear a frame, and TearDown undoes this in reverse: it finishes the frame, resets the global
// camera table and only then lets the device go.
class CameraPixelTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        Camera_ResetManager();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Draw_ClearAlpha(0, 1.0);
    }
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        Camera_ResetManager();
        DeviceTest::TearDown();
    }
};

TEST_F(CameraPixelTest, ACameraShowsTheRoomTheRightWayUpAndSetsTheViewArea)
{
    // Drawing colours have red in the low byte, so this is opaque red.
    constexpr uint32_t kRed = 0xFF0000FF;
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewX(100.0f);
    camera->SetViewY(200.0f);
    // With the view as large as the screen, one room unit covers one pixel, which lets the checks
    // below use plain pixel positions.
    camera->SetViewWidth(static_cast<float>(kWidth));
    camera->SetViewHeight(static_cast<float>(kHeight));
    camera->MarkForRebuild();
    camera->Apply();
    const float* area = GR_D3D_Device().viewArea;
    EXPECT_NEAR(area[0], 100.0f, 0.01f);
    EXPECT_NEAR(area[1], 200.0f, 0.01f);
    EXPECT_NEAR(area[2], static_cast<float>(kWidth), 0.01f);
    // The room's top-left corner in red.
    DrawRect(100.0f, 200.0f, 116.0f, 212.0f, kRed);
    // The rectangle is 16 x 12 from the view's origin, so it covers screen pixels 0 to 15 and 0 to
    // 11, with (4, 4) well inside. A flipped picture would put red 4 pixels from the bottom or
    // right edge instead.
    EXPECT_TRUE(ColoursNear(ScreenPixel(4, 4), kRed, 2));
    EXPECT_FALSE(ColoursNear(ScreenPixel(4, kHeight - 4), kRed, 2)) << "not upside down";
    EXPECT_FALSE(ColoursNear(ScreenPixel(kWidth - 4, 4), kRed, 2)) << "not mirrored";
}

}  // namespace

// The camera table's room side: cameras from room view entries, copies for the running room, the mark and room end.
#include "Files/Graphics/CCameraManager.h"

#include "Files/Buffer/Buffer_Standard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// visible, view x, y, width, height, port x, y, width, height, border x, y, speed x, y, followed object.
constexpr uint32_t kEntry[14] = {1, 40, 30, 320, 240, 0, 0, 640, 480, 16, 8, static_cast<uint32_t>(-1), 5, 3};

bool SameMatrix(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The table's saved form.
std::vector<uint8_t> Saved(const CCameraManager& table)
{
    Buffer_Standard buffer(64, buffer_grow, 1);
    table.Serialise(&buffer);
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

class CameraTableTest : public testing::Test {
protected:
    void SetUp() override { Camera_ResetManager(); }
    void TearDown() override { Camera_ResetManager(); }
};

TEST_F(CameraTableTest, AViewEntryGivesACameraOnItsRectangle)
{
    EXPECT_EQ(g_CameraManager.CreateFromRoomView(nullptr), nullptr);
    CCamera* camera = g_CameraManager.CreateFromRoomView(kEntry);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(camera->GetID()), camera);
    EXPECT_EQ(camera->GetViewX(), 40.0f);
    EXPECT_EQ(camera->GetViewY(), 30.0f);
    EXPECT_EQ(camera->GetViewWidth(), 320.0f);
    EXPECT_EQ(camera->GetViewHeight(), 240.0f);
    EXPECT_EQ(camera->GetViewAngle(), 0.0f);
    EXPECT_EQ(camera->borderX, 16.0f);
    EXPECT_EQ(camera->borderY, 8.0f);
    EXPECT_EQ(camera->speedX, -1.0f) << "a negative speed is read signed: unlimited";
    EXPECT_EQ(camera->speedY, 5.0f);
    EXPECT_EQ(camera->target, 3);
    EXPECT_FALSE(camera->NeedsMatrixRebuild());
    // The rectangle's centre lies at the middle of clip space.
    Matrix4 inverse;
    camera->GetInvViewProjMat(&inverse);
    EXPECT_NEAR(inverse.m[12], 40.0f + 160.0f, 0.01f);
    EXPECT_NEAR(inverse.m[13], 30.0f + 120.0f, 0.01f);
}

TEST_F(CameraTableTest, ACloneForTheRunningRoomCopiesTheCameraAndIsMarked)
{
    EXPECT_EQ(g_CameraManager.CloneCamera(-1), nullptr);
    EXPECT_EQ(g_CameraManager.CloneCamera(42), nullptr);
    CCamera* source = g_CameraManager.CreateFromRoomView(kEntry);
    source->SetViewAngle(30.0f);
    source->keepWithRoom = true;
    source->updateScript = RValue_MakeReal(7.0);
    CCamera* copy = g_CameraManager.CloneCamera(source->GetID());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetID(), source->GetID());
    EXPECT_EQ(copy->GetViewX(), 40.0f);
    EXPECT_EQ(copy->GetViewHeight(), 240.0f);
    EXPECT_EQ(copy->GetViewAngle(), 30.0f);
    EXPECT_EQ(copy->borderX, 16.0f);
    EXPECT_EQ(copy->speedY, 5.0f);
    EXPECT_EQ(copy->target, 3);
    EXPECT_EQ(RValue_ToReal(&copy->updateScript), 7.0);
    EXPECT_EQ(RValue_ToReal(&copy->beginScript), CAMERA_NO_HOOK);
    EXPECT_TRUE(SameMatrix(copy->GetViewMat(), source->GetViewMat()));
    EXPECT_TRUE(SameMatrix(copy->GetProjMat(), source->GetProjMat()));
    EXPECT_TRUE(copy->roomCopy);
    EXPECT_FALSE(source->roomCopy);
    EXPECT_TRUE(copy->keepWithRoom);
}

TEST_F(CameraTableTest, RoomEndDropsTheCopiesNotKeptAndNeverTheRoomsOwnCameras)
{
    const int32_t first = g_CameraManager.CreateFromRoomView(kEntry)->GetID();
    const int32_t second = g_CameraManager.CreateFromRoomView(kEntry)->GetID();
    g_CameraManager.MarkRoomCameras();
    CCamera* kept = g_CameraManager.CloneCamera(first);
    const int32_t keptId = kept->GetID();
    const int32_t droppedId = g_CameraManager.CloneCamera(second)->GetID();
    EXPECT_GT(keptId, second) << "copies are made after the rooms' cameras";
    EXPECT_GT(droppedId, second);
    kept->keepWithRoom = true;
    g_CameraManager.EndRoom();
    EXPECT_NE(g_CameraManager.GetCamera(first), nullptr);
    EXPECT_NE(g_CameraManager.GetCamera(second), nullptr);
    EXPECT_NE(g_CameraManager.GetCamera(keptId), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(droppedId), nullptr);
    // A new game starts the table again, with its default view camera first.
    Camera_ResetManager();
    EXPECT_EQ(g_CameraManager.GetCamera(second), nullptr);
    EXPECT_EQ(Camera_GetDefaultViewId(), 0);
    EXPECT_EQ(g_CameraManager.CreateFromRoomView(kEntry)->GetID(), 1);
}

// What a game did to the table (cameras in many slots, the mark after them) is gone when the next
// game starts and when the table is freed: the table then saves as a fresh program's does, and its
// cameras get the same ids (a saved game written after another game's load differed).
TEST_F(CameraTableTest, ANewGameAndAFreedTableStartFromTheTableAFreshProgramHas)
{
    CCameraManager fresh;
    const std::vector<uint8_t> empty = Saved(fresh);
    fresh.CreateCamera();
    const std::vector<uint8_t> loaded = Saved(fresh);
    fresh.Clear();
    auto fillAsAGame = [] {
        for (int i = 0; i < 5; ++i) g_CameraManager.CreateFromRoomView(kEntry);
        g_CameraManager.MarkRoomCameras();
        g_CameraManager.Clear();
    };
    fillAsAGame();
    Camera_ResetManager();
    EXPECT_EQ(Camera_GetDefaultViewId(), 0);
    EXPECT_EQ(Saved(g_CameraManager), loaded);
    fillAsAGame();
    Camera_FreeAll();
    EXPECT_EQ(Camera_GetDefaultViewId(), -1);
    EXPECT_EQ(Saved(g_CameraManager), empty);
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 0);
}

}  // namespace

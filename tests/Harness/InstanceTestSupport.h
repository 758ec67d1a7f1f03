// Shared set-up of the instance tests: object definitions, sprites, paths, a current room and test built-in variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Harness/TestRoom.h"

// Ids of the built-in variables the tests register (per-instance x, y, id, alarm; then global
// score and room).
struct TestBuiltins {
    int32_t x;
    int32_t y;
    int32_t id;
    int32_t alarm;
    int32_t boundary;
    int32_t score;
    int32_t room;
};

// Registers the test built-in variables once per process and returns their ids.
const TestBuiltins& TestBuiltins_Get();
// The global score the test built-ins read and write.
extern double g_TestScore;

class InstanceTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A definition entered in the object table.
    CObject* AddObject(int32_t index, const char* name, uint32_t flags = OBJECT_FLAGS_INITIAL, int32_t sprite = -1,
                       CObject* parent = nullptr);
    // A sprite with the box {left, top, right, bottom} (inclusive), origin and collision kind.
    int32_t AddSprite(float left, float top, float right, float bottom, int32_t xorigin, int32_t yorigin,
                      uint32_t collisionKind = SPRITE_COLLISION_RECTANGLE, int32_t frames = 1);
    // The usual 32 x 32 sprite (box 0..31) with its origin at 16, 16.
    int32_t AddSquareSprite(uint32_t collisionKind = SPRITE_COLLISION_RECTANGLE);
    // A new instance with the next id, in the current room (root, active list, id table) when asked.
    CInstance* MakeInstance(float x, float y, int32_t objectIndex, bool inRoom = true);
    // Deletes an instance made by MakeInstance before the fixture ends.
    void DestroyInstance(CInstance* instance);

    TestRoom m_testRoom;
    CRoom* m_room = nullptr;  // the test room's room while a test runs
    int32_t m_nextId = INSTANCE_ID_BASE + 1;
};

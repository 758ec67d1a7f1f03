// The debugger's pick: the first pickable instance under the mouse, taken when the pick mode comes on.
#include "Files/IO/WindowInput.h"
#include "Harness/InstanceTestSupport.h"
#include "Win32/PickInstance.h"

#include <gtest/gtest.h>

namespace {

class PickInstanceTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        PickInstance_Reset();
        IO_Init();
        AddObject(0, "obj_pick");
        m_sprite = AddSquareSprite();
    }

    void TearDown() override
    {
        PickInstance_Reset();
        InstanceTest::TearDown();
    }

    CInstance* Square(float x, float y)
    {
        CInstance* instance = MakeInstance(x, y, 0);
        instance->SetSpriteIndex(m_sprite);
        return instance;
    }

    int32_t PickAt(int x, int y)
    {
        IO_SetWindowMousePosition(x, y);
        Win32_SetPickMode(false);
        Win32_PickInstanceUnderMouse();
        Win32_SetPickMode(true);
        return Win32_PickInstanceUnderMouse();
    }

    int32_t m_sprite = -1;
};

TEST_F(PickInstanceTest, FirstPickableInstanceUnderTheMouse)
{
    CInstance* left = Square(100, 100);
    CInstance* right = Square(300, 300);
    EXPECT_EQ(PickAt(305, 302), right->id);
    EXPECT_EQ(PickAt(90, 110), left->id);
    EXPECT_EQ(PickAt(200, 200), -1);
    // A deactivated instance is passed over.
    left->SetDeactivatedFlag(true);
    EXPECT_EQ(PickAt(90, 110), -1);
}

TEST_F(PickInstanceTest, ThePickIsTakenOnlyWhenTheModeComesOn)
{
    CInstance* square = Square(100, 100);
    EXPECT_EQ(PickAt(100, 100), square->id);
    // Mode still on: the mouse moving away changes nothing.
    IO_SetWindowMousePosition(500, 500);
    EXPECT_EQ(Win32_PickInstanceUnderMouse(), square->id);
    // Mode off: the last pick stays.
    Win32_SetPickMode(false);
    EXPECT_EQ(Win32_PickInstanceUnderMouse(), square->id);
}

}  // namespace

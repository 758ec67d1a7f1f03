// The per-instance variables: motion coupling, image and sprite rules, flags, depth, layers, paths and timelines.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/Instance/PathState.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunInstances.h"
#include "Variable/VariableTestSupport.h"

namespace {

using InstanceVariablesTest = VariableTest;

// Covers both directions of the coupling: components give direction and speed, and direction and
// speed give the components. Upward movement is a negative vspeed, so 3 and -4 give atan2(4, 3) =
// 53.13 degrees and a speed of sqrt(9 + 16) = 5.
TEST_F(InstanceVariablesTest, SpeedComponentsSetDirectionAndSpeed)
{
    SetReal("hspeed", m_self, 3);
    EXPECT_EQ(GetReal("direction", m_self), 0);
    EXPECT_EQ(GetReal("speed", m_self), 3);
    SetReal("vspeed", m_self, -4);
    EXPECT_NEAR(GetReal("direction", m_self), 53.130102, 1e-4);
    EXPECT_EQ(GetReal("speed", m_self), 5);

    SetReal("speed", m_self, 2);
    SetReal("direction", m_self, 90);
    EXPECT_EQ(GetReal("hspeed", m_self), 0);  // snapped from about -8.7e-8
    EXPECT_EQ(GetReal("vspeed", m_self), -2);
    // Angles are brought into the range from 0 up to but not including 360: -90 becomes 270 and
    // 720 becomes 0.
    SetReal("direction", m_self, -90);
    EXPECT_EQ(GetReal("direction", m_self), 270);
    SetReal("direction", m_self, 720);
    EXPECT_EQ(GetReal("direction", m_self), 0);
}

TEST_F(InstanceVariablesTest, UnchangedOrZeroComponentsKeepTheDirection)
{
    SetReal("direction", m_self, 45);
    SetReal("speed", m_self, 0);
    SetReal("hspeed", m_self, 0);  // the value it has: nothing is recomputed
    EXPECT_EQ(GetReal("direction", m_self), 45);
    SetReal("vspeed", m_self, 3);
    // With both components at zero there is no angle to compute, so the 270 from moving straight
    // down stays while the speed drops to 0.
    SetReal("vspeed", m_self, 0);
    EXPECT_EQ(GetReal("direction", m_self), 270);
    EXPECT_EQ(GetReal("speed", m_self), 0);
}

TEST_F(InstanceVariablesTest, PositionMovesThroughTheInstance)
{
    SetReal("x", m_self, 50);
    SetReal("y", m_self, 60);
    EXPECT_EQ(m_self->x, 50.0f);
    EXPECT_EQ(m_self->y, 60.0f);
    // Moving only marks the box as out of date. It is worked out again when a bbox variable is
    // read.
    EXPECT_TRUE(m_self->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

TEST_F(InstanceVariablesTest, ImageSingleSwitchesAnimation)
{
    m_self->imageIndex = 1.0f;
    // A negative value means "animate": the speed becomes 1 and the frame is left where it was. A
    // frame number does the opposite, selecting that frame and setting the speed to 0.
    SetReal("image_single", m_self, -1);
    EXPECT_EQ(GetReal("image_speed", m_self), 1);
    EXPECT_EQ(GetReal("image_index", m_self), 1);
    // The reading depends on the speed: -1 while the image animates, and the frame number once the
    // speed is 0.
    EXPECT_EQ(GetReal("image_single", m_self), -1);
    SetReal("image_single", m_self, 2);
    EXPECT_EQ(GetReal("image_index", m_self), 2);
    EXPECT_EQ(GetReal("image_speed", m_self), 0);
    EXPECT_EQ(GetReal("image_single", m_self), 2);
}

TEST_F(InstanceVariablesTest, SpriteChangesResetFramesPastTheEnd)
{
    const int32_t four = AddSprite(0, 0, 7, 7, 2, 3, SPRITE_COLLISION_RECTANGLE, 4);
    struct Case {
        float frame;
        double after;
    };
    // With four frames, 5.5 is past the end and goes back to 0. 3.9 is still below 4 and keeps its
    // fraction.
    for (const Case c : {Case{5.5f, 0}, Case{3.9f, 3.9f}}) {
        // Taking the sprite away first makes the later assignment a real change on each pass, and
        // lets the frame be set with no sprite to limit it.
        m_self->SetSpriteIndex(-1);
        SetReal("image_index", m_self, c.frame);
        SetReal("sprite_index", m_self, four);
        // Frames are held as floats, so the expected number goes through float too. A double 3.9
        // would not compare equal.
        EXPECT_EQ(GetReal("image_index", m_self), static_cast<double>(static_cast<float>(c.after))) << c.frame;
    }
    EXPECT_EQ(GetReal("image_number", m_self), 4);
}

TEST_F(InstanceVariablesTest, SpriteMeasuresScaleAndAreZeroWithoutSprite)
{
    EXPECT_EQ(GetReal("sprite_width", m_self), 0);
    EXPECT_EQ(GetReal("sprite_xoffset", m_self), 0);
    const int32_t sprite = AddSprite(0, 0, 9, 19, 4, 6);
    SetReal("sprite_index", m_self, sprite);
    SetReal("image_xscale", m_self, 1.5);
    SetReal("image_yscale", m_self, -2);
    const CSprite* record = Sprite_Get(sprite);
    EXPECT_EQ(GetReal("sprite_width", m_self), record->width * 1.5f);
    // The scale's sign is kept, so a flipped sprite has a negative height.
    EXPECT_EQ(GetReal("sprite_height", m_self), record->height * -2.0f);
    // The offsets are the origin times the scale: 4 * 1.5 = 6, and 6 * -2 = -12 below.
    EXPECT_EQ(GetReal("sprite_xoffset", m_self), 6);
    EXPECT_EQ(GetReal("sprite_yoffset", m_self), -12);
}

TEST_F(InstanceVariablesTest, BoundingBoxIsRecomputedBeforeItIsRead)
{
    SetReal("sprite_index", m_self, AddSquareSprite());
    SetReal("x", m_self, 100);
    // The box reaches 16 pixels either side of x, so 100 gives 84 and 116. No update was requested
    // in between: the read itself brings the box up to date.
    EXPECT_EQ(GetReal("bbox_left", m_self), 84);
    EXPECT_EQ(GetReal("bbox_right", m_self), 116);  // the edge past the last column
    // Reading the box also clears the mark, so further reads need no new computation until
    // something changes.
    EXPECT_FALSE(m_self->HasFlag(INSTANCE_FLAG_BBOX_DIRTY));
}

TEST_F(InstanceVariablesTest, SolidSetsTheBoxFlag)
{
    // Cleared beforehand, so that finding the mark again shows it was set by the write to solid.
    m_self->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    SetReal("solid", m_self, 1);
    EXPECT_TRUE(m_self->HasFlag(INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY));
    // Exactly one half counts as false here, unlike error_occurred, where 0.5 is true.
    SetReal("solid", m_self, 0.5);
    EXPECT_FALSE(m_self->HasFlag(INSTANCE_FLAG_SOLID));
}

TEST_F(InstanceVariablesTest, IdentityAndCollisionSpace)
{
    RValue id = Get("id", m_self);
    EXPECT_EQ(id.Kind(), KIND_REF);
    EXPECT_EQ(id.i64, RValue_RefPayload(0x4000001, m_self->id));
    EXPECT_EQ(Get("object_index", m_self).i64, RValue_RefPayload(0x1000000, 0));
    struct Case {
        uint32_t flags;
        double space;
    };
    // When both bits are set the second one wins and the space is 2. The bits are not added up.
    for (const Case c : {Case{0, 0}, Case{INSTANCE_FLAG_COLLISION_SPACE_1, 1},
                         Case{INSTANCE_FLAG_COLLISION_SPACE_1 | INSTANCE_FLAG_COLLISION_SPACE_2, 2}}) {
        m_self->instanceFlags &= ~(INSTANCE_FLAG_COLLISION_SPACE_1 | INSTANCE_FLAG_COLLISION_SPACE_2);
        m_self->instanceFlags |= c.flags;
        EXPECT_EQ(GetReal("collision_space", m_self), c.space);
    }
    m_self->instanceFlags &= ~(INSTANCE_FLAG_COLLISION_SPACE_1 | INSTANCE_FLAG_COLLISION_SPACE_2);
}

TEST_F(InstanceVariablesTest, DepthChangesAreListedOnce)
{
    // Counts are compared with this starting value, so entries already in the list do not matter.
    // It is also the index at which the new entry is expected.
    const int32_t before = Run_GetDepthChangeCount();
    SetReal("depth", m_self, 5);
    SetReal("depth", m_self, 6);
    ASSERT_EQ(Run_GetDepthChangeCount(), before + 1);
    EXPECT_EQ(Run_GetDepthChange(before), m_self);
    // Taken off the list by hand, so the last write can show that an equal depth does not put the
    // instance back.
    Run_RemoveFromDepthChanges(m_self);
    SetReal("depth", m_self, 6);  // unchanged: not listed again
    EXPECT_EQ(Run_GetDepthChangeCount(), before);
}

TEST_F(InstanceVariablesTest, DepthOnAUiLayerIsAnErrorButStillAssigned)
{
    SetReal("depth", m_self, 5);
    EXPECT_EQ(GetReal("depth", m_self), 5);
    EXPECT_TRUE(m_errors->Errors().empty());
    m_self->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    // The error does not stop the assignment: the depth still becomes 7.
    SetReal("depth", m_self, 7);
    EXPECT_EQ(m_errors->LastError(), "Can't set depth on instance on ui layers");
    EXPECT_EQ(GetReal("depth", m_self), 7);
    // The instance is not really on such a layer, so the flag is removed before the fixture tears
    // it down.
    m_self->instanceFlags &= ~INSTANCE_FLAG_ON_UI_LAYER;
}

TEST_F(InstanceVariablesTest, NanAngleIsReported)
{
    SetReal("image_angle", m_self, std::nan(""));
    EXPECT_EQ(m_errors->LastError(), "Attempting to set image angle to NaN");
}

// An instance gets its path and timeline record only when one of these variables is written. Until
// then the reads give fixed answers, which differ from the values in a new record.
TEST_F(InstanceVariablesTest, PathAndTimelineReadsWithoutARecord)
{
    ASSERT_EQ(m_self->pathState, nullptr);
    EXPECT_EQ(Get("path_index", m_self).i64, RValue_RefPayload(0x1000004, -1));
    EXPECT_EQ(GetReal("path_position", m_self), 0);
    EXPECT_EQ(GetReal("path_scale", m_self), 1);
    EXPECT_EQ(GetReal("path_endaction", m_self), 0);
    EXPECT_EQ(Get("timeline_index", m_self).i64, RValue_RefPayload(0x1000007, -1));
    EXPECT_EQ(GetReal("timeline_position", m_self), -1);
    EXPECT_EQ(GetReal("timeline_speed", m_self), -1);
    EXPECT_EQ(m_self->pathState, nullptr);  // reads never make the record
}

TEST_F(InstanceVariablesTest, PathAndTimelineWritesMakeTheRecord)
{
    SetReal("path_position", m_self, 0.5);
    ASSERT_NE(m_self->pathState, nullptr);
    // Writing the position alone changes other readings: the scale goes from 1 to 0, and the
    // timeline position and speed go from -1 and -1 to 0 and 1.
    EXPECT_EQ(GetReal("path_scale", m_self), 0);  // a new record's scale
    EXPECT_EQ(GetReal("timeline_position", m_self), 0);
    EXPECT_EQ(GetReal("timeline_speed", m_self), 1);
    struct Case {
        double assigned;
        double stored;
    };
    // Positions are clamped to the range 0 to 1: 1.5 is stored as 1 and -1 as 0, while 0.25 is
    // kept.
    for (const Case c : {Case{1.5, 1}, Case{-1, 0}, Case{0.25, 0.25}}) {
        SetReal("path_position", m_self, c.assigned);
        EXPECT_EQ(GetReal("path_position", m_self), c.stored) << c.assigned;
    }
    SetReal("path_endaction", m_self, 2.5);
    EXPECT_EQ(GetReal("path_endaction", m_self), 2);
    SetReal("path_endaction", m_self, std::nan(""));
    // INT32_MIN is what the x86 conversion from double to a 32-bit integer gives for a NaN.
    EXPECT_EQ(GetReal("path_endaction", m_self), INT32_MIN);
    SetReal("timeline_index", m_self, 3.5);
    // The index is rounded, not cut: 3.5 becomes 4.
    EXPECT_EQ(Get("timeline_index", m_self).i64, RValue_RefPayload(0x1000007, 4));
}

// Adds working layers to the base fixture. The pools, the ids and the room hooks are set up after
// the base, and the hooks are emptied before the base is torn down.
class LayerVariablesTest : public VariableTest {
protected:
    void SetUp() override
    {
        VariableTest::SetUp();
        Layer_InitPools();
        Layer_ResetIds();
        Room_SetLayerHooks(Layer_RoomHooks());
    }
    void TearDown() override
    {
        Room_SetLayerHooks(RoomLayerHooks{});
        VariableTest::TearDown();
        Layer_DropHeldUILayers();
        // Always takes entry 0, as removing an entry shortens the list. Whatever the teardown
        // queued is gone before the next test starts.
        while (Run_GetElementDestructionCount() > 0) {
            Run_UnqueueElementDestruction(Run_GetElementDestruction(0));
        }
    }
};

TEST_F(LayerVariablesTest, LayerMovesTheInstanceAndDynamicLayersReadMinusOne)
{
    // One layer of each sort: an ordinary room layer, a UI layer and a dynamic one. The instance
    // is moved through them in turn, so each step also leaves the previous layer.
    CLayer* named = Layer_Create(m_room, 100, "Things", LAYER_KIND_ROOM);
    CLayer* ui = Layer_Create(m_room, 0, "Overlay", LAYER_KIND_GUI_UI);
    CLayer* dynamic = Layer_CreateDynamic(m_room, 50);
    EXPECT_TRUE(Set("layer", m_self, RValue_MakeRef(0x8000006, named->id)));
    EXPECT_EQ(Get("layer", m_self).i64, RValue_RefPayload(0x8000006, named->id));
    EXPECT_EQ(GetReal("on_ui_layer", m_self), 0);
    // Looks the instance up from the room's side, which shows that it was really moved and not
    // just given a new id.
    EXPECT_EQ(Layer_GetInstanceLayerID(m_room, m_self->id), named->id);

    Set("layer", m_self, RValue_MakeRef(0x8000006, ui->id));
    EXPECT_EQ(GetReal("on_ui_layer", m_self), 1);

    // The move is accepted, but a dynamic layer is not shown to scripts and reads as a reference
    // to -1.
    Set("layer", m_self, RValue_MakeRef(0x8000006, dynamic->id));
    EXPECT_EQ(Get("layer", m_self).i64, RValue_RefPayload(0x8000006, -1));

    Set("layer", m_self, RValue_MakeReal(123456));  // no such layer: only the id is kept
    EXPECT_EQ(m_self->layer, 123456);
    EXPECT_EQ(Get("layer", m_self).i64, RValue_RefPayload(0x8000006, -1));
}

}  // namespace

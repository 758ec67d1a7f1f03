// Skeleton collisions: the posed bounding polygons as an instance's box and hit shape against points, lines, boxes, ellipses, skeletons and masks.
#include "SkeletonTestData.h"

#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Value/RefString.h"
#include "Files/DS/CDS_List.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Sprite/SpriteSkeleton.h"
#include "Harness/InstanceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 20 x 20 square about the root and a one-point polygon at (30, 0).
const char* kBoxes = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "square"},
            {"name": "spot", "bone": "root", "attachment": "dot"}],
  "skins": [{"name": "default", "attachments": {
    "body": {"square": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
    "spot": {"dot": {"type": "boundingbox", "vertexCount": 1, "vertices": [30, 0]}}
  }}],
  "animations": {"idle": {}}
})";

// The instance's place in the room. It is not 0 and differs in x and y, so a forgotten offset or
// swapped axes change the results.
constexpr float kX = 100.0f;
constexpr float kY = 50.0f;

// The caller owns the record and gives it back with Release.
CSkeletonSprite* MakeRecord(const char* text = kBoxes)
{
    return SkeletonTest_MakeRecord(text);
}

// Works on a CSkeletonInstance directly, without a sprite or CInstance: position, scale and angle
// are arguments of each query, so one state can serve every case of a test.
class SkeletonCollisionTest : public testing::Test {
protected:
    void SetUp() override
    {
        spBone_setYDown(1);
        m_record = MakeRecord();
        // Checks that the JSON was read before an instance is built on it.
        ASSERT_NE(m_record->skeletonData, nullptr);
        m_state = new CSkeletonInstance(m_record);
    }
    void TearDown() override
    {
        // The state goes first, then the record it was made from.
        m_state->Release();
        m_record->Release();
    }

    CSkeletonSprite* m_record = nullptr;
    CSkeletonInstance* m_state = nullptr;
};

// Lines and rectangles hit by crossing a polygon's edge, so a rectangle wholly inside one misses,
// while points and ellipses inside do hit. A one-point polygon has no area and catches no point.
TEST_F(SkeletonCollisionTest, ShapesHitOnlyByThePolygonsTheyCrossOrCover)
{
    struct Case {
        const char* name;
        int32_t shape;
        float angle;
        float x1, y1, x2, y2;  // relative to the instance
        bool hit;
    };
    // Turned by 45 degrees, the square's corner lies at 10 * 1.414 = 14.1 on the x axis: 13 is
    // inside it, the ellipse over 11..13 touches it and the one over 15..17 does not.
    const Case cases[] = {
        {"point inside", SKELETON_SHAPE_POINT, 0, 3, -4, 0, 0, true},
        {"point outside", SKELETON_SHAPE_POINT, 0, 12, 0, 0, 0, false},
        {"point on a one-point polygon", SKELETON_SHAPE_POINT, 0, 30, 0, 0, 0, false},
        {"point inside the turned square's corner", SKELETON_SHAPE_POINT, 45, 13, 0, 0, 0, true},
        {"line across an edge", SKELETON_SHAPE_LINE, 0, 0, 0, 20, 0, true},
        {"line beside", SKELETON_SHAPE_LINE, 0, 11, -20, 11, 20, false},
        {"rectangle across an edge", SKELETON_SHAPE_RECTANGLE, 0, 5, 5, 20, 20, true},
        {"rectangle wholly inside a polygon", SKELETON_SHAPE_RECTANGLE, 0, -5, -5, 5, 5, false},
        {"rectangle around, its diagonal crossing", SKELETON_SHAPE_RECTANGLE, 0, -20, -20, 20, 20, true},
        {"ellipse inside", SKELETON_SHAPE_ELLIPSE, 0, -3, -3, 3, 3, true},
        {"ellipse whose box corner only reaches in", SKELETON_SHAPE_ELLIPSE, 0, 8, 8, 30, 30, false},
        {"ellipse nearly unturned", SKELETON_SHAPE_ELLIPSE, 0.00005f, -3, -3, 3, 3, true},
        {"ellipse over the turned corner", SKELETON_SHAPE_ELLIPSE, 45, 11, -1, 13, 1, true},
        {"ellipse beyond the turned corner", SKELETON_SHAPE_ELLIPSE, 45, 15, -1, 17, 1, false},
    };
    // The ellipse over 8..30 has its centre at 19 and radius 11. The square's nearest corner (10,
    // 10) is 9 away on both axes, and 2 * (9 / 11)^2 is 1.34, above 1, so only the ellipse's box
    // overlaps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shape is passed in room coordinates, so the instance's position is added to both of
        // its points.
        EXPECT_EQ(m_state->CollideShape(c.shape, 0.0f, kX, kY, 1.0f, 1.0f, c.angle, kX + c.x1, kY + c.y1, kX + c.x2,
                                        kY + c.y2),
                  c.hit);
    }
}

TEST_F(SkeletonCollisionTest, TheBoxAndPolygonQueriesFollowThePose)
{
    float box[4] = {};
    // This call also poses the skeleton at double width. The count, polygon and bounds queries
    // below take no transform and read the pose it leaves.
    ASSERT_TRUE(m_state->ComputeBoundingBox(box, 0.0f, kX, kY, 2.0f, 1.0f, 0.0f));
    // Scaled twice in x: the square reaches 20 each way and the dot to 60.
    EXPECT_FLOAT_EQ(box[0], kX - 20.0f);
    EXPECT_FLOAT_EQ(box[1], kY - 10.0f);
    EXPECT_FLOAT_EQ(box[2], kX + 60.0f);
    EXPECT_FLOAT_EQ(box[3], kY + 10.0f);
    EXPECT_EQ(m_state->GetBoundsCount(), 2);
    const char* name = nullptr;
    int32_t points = 0;
    const float* xy = nullptr;
    ASSERT_TRUE(m_state->GetBoundsPolygon(1, &name, &points, &xy));
    EXPECT_STREQ(name, "dot");
    EXPECT_EQ(points, 1);
    // The dot's 30 times the scale of 2. Polygon points are relative to the instance, unlike the
    // box above, which includes kX and kY.
    EXPECT_FLOAT_EQ(xy[0], 60.0f);
    // Valid indexes run from 0 to the count less one; both sides of that range are refused.
    EXPECT_FALSE(m_state->GetBoundsPolygon(2, &name, &points, &xy));
    EXPECT_FALSE(m_state->GetBoundsPolygon(-1, &name, &points, &xy));
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    ASSERT_TRUE(m_state->GetBounds(&minX, &minY, &maxX, &maxY));
    // Without the instance's position, so -20 here where the box gave kX - 20.
    EXPECT_FLOAT_EQ(minX, -20.0f);

    // Without polygons there is no box.
    CSkeletonSprite* bare = MakeRecord(R"({"bones": [{"name": "root"}]})");
    // A skeleton with a bone but no slots: every query must answer false, even for a point exactly
    // on the instance.
    CSkeletonInstance plain(bare);
    EXPECT_FALSE(plain.ComputeBoundingBox(box, 0.0f, kX, kY, 1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(plain.CollideShape(SKELETON_SHAPE_POINT, 0.0f, kX, kY, 1.0f, 1.0f, 0.0f, kX, kY, kX, kY));
    EXPECT_FALSE(plain.GetBoundsPolygon(0, &name, &points, &xy));
    bare->Release();
}

TEST_F(SkeletonCollisionTest, SkeletonsCollideByCrossingEdgesOnly)
{
    // Two states share one record, each with its own transform in the call. At 15 to the right,
    // the squares cover 90..110 and 105..125 in x and overlap; at 80, the second starts at 170,
    // beyond the first one's dot at 130.
    CSkeletonInstance other(m_record);
    // Overlapping squares.
    EXPECT_TRUE(m_state->CollisionSkeleton(0.0f, kX, kY, 1.0f, 1.0f, 0.0f, &other, 0.0f, kX + 15, kY, 1.0f, 1.0f, 0.0f));
    // Far apart.
    EXPECT_FALSE(m_state->CollisionSkeleton(0.0f, kX, kY, 1.0f, 1.0f, 0.0f, &other, 0.0f, kX + 80, kY, 1.0f, 1.0f, 0.0f));
    // A quarter-size copy wholly inside (its dot at 7.5 inside too): no edge crosses.
    EXPECT_FALSE(m_state->CollisionSkeleton(0.0f, kX, kY, 1.0f, 1.0f, 0.0f, &other, 0.0f, kX, kY, 0.25f, 0.25f, 0.0f));
}

TEST_F(SkeletonCollisionTest, MaskGridsTestWholePointsAndAZeroScaleIsNeverSolid)
{
    // A bare sprite on the stack is enough, as the call takes the sprite, its box and its
    // transform directly.
    CSprite sprite;
    sprite.frameCount = 1;  // no mask: every point of the sprite is solid
    // The sprite's box starts at (105, 55) and the square ends at (110, 60), so they share a
    // corner of 5 x 5.
    const float otherBox[4] = {kX + 5, kY + 5, kX + 40, kY + 40};
    EXPECT_TRUE(m_state->CollisionSpriteMask(0.0f, kX, kY, 1.0f, 1.0f, 0.0f, &sprite, otherBox, 0, kX + 20, kY + 20,
                                             1.0f, 1.0f, 0.0f));
    // The same overlapping box with an x scale of 0: the box alone would suggest a hit, but no
    // point of the sprite may count as solid.
    EXPECT_FALSE(m_state->CollisionSpriteMask(0.0f, kX, kY, 1.0f, 1.0f, 0.0f, &sprite, otherBox, 0, kX + 20, kY + 20,
                                              0.0f, 1.0f, 0.0f));
    // This box starts at x 150, past the right end of the polygons at 130.
    const float farBox[4] = {kX + 50, kY + 50, kX + 60, kY + 60};
    EXPECT_FALSE(m_state->CollisionSpriteMask(0.0f, kX, kY, 1.0f, 1.0f, 0.0f, &sprite, farBox, 0, kX + 55, kY + 55,
                                              1.0f, 1.0f, 0.0f));
    // Without frames nothing can be solid, although box and scale are those of the hit above.
    sprite.frameCount = 0;
    EXPECT_FALSE(m_state->CollisionSpriteMask(0.0f, kX, kY, 1.0f, 1.0f, 0.0f, &sprite, otherBox, 0, kX + 20, kY + 20,
                                              1.0f, 1.0f, 0.0f));
}

// Slots are drawn in their order in the skeleton, so the last is on top and must be first in the
// list: "zone", then "front", then "back".
TEST_F(SkeletonCollisionTest, SlotsUnderAPointComeTopmostFirst)
{
    CSkeletonSprite* layered = MakeRecord(R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "back", "bone": "root", "attachment": "big"},
                {"name": "front", "bone": "root", "attachment": "small"},
                {"name": "fan", "bone": "root", "attachment": "tri"},
                {"name": "zone", "bone": "root", "attachment": "square"}],
      "skins": [{"name": "default", "attachments": {
        "back": {"big": {"path": "head", "width": 20, "height": 20}},
        "front": {"small": {"path": "head", "width": 6, "height": 6}},
        "fan": {"tri": {"type": "mesh", "path": "head", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 2, 1], "hull": 3,
                        "vertices": [-30, -30, -20, -30, -30, -20]}},
        "zone": {"square": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}
      }}]
    })");
    ASSERT_NE(layered->skeletonData, nullptr);
    struct Case {
        const char* name;
        float px, py;
        std::vector<std::string> slots;
        // Defaults to 1, so only the mirrored cases name a scale.
        float xscale = 1.0f;
    };
    // The big square reaches 10 from the root and the small one 3, so (8, 1) misses only "front".
    // With y down the mesh's corners are (-30, 30), (-20, 30) and (-30, 20), and mirroring moves
    // them to the positive x side.
    const Case cases[] = {
        {"all three squares, the last drawn first", 1, 1, {"zone", "front", "back"}},
        {"outside the small one", 8, 1, {"zone", "back"}},
        // y points down: the mesh's (-28, -28) is at (-28, 28).
        {"inside the mesh triangle only", -28, 28, {"fan"}},
        {"the mesh's other side", -28, -28, {}},
        {"nothing there", 40, 40, {}},
        // Mirroring turns every polygon's winding over: the hits follow the shapes all the same.
        {"mirrored, all three squares", -1, 1, {"zone", "front", "back"}, -1.0f},
        {"mirrored, the mesh triangle on the right", 28, 28, {"fan"}, -1.0f},
        {"mirrored, nothing left where the mesh was", -28, 28, {}, -1.0f},
    };
    CDS_List list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No position is passed, so px and py are measured from the skeleton's root. The list is
        // shared by the cases and not cleared here, so each call has to replace its content.
        layered->FindSlotsAtPoint(nullptr, nullptr, nullptr, 0.0f, c.xscale, 1.0f, 0.0f, c.px, c.py, &list);
        std::vector<std::string> got;
        for (int32_t i = 0; i < list.Size(); ++i)
            got.push_back(RValue_StringText(list.GetValue(i)));
        EXPECT_EQ(got, c.slots);
    }
    layered->Release();
}

// Goes through sprites and CInstance, to check that an instance showing a skeleton takes its box
// and hits from the posed polygons.
class SkeletonInstanceCollisionTest : public InstanceTest {};

TEST_F(SkeletonInstanceCollisionTest, InstancesTakeTheirBoxAndHitsFromTheSkeleton)
{
    spBone_setYDown(1);
    const int32_t index = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_SKELETON, SPRITE_SKELETON_FRAME_COUNT);
    CSprite* sprite = Sprite_Get(index);
    // Kind and record have to be in place before SetSpriteIndex, for the instance to get its
    // skeleton.
    sprite->kind = SPRITE_KIND_SKELETON;
    sprite->skeleton = MakeRecord();
    CInstance* instance = MakeInstance(kX, kY, 0);
    instance->SetSpriteIndex(index);
    ASSERT_NE(instance->GetSkeleton(), nullptr);
    instance->UpdateBoundingBox(true);
    // The square reaches 10 to the left, but the dot at 30 sets the right side, so the box is
    // wider than the square.
    EXPECT_FLOAT_EQ(instance->bbox[BOX_LEFT], kX - 10.0f);
    EXPECT_FLOAT_EQ(instance->bbox[BOX_RIGHT], kX + 30.0f);
    EXPECT_TRUE(instance->CollisionPoint(kX + 2, kY + 2, true));
    EXPECT_FALSE(instance->CollisionPoint(kX + 20, kY + 2, true));  // inside the box, outside the polygons
    // The line runs from x 80 to 100 and crosses the square's left edge at 90.
    EXPECT_TRUE(instance->CollisionLine(kX - 20, kY, kX, kY, true));
}

}  // namespace

namespace {

// The square of kBoxes on a root that slides from x 0 to 100 over one second.
const char* kSlidingBox = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "square"}],
  "skins": [{"name": "default", "attachments": {
    "body": {"square": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}
  }}],
  "animations": {"slide": {"bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 100}]}}}}
})";

TEST_F(SkeletonInstanceCollisionTest, SlotsAtARoomPointFollowTheWrappedDrawFrameAndTheInstancesTransform)
{
    constexpr float kFramesPerSecond = 30.0f;  // the slide lasts 30 frames
    spBone_setYDown(1);
    const int32_t index = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_SKELETON, SPRITE_SKELETON_FRAME_COUNT);
    CSprite* sprite = Sprite_Get(index);
    sprite->kind = SPRITE_KIND_SKELETON;
    // Sets how frames turn into time: image index 15 is 15 / 30 = 0.5 s, when the root has slid
    // 50.
    sprite->playbackSpeed = kFramesPerSecond;
    sprite->skeleton = MakeRecord(kSlidingBox);
    CInstance* instance = MakeInstance(kX, kY, 0);
    instance->SetSpriteIndex(index);
    ASSERT_NE(instance->GetSkeleton(), nullptr);
    struct Case {
        const char* name;
        float imageIndex;
        float xscale;
        float dx;  // the point's x from the instance
        bool hit;
    };
    // The length is 30 frames, so 45 wraps to 45 - 30 = 15 and -15 to -15 + 30 = 15, the same
    // pose. An x scale of -1 also mirrors the slide, which puts the square at -50.
    const Case cases[] = {
        {"half-way, on the slid square", 15, 1, 50, true},
        {"half-way, where the square started", 15, 1, 0, false},
        {"a frame past the length wraps to half-way", 45, 1, 50, true},
        {"a frame below 0 wraps to half-way", -15, 1, 50, true},
        {"mirrored, the square slid to the left", 15, -1, -50, true},
        {"mirrored, not to the right", 15, -1, 50, false},
        {"the first frame, at the start", 0, 1, 0, true},
    };
    CDS_List list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the fields change between the cases; the pose has to follow from them in the call
        // below.
        instance->imageIndex = c.imageIndex;
        instance->imageXScale = c.xscale;
        // True means that the search ran, not that a slot was found: the cases without a hit
        // return true with an empty list.
        ASSERT_TRUE(SpriteSkeleton_FindSlotAt(sprite, instance, kX + c.dx, kY, &list));
        ASSERT_EQ(list.Size(), c.hit ? 1 : 0);
        if (c.hit) {
            EXPECT_STREQ(RValue_StringText(list.GetValue(0)), "body");
        }
    }
    // Without a list, without an instance or with a sprite that has no skeleton, the search does
    // not run.
    EXPECT_FALSE(SpriteSkeleton_FindSlotAt(sprite, instance, kX, kY, nullptr));
    EXPECT_FALSE(SpriteSkeleton_FindSlotAt(sprite, nullptr, kX, kY, &list));
    const int32_t plain = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 1);
    // The instance still shows the skeleton sprite, so the refusal comes from the sprite passed
    // in.
    EXPECT_FALSE(SpriteSkeleton_FindSlotAt(Sprite_Get(plain), instance, kX, kY, &list));
}

}  // namespace

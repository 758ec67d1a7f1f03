// Tests of clipping: convex and concave clip attachments, texture coordinates of clipped points, the end slot.
#include "SkeletonTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Allows for float rounding in areas of up to 100 and in texture coordinates.
constexpr float kTol = 1e-3f;

// The count is in points, so the vertices text must hold twice as many numbers. The slot order
// matters: the tests take slot 0 as the clip and slot 1, "tail", as its end.
std::string ClipSkeleton(const char* vertices, int count)
{
    return std::string(R"({"bones": [{"name": "root"}],
        "slots": [{"name": "clip", "bone": "root", "attachment": "c"}, {"name": "tail", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"clip": {"c": {"type": "clipping", "end": "tail",
            "vertexCount": )") + std::to_string(count) + R"(, "vertices": )" + vertices + "}}}}]}";
}

// Adds up half the cross product of two edges of each output triangle. The absolute value makes
// the winding irrelevant, and overlapping triangles would count twice, so a wrong split shows up
// as a wrong area. No triangles give 0.
float ClippedArea(const spSkeletonClipping* clipper)
{
    float area = 0;
    const float* v = clipper->clippedVertices->items;
    const unsigned short* t = clipper->clippedTriangles->items;
    for (int i = 0; i + 2 < clipper->clippedTriangles->size; i += 3) {
        float ax = v[t[i] * 2], ay = v[t[i] * 2 + 1];
        area += std::fabs((v[t[i + 1] * 2] - ax) * (v[t[i + 2] * 2 + 1] - ay) -
                          (v[t[i + 1] * 2 + 1] - ay) * (v[t[i + 2] * 2] - ax)) / 2;
    }
    return area;
}

TEST(SkeletonClipping, KeepsWhatLiesInsideConvexAndConcaveClips)
{
    struct ClipCase {
        const char* name;
        const char* vertices;
        int count;
        // The number of convex pieces that clipStart reports for the clip polygon.
        int parts;
        float triangle[6]; // world, y down
        float area;
    };
    const ClipCase cases[] = {
        // The 10 x 10 square lies in y -10..0 once y points down.
        {"square inside the triangle", "[0, 0, 10, 0, 10, 10, 0, 10]", 4, 1, {0, 0, 20, 0, 0, -20}, 100},
        {"triangle inside the square", "[0, 0, 10, 0, 10, 10, 0, 10]", 4, 1, {0, 0, 10, 0, 0, -10}, 50},
        {"triangle half out", "[0, 0, 10, 0, 10, 10, 0, 10]", 4, 1, {0, 0, 20, 0, 0, -10}, 75},
        {"triangle outside", "[0, 0, 10, 0, 10, 10, 0, 10]", 4, 1, {20, 0, 30, 0, 20, -10}, 0},
        // An L: the square without its upper right quarter; cut into four triangles.
        {"concave L", "[0, 0, 10, 0, 10, 5, 5, 5, 5, 10, 0, 10]", 6, 4, {-100, 100, 100, 100, 0, -100}, 75},
    };
    // In "triangle half out" the triangle's area is 20 * 10 / 2 = 100. Beyond x = 10 lies a corner
    // 10 wide and 5 high, area 25, so 75 is left.
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = ClipSkeleton(c.vertices, c.count);
        TestSkeletonData d(text.c_str());
        ASSERT_NE(d.data, nullptr) << d.json->error;
        spSkeleton* skeleton = spSkeleton_create(d.data);
        // The clip polygon is placed by the bone's world transform, so this has to come before
        // clipStart.
        spSkeleton_updateWorldTransform(skeleton);
        // A new clipper for each case, so that no clip or output of the case before remains.
        spSkeletonClipping* clipper = spSkeletonClipping_create();
        spSlot* slot = skeleton->slots[0];
        ASSERT_EQ(spSkeletonClipping_clipStart(clipper, slot, reinterpret_cast<spClippingAttachment*>(slot->attachment)),
                  c.parts);
        const unsigned short triangle[] = {0, 1, 2};
        const float uvs[] = {0, 0, 1, 0, 0, 1};
        // The 6 counts floats, not points, and the final 2 is the step from one vertex to the next
        // in the array.
        spSkeletonClipping_clipTriangles(clipper, c.triangle, 6, triangle, 3, uvs, 2);
        EXPECT_NEAR(ClippedArea(clipper), c.area, kTol);
        spSkeletonClipping_dispose(clipper);
        spSkeleton_dispose(skeleton);
    }
}

TEST(SkeletonClipping, ClippedPointsTakeTheirTextureCoordinatesFromTheTriangle)
{
    std::string text = ClipSkeleton("[0, 0, 10, 0, 10, 10, 0, 10]", 4);
    TestSkeletonData d(text.c_str());
    spSkeleton* skeleton = spSkeleton_create(d.data);
    spSkeleton_updateWorldTransform(skeleton);
    spSkeletonClipping* clipper = spSkeletonClipping_create();
    spSlot* clipSlot = skeleton->slots[0];
    auto* clip = reinterpret_cast<spClippingAttachment*>(clipSlot->attachment);
    ASSERT_EQ(spSkeletonClipping_clipStart(clipper, clipSlot, clip), 1);
    // A second start while a clip is active returns 0 and leaves the first one running.
    EXPECT_EQ(spSkeletonClipping_clipStart(clipper, clipSlot, clip), 0); // already clipping

    // u grows with x and v with -y over 20 units, so every clipped point's coordinates follow from it.
    const float triangle[] = {0, 0, 20, 0, 0, -20};
    const unsigned short indexes[] = {0, 1, 2};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    spSkeletonClipping_clipTriangles(clipper, triangle, 6, indexes, 3, uvs, 2);
    // The square lies within the triangle, so at least its four corners come out. Without this
    // check an empty result would pass the loop unnoticed.
    ASSERT_GE(clipper->clippedVertices->size, 8);
    for (int i = 0; i < clipper->clippedVertices->size; i += 2) {
        // For example, the corner (10, -10) must get u = 10 / 20 = 0.5 and v = 10 / 20 = 0.5.
        EXPECT_NEAR(clipper->clippedUVs->items[i], clipper->clippedVertices->items[i] / 20, kTol) << i;
        EXPECT_NEAR(clipper->clippedUVs->items[i + 1], -clipper->clippedVertices->items[i + 1] / 20, kTol) << i;
    }

    spSkeletonClipping_clipEnd(clipper, clipSlot); // not the end slot
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipper));
    // Slot 1 is "tail", the end slot named in the clip attachment, so this call does end the clip.
    spSkeletonClipping_clipEnd(clipper, skeleton->slots[1]);
    EXPECT_FALSE(spSkeletonClipping_isClipping(clipper));
    spSkeletonClipping_dispose(clipper);
    spSkeleton_dispose(skeleton);
}

} // namespace

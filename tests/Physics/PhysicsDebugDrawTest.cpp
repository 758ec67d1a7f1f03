// Physics debug drawing on a real device: the colour rule, each debug flag's drawing, a body's shapes and joints in the current colour at two scales, and the two drawing rows of a room's world.
#include "Graphics/GraphicsTestSupport.h"

#include <box2d/box2d.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsFixture.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Builtins/CPhysicsDebugRender.h"
#include "Files/Builtins/PhysicsFamily.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TestRoom.h"

namespace {

constexpr uint32_t kBlack = 0x000000;  // screen words are 0xAABBGGRR; the alpha is left out
constexpr uint32_t kGreen = 0x00FF00;
constexpr int kTolerance = 3;

// The library's colours for what these tests draw, as the engine colours the rule gives.
const uint32_t kStaticShape = Colour_MakeRGB(128, 230, 128);   // (0.5, 0.9, 0.5)
const uint32_t kAwakeShape = Colour_MakeRGB(230, 179, 179);    // (0.9, 0.7, 0.7)
const uint32_t kBoundingBox = Colour_MakeRGB(230, 76, 230);    // (0.9, 0.3, 0.9)
const uint32_t kPairSegment = Colour_MakeRGB(76, 230, 230);    // (0.3, 0.9, 0.9)
const uint32_t kJointAnchorB = Colour_MakeRGB(102, 102, 102);  // (0.4, 0.4, 0.4)

class PhysicsDebugDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Draw_Clear(kBlack);
        Use(0.1f);
    }
    void TearDown() override
    {
        m_objects.clear();
        m_world.reset();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    // A fresh world of the scale, without gravity, drawing through its renderer.
    void Use(float scale)
    {
        m_objects.clear();
        m_world.reset();
        m_world = std::make_unique<CPhysicsWorld>(scale, 60);
        m_world->SetGravity(0.0f, 0.0f);
        m_world->SetDebugRender(std::make_unique<CPhysicsDebugRender>(m_world.get()));
    }
    float Scale() const { return m_world->pixelsToMetres; }
    // A body at (x, y) pixels with a box of the half size in pixels (or a circle of that radius).
    b2Body* Body(float x, float y, float half, b2BodyType type, bool circle = false)
    {
        b2BodyDef definition;
        definition.type = type;
        definition.position.Set(x * Scale(), y * Scale());
        b2Body* body = m_world->GetWorld()->CreateBody(&definition);
        b2PolygonShape box;
        box.SetAsBox(half * Scale(), half * Scale());
        b2CircleShape round;
        round.m_radius = half * Scale();
        body->CreateFixture(circle ? static_cast<const b2Shape*>(&round) : &box, 1.0f);
        return body;
    }
    // The physics object a binding would make for the body (deleted with the test's world).
    CPhysicsObject* Object(b2Body* body)
    {
        m_objects.push_back(std::make_unique<CPhysicsObject>(m_world.get(), body, 0.0f, 0.0f, -1));
        return m_objects.back().get();
    }
    CPhysicsDebugRender* Canvas() const { return static_cast<CPhysicsDebugRender*>(m_world->GetDebugRender()); }
    uint32_t Pixel(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] & 0xFFFFFF;
    }
    // Whether the pixel or one of its neighbours has the colour (lines land within a pixel).
    bool Near(const std::vector<uint32_t>& pixels, int x, int y, uint32_t colour) const
    {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (ColoursNear(Pixel(pixels, x + dx, y + dy), colour, kTolerance)) {
                    return true;
                }
            }
        }
        return false;
    }
    bool Is(const std::vector<uint32_t>& pixels, int x, int y, uint32_t colour) const
    {
        return ColoursNear(Pixel(pixels, x, y), colour, kTolerance);
    }
    int Lit(const std::vector<uint32_t>& pixels) const
    {
        int count = 0;
        for (const uint32_t pixel : pixels) {
            count += (pixel & 0xFFFFFF) != kBlack;
        }
        return count;
    }

    std::vector<std::unique_ptr<CPhysicsObject>> m_objects;  // deleted before the world
    std::unique_ptr<CPhysicsWorld> m_world;
};

TEST(PhysicsDebugColourTest, EachComponentTimes256KeepsItsLowByte)
{
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(1.0f, 0.5f, 0.25f)), Colour_MakeRGB(0, 128, 64));
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.9f, 0.7f, 0.3f)), Colour_MakeRGB(230, 179, 76));
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.0f, 0.999f, 0.004f)), Colour_MakeRGB(0, 255, 1));
}

// Script flags 1, 2, 4, 8 and 64 select the library's shapes, joints, centres of mass, bounding
// boxes and pairs; 0 and the other bits draw nothing, and the flags are 0 again afterwards.
TEST_F(PhysicsDebugDrawTest, EachFlagDrawsItsPartOfTheWorld)
{
    Body(32, 24, 10, b2_staticBody);
    const auto pixels = [&](uint32_t flags) {
        GR_Draw_Clear(kBlack);
        m_world->DrawDebug(flags);
        EXPECT_EQ(m_world->GetDebugRender()->GetFlags(), 0u);
        return ScreenPixels();
    };
    for (const uint32_t flags : {0u, 16u, 32u, 128u}) {
        EXPECT_EQ(Lit(pixels(flags)), 0) << flags;
    }
    // Shapes: a static box as a filled fan (both triangles, away from the edges between them).
    std::vector<uint32_t> shown = pixels(1);
    EXPECT_TRUE(Is(shown, 36, 20, kStaticShape)) << std::hex << Pixel(shown, 36, 20);
    EXPECT_TRUE(Is(shown, 26, 30, kStaticShape)) << std::hex << Pixel(shown, 26, 30);
    EXPECT_TRUE(Is(shown, 10, 24, kBlack));
    // Bounding boxes: an outline one pixel (the library's margin) outside the box, nothing inside.
    shown = pixels(8);
    EXPECT_TRUE(Is(shown, 32, 24, kBlack));
    EXPECT_TRUE(Near(shown, 21, 24, kBoundingBox)) << std::hex << Pixel(shown, 21, 24);
    EXPECT_TRUE(Near(shown, 32, 13, kBoundingBox));
    EXPECT_TRUE(Is(shown, 17, 24, kBlack));
}

TEST_F(PhysicsDebugDrawTest, CentresOfMassAreRedAndBlueAxes)
{
    Body(32.5f, 24.5f, 5, b2_dynamicBody);
    m_world->DrawDebug(4);
    const std::vector<uint32_t> shown = ScreenPixels();
    // 0.4 metres is 4 pixels along x (red) and along y (blue).
    EXPECT_TRUE(Near(shown, 34, 24, 0x0000FF)) << std::hex << Pixel(shown, 34, 24);
    EXPECT_TRUE(Near(shown, 32, 26, 0xFF0000)) << std::hex << Pixel(shown, 32, 26);
    EXPECT_TRUE(Is(shown, 39, 24, kBlack));
    EXPECT_TRUE(Is(shown, 35, 27, kBlack)) << "no shape drawn";
}

TEST_F(PhysicsDebugDrawTest, PairsAreSegmentsBetweenTheBoxesOfTouchingProxies)
{
    // A pixel apart: their margins overlap, so the library pairs them without a touch.
    Body(24, 24.5f, 5, b2_dynamicBody);
    Body(35, 24.5f, 5, b2_dynamicBody);
    m_world->GetWorld()->Step(1.0f / 60.0f, 8, 3);
    ASSERT_EQ(m_world->GetWorld()->GetContactCount(), 1);
    m_world->DrawDebug(64);
    const std::vector<uint32_t> shown = ScreenPixels();
    EXPECT_TRUE(Near(shown, 30, 24, kPairSegment)) << std::hex << Pixel(shown, 30, 24);
    EXPECT_TRUE(Is(shown, 30, 28, kBlack));
}

TEST_F(PhysicsDebugDrawTest, JointsAndShapesAreSeparateFlags)
{
    CPhysicsObject* a = Object(Body(8, 24, 3, b2_staticBody));
    CPhysicsObject* b = Object(Body(56, 24, 3, b2_dynamicBody));
    ASSERT_GT(m_world->CreateRevoluteJoint(a, b, 32, 24, 0, 0, false, 0, 0, false, false), 0);
    m_world->DrawDebug(1);
    std::vector<uint32_t> shown = ScreenPixels();
    EXPECT_TRUE(Is(shown, 32, 22, kBlack));
    GR_Draw_Clear(kBlack);
    // The library draws the anchors as 5-pixel squares, B's grey over A's.
    m_world->DrawDebug(2);
    shown = ScreenPixels();
    EXPECT_TRUE(Is(shown, 32, 22, kJointAnchorB)) << std::hex << Pixel(shown, 32, 22);
    EXPECT_TRUE(Is(shown, 56, 21, kBlack)) << "no shape drawn";
}

TEST_F(PhysicsDebugDrawTest, DrawingPutsTheDrawColourBackAndDrawsTwiceWhenAskedTwice)
{
    Body(32, 24, 10, b2_dynamicBody, true);
    GR_Draw_SetColour(0x123456);
    GR_Draw_SetAlpha(0.5);
    m_world->DrawDebug(1);
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0x123456u);
    const uint32_t once = Pixel(ScreenPixels(), 32, 24);
    m_world->DrawDebug(1);
    const uint32_t twice = Pixel(ScreenPixels(), 32, 24);
    GR_Draw_SetAlpha(1.0);
    // A filled circle in the awake colour at half alpha, then again over it.
    EXPECT_TRUE(ColoursNear(once, Colour_Multiply(kAwakeShape, 0x7F7F7F), 4)) << std::hex << once;
    EXPECT_GT(Colour_GetRed(twice), Colour_GetRed(once) + 30) << std::hex << twice;
}

// A body draws its circles and polygons as outlines and its joints in the current colour; a
// revolute joint's cross is 4 pixels wide whatever the scale.
TEST_F(PhysicsDebugDrawTest, ABodyDrawsItsShapesAndJointsInTheCurrentColour)
{
    for (const float scale : {0.1f, 0.05f}) {
        SCOPED_TRACE(scale);
        Use(scale);
        GR_Draw_Clear(kBlack);
        GR_Draw_SetColour(kGreen);
        b2Body* box = Body(14, 14, 8, b2_staticBody);
        CPhysicsObject* a = Object(box);
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(0.0f, 44.0f * scale), b2Vec2(60.0f * scale, 44.0f * scale));
        box->CreateFixture(&edge, 0.0f);
        CPhysicsObject* b = Object(Body(50, 14, 6, b2_dynamicBody, true));
        CPhysicsObject* c = Object(Body(56, 38, 2, b2_dynamicBody));
        ASSERT_GT(m_world->CreateRevoluteJoint(a, b, 32.5f, 30.5f, 0, 0, false, 0, 0, false, false), 0);
        ASSERT_GT(m_world->CreateDistanceJoint(b, c, 50, 14, 56, 38, false), 0);
        a->DebugDraw(1.0f / scale, Canvas());
        b->DebugDraw(1.0f / scale, Canvas());
        std::vector<uint32_t> shown = ScreenPixels();
        // The box's outline, not its inside; no edge.
        EXPECT_TRUE(Near(shown, 6, 14, kGreen));
        EXPECT_TRUE(Is(shown, 14, 14, kBlack));
        EXPECT_TRUE(Is(shown, 30, 44, kBlack));
        // The circle's outline around (50, 14).
        EXPECT_TRUE(Near(shown, 44, 14, kGreen));
        EXPECT_TRUE(Is(shown, 50, 14, kBlack));
        // The cross at (32.5, 30.5): its arms end 2 pixels out along the diagonals.
        EXPECT_TRUE(Near(shown, 31, 29, kGreen));
        EXPECT_TRUE(Near(shown, 33, 31, kGreen));
        EXPECT_TRUE(Near(shown, 33, 29, kGreen));
        // Nothing 4 pixels out along either diagonal (arms of 2 metres would reach there).
        EXPECT_TRUE(Is(shown, 36, 34, kBlack));
        EXPECT_TRUE(Is(shown, 28, 26, kBlack));
        EXPECT_TRUE(Is(shown, 36, 26, kBlack));
        // The distance joint from b's anchor to c's, drawn by b.
        EXPECT_TRUE(Near(shown, 53, 26, kGreen));
        EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, kGreen);
    }
}

// The drawing rows of a room whose world holds an instance's body.
TEST_F(PhysicsDebugDrawTest, TheDrawingRowsDrawTheRoomsWorldAndTheCallersBody)
{
    DispatchTest_Install();
    int32_t id = -1;
    if (!Function_Find("physics_world_draw_debug", &id)) {
        Function_Physics_Register();
    }
    TestRoom room;
    CRoom* current = room.Open();
    auto* object = new CObject(0);
    object->usesPhysics = true;
    Object_AddDefinition(object);
    auto* instance = new CInstance(32, 24, INSTANCE_ID_BASE + 1, 0, true);
    room.Own(instance);
    current->physicsWorld = new CPhysicsWorld(0.1f, 60);
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetBoxShape(1.0f, 1.0f);
    current->physicsWorld->BindFixture(fixture, instance, 0, 0, false);
    PhysicsFixture_Delete(fixture->id);

    ScriptErrorCapture errors;
    GR_Draw_SetColour(kGreen);
    // The caller's body as an outline in the draw colour; without a caller nothing is drawn.
    Builtin_CallRow("physics_draw_debug", {}, nullptr);
    EXPECT_EQ(Lit(ScreenPixels()), 0);
    Builtin_CallRow("physics_draw_debug", {}, instance);
    std::vector<uint32_t> shown = ScreenPixels();
    EXPECT_TRUE(Near(shown, 22, 24, kGreen));
    EXPECT_TRUE(Is(shown, 32, 24, kBlack));
    Builtin_CallRow("physics_world_draw_debug", {RValue_MakeReal(1)});
    shown = ScreenPixels();
    EXPECT_TRUE(Is(shown, 36, 20, kStaticShape)) << std::hex << Pixel(shown, 36, 20);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
    room.Close();
}

}  // namespace

// Physics particles drawn on a real device: both drawing rows' pixels (the particles' colours and alpha, the type mask and category, the frame's place, scale and rotation, one colour for all), corner ids in the vertices, a frame of cropped size 0, batches of whole quads, and the particles' debug outlines.
#include "Graphics/GraphicsTestSupport.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/CPhysicsDebugRender.h"
#include "Files/Builtins/PhysicsFamily.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

constexpr float kScale = 0.1f;
constexpr uint32_t kBlack = 0x000000;  // screen words 0xAABBGGRR with the alpha left out
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;
constexpr int kTolerance = 3;
constexpr uint32_t kWhiteTexels[8] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

RValue N(double value)
{
    return RValue_MakeReal(value);
}

class PhysicsParticleDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        Function_FreeAll();
        Function_Physics_Register();
        ASSERT_TRUE(GR_D3D_StartFrame());
        Sprite_Init();
        Sprite_ListenForDeletes();
        GR_Texture_SetInterpolation(false);
        GR_Draw_SetAlpha(1.0);
        GR_Draw_Clear(kBlack);
        ASSERT_TRUE(m_drop.Make("spr_drop", kWhiteTexels));
        // Frame 0 a 2 x 2 square at the frame's corner; frame 1 the same one pixel in.
        m_drop.entries[1] = TPageEntry{2, 0, 2, 2, 1, 1, 2, 2, 4, 4, static_cast<int16_t>(m_drop.page)};
        m_sprite = m_drop.sprite;
        m_sprite->xorigin = 1;
        m_sprite->yorigin = 1;
        CRoom* room = m_current.Enter(kWidth, kHeight);
        room->physicsWorld = new CPhysicsWorld(kScale, 60);
        m_world = room->physicsWorld;
    }
    void TearDown() override
    {
        m_current.Leave();
        m_drop.Release();
        Sprite_Init();
        GR_SetCornerIdsEnabled(false);
        GR_D3D_FinishFrame(false);
        Function_FreeAll();
        GR_Draw_ResetStateForTest();
        DeviceTest::TearDown();
    }

    int32_t Particle(float x, float y, uint32_t colour, float alpha = 1.0f, uint32_t flags = 0, int32_t category = 0)
    {
        return m_world->CreateParticle(flags, x, y, 0, 0, static_cast<int32_t>(colour), alpha, category);
    }
    RValue SpriteRef() const { return RValue_MakeRef(0x1000001, m_sprite->index); }
    void Draw(double typeMask, double category, double subimage)
    {
        ScriptErrorCapture errors;
        RValue result = Builtin_CallRow("physics_particle_draw", {N(typeMask), N(category), SpriteRef(), N(subimage)});
        RValue_Free(&result);
        EXPECT_TRUE(errors.Errors().empty());
    }
    void DrawExt(double subimage, double xscale, double yscale, double degrees, uint32_t colour, double alpha)
    {
        ScriptErrorCapture errors;
        RValue result = Builtin_CallRow("physics_particle_draw_ext", {N(0), N(0), SpriteRef(), N(subimage), N(xscale),
                                                                      N(yscale), N(degrees), N(colour), N(alpha)});
        RValue_Free(&result);
        EXPECT_TRUE(errors.Errors().empty());
    }
    uint32_t Pixel(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] & 0xFFFFFF;
    }
    bool Is(const std::vector<uint32_t>& pixels, int x, int y, uint32_t colour) const
    {
        return ColoursNear(Pixel(pixels, x, y), colour, kTolerance);
    }
    // The lit pixels' box: {left, top, right, bottom} inclusive, or all -1 when none is lit.
    std::vector<int> LitBox(const std::vector<uint32_t>& pixels) const
    {
        std::vector<int> box = {kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (Pixel(pixels, x, y) != kBlack) {
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
                }
            }
        }
        return box[2] < 0 ? std::vector<int>{-1, -1, -1, -1} : box;
    }

    TwoFrameSprite m_drop;
    CurrentTestRoom m_current;
    CSprite* m_sprite = nullptr;
    CPhysicsWorld* m_world = nullptr;
};

// Each particle is the frame's 2 x 2 square placed by the frame offset less the origin, in its own
// colour; type mask 0 still draws the particles whose flags are 0; a category picks its own.
TEST_F(PhysicsParticleDrawTest, ParticlesAreTheFrameInTheirColoursByTypeMaskAndCategory)
{
    Particle(10, 10, kRed);
    Particle(30, 10, kGreen, 1.0f, b2_wallParticle);
    Particle(50, 10, kBlue, 1.0f, 0, 7);
    struct Case {
        double typeMask;
        double category;
        bool red, green, blue;
    };
    const Case cases[] = {
        {0, 0, true, false, true},
        {b2_wallParticle, 0, true, true, true},
        {0x100, 0, true, false, true},
        {0, 7, false, false, true},
        {b2_wallParticle, 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.typeMask << ", category " << c.category);
        GR_Draw_Clear(kBlack);
        Draw(c.typeMask, c.category, 0);
        const std::vector<uint32_t> shown = ScreenPixels();
        EXPECT_EQ(Is(shown, 9, 9, kRed), c.red);
        EXPECT_EQ(Is(shown, 10, 10, kRed), c.red);
        EXPECT_EQ(Is(shown, 29, 9, kGreen), c.green);
        EXPECT_EQ(Is(shown, 50, 10, kBlue), c.blue);
        // 2 x 2 from the particle less the origin: nothing beyond.
        EXPECT_TRUE(Is(shown, 11, 11, kBlack));
        EXPECT_TRUE(Is(shown, 8, 8, kBlack));
    }
}

TEST_F(PhysicsParticleDrawTest, SubimagesWrapIntoTheFramesAndAlphaBlends)
{
    Particle(20, 20, kRed, 0.5f);
    for (const double subimage : {1.0, -1.0, 3.0}) {
        SCOPED_TRACE(subimage);
        GR_Draw_Clear(kBlack);
        Draw(0, 0, subimage);
        // Frame 1 sits one pixel in: from (20, 20) to (21, 21).
        EXPECT_EQ(LitBox(ScreenPixels()), (std::vector<int>{20, 20, 21, 21}));
    }
    const std::vector<uint32_t> shown = ScreenPixels();
    EXPECT_TRUE(ColoursNear(Pixel(shown, 20, 20), 0x00007F, kTolerance)) << std::hex << Pixel(shown, 20, 20);
}

// The ext row scales and turns the corners about each particle and draws every particle in one colour.
TEST_F(PhysicsParticleDrawTest, TheExtRowScalesTurnsAndColours)
{
    Particle(20, 20, kRed);
    DrawExt(0, 3, 2, 0, kGreen, 1);
    std::vector<uint32_t> shown = ScreenPixels();
    EXPECT_EQ(LitBox(shown), (std::vector<int>{17, 18, 22, 21}));
    EXPECT_TRUE(Is(shown, 20, 20, kGreen)) << std::hex << Pixel(shown, 20, 20);
    // A quarter turn: 6 wide by 4 high becomes 4 wide by 6 high, about the particle.
    GR_Draw_Clear(kBlack);
    DrawExt(0, 3, 2, 90, kBlue, 1);
    shown = ScreenPixels();
    EXPECT_EQ(LitBox(shown), (std::vector<int>{18, 17, 21, 22}));
    EXPECT_TRUE(Is(shown, 20, 20, kBlue));
}

// With corner ids on, the own-colour row marks the lowest bits of red and blue per corner; the ext
// row's colours come from the renderer's quad colours (which mark them too).
TEST_F(PhysicsParticleDrawTest, CornerIdsMarkTheParticleColours)
{
    Particle(20, 20, 0x808080, 1.0f);
    const auto written = [&](const std::function<void()>& draw) {
        VertexBuilder_Flush();
        draw();
        const VertexBatchView batch = VertexBuilder_Pending();
        EXPECT_EQ(batch.count, 6);
        const auto* v = reinterpret_cast<const VertexTextured*>(batch.vertices);
        // The two triangles: top-left, top-right, bottom-right; bottom-right, bottom-left, top-left.
        return std::vector<uint32_t>{v[0].colour, v[1].colour, v[2].colour, v[4].colour};
    };
    GR_SetCornerIdsEnabled(true);
    EXPECT_EQ(written([&] { Draw(0, 0, 0); }),
              (std::vector<uint32_t>{0xFF808080, 0xFF808081, 0xFF818080, 0xFF818081}));
    EXPECT_EQ(written([&] { DrawExt(0, 1, 1, 0, 0xFFFFFF, 1); }),
              (std::vector<uint32_t>(GR_GetQuadColours(0xFFFFFF, 1.0), GR_GetQuadColours(0xFFFFFF, 1.0) + 4)));
    GR_SetCornerIdsEnabled(false);
    EXPECT_EQ(written([&] { Draw(0, 0, 0); }), (std::vector<uint32_t>(4, 0xFF808080)));
}

// A frame of cropped width 0 is drawn 1 wide, and its record keeps the 0 (a later draw sees it as it was).
TEST_F(PhysicsParticleDrawTest, AFrameOfCroppedSizeZeroIsDrawnOneWideWithoutChangingIt)
{
    m_drop.entries[0].cropWidth = 0;
    Particle(20, 20, kRed);
    VertexBuilder_Flush();
    Draw(0, 0, 0);
    const auto* v = reinterpret_cast<const VertexTextured*>(VertexBuilder_Pending().vertices);
    EXPECT_EQ(v[1].x - v[0].x, 1.0f);
    EXPECT_EQ(v[2].y - v[1].y, 2.0f);
    EXPECT_EQ(m_drop.entries[0].cropWidth, 0);
}

// 3,000 particles: requests of whole quads no larger than the builder's maximum.
TEST_F(PhysicsParticleDrawTest, ManyParticlesGoInBatchesOfWholeQuads)
{
    for (int i = 0; i < 3000; ++i) {
        Particle(static_cast<float>(i % 60), static_cast<float>(i / 60 % 40), kRed);
    }
    VertexBuilder_Flush();
    const uint32_t allocs = VertexBuilder_Stats().allocCalls;
    Draw(0, 0, 0);
    const int32_t perBatch = VertexBuilder_GetMaxVerts() / 6;
    EXPECT_EQ(VertexBuilder_Stats().allocCalls - allocs, static_cast<uint32_t>((3000 + perBatch - 1) / perBatch));
    EXPECT_EQ(VertexBuilder_Pending().count, 18000) << "the requests of one texture join in one batch";
}

// The particles' debug drawing: an outline of the radius in each particle's colour.
TEST_F(PhysicsParticleDrawTest, DebugDrawingOutlinesEachParticleInItsColour)
{
    ASSERT_TRUE(m_world->SetParticleRadius(6));
    Particle(32, 24, kGreen);
    auto render = std::make_unique<CPhysicsDebugRender>(m_world);
    b2ParticleDraw* particles = render.get();
    m_world->SetDebugRender(std::move(render), particles);
    GR_Draw_SetColour(0x123456);
    m_world->DrawDebugLibrary(PHYSICS_DEBUG_PARTICLE_BIT);
    const std::vector<uint32_t> shown = ScreenPixels();
    EXPECT_TRUE(Is(shown, 32, 24, kBlack)) << "an outline";
    bool ring = false;
    for (int dx = -1; dx <= 1; ++dx) {
        ring = ring || Is(shown, 38 + dx, 24, kGreen);
    }
    EXPECT_TRUE(ring) << std::hex << Pixel(shown, 38, 24);
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0x123456u) << "the draw colour put back";
}

}  // namespace

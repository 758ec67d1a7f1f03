// Particles drawn on a real device: shapes opaque and translucent, additive, turned, in both orders, tinted by the system, as sprites and override frames, and global-space systems under a set world matrix.
#include "Graphics/GraphicsTestSupport.h"
#include "ParticleTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"
#include "Files/Particle/ParticleEffects.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Particle/ParticleSpawn.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Support/GameData.h"
#include "Harness/BuiltinRowCall.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0xFF000000;  // screen words are 0xAABBGGRR
constexpr int32_t kSquare = 2;
constexpr int32_t kLine = 3;
constexpr int kTolerance = 3;

// Each test starts with a cleared frame, one particle system and one emitter. It spawns through
// Shape or an effect, draws, and reads single pixels back. Only the drawn result is checked, so a
// test that draws twice clears the screen in between wherever the first picture could hide the
// second.
class ParticleDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // The device has to come up first, since the textures and the frame need it. A failed
        // ASSERT_TRUE here leaves SetUp early, with both ids still at -1, and the test body is
        // then skipped.
        DeviceTest::SetUp();
        ParticleTest_Reset();
        EmbeddedTextures_Init(kEmbeddedTextureTable);
        ParticleShapes_CreateTextures();
        ASSERT_TRUE(GR_D3D_StartFrame());
        // Without interpolation, texels at a shape's edge are not mixed with their neighbours, so
        // pixels close to an edge can be compared with plain colours.
        GR_Texture_SetInterpolation(false);
        GR_Draw_Clear(0x000000);
        m_system = ParticleSystem_AddRecord(-1);
        m_emitter = ParticleEmitter_Create(m_system);
    }
    void TearDown() override
    {
        // The particle tables go before the shape textures, and the base class closes the device
        // last, because freeing textures and finishing the frame still need it.
        ParticleTest_Reset();
        ParticleShapes_FreeTextures();
        EmbeddedTextures_Init(nullptr);
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    // A still shape particle of a quarter size (a 16 x 16 quad) at (x, y).
    int32_t Shape(int32_t shape, uint32_t colour, float x, float y, float size = 0.25f)
    {
        // Every call makes a type of its own, so several shapes in one test can differ in colour.
        // The type is returned because tests change it after the spawn; a particle already made
        // has its own alpha, angle and size, so those tests write both the type and the live
        // particle.
        const int32_t type = ParticleType_Create();
        ParticleType_SetShape(type, shape);
        ParticleType_SetSize(type, size, size, 0, 0);
        ParticleType_SetColour1(type, colour);
        Particle_Spawn(m_system, m_emitter, x, y, type, 1, false, 0);
        return type;
    }
    // White and alpha 1 leave the particles' own colours as they are; the tint test passes its own
    // colour instead.
    void Draw() { ParticleSystem_Draw(m_system, 0xFFFFFF, 1.0f); }
    // The colour channels of a screen pixel (the cleared screen's alpha is 0).
    bool Near(int32_t x, int32_t y, uint32_t expected, int tolerance = kTolerance)
    {
        // Alpha is forced to FF on both sides, so only blue, green and red decide the result.
        return ColoursNear(ScreenPixel(x, y) | 0xFF000000u, expected | 0xFF000000u, tolerance);
    }

    int32_t m_system = -1;
    int32_t m_emitter = -1;
};

TEST_F(ParticleDrawTest, ASquareIsDrawnOpaqueOrTranslucentByItsAlpha)
{
    // Colours have red in the low byte, so 0x0000FF is red. The 16 x 16 quad round (32, 24) covers
    // x 24 to 40 and y 16 to 32, which places the samples below inside the square, on its rim or
    // outside.
    const int32_t type = Shape(kSquare, 0x0000FF, 32, 24);
    Draw();
    EXPECT_TRUE(Near(32, 24, 0xFF0000FF)) << std::hex << ScreenPixel(32, 24);
    EXPECT_TRUE(Near(27, 19, 0xFF0000FF)) << "inside the square's texels";
    EXPECT_TRUE(Near(20, 24, kBlack)) << "outside the quad";
    EXPECT_TRUE(Near(24, 16, kBlack)) << "the square leaves the quad's rim clear";
    GR_Draw_Clear(0x000000);
    ParticleType_SetAlpha1(type, 0.5f);
    // The particle is already alive with its own alpha, so changing the type alone is not relied
    // on.
    ParticleTest_Particles(m_system, m_emitter)[0]->alpha = 0.5f;
    Draw();
    // Half of red over black is 255 x 0.5 = 127, or 7F; the wider tolerance leaves room for
    // rounding in the blend.
    EXPECT_TRUE(Near(32, 24, 0xFF00007F, 4)) << std::hex << ScreenPixel(32, 24);
}

TEST_F(ParticleDrawTest, AnAdditiveParticleAddsToTheScreenAndTheBlendComesBack)
{
    // The grey ground tells adding from covering: red 40 + FF stops at FF, while green and blue
    // stay at 40 + 0 = 40. An opaque square would leave green and blue at 0.
    DrawRect(0, 0, 64, 48, 0xFF404040);
    const int32_t type = Shape(kSquare, 0x0000FF, 32, 24);
    ParticleType_SetBlend(type, true);
    // Both blend factors are noted before the draw, so a mode left behind by the additive particle
    // would show up in the comparison afterwards.
    const uint32_t before[2] = {g_RenderStateManager.GetRenderState(RS_SrcBlend),
                                g_RenderStateManager.GetRenderState(RS_DestBlend)};
    Draw();
    EXPECT_TRUE(Near(32, 24, 0xFF4040FF)) << std::hex << ScreenPixel(32, 24);
    EXPECT_TRUE(Near(10, 10, 0xFF404040));
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SrcBlend), before[0]);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DestBlend), before[1]);
}

// Three overlapping squares made red, green, blue in that order, drawn in the system's order.
class ParticleOrderTest : public ParticleDrawTest, public testing::WithParamInterface<bool> {};

TEST_P(ParticleOrderTest, TheLastParticleDrawnIsOnTop)
{
    // The squares sit two pixels apart, so all three cover x 32, while x 24 and x 40 are reached
    // by one each. Oldest first leaves the blue one on top in the middle, newest first the red
    // one; the two outer samples are the same in both orders.
    const bool oldToNew = GetParam();
    Shape(kSquare, 0x0000FF, 30, 24);
    Shape(kSquare, 0x00FF00, 32, 24);
    Shape(kSquare, 0xFF0000, 34, 24);
    ParticleSystem_SetDrawOrder(m_system, oldToNew);
    Draw();
    EXPECT_TRUE(Near(32, 24, oldToNew ? 0xFFFF0000 : 0xFF0000FF)) << std::hex << ScreenPixel(32, 24);
    EXPECT_TRUE(Near(24, 24, 0xFF0000FF)) << "only the first reaches this far left";
    EXPECT_TRUE(Near(40, 24, 0xFFFF0000)) << "only the last reaches this far right";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ParticleOrderTest, testing::Values(true, false));

TEST_F(ParticleDrawTest, ALineTurnedByFortyFiveDegreesRunsAlongTheDiagonal)
{
    // Unturned, the bar would cover about x 18 to 46 and y 21 to 27, so (42, 24) would be white.
    // Turned, that point lies 10 / 1.41 = 7 pixels off the bar's axis, beyond its half width of
    // 2.75, while (40, 16) lies 11.3 along it, within its half length of 14.
    const int32_t type = Shape(kLine, 0xFFFFFF, 32, 24, 0.5f);  // a 28 x 5.5 bar
    ParticleType_SetOrientation(type, 45, 45, 0, 0, false);
    ParticleTest_Particles(m_system, m_emitter)[0]->angle = 45.0f;
    Draw();
    // Counter-clockwise on a y-down screen: the bar's right end goes up and right.
    EXPECT_TRUE(Near(32 + 8, 24 - 8, 0xFFFFFFFF)) << std::hex << ScreenPixel(40, 16);
    EXPECT_TRUE(Near(32 - 8, 24 + 8, 0xFFFFFFFF));
    EXPECT_TRUE(Near(32 + 10, 24, kBlack)) << "not where the unturned bar would be";
    EXPECT_TRUE(Near(32 + 8, 24 + 8, kBlack));
}

TEST_F(ParticleDrawTest, TheSystemsColourAndTheGivenColourTintEveryParticle)
{
    Shape(kSquare, 0xFFFFFF, 32, 24);
    // The tints multiply per channel: white x yellow x magenta keeps red at FF, and green and blue
    // are each zeroed by one of the two.
    ParticleSystem_SetColour(m_system, 0x00FFFF, 1.0f);  // yellow
    ParticleSystem_Draw(m_system, 0xFF00FF, 1.0f);       // magenta: red is what both keep
    EXPECT_TRUE(Near(32, 24, 0xFF0000FF)) << std::hex << ScreenPixel(32, 24);
}

TEST_F(ParticleDrawTest, ASpriteParticleAndAnOverrideFrameDrawTheirImages)
{
    // A 4 x 4 green page, a sprite with it as its frame (origin at its centre), and an embedded image
    // "my_pt_shape_square" framing it.
    const std::vector<uint32_t> green(16, 0xFF00FF00);
    const int32_t page = GR_Texture_Create(4, 4, reinterpret_cast<const uint8_t*>(green.data()), 64, 6, 0);
    ASSERT_GE(page, 0);
    TPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    // The sprite record is pointed at this array and entry, which live on the stack, so the end of
    // the test has to detach them before returning.
    TPageEntry* frames[1] = {&entry};
    Sprite_Init();
    Sprite_ListenForDeletes();
    const int32_t sprite = Sprite_AddNew("spr_particle");
    CSprite* record = Sprite_Get(sprite);
    record->tpes = frames;
    record->frameCount = 1;
    record->width = record->height = 4;
    record->xorigin = record->yorigin = 2;
    record->ComputeBoundingRadius();
    // At size 2 the 4 x 4 sprite becomes 8 x 8 and covers x 8 to 16. The built-in square would be
    // 128 wide, so x 18 is black only if the sprite has replaced it.
    const int32_t type = Shape(kSquare, 0xFFFFFF, 12, 24, 2.0f);
    ParticleType_SetSprite(type, sprite, false, false, false);
    Draw();
    EXPECT_TRUE(Near(12, 24, 0xFF00FF00)) << "the sprite's 8 x 8 frame";
    EXPECT_TRUE(Near(12 + 6, 24, kBlack)) << "not the 128 x 128 square";

    GR_Draw_Clear(0x000000);
    // Choosing a shape again takes the sprite off the type, so the second half tests the square
    // shape and its override.
    ParticleType_SetShape(type, kSquare);
    ParticleType_SetSize(type, 1, 1, 0, 0);
    // The live particle still has its old size and place, so these are written directly, moving it
    // away from the first sample points.
    ParticleTest_Particles(m_system, m_emitter)[0]->xsize = 1;
    ParticleTest_Particles(m_system, m_emitter)[0]->ysize = 1;
    ParticleTest_Particles(m_system, m_emitter)[0]->x = 50;
    ParticleTest_Particles(m_system, m_emitter)[0]->y = 40;
    std::vector<uint8_t> embi(128, 0);
    // The last two words are offsets into the buffer: the name is copied to byte 16 and the frame
    // entry to byte 64. The 19 bytes of the name include its closing zero.
    const uint32_t head[4] = {1, 1, 16, 64};
    std::memcpy(embi.data(), head, sizeof head);
    std::memcpy(embi.data() + 16, "my_pt_shape_square", 19);
    std::memcpy(embi.data() + 64, &entry, sizeof entry);
    GameData_SetImage(embi.data(), static_cast<uint32_t>(embi.size()));
    ASSERT_TRUE(EmbeddedImage_Load(embi.data(), 48, embi.data()));
    // The lookup has to follow the load, as the override is found among the embedded images by its
    // name.
    ParticleShapes_FindOverrides();
    Draw();
    // Drawn with its origin at (32, 32): the 4 x 4 frame lies 32 up and left of the particle.
    EXPECT_TRUE(Near(50 - 31, 40 - 31, 0xFF00FF00)) << std::hex << ScreenPixel(19, 9);
    EXPECT_TRUE(Near(50 - 27, 40 - 27, kBlack)) << "the frame is 4 x 4";
    EXPECT_TRUE(Near(50, 40, kBlack)) << "not the built-in square";
    // Undone from the user back to the source: the overrides are dropped before the images they
    // came from, and the game data is unset before its buffer goes out of scope. The page is freed
    // last because the entry refers to it.
    ParticleShapes_ForgetOverrides();
    EmbeddedImage_Reset();
    GameData_SetImage(nullptr, 0);
    record->tpes = nullptr;
    record->frameCount = 0;
    Sprite_Init();
    GR_Texture_Free(page);
}

TEST_F(ParticleDrawTest, AGlobalSpaceSystemDrawsUnderTheIdentityWhateverWorldMatrixIsSet)
{
    // The square is made at x 16 and the world matrix shifts by 24, so it shows at x 40 when the
    // matrix applies and at x 16 when it does not. Both places are sampled in both modes.
    Shape(kSquare, 0x0000FF, 16, 24);
    ParticleSystem_SetPosition(m_system, 0, 0);
    const Matrix4 shifted = Matrix_BuildTranslation(24, 0);
    GR_Matrix_Set(kMatrixWorld, shifted);
    Draw();
    EXPECT_TRUE(Near(40, 24, 0xFF0000FF)) << "a local-space system is drawn through the world matrix";
    EXPECT_TRUE(Near(16, 24, kBlack));
    GR_Draw_Clear(0x000000);
    // Only this flag changes between the two draws; the particle and the world matrix stay the
    // same.
    ParticleSystem_SetGlobalSpace(m_system, true);
    Draw();
    EXPECT_TRUE(Near(16, 24, 0xFF0000FF)) << "a global-space one is not";
    EXPECT_TRUE(Near(40, 24, kBlack));
    Matrix4 world{};
    GR_Matrix_Get(kMatrixWorld, &world);
    // The comparison is bit for bit, so the matrix must be put back from a copy, not recomputed.
    EXPECT_EQ(std::memcmp(&world, &shifted, sizeof world), 0) << "the world matrix comes back";
    GR_Matrix_Set(kMatrixWorld, Matrix_Identity());
}

TEST_F(ParticleDrawTest, DrawitDrawsThroughTheSystemMatrixTimesTheWorldMatrixAndPutsItBack)
{
    // The built-in is called by its name further down, so the family has to be registered first.
    ParticleTest_RegisterFamily();
    // A square at x 8, a system matrix moving it 6 right, a world matrix doubling x: the system's
    // matrix first puts its middle at (8 + 6) x 2 = 28 (the other order would put it at 22).
    Shape(kSquare, 0x0000FF, 8, 24);
    ParticleSystem_SetMatrix(m_system, Matrix_BuildTranslation(6, 0));
    ParticleSystem_SetColour(m_system, 0xFFFFFF, 1.0f);
    const Matrix4 doubled = Matrix_BuildScaling(2, 1);
    GR_Matrix_Set(kMatrixWorld, doubled);
    Builtin_CallRow("part_system_drawit", {RValue_MakeRef(0x04000004, m_system)});
    // The square spans 28 +- 14 (the other order would give 22 +- 14).
    EXPECT_TRUE(Near(39, 24, 0xFF0000FF)) << std::hex << ScreenPixel(39, 24);
    EXPECT_TRUE(Near(10, 24, kBlack)) << std::hex << ScreenPixel(10, 24);
    Matrix4 world{};
    GR_Matrix_Get(kMatrixWorld, &world);
    EXPECT_EQ(std::memcmp(&world, &doubled, sizeof world), 0) << "the world matrix comes back";
    GR_Matrix_Set(kMatrixWorld, Matrix_Identity());
}

TEST_F(ParticleDrawTest, AnEffectDrawsInItsColourAndAFadingInBlobStartsUnseen)
{
    Effect_Emit(m_system, 6, 32, 24, 1, 0x00FF00);
    Draw();
    // The star's middle is partly transparent: green over black, no red or blue.
    const uint32_t middle = ScreenPixel(32, 24);
    // Green is in bits 8 to 15, red in the low byte and blue in bits 16 to 23, hence the shifts.
    EXPECT_GT((middle >> 8) & 0xFF, 0x80u) << "a star in the colour, " << std::hex << middle;
    EXPECT_LT(middle & 0xFF, 0x08u) << std::hex << middle;
    EXPECT_LT((middle >> 16) & 0xFF, 0x08u) << std::hex << middle;
    EXPECT_TRUE(Near(2, 2, kBlack));
    GR_Draw_Clear(0x000000);
    // Clearing the screen is not enough: the star would still be alive and be drawn again with the
    // next effect.
    ParticleSystem_ClearParticles(m_system);
    Effect_Emit(m_system, 9, 32, 24, 2, 0x00FF00);
    Draw();
    EXPECT_TRUE(Near(32, 24, kBlack)) << "alpha 0 at its birth, " << std::hex << ScreenPixel(32, 24);
    // Alpha 0.3 at mid-life (step 50 of 100).
    for (int step = 0; step < 50; ++step) {
        ParticleSystem_Update(m_system);
    }
    Draw();
    // Alpha 0.3 gives a green of about 0.3 x 255 = 76, so the bound of 48 leaves room for a blob
    // that is not fully solid in its middle.
    EXPECT_GT((ScreenPixel(32, 24) >> 8) & 0xFF, 0x30u) << "then fading in, " << std::hex << ScreenPixel(32, 24);
}

}  // namespace

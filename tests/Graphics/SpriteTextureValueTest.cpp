// Frame UVs, frame textures and texture values on a real device: sprite_get_uvs, sprite_get_texture and the texture value built-ins.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Page side in texels. The expected UVs below are texel positions divided by it, so changing it
// means working out those numbers again; 8 / 64 gives 0.125, for instance.
constexpr int32_t kPageSide = 64;
const std::vector<double> kDefaultUVs = {0, 0, 1, 1, 0, 0, 1, 1};

// Copies the numbers out of an array result and then frees it, so the caller must not use that
// value again. An empty array gives an empty vector, which the hull tests rely on.
std::vector<double> Reals(RValue result)
{
    std::vector<double> values;
    if (result.Kind() != KIND_ARRAY || result.arr == nullptr) {
        // A result that is no array becomes the single value -999, which matches none of the
        // expected lists, so a failed call shows up as a mismatch instead of reading through a
        // null array.
        values.push_back(-999.0);
    } else {
        for (int32_t i = 0; i < result.arr->length; ++i) values.push_back(RValue_ToReal(&result.arr->elements[i]));
    }
    RValue_Free(&result);
    return values;
}

// Converts before freeing, since the number has to be read while the value still holds it.
double Real(RValue result)
{
    const double d = RValue_ToReal(&result);
    RValue_Free(&result);
    return d;
}

// Fixture with one page and one two-frame sprite. The sprite's entries belong to the fixture: it
// borrows m_frames, whose pointers lead into m_entries, so both must stay put until TearDown has
// detached them.
class SpriteTextureValueTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The static initialiser runs the registration once per process, however many tests
        // construct this fixture.
        static const bool registered = (Function_Graphics_Init(), true);
        (void)registered;
        Sprite_Init();
        const std::vector<uint32_t> pixels(kPageSide * kPageSide, 0xFF00FF00);
        m_page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(pixels.data()),
                                   static_cast<uint32_t>(pixels.size() * 4), kFormatRGBA8, 0);
        ASSERT_GE(m_page, 0);
        // A 16 x 8 rectangle at (8, 16) of the page, drawn unscaled at (2, 1) of a 32 x 16 frame.
        // Offset, drawn size and frame size all differ, so a mixed-up field changes the UV result.
        m_entries[0] = TPageEntry{8, 16, 16, 8, 2, 1, 16, 8, 32, 16, static_cast<int16_t>(m_page)};
        m_entries[1] = TPageEntry{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(m_page)};
        m_frames = {&m_entries[0], &m_entries[1]};
        m_sprite = Sprite_AddNew("spr_uv");
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->tpes = m_frames.data();
        sprite->frameCount = 2;
    }
    void TearDown() override
    {
        // Detached before Sprite_Init clears the sprites, so that clearing them can't touch
        // entries the fixture owns.
        Sprite_Get(m_sprite)->tpes = nullptr;
        Sprite_Get(m_sprite)->frameCount = 0;
        Sprite_Init();
        // The scale is global and one of the tests leaves it at 1024; without this, later tests
        // would start with that value.
        Image_SetTextureScale(1);
        DeviceTest::TearDown();
    }

    RValue Call(const char* name, std::vector<RValue> args) { return Builtin_CallRow(name, std::move(args)); }

    int32_t m_page = -1;
    TPageEntry m_entries[2] = {};
    std::vector<TPageEntry*> m_frames;
    int32_t m_sprite = -1;
};

TEST_F(SpriteTextureValueTest, FrameUVsComeFromTheEntryAndWrapIntoTheFrames)
{
    // The first four are the rectangle's edges over the page side: 8/64, 16/64, (8+16)/64 and
    // (16+8)/64. Then come the offset (2, 1) in pixels and the drawn share of the frame, 16/32 and
    // 8/16.
    const std::vector<double> first = {0.125, 0.25, 0.375, 0.375, 2, 1, 0.5, 0.5};
    EXPECT_EQ(Reals(Call("sprite_get_uvs", {RValue_MakeReal(m_sprite), RValue_MakeReal(0)})), first);
    // 2.7 is cut to 2, and 2 modulo two frames is frame 0. Index 3 below wraps to frame 1, whose
    // 32 x 32 rectangle covers half the page each way.
    EXPECT_EQ(Reals(Call("sprite_get_uvs", {RValue_MakeReal(m_sprite), RValue_MakeReal(2.7)})), first);
    EXPECT_EQ(Reals(Call("sprite_get_uvs", {RValue_MakeReal(m_sprite), RValue_MakeReal(3)})),
              (std::vector<double>{0, 0, 0.5, 0.5, 0, 0, 1, 1}));

    ScriptErrorCapture errors;
    Reals(Call("sprite_get_uvs", {RValue_MakeReal(m_sprite), RValue_MakeReal(-1)}));
    EXPECT_EQ(errors.LastError(), "sprite_get_uvs() can only be called with a negative index from an instance\n");
    // Cleared so that the next check can't be satisfied by the message of the previous call.
    errors.Clear();
    // Must come before spr_empty is added, because a new sprite could take this index and make the
    // call valid.
    Reals(Call("sprite_get_uvs", {RValue_MakeReal(m_sprite + 1), RValue_MakeReal(0)}));
    EXPECT_FALSE(errors.LastError().empty());

    // A sprite without frames answers the default array (no wrapping by zero frames).
    const int32_t empty = Sprite_AddNew("spr_empty");
    EXPECT_EQ(Reals(Call("sprite_get_uvs", {RValue_MakeReal(empty), RValue_MakeReal(1)})), kDefaultUVs);
}

TEST_F(SpriteTextureValueTest, TextureValuesOfFramesMatchTheirUVsAndNumbersAreNeverReadAsAddresses)
{
    const RValue frame = Call("sprite_get_texture", {RValue_MakeReal(m_sprite), RValue_MakeReal(0)});
    // The texture value leads back to the fixture's own entry, not to a copy, so the pointers
    // compare equal.
    ASSERT_EQ(GR_TPE_FromValue(frame), &m_entries[0]);
    RValue copy = frame;
    EXPECT_EQ(Reals(Call("texture_get_uvs", {copy})), Reals(Call("sprite_get_uvs", {RValue_MakeReal(m_sprite), RValue_MakeReal(0)})));
    EXPECT_EQ(Real(Call("texture_get_width", {frame})), 1.0);
    EXPECT_EQ(Real(Call("texture_get_height", {frame})), 1.0);

    struct Case {
        double value;
        const char* what;
    };
    // None of these plain numbers may be taken for an entry, not even the page's real id: each
    // gets the default UVs and a size of 1.
    for (const Case c : {Case{-1, "none"}, Case{static_cast<double>(m_page), "an engine id"},
                         Case{305419896.0, "a number that is no entry"}, Case{999.0, "an id past the table"}}) {
        EXPECT_EQ(Reals(Call("texture_get_uvs", {RValue_MakeReal(c.value)})), kDefaultUVs) << c.what;
        EXPECT_EQ(Real(Call("texture_get_width", {RValue_MakeReal(c.value)})), 1.0) << c.what;
        EXPECT_EQ(Real(Call("texture_get_height", {RValue_MakeReal(c.value)})), 1.0) << c.what;
        // Nothing is compared here; these two calls only have to return when given such a number.
        Call("texture_preload", {RValue_MakeReal(c.value)});
        Call("texture_set_priority", {RValue_MakeReal(c.value), RValue_MakeReal(2)});
    }
}

TEST_F(SpriteTextureValueTest, TheGlobalScaleTakesPositivePowersOfTwoOnly)
{
    ScriptErrorCapture errors;
    for (int32_t scale : {1, 2, 1024}) {
        errors.Clear();
        Call("texture_global_scale", {RValue_MakeReal(scale)});
        EXPECT_EQ(errors.LastError(), "") << scale;
        EXPECT_EQ(Image_GetTextureScale(), scale);
    }
    // 0 and -4 are not positive, 3 and 6 are not powers of two.
    for (int32_t scale : {0, 3, 6, -4}) {
        errors.Clear();
        Call("texture_global_scale", {RValue_MakeReal(scale)});
        EXPECT_EQ(errors.LastError(), "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)")
            << scale;
        // A refused scale leaves the old one in place: 1024, the last value the loop above set.
        // The two loops therefore can't be swapped.
        EXPECT_EQ(Image_GetTextureScale(), 1024);
    }
}

TEST_F(SpriteTextureValueTest, OnlyGroupsAddedAtRunTimeAreDeletedAndNamesCompareExactly)
{
    TextureGroup_ResetForTest();
    int32_t added = -1;
    TextureGroupInfo* group = TextureGroup_Alloc(&added);
    ASSERT_NE(group, nullptr);
    group->name = "dyn_a";
    group->kind = kGroupAdded;
    int32_t fromFile = -1;
    // Keeps the kind it was allocated with, which is what makes its deletion fail below.
    TextureGroup_Alloc(&fromFile)->name = "wad";

    struct Case {
        const char* name;
        bool deleted;
    };
    // The order matters: "DYN_A" must fail while "dyn_a" still exists, and the last case repeats
    // the name after its group has gone.
    for (const Case c : {Case{"DYN_A", false}, Case{"nope", false}, Case{"wad", false}, Case{"dyn_a", true},
                         Case{"dyn_a", false}}) {
        RValue name = RValue_MakeUndefined();
        RValue_InitString(&name, c.name);
        const RValue result = Call("texturegroup_delete", {name});
        EXPECT_EQ(result.Kind(), KIND_BOOL) << c.name;
        EXPECT_EQ(RValue_ToReal(&result), c.deleted ? 1.0 : 0.0) << c.name;
    }
    TextureGroup_ResetForTest();
}

// A one-frame bitmap sprite whose frame is the given side's square of pixels (opaque where the
// predicate holds), its box the whole frame unless given.
class ConvexHullTest : public SpriteTextureValueTest {
protected:
    template <typename Opaque>
    int32_t HullSprite(int32_t side, Opaque opaque, float boxRight = -1.0f)
    {
        auto* bitmap = new CBitmap32();
        bitmap->InitFilled(side, side, 0x00000000);
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                // Clear and opaque pixels differ in the top byte alone, the alpha, so an outline
                // drawn from colour would not tell them apart.
                bitmap->GetPixels()[y * side + x] = opaque(x, y) ? 0xFF0000FF : 0x000000FF;
            }
        }
        m_bitmaps.push_back(bitmap);
        const int32_t index = Sprite_AddNew("spr_hull");
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = 1;
        sprite->bitmapCount = 1;
        // Points at the vector's own element, used as an array of one bitmap. It stays valid only
        // while m_bitmaps doesn't reallocate.
        sprite->bitmaps = &m_bitmaps.back();
        // Box edges are inclusive, so a side of 4 gives 3. The same value serves as the bottom
        // edge, and a negative boxRight selects the default.
        const float right = boxRight >= 0.0f ? boxRight : static_cast<float>(side - 1);
        sprite->bbox[0] = 0.0f;
        sprite->bbox[1] = 0.0f;
        sprite->bbox[2] = right;
        sprite->bbox[3] = right;
        m_hullSprites.push_back(index);
        return index;
    }
    void TearDown() override
    {
        // Sprites let go of their bitmaps first, then the bitmaps are deleted, and only then does
        // the base clear the sprites; in another order they could still refer to freed bitmaps.
        for (int32_t index : m_hullSprites) {
            Sprite_Get(index)->bitmaps = nullptr;
            Sprite_Get(index)->bitmapCount = 0;
        }
        for (CBitmap32* bitmap : m_bitmaps) delete bitmap;
        SpriteTextureValueTest::TearDown();
    }
    std::vector<double> Hull(std::vector<RValue> args) { return Reals(Call("sprite_get_convex_hull", std::move(args))); }

    std::vector<CBitmap32*> m_bitmaps = std::vector<CBitmap32*>();
    std::vector<int32_t> m_hullSprites;

    void SetUp() override
    {
        SpriteTextureValueTest::SetUp();
        // Raise this if a test needs more than eight hull sprites, or growing the vector leaves
        // the earlier sprites with dangling pointers.
        m_bitmaps.reserve(8);  // the sprites point into it
    }
};

TEST_F(ConvexHullTest, HullsStartAtTheBottomRightAndMergeTheirShortestEdges)
{
    const int32_t square = HullSprite(4, [](int32_t, int32_t) { return true; });
    EXPECT_EQ(Hull({RValue_MakeReal(square)}), (std::vector<double>{3, 3, 3, 0, 0, 0, 0, 3}));
    // With at most three points, one edge must go. All four are 3 long and the first is merged:
    // (3, 3) and (3, 0) become their midpoint (3, 1.5).
    EXPECT_EQ(Hull({RValue_MakeReal(square), RValue_MakeReal(3)}), (std::vector<double>{3, 1.5, 0, 0, 0, 3}));
    // An undefined limit means no limit, so a frame can be chosen while all four corners are kept.
    EXPECT_EQ(Hull({RValue_MakeReal(square), RValue_MakeUndefined(), RValue_MakeReal(0)}),
              (std::vector<double>{3, 3, 3, 0, 0, 0, 0, 3}));
    // A lower-left triangle: the diagonal's inner points and the left side's are collinear and dropped.
    const int32_t triangle = HullSprite(5, [](int32_t x, int32_t y) { return x <= y; });
    EXPECT_EQ(Hull({RValue_MakeReal(triangle)}), (std::vector<double>{4, 4, 0, 0, 0, 4}));
    // A box reaching past the pixels is clipped to them.
    const int32_t wide = HullSprite(4, [](int32_t, int32_t) { return true; }, 40.0f);
    EXPECT_EQ(Hull({RValue_MakeReal(wide)}), (std::vector<double>{3, 3, 3, 0, 0, 0, 0, 3}));
}

TEST_F(ConvexHullTest, NothingToOutlineGivesAnEmptyArrayAndCountsAreChecked)
{
    const int32_t clear = HullSprite(4, [](int32_t, int32_t) { return false; });
    const int32_t square = HullSprite(4, [](int32_t, int32_t) { return true; });
    EXPECT_EQ(Hull({RValue_MakeReal(clear)}), std::vector<double>{});
    // The sprite has only frame 0. Unlike sprite_get_uvs, the hull call doesn't wrap the index, so
    // 1 gives an empty array rather than frame 0.
    for (double frame : {1.0, -1.0, 7.0}) {
        EXPECT_EQ(Hull({RValue_MakeReal(square), RValue_MakeReal(-1), RValue_MakeReal(frame)}), std::vector<double>{})
            << frame;
    }
    // The opaque bitmap is still attached, so the empty result comes from the kind alone.
    Sprite_Get(square)->kind = SPRITE_KIND_SVG;
    EXPECT_EQ(Hull({RValue_MakeReal(square)}), std::vector<double>{});
    Sprite_Get(square)->kind = SPRITE_KIND_BITMAP;

    ScriptErrorCapture errors;
    Hull({});
    EXPECT_EQ(errors.LastError(), "sprite_get_convex_hull takes 1,2 or 3 parameters, called with 0\n");
    Hull({RValue_MakeReal(square), RValue_MakeReal(1), RValue_MakeReal(0), RValue_MakeReal(0)});
    EXPECT_EQ(errors.LastError(), "sprite_get_convex_hull takes 1,2 or 3 parameters, called with 4\n");
}

}  // namespace

// The sprite built-ins through the registry over sprites loaded from files on a real device: getters, kind refusals, collision masks, residency and PNG round trips.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Base/LoadSave.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Graphics_API/ImageFixtures.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TraversalArea.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "Harness/BuiltinRowCall.h"

#include <string>
#include <vector>

namespace {

// The strip's three 32-pixel bands as RGBA bytes.
constexpr uint8_t kBands[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
// One constant serves as the frame's width, its height and the width of a band, so cutting the
// strip in three gives one plain colour per frame.
constexpr int kSide = 32;
// Sprite() builds references with this tag. The built-ins also take a plain number as a sprite, as
// the calls with Args show.
const uint32_t kSpriteTag = Asset_RefTag(ASSET_TYPE_SPRITE);

Bytes Strip(int width)
{
    Bytes rgba;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < width; ++x) {
            // Column 40 gives 40 / 32 = 1, green. The rows are identical, so the first pixel of a
            // frame already identifies its band.
            for (int k = 0; k < 4; ++k) rgba.push_back(kBands[(x / kSide) % 3][k]);
        }
    }
    return rgba;
}

// The tests go through the function registry by name, as a script would, and then compare the
// answers with the CSprite object itself. Call reduces an answer to one double, so tests that need
// the returned object use GraphicsTest_CallBuiltin directly.
class SpriteBuiltinsTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        Sprite_Init();
        Sprite_ListenForDeletes();
        JobManager_Create();
        TextureLoadManager_Create();
        m_previous = FileArea_Enter(m_bundle, m_save);
        // The registry is emptied before the resource functions are registered, so the names
        // called here cannot resolve to entries left by an earlier test.
        Function_FreeAll();
        Function_Resource_Register();
        // The strip is written once the scratch areas are in force, and each test that calls
        // AddStrip depends on it.
        const Bytes png = Fixture_EncodeRgbaPng(3 * kSide, kSide, Strip(3 * kSide));
        ASSERT_TRUE(m_bundle.WriteFile("strip.png", std::string(png.begin(), png.end())));
    }
    void TearDown() override
    {
        Function_FreeAll();
        // The texture manager is reset and the sprite table initialised again before the frame is
        // finished and the device goes down. Keep that order when adding steps.
        TextureLoadManager_ResetForTest();
        FileArea_Leave(m_previous);
        Sprite_Init();
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    static RValue Text(const char* text) { return RowArg_Text(text); }
    static RValue Sprite(int32_t index) { return RValue_MakeRef(kSpriteTag, index); }
    static std::vector<RValue> Args(std::initializer_list<double> values)
    {
        std::vector<RValue> args;
        for (double v : values) args.push_back(RValue_MakeReal(v));
        return args;
    }
    static double Call(const char* name, std::vector<RValue> args)
    {
        RValue result = GraphicsTest_CallBuiltin(name, std::move(args));
        // No answer becomes -999, which keeps it apart from the -1 and 0 that the built-ins give.
        // A reference keeps its index in the low 32 bits, so the narrowing cast drops the tag.
        // Other kinds are converted to a number.
        const double value = result.Kind() == KIND_UNDEFINED ? -999.0
                             : result.Kind() == KIND_REF   ? static_cast<int32_t>(result.i64)
                                                           : RValue_ToReal(&result);
        // The number is taken out first, because freeing the result may release what it refers to.
        RValue_Free(&result);
        return value;
    }
    // A three-frame 32 x 32 sprite of the strip file.
    int32_t AddStrip()
    {
        std::vector<RValue> args{Text("strip.png")};
        // After the file name come 3 frames, no background removal, no smoothing and an origin of
        // 0, 0.
        for (double v : {3.0, 0.0, 0.0, 0.0, 0.0}) args.push_back(RValue_MakeReal(v));
        return static_cast<int32_t>(Call("sprite_add", std::move(args)));
    }
    // A sprite of another kind (no frames of its own).
    static int32_t OfKind(uint32_t kind)
    {
        // Only the kind is changed. No skeleton or vector data is attached, so these sprites serve
        // to test checks on the kind, not drawing or loading.
        const int32_t index = Sprite_AddNew(nullptr);
        Sprite_Get(index)->kind = kind;
        return index;
    }
    static int32_t FrameTexture(const CSprite& sprite, int32_t frame)
    {
        // A sprite with texture page entries takes the texture from the entry of the frame. One
        // without them holds texture numbers of its own. The frame must be within range, as
        // nothing here checks it.
        return sprite.tpes != nullptr ? sprite.tpes[frame]->texture : sprite.textures[frame];
    }
    static bool Resident(const CSprite& sprite, int32_t frame)
    {
        // Each link is tested before the next is followed: the record, its device texture, the
        // device object and last the resident flag. A frame that lacks any of them counts as not
        // resident.
        const CTexture* record = GR_Texture_Find(FrameTexture(sprite, frame));
        return record != nullptr && record->deviceTexture != nullptr && record->deviceTexture->device != nullptr &&
               (record->deviceTexture->flags & kTexResident) != 0;
    }
    // The RGBA pixels of a PNG file of the save area, its size through width and height.
    Bytes ReadBack(const char* name, int32_t* width, int32_t* height)
    {
        uint32_t size = 0;
        void* data = LoadSave_ReadSaveFile(name, &size);
        if (data == nullptr) return {};
        // Two buffers are involved, each with its own release call: the file data goes back as
        // soon as it has been decoded, the decoded pixels after they are copied. A missing or
        // undecodable file gives an empty result, so callers check the size before they index the
        // pixels.
        uint8_t* pixels = ReadPNG_FromMemory(static_cast<uint8_t*>(data), size, width, height, false);
        MEMORY_FREE(data);
        if (pixels == nullptr) return {};
        // The cast comes first so that the product of width, height and 4 bytes per pixel is
        // computed as size_t.
        Bytes rgba(pixels, pixels + static_cast<size_t>(*width) * *height * 4);
        PNG_FreePixels(pixels);
        return rgba;
    }

    ScratchFolder m_bundle{"sprbundle"};
    ScratchFolder m_save{"sprsave"};
    std::wstring m_previous;
};

TEST_F(SpriteBuiltinsTest, GettersAnswerTheSpriteAndMinusOneWhenMissing)
{
    const int32_t strip = AddStrip();
    ASSERT_GE(strip, 0);
    struct Getter {
        const char* name;
        double value;
    };
    // Besides the size and frame count these are the defaults of a sprite just loaded, such as a
    // speed of 30 with speed type 0. They must be read before the setters below change them.
    const Getter getters[] = {{"sprite_exists", 1}, {"sprite_get_number", 3}, {"sprite_get_width", 32},
                              {"sprite_get_height", 32}, {"sprite_get_xoffset", 0}, {"sprite_get_bbox_mode", 0},
                              {"sprite_get_speed", 30}, {"sprite_get_speed_type", 0}};
    for (const Getter& g : getters) {
        EXPECT_EQ(Call(g.name, {Sprite(strip)}), g.value) << g.name;
    }
    Call("sprite_set_offset", {Sprite(strip), RValue_MakeReal(4), RValue_MakeReal(5)});
    EXPECT_EQ(Call("sprite_get_xoffset", {Sprite(strip)}), 4.0);
    EXPECT_EQ(Call("sprite_get_yoffset", {Sprite(strip)}), 5.0);
    Call("sprite_set_speed", {Sprite(strip), RValue_MakeReal(12), RValue_MakeReal(1)});
    EXPECT_EQ(Call("sprite_get_speed", {Sprite(strip)}), 12.0);
    EXPECT_EQ(Call("sprite_get_speed_type", {Sprite(strip)}), 1.0);
    EXPECT_EQ(Call("sprite_get_tpe", {Sprite(strip), RValue_MakeReal(0)}), 0.0);
    EXPECT_EQ(Call("sprite_set_cache_size", Args({0, 0})), 0.0);

    ScriptErrorCapture errors;
    // No sprite has index 99. The width getter answers -1 without a script error, while the height
    // getter reports one and then answers -1, so the two must not be treated as alike.
    EXPECT_EQ(Call("sprite_get_width", Args({99})), -1.0);
    EXPECT_EQ(Call("sprite_exists", Args({99})), 0.0);
    EXPECT_TRUE(errors.Errors().empty()) << "width, exists and name skip the range check";
    EXPECT_EQ(Call("sprite_get_height", Args({99})), -1.0);
    EXPECT_EQ(errors.Errors().size(), 1u) << "the reference error first, then -1";
    errors.Clear();
    // The text "0" is not converted to a number. The message counts arguments from zero, so
    // argument 1 is the second one.
    Call("sprite_get_tpe", {Sprite(strip), Text("0")});
    EXPECT_EQ(errors.LastError(), "sprite_get_tpe argument 1 should be a Real!");

    ASSERT_TRUE(Sprite_Delete(strip));
    ConsoleCapture console(&DebugConsole);
    EXPECT_EQ(Call("sprite_get_speed", {Sprite(strip)}), -1.0);
    // The whole list of lines is compared, so a second line, or a different one, would fail as
    // well.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Sprite id " + std::to_string(strip) + " not found\n"}));
}

TEST_F(SpriteBuiltinsTest, KindRefusalsComeInTheirOrder)
{
    const int32_t bitmap = AddStrip();
    const int32_t vector = OfKind(SPRITE_KIND_SVG);
    const int32_t skeleton = OfKind(SPRITE_KIND_SKELETON);
    // A deleted sprite leaves an index that was once valid, which tests the missing-sprite check
    // without leaving the table's range.
    const int32_t gone = Sprite_AddNew(nullptr);
    ASSERT_TRUE(Sprite_Delete(gone));
    struct Case {
        const char* name;
        int32_t first;
        int32_t second;
        const char* error;
    };
    // Several rows break two rules at once, and the message shows which check comes first. A
    // missing sprite beats a vector one. With a skeleton as destination and a vector as source,
    // the vector source is reported, so both vector checks precede the skeleton checks.
    const Case cases[] = {
        {"sprite_assign", gone, vector, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", vector, skeleton, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", skeleton, vector, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", skeleton, bitmap, "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", bitmap, skeleton, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", bitmap, gone, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge", vector, skeleton, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", bitmap, skeleton, "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_set_alpha_from_sprite", vector, bitmap, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", bitmap, skeleton, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite"},
        {"sprite_set_bbox_mode", skeleton, 0, "sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)"},
        {"sprite_save_strip", vector, -1, "sprite_save_strip: not supported for vector sprites"},
        {"sprite_duplicate", vector, -1, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", skeleton, -1, "sprite_duplicate: not supported for skeleton based sprites"},
    };
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        errors.Clear();
        std::vector<RValue> args{Sprite(c.first)};
        if (c.second >= 0) args.push_back(Sprite(c.second));
        if (std::string(c.name) == "sprite_save_strip") args.push_back(Text("out.png"));
        // For this function the second field is a mode, not a sprite, so the reference just added
        // is replaced by the plain number 0. A second field of -1 means that there is no such
        // argument.
        if (std::string(c.name) == "sprite_set_bbox_mode") args.back() = RValue_MakeReal(c.second);
        Call(c.name, std::move(args));
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
    }
    errors.Clear();
    EXPECT_EQ(Call("sprite_duplicate", {Sprite(gone)}), -1.0);
    const int32_t copy = static_cast<int32_t>(Call("sprite_duplicate", {Sprite(bitmap)}));
    // The copy goes into a new slot behind the original.
    EXPECT_GT(copy, bitmap);
    Call("sprite_merge", {Sprite(copy), Sprite(bitmap)});
    // The copy already holds 3 frames, and the merge appends the 3 of the source.
    EXPECT_EQ(Sprite_Get(copy)->frameCount, 6);
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(SpriteBuiltinsTest, OnlySpritesAddedAtRunTimeAreDeleted)
{
    // Slot 0 is set aside for the data file before the strip is added, so the strip gets a later
    // index. That boundary is what separates the sprite that may be deleted from the one that may
    // not.
    ASSERT_TRUE(Sprite_SetDataFileSlots(1));
    Sprite_Place(0, new CSprite(), "spr_data");
    const int32_t added = AddStrip();
    EXPECT_EQ(Call("sprite_delete", Args({0})), -1.0);
    EXPECT_TRUE(Sprite_Exists(0));
    EXPECT_EQ(Call("sprite_delete", {Sprite(added)}), 1.0);
    EXPECT_FALSE(Sprite_Exists(added));
    // The second delete finds an empty slot and answers -1, like the refusal for slot 0, so the
    // answer does not tell the two apart.
    EXPECT_EQ(Call("sprite_delete", {Sprite(added)}), -1.0);
}

TEST_F(SpriteBuiltinsTest, CollisionMaskOrdersTheEdgesAndSetsTheKindPerSpriteKind)
{
    const int32_t bitmap = AddStrip();
    const int32_t skeleton = OfKind(SPRITE_KIND_SKELETON);
    Sprite_Get(skeleton)->frameCount = 1;
    const int32_t vector = OfKind(SPRITE_KIND_SVG);
    Sprite_Get(vector)->frameCount = 1;
    // Builds the nine arguments in order: the sprite, 0 for separate masks, the mode, the four
    // edges as left, top, right and bottom, the kind, and a tolerance of 0. The edges must be
    // four, or the kind ends up in the wrong place.
    const auto mask = [](int32_t sprite, double mode, std::initializer_list<double> edges, double kind) {
        std::vector<RValue> args{Sprite(sprite), RValue_MakeReal(0), RValue_MakeReal(mode)};
        for (double e : edges) args.push_back(RValue_MakeReal(e));
        args.push_back(RValue_MakeReal(kind));
        args.push_back(RValue_MakeReal(0));
        return Call("sprite_collision_mask", std::move(args));
    };
    // Left 10 is greater than right 2, and top 8 is greater than bottom 1, so each pair is swapped
    // and the box is stored as 2, 1, 10, 8.
    mask(bitmap, SPRITE_BBOX_MANUAL, {10, 8, 2, 1}, SPRITE_MASK_RECTANGLE);
    const CSprite* sprite = Sprite_Get(bitmap);
    EXPECT_EQ(std::vector<float>(sprite->bbox, sprite->bbox + 4), (std::vector<float>{2, 1, 10, 8}));
    EXPECT_EQ(sprite->collisionKind, SPRITE_COLLISION_RECTANGLE);
    EXPECT_EQ(Call("sprite_get_bbox_left", {Sprite(bitmap)}), 2.0);
    EXPECT_EQ(Call("sprite_get_bbox_bottom", {Sprite(bitmap)}), 8.0);
    mask(bitmap, SPRITE_BBOX_MANUAL, {0, 0, 31, 31}, SPRITE_MASK_ELLIPSE);
    // An ellipse is stored as precise collision, unlike the rectangle above, which keeps a kind of
    // its own.
    EXPECT_EQ(sprite->collisionKind, SPRITE_COLLISION_PRECISE);

    ScriptErrorCapture errors;
    const struct {
        int32_t sprite;
        double mode;
        double kind;
        const char* error;
    } refusals[] = {
        {bitmap, SPRITE_BBOX_MANUAL, 4, "sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites"},
        {skeleton, SPRITE_BBOX_AUTOMATIC, 1, "sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites"},
        {skeleton, SPRITE_BBOX_MANUAL, 0, "sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites"},
        {vector, SPRITE_BBOX_MANUAL, 1, "sprite_collision_mask: not supported for this sprite type"},
    };
    // Errors are cleared before each call, so a call that raised nothing leaves no earlier message
    // to match.
    for (const auto& r : refusals) {
        errors.Clear();
        mask(r.sprite, r.mode, {0, 0, 4, 4}, r.kind);
        EXPECT_EQ(errors.LastError(), r.error);
    }
    // The kind is still the one the ellipse call set, although the first refusal was aimed at this
    // same sprite.
    EXPECT_EQ(sprite->collisionKind, SPRITE_COLLISION_PRECISE) << "a refusal changes nothing";
}

// Residency is read from the textures themselves, since the built-ins' answers alone would not
// show that frames had moved. Both strips start out resident, so each later change can be put down
// to one call.
TEST_F(SpriteBuiltinsTest, FlushAndPrefetchMoveFramesAndMultiStopsAtTheFirstSkeleton)
{
    const int32_t first = AddStrip();
    const int32_t last = AddStrip();
    const int32_t skeleton = OfKind(SPRITE_KIND_SKELETON);
    const int32_t vector = OfKind(SPRITE_KIND_SVG);
    const CSprite& a = *Sprite_Get(first);
    const CSprite& b = *Sprite_Get(last);
    EXPECT_EQ(Call("sprite_prefetch", {Sprite(first)}), 0.0);
    EXPECT_EQ(Call("sprite_prefetch", {Sprite(last)}), 0.0);
    for (int32_t f = 0; f < 3; ++f) EXPECT_TRUE(Resident(a, f) && Resident(b, f)) << f;

    // The capture starts after the plain prefetches and runs to the end of the test, where its
    // lines are compared in the order of the calls.
    ConsoleCapture console(&DebugConsole);
    RValue list = RValue_MakeUndefined();
    RefArray* array = Script_ReturnNewArray(list, 3);
    // The skeleton stands between two strips, so the first strip shows what was done before the
    // stop and the last shows that nothing was done after it. The elements are written directly,
    // so the length is set by hand.
    array->elements[0] = Sprite(first);
    array->elements[1] = Sprite(skeleton);
    array->elements[2] = Sprite(last);
    array->length = 3;
    RValue copy = RValue_MakeUndefined();
    // list remains the test's own hold on the array until it is freed near the end. Each multi
    // call gets a copy newly made from it.
    RValue_CopyInit(&copy, &list);
    EXPECT_EQ(Call("sprite_flush_multi", {copy}), -1.0);
    for (int32_t f = 0; f < 3; ++f) {
        EXPECT_FALSE(Resident(a, f)) << f;
        EXPECT_TRUE(Resident(b, f)) << "the element after the skeleton is not touched";
    }
    EXPECT_EQ(Call("sprite_flush", {Sprite(last)}), 0.0);
    EXPECT_FALSE(Resident(b, 0));
    RValue_CopyInit(&copy, &list);
    EXPECT_EQ(Call("sprite_prefetch_multi", {copy}), -1.0);
    // The first strip was flushed above and is resident again, so this call too did its work up to
    // the skeleton before it answered -1.
    EXPECT_TRUE(Resident(a, 2));
    EXPECT_EQ(Call("sprite_flush", {Sprite(skeleton)}), -1.0);
    EXPECT_EQ(Call("sprite_prefetch", {Sprite(vector)}), -1.0);
    EXPECT_EQ(Call("sprite_flush_multi", Args({3})), -1.0);
    RValue empty = RValue_MakeUndefined();
    Script_ReturnNewArray(empty);
    EXPECT_EQ(Call("sprite_flush_multi", {empty}), 0.0);
    ASSERT_TRUE(Sprite_Delete(vector));
    // A sprite that no longer exists prints a line but answers 0, while one of the wrong kind
    // answers -1.
    EXPECT_EQ(Call("sprite_flush", {Sprite(vector)}), 0.0);
    RValue_Free(&list);
    const std::string s = std::to_string(skeleton);
    const std::string v = std::to_string(vector);
    // Six lines for the six calls that complained. The plain flush of the last strip and the empty
    // array print nothing.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "sprite_flush_multi: spine sprite does not have skeleton (sprite id " + s + ")\n",
                                   "sprite_prefetch_multi: spine sprite does not have skeleton (sprite id " + s + ")\n",
                                   "sprite_flush: spine sprite does not have skeleton (sprite id " + s + ")\n",
                                   "sprite_prefetch: not supported for vector sprites (sprite id " + v + ")\n",
                                   "sprite_flush_multi: parameter should be array of sprite indices\n",
                                   "sprite_flush: Sprite id " + v + " not found\n",
                               }));
}

TEST_F(SpriteBuiltinsTest, SavedFramesAndStripsReadBackAsTheirPixels)
{
    const int32_t strip = AddStrip();
    Call("sprite_save", {Sprite(strip), RValue_MakeReal(1), Text("frame.png")});
    int32_t width = 0;
    int32_t height = 0;
    Bytes pixels = ReadBack("frame.png", &width, &height);
    ASSERT_EQ(width, kSide);
    ASSERT_EQ(height, kSide);
    // The first pixel is enough to tell the frame, since each has a single colour: green means
    // that frame 1 was saved and not its neighbour.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), Bytes(kBands[1], kBands[1] + 4));

    Call("sprite_save_strip", {Sprite(strip), Text("all.png")});
    pixels = ReadBack("all.png", &width, &height);
    ASSERT_EQ(width, 3 * kSide);
    ASSERT_EQ(height, kSide);
    // The frames are laid side by side again, so the 96 x 32 result must equal the source image
    // byte for byte.
    EXPECT_EQ(pixels, Strip(3 * kSide));

    // A frame bitmap smaller than the sprite: saved at its own size, and the strip copies only what it has.
    Sprite_Get(strip)->bitmaps[2]->Resize(8, 4);
    Call("sprite_save", {Sprite(strip), RValue_MakeReal(2), Text("small.png")});
    ReadBack("small.png", &width, &height);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    Call("sprite_save_strip", {Sprite(strip), Text("mixed.png")});
    pixels = ReadBack("mixed.png", &width, &height);
    ASSERT_EQ(width, 3 * kSide);
    // Rows follow one another without gaps at 4 bytes per pixel, so (64, 4) in a 96-wide image
    // starts at byte (4 * 96 + 64) * 4 = 1792. It captures by reference and reads the width that
    // ReadBack stored last.
    const auto at = [&](int x, int y) { return Bytes(pixels.begin() + (y * width + x) * 4, pixels.begin() + (y * width + x) * 4 + 4); };
    EXPECT_EQ(at(2 * kSide, 0), Bytes(kBands[2], kBands[2] + 4));
    EXPECT_EQ(at(2 * kSide + 8, 0), (Bytes{0, 0, 0, 255})) << "past the small bitmap: the black background";
    // Frame 2 begins at column 64 and its bitmap has 4 rows, so row 4 is the first one below it.
    EXPECT_EQ(at(2 * kSide, 4), (Bytes{0, 0, 0, 255}));

    ConsoleCapture console(&DebugConsole);
    // The strip has three frames, yet frame 7 is not wrapped round to an existing one: the save
    // gives up with a console line.
    Call("sprite_save", {Sprite(strip), RValue_MakeReal(7), Text("none.png")});
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"sprite_save() failed - no bitmap data available\n"}));
}

// Sprite saves driven with every way out of the save area, with the save folder missing and present.
TEST_F(SpriteBuiltinsTest, SpriteSavesStayInTheSaveArea)
{
    // Both consoles are captured for the length of the probe, as the saves may print to either.
    ConsoleCapture errors(&ErrorConsole);
    ConsoleCapture debug(&DebugConsole);
    const int32_t strip = AddStrip();
    ASSERT_GE(strip, 0);
    for (const char* entry : {"sprite_save", "sprite_save_strip"}) {
        // Both functions go through the same set of names. The lambda supplies what differs:
        // sprite_save takes a frame number before the name, sprite_save_strip does not.
        TraversalProbe_Run({entry, ".png", "", false, [entry, strip](TraversalArea&, const std::string& name) {
                                if (std::string(entry) == "sprite_save") {
                                    Call(entry, {Sprite(strip), RValue_MakeReal(0), Text(name.c_str())});
                                } else {
                                    Call(entry, {Sprite(strip), Text(name.c_str())});
                                }
                                // The value Call gives back is dropped, so the probe is handed
                                // Nothing whatever the save answered.
                                return ProbeResult::Nothing;
                            }});
    }
}

// Decoded files land in frame bitmaps as 0xAARRGGBB words, and words written by code save as their colour.
TEST_F(SpriteBuiltinsTest, ChannelsKeepTheirPlacesFromFileToBitmapToFile)
{
    const int32_t strip = AddStrip();
    const CSprite* sprite = Sprite_Get(strip);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->bitmapCount, 3);
    // In a bitmap red sits in the third byte and blue in the lowest, the reverse of the engine's
    // colour numbers used below.
    const uint32_t bandWords[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(sprite->bitmaps[f]->GetPixels()[0], bandWords[f]) << "frame " << f;

    constexpr uint32_t kEngineRed = 0x0000FF;
    // The fill takes an engine colour, where red is the lowest byte. If the conversion to bitmap
    // words were missing, the saved file would come out blue.
    sprite->bitmaps[1]->InitFilled(2, 1, kEngineRed);
    Call("sprite_save", {Sprite(strip), RValue_MakeReal(1), Text("red.png")});
    int32_t width = 0;
    int32_t height = 0;
    const Bytes pixels = ReadBack("red.png", &width, &height);
    // 2 x 1 pixels at 4 bytes make 8. The check also protects the read of the first four bytes
    // when the file could not be read back.
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{255, 0, 0, 255}));
}

TEST_F(SpriteBuiltinsTest, NineSliceSettingsAreAttachedRemovedAndMadeFresh)
{
    const int32_t strip = AddStrip();
    // No settings were given to this sprite before, so the getter has to make them. The object it
    // returns is the one the sprite itself now holds, not a copy, so changes made through it reach
    // the sprite.
    RValue got = GraphicsTest_CallBuiltin("sprite_get_nineslice", {Sprite(strip)});
    ASSERT_EQ(got.Kind(), KIND_OBJECT);
    EXPECT_EQ(got.obj->kind, OBJECT_KIND_NINESLICE);
    EXPECT_EQ(Sprite_Get(strip)->nineSlice, got.obj);
    RValue_Free(&got);
    // The number -1 is the one that removes the settings. Another number, such as the 5 tried
    // below, is refused and leaves them in place.
    EXPECT_EQ(Call("sprite_set_nineslice", {Sprite(strip), RValue_MakeReal(-1)}), -1.0);
    EXPECT_EQ(Sprite_Get(strip)->nineSlice, nullptr);
    RValue made = GraphicsTest_CallBuiltin("sprite_nineslice_create", {});
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    // The pointer is kept only to compare identities later, since the value holding it is passed
    // on to the setter.
    KVObjectBase* settings = made.obj;
    Call("sprite_set_nineslice", {Sprite(strip), made});
    EXPECT_EQ(Sprite_Get(strip)->nineSlice, settings);

    ConsoleCapture console(&DebugConsole);
    Call("sprite_set_nineslice", {Sprite(strip), RValue_MakeReal(5)});
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n"}));
    EXPECT_EQ(Sprite_Get(strip)->nineSlice, settings) << "kept";
    ScriptErrorCapture errors;
    // One argument too many for the getter, then one too few for the setter: each raises a script
    // error, while a wrong kind of argument above only printed a line.
    Call("sprite_get_nineslice", {Sprite(strip), RValue_MakeReal(0)});
    EXPECT_EQ(errors.LastError(), "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    Call("sprite_set_nineslice", {Sprite(strip)});
    EXPECT_EQ(errors.LastError(), "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
}

}  // namespace

// The skeleton built-ins called as scripts call them, on an instance showing a real skeleton sprite.
#include "SkeletonTestData.h"

#include "Files/Animation/CSkeletonInstance.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Object/CObject.h"
#include "Files/Run/GameSpeed.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 40 frames a second: the one-second "swing" lasts 40 frames.
constexpr float kFramesPerSecond = 40.0f;

RValue Num(double d)
{
    return RValue_MakeReal(d);
}

// The value is made undefined first, so RValue_InitString is never handed an uninitialised one.
RValue Str(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// The result's number, the result freed.
double Real(RValue value)
{
    // Read before the free, because the value may not be used after it. Taking the value over lets
    // a test wrap Call directly without leaking the result.
    const double d = RValue_ToReal(&value);
    RValue_Free(&value);
    return d;
}

// The result's text ("<kind>" for a value that is not a string with a record).
std::string Text(RValue value)
{
    // The text is copied into a std::string before the value is freed. A wrong kind gives "<not
    // text>", so a test that expects "" also proves that a real, empty string came back.
    std::string text = value.Kind() == KIND_STRING && value.str != nullptr ? RValue_StringText(&value) : "<not text>";
    RValue_Free(&value);
    return text;
}

// The elements of an array result as numbers, texts marked by their text.
std::vector<std::string> Elements(RValue value)
{
    // A value that is not an array gives the same empty vector as an array without elements, so a
    // comparison with {} cannot tell the two apart.
    std::vector<std::string> out;
    if (value.Kind() == KIND_ARRAY && value.arr != nullptr) {
        for (int32_t i = 0; i < RefArray_Length(value.arr); ++i) {
            RValue* e = RefArray_ElementAt(value.arr, i);
            if (e->Kind() == KIND_STRING) {
                // The quotes keep the text 4 apart from the number 4 and make an empty text
                // visible as ''.
                std::string quoted(1, '\'');
                quoted.append(RValue_StringText(e)).push_back('\'');
                out.push_back(quoted);
            } else {
                // The cast cuts the fraction off towards zero: 95.7 becomes "95". Expected values
                // are therefore whole numbers, and a difference below one can go unnoticed.
                out.push_back(std::to_string(static_cast<int64_t>(RValue_ToReal(e))));
            }
        }
    }
    RValue_Free(&value);
    return out;
}

// The index must name a live list, as the pointer from DS_GetList is used unchecked.
std::vector<std::string> ListTexts(int32_t index)
{
    std::vector<std::string> out;
    CDS_List* list = DS_GetList(index);
    for (int32_t i = 0; i < list->Size(); ++i) {
        const RValue* e = list->GetValue(i);
        // A number is written by std::to_string with six decimals (3 becomes "3.000000"), so a
        // number where a name belongs fails the comparison instead of being skipped.
        out.push_back(e->Kind() == KIND_STRING ? RValue_StringText(e) : std::to_string(RValue_ToReal(e)));
    }
    return out;
}

// Each test runs built-ins by name with m_self as the calling instance. SetUp gives that instance
// a skeleton sprite at (100, 50) and keeps a second, plain sprite for the refusals and defaults.
// Results are checked through the returned value, the instance's own fields, its CSkeletonInstance
// or a script list.
class SkeletonBuiltinsTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        // The initialiser of a local static runs once per process, so the graphics rows are
        // registered for the first test only. The comma expression gives the static a bool to
        // hold.
        static const bool registered = (Function_Graphics_Init(), true);
        (void)registered;
        // This is a process-wide switch of the Spine runtime, so it is set again for each test
        // instead of relying on what an earlier one left.
        spBone_setYDown(1);
        GameSpeed_SetFPS(&g_GameSpeed, kFramesPerSecond);
        AddObject(0, "obj_skeleton");
        m_spriteIndex = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_SKELETON, SPRITE_SKELETON_FRAME_COUNT);
        CSprite* sprite = Sprite_Get(m_spriteIndex);
        // Kind, playback speed and record are filled in by hand, and this has to be done before
        // SetSpriteIndex gives the sprite to the instance. The assertion at the end of SetUp keeps
        // the test body from running when no skeleton came of it.
        sprite->kind = SPRITE_KIND_SKELETON;
        sprite->playbackSpeed = kFramesPerSecond;
        sprite->skeleton = SkeletonTest_MakeRecord(kTestSkeleton);
        m_plainSprite = AddSquareSprite();
        Object_LinkAll();
        m_self = MakeInstance(100, 50, 0);
        m_self->SetSpriteIndex(m_spriteIndex);
        ASSERT_NE(m_self->GetSkeleton(), nullptr);
    }
    void TearDown() override
    {
        DispatchTest::TearDown();
        // The game speed is global: without the reset, the 40 frames a second would carry over
        // into later tests of the same process.
        GameSpeed_Reset(&g_GameSpeed);
    }

    // A null self stands for m_self here, so this helper cannot make a call without an instance. A
    // test that needs one goes to Builtin_CallRow directly.
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr)
    {
        return Builtin_CallRow(name, std::move(args), self != nullptr ? self : m_self);
    }

    int32_t m_spriteIndex = -1;
    // A sprite without a skeleton: the rows must refuse it or fall back to their defaults, and one
    // test lends it a page entry to use it as an attachment.
    int32_t m_plainSprite = -1;
    CInstance* m_self = nullptr;
};

TEST_F(SkeletonBuiltinsTest, SpriteInfoListsTheSkeletonsAnimationsSkinsBonesAndSlots)
{
    RValue info = Call("sprite_get_info", {Num(m_spriteIndex)});
    ASSERT_EQ(info.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    // Gives null when the struct has no variable of that name, which is how the missing "frames"
    // is recognised below.
    auto key = [](const RValue& holder, const char* name) { return holder.obj->FindVarByName(name); };
    auto texts = [](const RValue* array) {
        std::vector<std::string> out;
        for (int32_t i = 0; array->Kind() == KIND_ARRAY && i < RefArray_Length(array->arr); ++i) {
            out.push_back(RValue_StringText(RefArray_ElementAt(array->arr, i)));
        }
        return out;
    };
    EXPECT_EQ(RValue_ToInt32(key(info, "type")), 2);
    EXPECT_EQ(RValue_ToInt32(key(info, "num_atlas")), 2);
    EXPECT_EQ(key(info, "frames"), nullptr);
    // The names keep the skeleton's own order: "swing" stands before "left", so the list is not
    // sorted.
    EXPECT_EQ(texts(key(info, "animation_names")), (std::vector<std::string>{"swing", "left", "pose", "right"}));
    EXPECT_EQ(texts(key(info, "skin_names")), (std::vector<std::string>{"default", "red"}));
    const RValue* bones = key(info, "bones");
    // An assertion, not an expectation, because the elements are indexed right after it.
    ASSERT_EQ(RefArray_Length(bones->arr), 3);
    // The root has no parent: undefined, not a text.
    EXPECT_EQ(key(*RefArray_ElementAt(bones->arr, 0), "parent")->Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // The bones, the slots and their elements are borrowed from info, so they are valid only until
    // the single free at the end.
    const RValue& upper = *RefArray_ElementAt(bones->arr, 1);
    EXPECT_STREQ(RValue_StringText(key(upper, "parent")), "root");
    EXPECT_EQ(RValue_ToReal(key(upper, "rotation")), 90.0);
    const RValue* slots = key(info, "slots");
    ASSERT_EQ(RefArray_Length(slots->arr), 4);
    // Every skin's attachments for the slot, sorted; a slot without a setup attachment has "".
    EXPECT_EQ(texts(key(*RefArray_ElementAt(slots->arr, 0), "attachments")), (std::vector<std::string>{"alt", "torso"}));
    const RValue& hand = *RefArray_ElementAt(slots->arr, 3);
    // The same slot's missing attachment reads "(none)" in the maps of skeleton_slot_data; here it
    // is an empty text.
    EXPECT_STREQ(RValue_StringText(key(hand, "attachment")), "");
    EXPECT_STREQ(RValue_StringText(key(hand, "bone")), "lower");
    EXPECT_EQ(RValue_ToReal(key(hand, "red")), 1.0);
    // The alpha is a byte of 128 scaled to 0..1, about 0.50196; the tolerance covers its float
    // storage.
    EXPECT_NEAR(RValue_ToReal(key(hand, "alpha")), 128.0 / 255.0, 1e-6);
    EXPECT_EQ(key(hand, "attachments")->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(RValue_ToInt32(key(*RefArray_ElementAt(slots->arr, 1), "blend_mode")), 1);
    RValue_Free(&info);
}

TEST_F(SkeletonBuiltinsTest, PositionsWrapIntoTheAnimationAndAnEmptyOneHasNone)
{
    // Puts "swing" on track 0 first, since a track without an animation has no position to set.
    ASSERT_EQ(Real(Call("skeleton_animation_set", {Str("swing")})), 1.0);
    CSkeletonInstance* skeleton = m_self->GetSkeleton();
    ASSERT_EQ(Real(Call("skeleton_animation_get_frames", {Str("swing")})), 40.0);
    struct Case {
        double position;
        float frame;
    };
    // Positions are fractions of the animation. 1.25 wraps to 0.25, and 0.25 * 40 is frame 10;
    // -0.25 wraps to 0.75, frame 30. 0.999 * 40 is 39.96, which must drop to frame 39 and not
    // round up to the length.
    for (const Case c : {Case{1.25, 10.0f}, Case{-0.25, 30.0f}, Case{0.5, 20.0f}, Case{0.999, 39.0f}}) {
        // The row answers 0 even though the frame moves, so its effect is read from the skeleton
        // itself.
        EXPECT_EQ(Real(Call("skeleton_animation_set_position", {Num(0), Num(c.position)})), 0.0);
        EXPECT_EQ(skeleton->GetTrackFrame(0), c.frame) << c.position;
    }
    EXPECT_EQ(Text(Call("skeleton_animation_get", {})), "swing");
    EXPECT_EQ(Text(Call("skeleton_animation_get_ext", {Num(0)})), "swing");
    // "pose" has a single key at time 0: no frames, no position.
    Call("skeleton_animation_set", {Str("pose")});
    EXPECT_EQ(Real(Call("skeleton_animation_get_position", {Num(0)})), -1.0);
    // A track without an animation keeps the frame where it is.
    Call("skeleton_animation_set_position", {Num(3), Num(0.5)});
    EXPECT_EQ(Real(Call("skeleton_animation_get_position", {Num(3)})), -1.0);
}

TEST_F(SkeletonBuiltinsTest, AnUnmixedChangeRestartsTheInstanceAnimation)
{
    Call("skeleton_animation_set", {Str("swing")});
    // Both fields get values other than 0, so that the reset by the next animation change can be
    // seen.
    m_self->imageIndex = 12.0f;
    m_self->skeletonFrameAdvance = 3.0f;
    Call("skeleton_animation_set", {Str("left")});
    EXPECT_EQ(m_self->imageIndex, 0.0f);
    EXPECT_EQ(m_self->skeletonFrameAdvance, 0.0f);
    EXPECT_EQ(m_self->GetSkeleton()->GetTrackFrame(0), 0.0f);
    EXPECT_EQ(Text(Call("skeleton_animation_get", {})), "left");
}

TEST_F(SkeletonBuiltinsTest, SlotColoursReadUnsignedAndWhiteMatchesAMissingSlot)
{
    // White with full alpha is 0xFFFFFFFF. Read as a signed 32-bit number it would be -1, which is
    // the answer for an instance without a skeleton.
    EXPECT_EQ(Real(Call("skeleton_slot_colour_get", {Str("torso")})), 4294967295.0);
    EXPECT_EQ(Real(Call("skeleton_slot_color_get", {Str("no such slot")})), 4294967295.0);
    EXPECT_EQ(Real(Call("skeleton_slot_colour_set", {Str("hand"), Num(0x00FF00), Num(0.25)})), 1.0);
    // The colour 0x00FF00 gives 255 * 256, and the top byte stays 255 (4278190080 is 0xFF000000).
    // The alpha of 0.25 does not show in the colour; only the alpha row returns it.
    EXPECT_EQ(Real(Call("skeleton_slot_colour_get", {Str("hand")})), 4278190080.0 + 255.0 * 256.0);
    EXPECT_EQ(Real(Call("skeleton_slot_alpha_get", {Str("hand")})), 0.25);
    // A short call reads nothing and keeps the default.
    EXPECT_EQ(Real(Call("skeleton_slot_colour_set", {Str("hand")})), -1.0);
}

TEST_F(SkeletonBuiltinsTest, AttachmentsClearBySpriteReuseAndDeletedSpritesDoNothing)
{
    TPageEntry whole{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, -1};
    TPageEntry* entries[] = {&whole};
    CSprite* part = Sprite_Get(m_plainSprite);
    // The entry and its array live on this test's stack and are only lent to the sprite. They are
    // taken back before Sprite_Delete, so that it never sees pointers it does not own.
    part->tpes = entries;
    part->frameCount = 1;
    const std::string partName = part->name;
    CSkeletonInstance* skeleton = m_self->GetSkeleton();

    // Sprite -1 clears the slot and counts as a success.
    EXPECT_EQ(Real(Call("skeleton_attachment_set", {Str("torso"), Num(-1)})), 1.0);
    EXPECT_EQ(Text(Call("skeleton_attachment_get", {Str("torso")})), "");
    // The second pass sets the same sprite again: the count must stay at 1, which shows that the
    // attachment made in the first pass is used again.
    for (int pass = 0; pass < 2; ++pass) {
        // The sprite is passed as a typed asset reference here and as a plain number further down,
        // so both forms are covered.
        EXPECT_EQ(Real(Call("skeleton_attachment_set", {Str("torso"), RValue_MakeRef(Asset_RefTag(ASSET_TYPE_SPRITE), m_plainSprite)})), 1.0);
        EXPECT_EQ(skeleton->customAttachmentCount, 1) << pass;
        EXPECT_EQ(Text(Call("skeleton_attachment_get", {Str("torso")})), partName);
    }
    EXPECT_EQ(Real(Call("skeleton_attachment_exists", {Str(partName.c_str())})), 1.0);
    // Skins are not searched by exists.
    RValue exists = Call("skeleton_attachment_exists", {Str("alt")});
    // The kind is compared separately, because Real would turn a bool into a number and hide the
    // difference.
    EXPECT_EQ(exists.Kind(), KIND_BOOL);
    EXPECT_EQ(RValue_ToReal(&exists), 0.0);

    // A deleted sprite (its slot emptied): nothing happens.
    Call("skeleton_attachment_set", {Str("torso"), Num(-1)});
    part->tpes = nullptr;
    part->frameCount = 0;
    Sprite_Delete(m_plainSprite);
    // The index was valid a moment ago but its sprite is gone: the answer is -1, and the slot
    // stays cleared as it was before the call.
    EXPECT_EQ(Real(Call("skeleton_attachment_set", {Str("torso"), Num(m_plainSprite)})), -1.0);
    EXPECT_EQ(Text(Call("skeleton_attachment_get", {Str("torso")})), "");
}

TEST_F(SkeletonBuiltinsTest, WithoutASkeletonRowsKeepTheirDefaults)
{
    // The instance stays the same and only its sprite changes, so every row below meets an
    // instance without a skeleton.
    m_self->SetSpriteIndex(m_plainSprite);
    EXPECT_EQ(Real(Call("skeleton_animation_set", {Str("swing")})), 0.0);
    EXPECT_EQ(Text(Call("skeleton_animation_get", {})), "");
    EXPECT_EQ(Text(Call("skeleton_skin_get", {})), "");
    // Not the white that a missing slot gives on a real skeleton: -1 tells a script that there is
    // no skeleton at all.
    EXPECT_EQ(Real(Call("skeleton_slot_colour_get", {Str("torso")})), -1.0);
    EXPECT_EQ(Real(Call("skeleton_animation_get_frame", {Num(0)})), -1.0);
    EXPECT_EQ(Elements(Call("skeleton_get_minmax", {})), (std::vector<std::string>{"0", "0", "0", "0"}));
    // A count of 0 and an empty name, the same pair that a polygon index out of range gives on a
    // real skeleton.
    EXPECT_EQ(Elements(Call("skeleton_get_bounds", {Num(0)})), (std::vector<std::string>{"0", "''"}));
    EXPECT_EQ(Elements(Call("skeleton_animation_get_event_frames", {Str("swing"), Str("step")})),
              (std::vector<std::string>{"-1"}));
    EXPECT_EQ(Real(Call("skeleton_get_num_bounds", {})), 0.0);
}

TEST_F(SkeletonBuiltinsTest, BoundsAndEventFramesCarryTheInstancePosition)
{
    ASSERT_EQ(Real(Call("skeleton_get_num_bounds", {})), 1.0);
    const std::vector<std::string> polygon = Elements(Call("skeleton_get_bounds", {Num(0)}));
    // Ten elements: the point count, the name and four points of two numbers each.
    ASSERT_EQ(polygon.size(), 10u);
    EXPECT_EQ(polygon[0], "4");
    EXPECT_EQ(polygon[1], "'hitbox'");
    const std::vector<std::string> box = Elements(Call("skeleton_get_minmax", {}));
    // Left, top, right and bottom in room coordinates: the hit box reaches 5 each way from the
    // instance at (100, 50).
    EXPECT_EQ(box, (std::vector<std::string>{"95", "45", "105", "55"}));
    EXPECT_EQ(Elements(Call("skeleton_get_bounds", {Num(1)})), (std::vector<std::string>{"0", "''"}));
    // At 40 frames a second, frames 4 and 36 are events at 0.1 s and 0.9 s.
    EXPECT_EQ(Elements(Call("skeleton_animation_get_event_frames", {Str("swing"), Str("step")})),
              (std::vector<std::string>{"4", "36"}));
}

TEST_F(SkeletonBuiltinsTest, FindSlotFillsTheListWithTheSlotsAtARoomPoint)
{
    // One list serves all the cases and is never cleared here, so a call that left old names in it
    // would fail the next case.
    const int32_t list = CreateDsList();
    struct Case {
        const char* what;
        double x, y;
        std::vector<std::string> slots;
    };
    const Case cases[] = {
        {"inside the box near its corner, below the torso", 104, 54, {"hit"}},
        {"where the box does not reach", 107, 48, {"torso"}},
        {"far away", 300, 300, {}},
    };
    for (const Case& c : cases) {
        // The row's own result holds no elements; the slots arrive only through the list.
        EXPECT_EQ(Elements(Call("skeleton_find_slot", {Num(c.x), Num(c.y), Num(list)})), std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(ListTexts(list), c.slots) << c.what;
    }
    DS_DestroyList(list);
}

TEST_F(SkeletonBuiltinsTest, SpriteListsCheckTheSpriteFirstThenTheList)
{
    ScriptErrorCapture errors;
    const int32_t list = CreateDsList();
    // The nullptr still means m_self, as Call replaces it.
    Call("skeleton_animation_list", {Num(m_spriteIndex), Num(list)}, nullptr);
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"swing", "left", "pose", "right"}));
    // Emptied between the rows, so that each check sees the output of one row alone.
    DS_GetList(list)->Clear();
    Call("skeleton_slot_list", {Num(m_spriteIndex), Num(list)});
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"torso", "skin", "hit", "hand"}));
    DS_GetList(list)->Clear();
    EXPECT_EQ(Real(Call("skeleton_slot_data", {Num(m_spriteIndex), Num(list)})), 1.0);
    ASSERT_EQ(DS_GetList(list)->Size(), 4);
    // Each element of the list is the number of a map that describes one slot; element 3 is
    // "hand".
    const CDS_Map* hand = DS_GetMap(static_cast<int32_t>(RValue_ToReal(DS_GetList(list)->GetValue(3))));
    EXPECT_EQ(std::string(RValue_StringText(hand->FindText("attachment"))), "(none)");
    EXPECT_EQ(std::string(RValue_StringText(hand->FindText("bone"))), "lower");

    struct Case {
        const char* name;
        const char* error;
    };
    // The expected text for skeleton_slot_data begins with skeleton_slot_map: the name in the
    // message differs from the row's.
    for (const Case c : {Case{"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
                         Case{"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
                         Case{"skeleton_bone_list", "skeleton_bone_list: Sprite is not a Skeleton"},
                         Case{"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"}}) {
        // Cleared before each call, so that an old message cannot pass for a new one.
        errors.Clear();
        // The sprite is refused before the (bad) list is looked at.
        Call(c.name, {Num(m_plainSprite), Num(-5)});
        EXPECT_EQ(errors.LastError(), c.error);
        errors.Clear();
        Call(c.name, {Num(m_spriteIndex), Num(list + 40)});
        EXPECT_EQ(errors.LastError(), "Data structure with index does not exist.") << c.name;
    }
    errors.Clear();
    // The bone exists and only the map index is bad, so the error can only be about the data
    // structure.
    Call("skeleton_bone_data_get", {Str("upper"), Num(-3)});
    EXPECT_EQ(errors.LastError(), "Data structure with index does not exist.");
    DS_DestroyList(list);
}

TEST_F(SkeletonBuiltinsTest, SkinsAreCheckedBeforeTheSkeletonAndInstancesAreRequired)
{
    ScriptErrorCapture errors;
    // A number where the skins' array belongs. The message counts arguments from 1, so this is
    // argument 2.
    Call("skeleton_skin_create", {Str("mix"), Num(3)});
    EXPECT_EQ(errors.LastError(), "skeleton_skin_create argument 2 incorrect type (number) expecting an Array");
    EXPECT_EQ(Real(Call("skeleton_skin_set", {Str("red")})), 1.0);
    EXPECT_EQ(Text(Call("skeleton_skin_get", {})), "red");

    errors.Clear();
    // Called past the Call helper, which would put m_self in place of the null instance.
    RValue none = Builtin_CallRow("skeleton_animation_get", {}, nullptr);
    EXPECT_EQ(errors.LastError(), "skeleton_animation_get() must be called in an instance context");
    RValue_Free(&none);
}

}  // namespace

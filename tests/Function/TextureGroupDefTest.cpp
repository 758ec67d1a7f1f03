// Tests the texture-group definition reader: script structs laid out as sprites, with every message and default it has.
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/SpriteInfoBuiltins.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sprite/TextureGroupDef.h"
#include "Harness/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds texture-group definitions as script structs and checks what the reader makes of them.
// Small helpers turn C++ values into script numbers, texts, arrays and structs, which nest into a
// definition that goes to TextureGroupDef_Read together with the fixture's group of two textures.
// The tests then look up the sprites by name and check their frames, masks, nine-slice data and
// sequences, along with the messages printed. The last test goes the other way and reads a defined
// sprite back through F_SpriteGetInfo. Nothing roots the structs, so the collector stays off while
// a test runs.
RValue Num(double value)
{
    return RValue_MakeReal(value);
}

RValue Text(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetStringConst(&value, text);
    return value;
}

// Elements are stored at indexes from 0 up, so the script array has the order and length of the
// vector. An empty vector leaves the new array empty.
RValue Arr(const std::vector<RValue>& elements)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, GC_GetContextOrGlobal());
    for (size_t k = 0; k < elements.size(); ++k) {
        RValue_SetIndexed(&array, &elements[k], nullptr, static_cast<int32_t>(k));
    }
    return array;
}

// A struct whose variables are made in the order given.
RValue Obj(const std::vector<std::pair<const char*, RValue>>& members)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    for (const auto& [name, value] : members) {
        // The pairs are const here and AddValue takes a pointer to a value it may change, so it
        // gets a local copy.
        RValue copy = value;
        object->AddValue(name, &copy);
    }
    RValue result = RValue_MakeUndefined();
    RValue_SetObject(&result, object);
    return result;
}

// Wraps the named sprite structs in the one top-level key that the reader accepts.
RValue Sprites(const std::vector<std::pair<const char*, RValue>>& sprites)
{
    return Obj({{"sprites", Obj(sprites)}});
}

// One array element stands for one byte of a collision mask, eight pixels wide. Mask(2, 0x81) is
// the array 129, 129.
RValue Mask(int bytes, double value)
{
    return Arr(std::vector<RValue>(static_cast<size_t>(bytes), Num(value)));
}

// The first member texture of the test group.
constexpr int32_t kFirstTexture = 41;

// Gives each test an empty sprite table and a fresh group whose textures are 41 and 42, so a
// frame's "tp" of 0 means 41 and of 1 means 42.
class TextureGroupDefTest : public testing::Test {
public:
    void SetUp() override
    {
        // Saved before it is switched off, so that TearDown can put back whatever state was found.
        m_collector = GC_GetState().enabled;
        // The definitions are not rooted anywhere: nothing may collect them while they are read.
        GC_GetState().enabled = false;
        Sprite_Init();
        m_group = TextureGroup_Alloc(&m_groupIndex);
        ASSERT_NE(m_group, nullptr);
        m_group->textures = {kFirstTexture, 42};
    }
    void TearDown() override
    {
        TextureGroup_Delete(m_groupIndex);
        // Sprites made by a test live in the global table, so it is emptied here too, or later
        // tests would find them.
        Sprite_Init();
        GC_GetState().enabled = m_collector;
    }

    // The sprite the reader made of the named definition.
    CSprite* Made(const char* name) { return Sprite_Get(Sprite_Find(name)); }
    // Reads eleven 16-bit values in a row beginning at the entry's x, with y second and the
    // texture last. This depends on TPageEntry keeping those fields adjacent and in that order;
    // moving or widening one changes what the comparisons below see.
    static std::vector<int16_t> Fields(const TPageEntry* entry)
    {
        const int16_t* values = &entry->x;
        return std::vector<int16_t>(values, values + 11);
    }
    // Tells whether a pixel is set in a packed mask, where the leftmost pixel of each byte is its
    // highest bit. For x = 9 in row 0 the byte is 9 / 8 = 1 and the bit is 0x80 >> 1 = 0x40.
    static bool Bit(const CSprite* sprite, int mask, int x, int y)
    {
        const int64_t rowBytes = sprite->MaskRowBytes();
        return (sprite->ownedMasks[mask].bits[y * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
    }

    TextureGroupInfo* m_group = nullptr;
    // Set by TextureGroup_Alloc and needed again to delete the group.
    int32_t m_groupIndex = -1;
    bool m_collector = true;
};

TEST_F(TextureGroupDefTest, DefinitionsMakeSprites)
{
    // One definition with what is expected of it. A definition is a function, so its structs are
    // built when its turn comes, after the sprite table was reset. The result is what the reader
    // returns, and printed messages do not make it false: in this table just the unknown top-level
    // key does.
    struct Case {
        const char* what;
        std::function<RValue()> definition;
        bool result;
        std::vector<std::string> messages;  // printed
        std::function<void(TextureGroupDefTest&)> check;
        // Messages of different sprites or keys come in the order of the structs' variable tables.
        bool ordered = true;
    };
    const Case cases[] = {
        {"an empty definition", [] { return Obj({}); }, true, {},
         [](TextureGroupDefTest& t) { EXPECT_TRUE(t.m_group->sprites.empty()); }},
        {"a top-level key other than sprites", [] { return Obj({{"sprites", Obj({})}, {"frames", Num(1)}}); }, false,
         {"unknown texture group style key frames"},
         [](TextureGroupDefTest&) { EXPECT_EQ(Sprite_Count(), 0); }},
        {"one empty frame at the sprite's size",
         [] { return Sprites({{"spr_a", Obj({{"width", Num(64)}, {"height", Num(32)}, {"frames", Arr({Obj({})})}})}}); },
         true, {},
         [](TextureGroupDefTest& t) {
             // An empty frame struct takes everything from the sprite or from defaults.
             CSprite* s = t.Made("spr_a");
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(t.m_group->sprites, std::vector<int32_t>{s->index});
             ASSERT_EQ(s->frameCount, 1);
             // Position 0, 0; the 64 by 32 of the sprite in each size pair; and the group's first
             // texture, since no "tp" was given.
             EXPECT_EQ(Fields(s->tpes[0]), (std::vector<int16_t>{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, kFirstTexture}));
             // The sides are inclusive pixel positions, so the default right side is 64 - 1 = 63
             // and the bottom is 32 - 1 = 31.
             EXPECT_EQ(std::vector<float>(s->bbox, s->bbox + 4), (std::vector<float>{0, 0, 63, 31}));
             EXPECT_EQ(s->collisionKind, SPRITE_COLLISION_RECTANGLE);
             EXPECT_EQ(s->ownsTpes, 1);
             // With neither messages nor frame timing in the definition, no sequence is made.
             EXPECT_EQ(s->sequence, nullptr);
         }},
        {"reversed sides and no width, a number among the frames",
         [] {
             // The left side 10 is greater than the right side 2, so the reader has to swap them.
             // The number in the frames array is passed over without a message, which leaves one
             // frame.
             return Sprites({{"spr_b", Obj({{"bbox_left", Num(10)}, {"bbox_right", Num(2)}, {"rotated_bounds", Num(1)},
                                            {"frames", Arr({Num(1), Obj({{"tp", Num(1)}, {"y", Num(3)}})})}})}});
         },
         true, {},
         [](TextureGroupDefTest& t) {
             CSprite* s = t.Made("spr_b");
             EXPECT_EQ(s->bbox[BOX_LEFT], 2.0f);
             EXPECT_EQ(s->bbox[BOX_RIGHT], 10.0f);
             // A width that is not given stays -1, and the sizes of the frame below take over that
             // -1 as well.
             EXPECT_EQ(s->width, -1);
             EXPECT_EQ(s->collisionKind, SPRITE_COLLISION_ROTATED_RECTANGLE);
             ASSERT_EQ(s->frameCount, 1);
             EXPECT_EQ(Fields(s->tpes[0]), (std::vector<int16_t>{0, 3, -1, -1, 0, 0, -1, -1, -1, -1, 42}));
         }},
        {"a texture index outside the group",
         [] { return Sprites({{"spr_c", Obj({{"frames", Arr({Obj({{"tp", Num(7)}})})}})}}); }, true,
         {"sprite \"spr_c\" frame texture index 7 is outside the group's 2 textures"},
         [](TextureGroupDefTest& t) { EXPECT_EQ(t.Made("spr_c")->tpes[0]->texture, kFirstTexture); }},
        {"fewer masks than frames",
         [] {
             // At 8 by 2 pixels a mask has one byte per row and two rows, so 2 bytes. The second
             // mask has 3 and is reported, and a third mask is missing for the third frame.
             return Sprites({{"spr_m", Obj({{"width", Num(8)}, {"height", Num(2)},
                                            {"frames", Arr({Obj({}), Obj({}), Obj({})})},
                                            {"collision_masks", Arr({Mask(2, 0x81), Mask(3, 0xFF)})}})}});
         },
         true,
         {"error unexpected number of masks for sprite \"spr_m\" expected 3 got 2",
          "error unexpected size of mask 1 for sprite \"spr_m\" expected 2 got 3"},
         [](TextureGroupDefTest& t) {
             CSprite* s = t.Made("spr_m");
             // There is still one mask per frame: the wrongly sized one keeps its leading bytes,
             // and the missing one is added with its bits clear.
             ASSERT_EQ(s->ownedMaskCount, 3);
             EXPECT_EQ(s->separateMasks, 1);
             EXPECT_EQ(s->ownedMasks[0].bits[1], 0x81);
             EXPECT_EQ(s->ownedMasks[1].bits[1], 0xFF);
             EXPECT_EQ(s->ownedMasks[2].bits[0], 0);
             // Frame numbers wrap around the mask count: 4 % 3 = 1.
             EXPECT_EQ(s->GetCollisionMask(4), s->ownedMasks[1].bits);
         }},
        {"one mask for three frames, and an element that is no array",
         [] {
             // The number is reported and dropped, which leaves one mask for three frames. Unlike
             // two masks for three frames, that is no mismatch, because a single mask is shared by
             // all of them.
             return Sprites({{"spr_s", Obj({{"width", Num(8)}, {"height", Num(1)},
                                            {"frames", Arr({Obj({}), Obj({}), Obj({})})},
                                            {"collision_masks", Arr({Mask(1, 0x0F), Num(3)})}})}});
         },
         true, {"sprite \"spr_s\" collision_masks element 1 should be an array"},
         [](TextureGroupDefTest& t) {
             CSprite* s = t.Made("spr_s");
             ASSERT_EQ(s->ownedMaskCount, 1);
             EXPECT_EQ(s->separateMasks, 0);
             EXPECT_EQ(s->ownedMasks[0].bits[0], 0x0F);
         }},
        {"an inscribed ellipse",
         [] { return Sprites({{"spr_e", Obj({{"width", Num(10)}, {"height", Num(10)}, {"bbox_kind", Num(2)}})}}); },
         true, {},
         [](TextureGroupDefTest& t) {
             // The corners lie outside the ellipse, while the middle and the midpoint of the left
             // side lie inside. Column 9 also checks the second byte of a row. The mask is made
             // although the sprite has no frames.
             CSprite* s = t.Made("spr_e");
             ASSERT_EQ(s->ownedMaskCount, 1);
             EXPECT_FALSE(Bit(s, 0, 0, 0));
             EXPECT_TRUE(Bit(s, 0, 4, 4));
             EXPECT_TRUE(Bit(s, 0, 0, 4));
             EXPECT_FALSE(Bit(s, 0, 9, 0));
         }},
        {"a rectangle mask and a skeleton mask",
         [] {
             return Sprites({{"spr_r", Obj({{"width", Num(4)}, {"height", Num(3)}, {"bbox_kind", Num(1)}})},
                             {"spr_k", Obj({{"bbox_kind", Num(4)}, {"width", Num(2)}, {"height", Num(2)}})}});
         },
         true, {"error unable to set a spine collision for sprite \"spr_k\""},
         [](TextureGroupDefTest& t) {
             CSprite* s = t.Made("spr_r");
             ASSERT_EQ(s->ownedMaskCount, 1);
             // Four pixels round up to one byte per row, and three rows make 3 bytes.
             EXPECT_EQ(s->ownedMasks[0].size, 3u);
             EXPECT_EQ(s->ownedMasks[0].bits[2], 0);
             // The skeleton request prints an error, yet that sprite is made and listed in the
             // group like the other.
             EXPECT_EQ(t.m_group->sprites.size(), 2u);
         }},
        {"boxes that cannot have masks",
         [] {
             // The size in the second message comes from inclusive sides: 0 to 1000000 is 1000001
             // pixels, so (1000001 + 7) / 8 = 125001 bytes per row, times 1000001 rows =
             // 125001125001 bytes.
             return Sprites({{"spr_inf", Obj({{"bbox_right", Num(INFINITY)}, {"bbox_kind", Num(1)}})},
                             {"spr_big", Obj({{"bbox_right", Num(1e6)}, {"bbox_bottom", Num(1e6)}, {"bbox_kind", Num(1)}})}});
         },
         true,
         {"error the bounding box of sprite \"spr_inf\" is not finite: no collision mask",
          "error the collision mask of sprite \"spr_big\" is too large (125001125001 bytes)"},
         [](TextureGroupDefTest& t) {
             // Both sprites exist in spite of the errors; they just have no mask.
             EXPECT_EQ(t.Made("spr_inf")->ownedMasks, nullptr);
             EXPECT_EQ(t.Made("spr_big")->ownedMasks, nullptr);
         },
         false},
        {"nine-slice settings and entries of the wrong kind",
         [] {
             // Holds one unknown key at each of two levels, a frames entry that is no array, and a
             // sprite that is no struct. Each is reported and skipped, and the rest of spr_n is
             // still read.
             return Sprites({{"spr_n", Obj({{"nineslice", Obj({{"left", Num(4)}, {"tilemode_centre", Num(1)}, {"mode", Num(1)}})},
                                            {"frames", Num(2)}, {"colour", Num(1)}})},
                             {"spr_x", Num(5)}});
         },
         true,
         {"unknown nineslice definition key \"mode\" for sprite \"spr_n\"",
          "sprite \"spr_n\" frames entry should be an array", "unknown sprite definition key \"colour\" for sprite \"spr_n\"",
          "sprite definition for \"spr_x\" must be a struct"},
         [](TextureGroupDefTest& t) {
             const CNineSliceData* n = t.Made("spr_n")->nineSlice;
             ASSERT_NE(n, nullptr);
             EXPECT_EQ(n->left, 4);
             // A side that is not given is -1, and the nine-slice is enabled although the
             // definition has no key for that. The centre tile mode is stored at index 4.
             EXPECT_EQ(n->top, -1);
             EXPECT_EQ(n->enabled, 1);
             EXPECT_EQ(n->tilemode[4], 1);
             EXPECT_EQ(Sprite_Find("spr_x"), -1);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the sprite table is emptied for each. The group itself
        // is not, so the counts checked on its sprite list also depend on earlier cases leaving
        // nothing in it.
        Sprite_Init();
        const RValue definition = c.definition();
        // Created inside the loop, so each case sees its own output and none from the case before.
        ConsoleCapture debug(&DebugConsole);
        EXPECT_EQ(TextureGroupDef_Read(m_group, &definition), c.result);
        std::vector<std::string> expected;
        for (const std::string& message : c.messages) {
            // The table leaves out the newline that each captured line ends with.
            expected.push_back(message + "\n");
        }
        std::vector<std::string> printed = debug.Lines();
        // Sorting both sides ignores the order but still catches a missing, extra or repeated
        // message.
        if (!c.ordered) {
            std::sort(printed.begin(), printed.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(printed, expected);
        if (!debug.Lines().empty()) {
            // Uses the captured lines instead of the copy above, since sorting that copy can lose
            // which message came last. Cases that print nothing are left out.
            EXPECT_EQ(TextureGroupDef_LastMessage() + std::string("\n"), debug.Lines().back());
        }
        c.check(*this);
    }
}

TEST_F(TextureGroupDefTest, MessagesAndFrameTimingReadWithDefaults)
{
    // This test calls the two small readers directly and never TextureGroupDef_Read, so it interns
    // the keys they look up itself.
    TextureGroupDef_InternKeys();
    TextureGroupMessage message;
    const RValue said = Obj({{"frame", Num(2)}, {"message", Text("go")}});
    TextureGroupDef_ReadMessage(&message, &said, "spr");
    EXPECT_EQ(message.frame, 2.0);
    EXPECT_EQ(message.message, "go");
    TextureGroupFrameInfo info;
    // Has the image index alone, so the frame falls back to 0 and the duration to 1.
    const RValue partial = Obj({{"image_index", Num(3)}});
    TextureGroupDef_ReadFrameInfo(&info, &partial, "spr");
    EXPECT_EQ(info.frame, 0.0);
    EXPECT_EQ(info.duration, 1.0);
    EXPECT_EQ(info.imageIndex, 3);
    // The id kept for the enum value must be the one that script code gets for the same name.
    EXPECT_EQ(TextureGroupDef_KeyId(TGKEY_BBOX_KIND), Code_Variable_FindAny(nullptr, "bbox_kind"));
}

TEST_F(TextureGroupDefTest, MessagesAndFrameTimingGiveTheSpriteALoopingSequence)
{
    auto message = [](double frame, const char* text) { return Obj({{"frame", Num(frame)}, {"message", Text(text)}}); };
    // Arguments in order: the start of the key, how long it lasts, and the image it shows.
    auto timing = [](double frame, double duration, double image) {
        return Obj({{"frame", Num(frame)}, {"duration", Num(duration)}, {"image_index", Num(image)}});
    };
    const RValue frames = Arr({Obj({}), Obj({}), Obj({})});
    // In spr_m the messages form three runs: a and b at 1.5, c at 0, d at 1.5 again. The last run
    // is refused because 1.5 is taken. In spr_f the third timing entry starts at 2 like the second
    // and is refused in the same way.
    const RValue definition = Sprites({
        {"spr_m", Obj({{"width", Num(8)}, {"height", Num(4)}, {"frames", frames},
                       {"messages", Arr({message(1.5, "a"), message(1.5, "b"), message(0, "c"), message(1.5, "d")})}})},
        {"spr_f", Obj({{"width", Num(8)}, {"height", Num(4)}, {"frames", frames},
                       {"frame_info", Arr({timing(0, 2, 2), timing(2, 1, 0), timing(2, 5, 1)})}})},
    });
    ASSERT_TRUE(TextureGroupDef_Read(m_group, &definition));

    const CSequence* withMessages = Made("spr_m")->sequence;
    ASSERT_NE(withMessages, nullptr);
    EXPECT_EQ(withMessages->loopmode, SEQUENCE_LOOP_REPEAT);
    // Three frames of one unit each.
    EXPECT_EQ(withMessages->length, 3.0f);
    EXPECT_EQ(withMessages->height, 4.0f);
    // Runs of messages at one frame make one keyframe; a later run at a used frame is refused.
    const auto* events = withMessages->messageEventKeyframes;
    // The keyframes are ordered by frame, not by definition: c at 0 comes before a and b at 1.5.
    ASSERT_EQ(events->GetCount(), 2);
    EXPECT_EQ(events->At(0)->frame, 0.0f);
    const CMessageEventKey* pair = events->At(1)->GetFirstChannel();
    ASSERT_EQ(pair->eventCount, 2);
    EXPECT_STREQ(pair->events[0], "a");
    EXPECT_STREQ(pair->events[1], "b");
    EXPECT_EQ(pair->channel, 1);
    // Without frame timing each frame lasts one unit.
    auto* perFrame = static_cast<CSequenceSpriteFramesTrack*>(withMessages->firstTrack);
    // Has to hold before the cast pointer is used any further, since static_cast does not check
    // the track's real type.
    ASSERT_EQ(perFrame->type, SEQUENCE_TRACK_SPRITE_FRAMES);
    EXPECT_EQ(perFrame->GetKeyframeCount(), 3);
    EXPECT_FLOAT_EQ(perFrame->GetImageIndexAt(2.5f), 2.5f);

    const CSequence* timed = Made("spr_f")->sequence;
    ASSERT_NE(timed, nullptr);
    // The keyframe list exists even without messages; it is just empty.
    EXPECT_EQ(timed->messageEventKeyframes->GetCount(), 0);
    auto* keys = static_cast<CSequenceSpriteFramesTrack*>(timed->firstTrack);
    EXPECT_EQ(keys->GetKeyframeCount(), 2);
    // Time 1 is halfway through the first key, which lasts 2, and the result 1.0 is midway between
    // its image 2 and the next key's image 0.
    EXPECT_FLOAT_EQ(keys->GetImageIndexAt(1.0f), 1.0f);
    // Halfway through the last key, which runs from 2 to 3 and shows image 0, the result is 0.5.
    EXPECT_FLOAT_EQ(keys->GetImageIndexAt(2.5f), 0.5f);
}

// sprite_get_info of a defined sprite: one key's value, or null when the struct lacks it.
const RValue* InfoKey(const RValue& info, const char* key)
{
    // Returning null for anything but an object lets a check tell a missing key from one that is
    // present but undefined.
    return info.Kind() == KIND_OBJECT ? info.obj->FindVarByName(key) : nullptr;
}

TEST_F(TextureGroupDefTest, SpriteInfoReadsTheDefinedSpriteBack)
{
    auto message = [](double frame, const char* text) { return Obj({{"frame", Num(frame)}, {"message", Text(text)}}); };
    const RValue definition = Sprites({
        {"spr_info", Obj({{"width", Num(8)}, {"height", Num(4)}, {"xoffset", Num(3)},
                          {"frames", Arr({Obj({{"x", Num(5)}}), Obj({{"x", Num(13)}, {"tp", Num(1)}})})},
                          {"nineslice", Obj({{"left", Num(2)}})},
                          {"messages", Arr({message(2, "a"), message(2, "b")})}})},
        {"spr_empty", Obj({{"width", Num(8)}, {"height", Num(4)}})},
    });
    ASSERT_TRUE(TextureGroupDef_Read(m_group, &definition));
    const CSprite* sprite = Made("spr_info");
    RValue index = RValue_MakeReal(sprite->index);
    RValue info = RValue_MakeUndefined();
    // Calls the built-in directly, with the sprite's index as its single argument and null for the
    // two pointers before the count.
    F_SpriteGetInfo(info, nullptr, nullptr, 1, &index);
    ASSERT_EQ(info.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    // The shared keys are the definitions' own variable ids.
    EXPECT_EQ(info.obj->FindVar(TextureGroupDef_KeyId(TGKEY_XOFFSET))->real, 3.0);
    EXPECT_EQ(RValue_ToInt32(InfoKey(info, "width")), 8);
    EXPECT_STREQ(RValue_StringText(InfoKey(info, "name")), "spr_info");
    EXPECT_EQ(RValue_ToInt32(InfoKey(info, "num_subimages")), 2);
    EXPECT_EQ(RValue_ToInt32(InfoKey(info, "type")), 0);
    EXPECT_EQ(InfoKey(info, "transparent")->Kind(), static_cast<uint32_t>(KIND_BOOL));
    // The key is missing altogether here, whereas the lists of spr_empty further down are present
    // and undefined.
    EXPECT_EQ(InfoKey(info, "bones"), nullptr);
    const RValue* frames = InfoKey(info, "frames");
    ASSERT_EQ(frames->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(RefArray_Length(frames->arr), 2);
    const RValue* second = RefArray_ElementAt(frames->arr, 1);
    EXPECT_EQ(RValue_ToInt32(InfoKey(*second, "x")), 13);
    // The group's second texture, picked by "tp" 1 in the definition: the info gives the texture
    // itself, not the index within the group.
    EXPECT_EQ(RValue_ToInt32(InfoKey(*second, "texture")), 42);
    // The nine-slice object itself: changing it changes the sprite.
    EXPECT_EQ(InfoKey(info, "nineslice")->obj, reinterpret_cast<KVObjectBase*>(sprite->nineSlice));
    // Two messages at one frame: two structs with that frame.
    const RValue* messages = InfoKey(info, "messages");
    ASSERT_EQ(messages->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(RefArray_Length(messages->arr), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const RValue* entry = RefArray_ElementAt(messages->arr, i);
        EXPECT_EQ(RValue_ToReal(InfoKey(*entry, "frame")), 2.0);
        EXPECT_STREQ(RValue_StringText(InfoKey(*entry, "message")), i == 0 ? "a" : "b");
    }
    const RValue* timing = InfoKey(info, "frame_info");
    ASSERT_EQ(timing->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    // The definition gave no frame timing. The messages alone caused a sequence, whose default
    // track has one key per frame, so entry 1 shows image 1.
    EXPECT_EQ(RValue_ToInt32(InfoKey(*RefArray_ElementAt(timing->arr, 1), "image_index")), 1);
    // Frees the struct before info is used for the next result. The pointers taken from it above
    // must not be used after this.
    RValue_Free(&info);

    // No frames: the number 0, not an empty array; no sequence: undefined lists.
    RValue emptyIndex = RValue_MakeReal(Made("spr_empty")->index);
    F_SpriteGetInfo(info, nullptr, nullptr, 1, &emptyIndex);
    EXPECT_EQ(InfoKey(info, "frames")->Kind(), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(InfoKey(info, "frames")->real, 0.0);
    EXPECT_EQ(InfoKey(info, "messages")->Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(InfoKey(info, "frame_info")->Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(InfoKey(info, "nineslice")->Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    RValue_Free(&info);

    // A slot in range without a sprite leaves the result as it was.
    ASSERT_TRUE(Sprite_Delete(Made("spr_empty")->index));
    // A number the checks above never got as a result, so that a write by the call would show.
    RValue untouched = RValue_MakeReal(-5);
    F_SpriteGetInfo(untouched, nullptr, nullptr, 1, &emptyIndex);
    EXPECT_EQ(untouched.real, -5.0);
}

}  // namespace

// Maps and lists as JSON: nested marks both ways, markers of values JSON cannot carry, parse failures.
#include "DsTestSupport.h"

#include <cmath>

#include "Files/IO/Json/JsonConvert.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Platform/MemoryManager.h"

using DsJsonTest = DsTest;

namespace {

std::string Encode(int32_t map)
{
    char* text = nullptr;
    JSON_EncodeDsMap(map, &text);
    std::string encoded = text != nullptr ? text : "<none>";
    if (text != nullptr) {
        MEMORY_FREE(text);
    }
    return encoded;
}

}  // namespace

TEST_F(DsJsonTest, NestedMarksBecomeObjectsAndArraysAndComeBackMarked)
{
    const int32_t map = Create("ds_map_create", {Num(1)});
    const int32_t list = Create("ds_list_create");
    const int32_t inner = Create("ds_map_create");
    Call("ds_list_add", {Num(list), Num(1), Str("two")});
    Call("ds_map_add", {Num(inner), Str("deep"), RValue_MakeBool(true)});
    Call("ds_map_add", {Num(map), Str("n"), Num(0.5)});
    // The list and the inner map are added through calls that mark them as nested. The encoder
    // then writes their contents instead of their index numbers.
    Call("ds_map_add_list", {Num(map), Str("l"), Num(list)});
    Call("ds_map_add_map", {Num(map), Str("m"), Num(inner)});
    // Two conversions happen here: the numeric key 3 becomes the member name "3", and NaN, which
    // JSON has no number for, is written as a marker string.
    Call("ds_map_add", {Num(map), Num(3), Num(std::nan(""))});
    // 2 to the power 53 plus 1 is the first whole number a double cannot hold, so it travels as a
    // marker with hexadecimal digits, 20000000000001.
    Call("ds_map_add", {Num(map), Str("big"), RValue_MakeInt64((1ll << 53) + 1)});
    const std::string text = Encode(map);
    EXPECT_EQ(text, "{\"n\":0.5,\"l\":[1.0,\"two\"],\"m\":{\"deep\":true},\"3\":\"@@nan$$\",\"big\":\"@i64@20000000000001$i64$\"}");

    // A target of -1 asks for a new map, whose index is returned.
    const int32_t copy = JSON_DecodeToDsMap(text.c_str(), -1);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(Call("ds_map_is_list", {Num(copy), Str("l")}).value.real, 1.0);
    EXPECT_EQ(Call("ds_map_is_map", {Num(copy), Str("m")}).value.real, 1.0);
    // The index is read before the map is destroyed, because the last check needs it to look up
    // the slot afterwards.
    const int32_t decodedList = static_cast<int32_t>(Real("ds_map_find_value", {Num(copy), Str("l")}));
    EXPECT_EQ(Text("ds_list_find_value", {Num(decodedList), Num(1)}), "two");
    EXPECT_TRUE(std::isnan(Real("ds_map_find_value", {Num(copy), Str("3")})));
    Owned big = Call("ds_map_find_value", {Num(copy), Str("big")});
    EXPECT_EQ(big.value.Kind(), static_cast<uint32_t>(KIND_INT64));
    // The comparison uses the 64-bit field, as a double would round the value to 2 to the power 53
    // and hide a lost bit.
    EXPECT_EQ(big.value.i64, (1ll << 53) + 1);
    // Destroying the decoded map takes its nested structures with it.
    Call("ds_map_destroy", {Num(copy)});
    EXPECT_EQ(DS_Table(DS_KIND_LIST).Get(decodedList), nullptr);
}

TEST_F(DsJsonTest, DecodingIntoAMapAddsMembersAndBadTextsGiveMinusOne)
{
    const int32_t map = Create("ds_map_create");
    Call("ds_map_add", {Num(map), Str("kept"), Num(1)});
    // Decoding into an existing map returns -1 even when it succeeds, so the result cannot tell
    // success from failure. The contents checked next do that.
    EXPECT_EQ(JSON_DecodeToDsMap("{\"kept\":2,\"new\":3}", map), -1);
    EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("kept")}), 1.0) << "an existing key keeps its value";
    EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("new")}), 3.0);
    // With no target map, -1 does mean failure, both for broken text and for a null pointer.
    EXPECT_EQ(JSON_DecodeToDsMap("{not json", -1), -1);
    EXPECT_EQ(JSON_DecodeToDsMap(nullptr, -1), -1);
    EXPECT_EQ(Encode(-1), "<none>");
    // A list that contains itself writes null where it repeats.
    const int32_t list = Create("ds_list_create");
    const int32_t holder = Create("ds_map_create");
    Call("ds_list_add", {Num(list), Num(list)});
    // The element is the list's own index, and the mark makes the encoder follow it as a nested
    // list.
    Call("ds_list_mark_as_list", {Num(list), Num(0)});
    Call("ds_map_add_list", {Num(holder), Str("loop"), Num(list)});
    EXPECT_EQ(Encode(holder), "{\"loop\":[null]}");
}

TEST_F(DsJsonTest, ReferenceTextsComeBackAsLiveReferencesOrMissingOnes)
{
    const int32_t map = Create("ds_map_create");
    const int32_t grid = Create("ds_grid_create", {Num(1), Num(1)});
    Call("ds_map_add", {Num(map), Str("g"), Ref(DS_TAG_GRID, grid)});
    // No list 5 exists. Encoding writes the reference all the same, and only decoding looks for
    // its target.
    Call("ds_map_add", {Num(map), Str("gone"), Ref(DS_TAG_LIST, 5)});
    const std::string text = Encode(map);
    EXPECT_EQ(text, "{\"g\":\"@ref ds_grid(0)\",\"gone\":\"@ref ds_list(5)\"}");
    const int32_t copy = JSON_DecodeToDsMap(text.c_str(), -1);
    Owned live = Call("ds_map_find_value", {Num(copy), Str("g")});
    ASSERT_EQ(live.value.Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(live.value.i64, RValue_RefPayload(DS_TAG_GRID, grid));
    Owned gone = Call("ds_map_find_value", {Num(copy), Str("gone")});
    // A reference whose target is missing keeps its type tag and gets index -1, so it can still be
    // told from undefined.
    EXPECT_EQ(gone.value.i64, RValue_RefPayload(DS_TAG_LIST, -1));
    // An unknown type name or a missing opening bracket gives undefined, but a missing closing
    // bracket still gives a reference.
    const struct {
        const char* text;
        uint32_t kind;
    } others[] = {{"@ref nothing(1)", KIND_UNDEFINED}, {"@ref ds_grid", KIND_UNDEFINED}, {"@ref ds_grid(0", KIND_REF}};
    for (const auto& o : others) {
        Owned v;
        JSON_ParseRefText(&v.value, o.text);
        EXPECT_EQ(v.value.Kind(), o.kind) << o.text;
    }
}

TEST_F(DsJsonTest, AssetReferenceTextsNameALiveAssetOfTheirOwnType)
{
    Sprite_Init();
    const int32_t sprite = Sprite_AddNew("spr_json_ref");
    // The tag is a base plus the asset type, so a sprite and an object with the same index have
    // different payloads. That lets the cases tell a wrong type from a wrong index.
    const uint32_t spriteTag = ASSET_REF_TAG_BASE + ASSET_TYPE_SPRITE;
    const uint32_t objectTag = ASSET_REF_TAG_BASE + ASSET_TYPE_OBJECT;
    const struct {
        const char* text;
        uint32_t tag;
        int32_t index;
    } cases[] = {
        {"@ref sprite(spr_json_ref)", spriteTag, sprite},
        {"@ref sprite(spr_nowhere)", spriteTag, -1},
        {"@ref object(spr_json_ref)", objectTag, -1},  // the name is a sprite's, not an object's
    };
    for (const auto& c : cases) {
        Owned v;
        JSON_ParseRefText(&v.value, c.text);
        ASSERT_EQ(v.value.Kind(), static_cast<uint32_t>(KIND_REF)) << c.text;
        EXPECT_EQ(v.value.i64, RValue_RefPayload(c.tag, c.index)) << c.text;
    }
    ASSERT_TRUE(Sprite_Delete(sprite));
    Owned gone;
    JSON_ParseRefText(&gone.value, "@ref sprite(spr_json_ref)");
    // The name stops resolving once its sprite is deleted, and the text then decodes to the sprite
    // tag with index -1.
    EXPECT_EQ(gone.value.i64, RValue_RefPayload(spriteTag, -1));
    Sprite_Init();
}

// The resource family's rows in their fixed place and order, asset lookups by name, reference and type, and the asset tag built-ins.
#include "ResourceTestSupport.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Builtins/AssetBuiltins.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Room/Room.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Tags/TagManager.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using builtin_test::Array;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Checks the resource built-ins by their place in the function table, by what they find and by
// what they change. The table tests use this fixture, which empties the shared table on both sides
// of a test, and do the registering themselves. The lookup and tag tests plant objects, rooms,
// paths and scripts, call the built-ins through Resource_Call and compare the answers with the
// planted indexes or with direct calls such as Asset_FindByName. Misuse is read from a script
// error capture or a console capture, depending on how the built-in reports it. The texture log
// test at the end stands apart and sets up its own group and log flags.
class ResourceFamilyOrderTest : public testing::Test {
protected:
    void SetUp() override { Function_FreeAll(); }
    void TearDown() override { Function_FreeAll(); }
};

TEST_F(ResourceFamilyOrderTest, OneHundredNinetyThreeRowsInOrderWithTheirCounts)
{
    InitTDLFunctions();
    const std::span<const BuiltinEntry> table = Function_Resource_Table();
    ASSERT_EQ(table.size(), 193u);
    // The start of the family is looked up by name, so families registered before it may grow
    // without breaking this test. The check below has to stop the test on a miss, because the
    // loops add to this number.
    const int32_t first = Function_FindBuiltin("sprite_exists");
    ASSERT_GE(first, 0);
    // The first pass compares the registered records with the family's own table, which shows that
    // no other row was put between them. It can't notice a change made to the table itself; the
    // written list further down does that.
    for (size_t i = 0; i < table.size(); ++i) {
        const FunctionRecord* record = Function_GetRecord(first + static_cast<int32_t>(i));
        ASSERT_NE(record, nullptr);
        ASSERT_STREQ(record->name, table[i].name) << "consecutive, in table order";
    }
    struct Row {
        const char* name;
        // The count as registered, which isn't the limit a built-in keeps: asset_add_tags stands
        // here with 2, yet the tag tests also pass it a type as third argument. Some rows, such as
        // script_execute, carry -1 instead of a count.
        int32_t count;
    };
    // Every row in its place: the family's numbers never shift.
    const Row rows[] = {
        {"sprite_exists", 1}, {"sprite_get_name", 1}, {"sprite_get_number", 1}, {"sprite_get_width", 1},
        {"sprite_get_height", 1}, {"sprite_get_xoffset", 1}, {"sprite_get_yoffset", 1},
        {"sprite_get_bbox_mode", 1}, {"sprite_get_bbox_left", 1}, {"sprite_get_bbox_right", 1},
        {"sprite_get_bbox_top", 1}, {"sprite_get_bbox_bottom", 1}, {"sprite_collision_mask", 9},
        {"sprite_set_cache_size", 2}, {"sprite_set_cache_size_ext", 3}, {"font_set_cache_size", 2},
        {"sprite_get_tpe", 2}, {"sprite_set_offset", 3}, {"sprite_set_bbox_mode", 2}, {"sprite_set_bbox", 5},
        {"sprite_set_alpha_from_sprite", 2}, {"sprite_add", 6}, {"sprite_add_ext", 5},
        {"sprite_create_from_surface", 9}, {"sprite_add_from_surface", 8}, {"sprite_replace", 7},
        {"sprite_save_strip", 2}, {"sprite_delete", 1}, {"sprite_duplicate", 1}, {"sprite_assign", 2},
        {"sprite_merge", 2}, {"sprite_save", 3}, {"sprite_prefetch", 1}, {"sprite_prefetch_multi", 1},
        {"sprite_flush", 1}, {"sprite_flush_multi", 1}, {"sprite_set_speed", 3}, {"sprite_get_speed_type", 1},
        {"sprite_get_speed", 1}, {"sprite_get_nineslice", 1}, {"sprite_set_nineslice", 2},
        {"sprite_nineslice_create", 0}, {"texture_is_ready", 1}, {"texture_prefetch", 1}, {"texture_flush", 1},
        {"texturegroup_get_textures", 1}, {"texturegroup_get_sprites", 1}, {"texturegroup_get_fonts", 1},
        {"texturegroup_get_tilesets", 1}, {"texturegroup_get_names", 0}, {"texturegroup_load", -1},
        {"texturegroup_unload", 1}, {"texturegroup_get_status", 1}, {"texturegroup_set_mode", -1},
        {"texturegroup_exists", 1}, {"texture_debug_messages", 1}, {"font_exists", 1}, {"font_get_name", 1},
        {"font_get_fontname", 1}, {"font_get_size", 1}, {"font_get_bold", 1}, {"font_get_italic", 1},
        {"font_get_first", 1}, {"font_get_last", 1}, {"font_add_enable_aa", 1}, {"font_add_get_enable_aa", 0},
        {"font_add", 6}, {"font_add_sprite", 4}, {"font_add_sprite_ext", 4}, {"font_replace_sprite", 5},
        {"font_replace_sprite_ext", 5}, {"font_delete", 1}, {"script_exists", 1}, {"script_get_name", 1},
        {"script_execute", -1}, {"script_execute_ext", -1}, {"path_exists", 1}, {"path_get_name", 1},
        {"path_get_length", 1}, {"path_get_kind", 1}, {"path_get_closed", 1}, {"path_get_precision", 1},
        {"path_get_number", 1}, {"path_get_point_x", 2}, {"path_get_point_y", 2}, {"path_get_point_speed", 2},
        {"path_get_x", 2}, {"path_get_y", 2}, {"path_get_speed", 2}, {"path_set_kind", 2},
        {"path_set_closed", 2}, {"path_set_precision", 2}, {"path_add", 0}, {"path_duplicate", 1},
        {"path_assign", 2}, {"path_append", 2}, {"path_delete", 1}, {"path_add_point", 4},
        {"path_insert_point", 5}, {"path_change_point", 5}, {"path_delete_point", 2}, {"path_clear_points", 1},
        {"path_reverse", 1}, {"path_mirror", 1}, {"path_flip", 1}, {"path_rotate", 2}, {"path_rescale", 3},
        {"path_shift", 3}, {"timeline_exists", 1}, {"timeline_get_name", 1}, {"timeline_add", 0},
        {"timeline_delete", 1}, {"timeline_moment_clear", 2}, {"timeline_clear", 1},
        {"timeline_moment_add_script", 3}, {"timeline_size", 1}, {"timeline_max_moment", 1},
        {"object_exists", 1}, {"object_get_name", 1}, {"object_get_sprite", 1}, {"object_get_solid", 1},
        {"object_get_visible", 1}, {"object_get_persistent", 1}, {"object_get_mask", 1},
        {"object_get_parent", 1}, {"object_get_physics", 1}, {"object_is_ancestor", 2}, {"object_set_sprite", 2},
        {"object_set_solid", 2}, {"object_set_visible", 2}, {"object_set_persistent", 2}, {"object_set_mask", 2},
        {"room_exists", 1}, {"room_get_name", 1}, {"room_get_info", 1}, {"room_set_width", 2},
        {"room_set_height", 2}, {"room_set_persistent", 2}, {"room_set_background_color", 3},
        {"room_set_background_colour", 3}, {"room_set_viewport", 7}, {"room_get_viewport", 2},
        {"room_set_view_enabled", 2}, {"room_add", 0}, {"room_duplicate", 1}, {"room_assign", 2},
        {"room_instance_add", 4}, {"room_instance_clear", 1}, {"room_get_camera", 2}, {"room_set_camera", 3},
        {"asset_get_index", 1}, {"asset_get_type", 1}, {"asset_get_ids", 1}, {"animcurve_get", 1},
        {"animcurve_get_channel", 2}, {"animcurve_get_channel_index", 2}, {"animcurve_channel_evaluate", 2},
        {"sequence_create", 0}, {"sequence_destroy", 1}, {"sequence_get", 1}, {"sequence_exists", 1},
        {"animcurve_create", 0}, {"animcurve_destroy", 1}, {"animcurve_exists", 1}, {"animcurve_channel_new", 0},
        {"animcurve_point_new", 0}, {"sequence_keyframe_new", 1}, {"sequence_keyframedata_new", 1},
        {"sequence_track_new", 1}, {"sequence_get_objects", 1}, {"sequence_instance_override_object", 3},
        {"fx_create", 1}, {"fx_get_name", 1}, {"fx_get_parameter_names", 1}, {"fx_get_parameter", 2},
        {"fx_get_parameters", 1}, {"fx_get_single_layer", 1}, {"fx_set_parameter", -1}, {"fx_set_parameters", 2},
        {"fx_set_single_layer", 2}, {"layer_set_fx", 2}, {"layer_get_fx", 1}, {"layer_clear_fx", 1},
        {"layer_enable_fx", 2}, {"layer_fx_is_enabled", 1}, {"tag_get_asset_ids", 2}, {"tag_get_assets", 1},
        {"asset_get_tags", 1}, {"asset_add_tags", 2}, {"asset_remove_tags", 2}, {"asset_has_tags", 2},
        {"asset_has_any_tag", 2}, {"asset_clear_tags", 1},
    };
    // Has to hold before the loop, or a surplus row would be compared with a record of whichever
    // family comes next.
    ASSERT_EQ(std::size(rows), table.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const FunctionRecord* record = Function_GetRecord(first + static_cast<int32_t>(i));
        ASSERT_NE(record, nullptr) << rows[i].name;
        // Counted from 1 in the message, so the first row, sprite_exists, is position 1.
        EXPECT_STREQ(record->name, rows[i].name) << "position " << i + 1;
        EXPECT_EQ(record->argumentCount, rows[i].count) << rows[i].name;
    }
    // Both spellings are rows of their own but share one function, so a change to it reaches both
    // names.
    EXPECT_EQ(Function_GetRecord(Function_FindBuiltin("room_set_background_color"))->function,
              Function_GetRecord(Function_FindBuiltin("room_set_background_colour"))->function);
}

TEST_F(ResourceFamilyOrderTest, BackgroundColourAnswersAndRegisteringTwiceIsRefused)
{
    // Only this family is registered, into the table that SetUp emptied, so the first registration
    // meets no earlier names.
    Function_Resource_Register();
    {
        // The inner scope ends this capture before the second one starts, which keeps errors of
        // the call out of the list checked below.
        ScriptErrorCapture errors;
        const Value colour = Resource_Call("room_set_background_colour", {Num(0), Num(0), Num(1)});
        EXPECT_EQ(colour.value.Kind(), KIND_NUMBER);
        EXPECT_EQ(colour.value.real, 0.0);
    }
    ScriptErrorCapture errors;
    Function_Resource_Register();
    // The first report is the one compared, because it belongs to the first row of the table;
    // later rows may add reports of their own.
    EXPECT_EQ(errors.Errors().front(), "Function_Add being called twice for the same function name sprite_exists");
}

// Adds nothing to the base; it gives the lookup tests a suite name of their own.
class AssetLookupTest : public ResourceTest {};

TEST_F(AssetLookupTest, NamesResolveInTheFixedOrderOfKinds)
{
    AddObject(0, "o_player");
    AddObject(1, "shared_name");
    const int32_t room = Room_Add();
    const int32_t path = Path_Add();
    // Script slots are numbered from 100000, so slot 0 is found as 100000 and slot 1 as 100001.
    // The second name is deliberately that of a built-in, to make the two compete.
    FillScripts({"scr_a", "script_exists"});
    struct Case {
        const char* name;
        int32_t type;
        int32_t index;
    };
    // Room and path names are read back from the new assets instead of being written out, so the
    // test doesn't depend on how default names are formed. A built-in is found as a script too,
    // but under its index in the function table and not in the range from 100000.
    const Case cases[] = {
        {"o_player", ASSET_TYPE_OBJECT, 0},
        {"shared_name", ASSET_TYPE_OBJECT, 1},
        {Room_GetName(room), ASSET_TYPE_ROOM, room},
        {Path_GetName(path), ASSET_TYPE_PATH, path},
        {"scr_a", ASSET_TYPE_SCRIPT, 100000},
        // A script and a built-in of one name: the script, searched first.
        {"script_exists", ASSET_TYPE_SCRIPT, 100001},
        {"asset_get_type", ASSET_TYPE_SCRIPT, Resource_BuiltinIndex("asset_get_type")},
        {"@@This@@", -1, -1},
        {"nothing", -1, -1},
    };
    for (const Case& c : cases) {
        // A value that is neither a type used here nor the -1 of a miss, so an unwanted write
        // shows.
        int32_t type = -7;
        EXPECT_EQ(Asset_FindByName(c.name, &type), c.index) << c.name;
        EXPECT_EQ(type, c.index < 0 ? -7 : c.type) << c.name << ": the type is left alone on a miss";
        // The built-in answers a hit with a typed reference and a miss with the plain number -1,
        // so the kind is checked before the value.
        const Value index = Resource_Call("asset_get_index", {Str(c.name)});
        if (c.index < 0) {
            EXPECT_EQ(index.value.Kind(), KIND_NUMBER) << c.name;
            EXPECT_EQ(index.value.real, -1.0) << c.name;
        } else {
            EXPECT_EQ(Resource_RefParts(index), std::make_pair(c.type, c.index)) << c.name;
        }
        EXPECT_EQ(Resource_Call("asset_get_type", {Str(c.name)}).value.real, c.index < 0 ? -1.0 : c.type) << c.name;
    }
    // Proves that the miss above comes from the lookup passing over this name, and not from the
    // name being absent from the table.
    ASSERT_GE(Resource_BuiltinIndex("@@This@@"), 0) << "the internal name is registered, yet never an asset";
}

TEST_F(AssetLookupTest, ReferencesGiveTheirNumbersAndOtherFamiliesGiveMinusOne)
{
    // The index of a reference is read as an unsigned 32-bit number, so -1 comes out as 4294967295
    // and can't be mistaken for the -1 that means not found.
    const Value spriteRef = Resource_AssetRef(ASSET_TYPE_SPRITE, -1);
    const Value index = Resource_Call("asset_get_index", {spriteRef});
    EXPECT_EQ(index.value.Kind(), KIND_NUMBER);
    EXPECT_EQ(index.value.real, 4294967295.0);
    // The type is taken from the reference alone; this test never creates a tile set 3 or a room
    // 7.
    EXPECT_EQ(Resource_Call("asset_get_type", {Resource_AssetRef(ASSET_TYPE_TILESET, 3)}).value.real, 13.0);
    EXPECT_EQ(Resource_Call("asset_get_index", {Resource_AssetRef(ASSET_TYPE_ROOM, 7)}).value.real, 7.0);
    // The low bits of these tags are 1, 1 and 6, and 1 is also the sprite type. A lookup that
    // dropped the upper bits would take the first two for sprites, so the whole tag has to be
    // compared.
    for (uint32_t tag : {0x4000001u, 0x2000001u, 0x8000006u}) {
        const Value other(RValue_MakeRef(tag, 2));
        EXPECT_EQ(Resource_Call("asset_get_index", {other}).value.real, -1.0) << tag;
        EXPECT_EQ(Resource_Call("asset_get_type", {other}).value.real, -1.0) << tag;
        int32_t type = -7;
        EXPECT_EQ(Asset_FromRef(other.value, &type), -1);
        EXPECT_EQ(type, -7);
    }
    // 12 is a hole below the named type 13, and 99 lies past the end; both get a text that can go
    // straight into a message.
    EXPECT_STREQ(Asset_TypeName(12), "unknown");
    EXPECT_STREQ(Asset_TypeName(99), "unknown");
    EXPECT_STREQ(Asset_TypeName(10), "animation curve");
    EXPECT_STREQ(Asset_TypeName(13), "tile set");
}

TEST_F(AssetLookupTest, IdsPerTypeKeepGapsOutAndScriptsListEverySlot)
{
    // Index 1 is left out on purpose, so the ids 0 and 2 show that a gap isn't listed.
    AddObject(0, "o_a");
    AddObject(2, "o_c");
    Path_Add();
    const int32_t deleted = Path_Add();
    Path_Add();
    // Deleting the middle one of three paths leaves 0 and 2; the last path keeps its number
    // instead of moving down.
    Path_Delete(deleted);
    // The null in the middle is an empty slot, and the expected list still holds its index 100001.
    // Scripts therefore differ from objects and paths, whose gaps are skipped.
    FillScripts({"scr_a", nullptr, "scr_c"});
    struct Case {
        int32_t type;
        std::vector<int32_t> ids;
    };
    // A type without assets and a number that is no type look the same to the caller: an empty
    // array, with no error value to test for.
    const Case cases[] = {
        {ASSET_TYPE_OBJECT, {0, 2}},
        {ASSET_TYPE_PATH, {0, 2}},
        {ASSET_TYPE_SCRIPT, {100000, 100001, 100002}},
        {ASSET_TYPE_SOUND, {}},
        {12, {}},
        {-1, {}},
        {99, {}},
    };
    for (const Case& c : cases) {
        const Value ids = Resource_Call("asset_get_ids", {Num(c.type)});
        // Has to stop the test on another kind, because the loop reads the array pointer.
        ASSERT_EQ(ids.value.Kind(), KIND_ARRAY) << c.type;
        std::vector<int32_t> got;
        for (int32_t i = 0; i < ids.value.arr->length; ++i) {
            // Set again for each element, so a type left by the one before can't make a failed
            // decode pass.
            int32_t type = -1;
            got.push_back(Asset_FromRef(ids.value.arr->elements[i], &type));
            EXPECT_EQ(type, c.type);
        }
        EXPECT_EQ(got, c.ids) << c.type;
    }
}

class AssetTagTest : public ResourceTest {};

TEST_F(AssetTagTest, AddRemoveHasAndClearAnswerAsTheStoreDoes)
{
    AddObject(0, "o_a");
    // The answer is 1 when the call added something and 0 when the tag was already there.
    EXPECT_EQ(Resource_Call("asset_add_tags", {Str("o_a"), Str("red")}).value.real, 1.0);
    EXPECT_EQ(Resource_Call("asset_add_tags", {Str("o_a"), Str("red")}).value.real, 0.0) << "not new";
    // Tags are compared with their case, so "Red" is new beside "red". The number in the array is
    // passed over, and two new tags still answer 1, so the result is a flag and not a count.
    EXPECT_EQ(Resource_Call("asset_add_tags", {Str("o_a"), Array({Str("Red"), Num(3), Str("blue")})}).value.real, 1.0);
    // Tags come back in the order they were added.
    EXPECT_EQ(builtin_test::ArrayTexts(Resource_Call("asset_get_tags", {Str("o_a")})),
              (std::vector<std::string>{"red", "Red", "blue"}));
    // One missing tag is enough to fail asset_has_tags, while one match is enough for
    // asset_has_any_tag on the next line.
    EXPECT_EQ(Resource_Call("asset_has_tags", {Str("o_a"), Array({Str("red"), Str("unknown")})}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("asset_has_any_tag", {Str("o_a"), Array({Str("red"), Str("unknown")})}).value.real, 1.0);
    // The only element isn't a string, so no tag is left to look for. Having all of nothing is
    // true, and having any of nothing, on the next line, is false.
    EXPECT_EQ(Resource_Call("asset_has_tags", {Str("o_a"), Array({Num(1)})}).value.real, 1.0) << "an empty request";
    EXPECT_EQ(Resource_Call("asset_has_any_tag", {Str("o_a"), Array({Num(1)})}).value.real, 0.0);
    // A reference carries its type, so it reaches the entry made under the name without a type
    // argument.
    EXPECT_EQ(Resource_Call("asset_remove_tags", {Resource_AssetRef(ASSET_TYPE_OBJECT, 0), Str("red")}).value.real, 1.0);
    EXPECT_EQ(Resource_Call("asset_clear_tags", {Str("o_a")}).value.real, 1.0);
    EXPECT_EQ(Resource_Call("asset_clear_tags", {Str("o_a")}).value.real, 1.0) << "the entry stays, empty";
    // The opposite of the line above: clearing answers by whether an entry exists and not by
    // whether it held tags. Room 5 has none.
    EXPECT_EQ(Resource_Call("asset_clear_tags", {Num(5), Num(ASSET_TYPE_ROOM)}).value.real, 0.0) << "never tagged";
    // A sprite index is tagged by number and type whether or not a sprite has it.
    EXPECT_EQ(Resource_Call("asset_add_tags", {Num(42), Str("ghost"), Num(ASSET_TYPE_SPRITE)}).value.real, 1.0);
    // Reading back by the same number and type shows that the two together form the key.
    EXPECT_EQ(builtin_test::ArrayTexts(Resource_Call("asset_get_tags", {Num(42), Num(ASSET_TYPE_SPRITE)})),
              (std::vector<std::string>{"ghost"}));
    EXPECT_EQ(Resource_Call("asset_add_tags", {Str("no such asset"), Str("x")}).value.real, 0.0);
}

TEST_F(AssetTagTest, TypesAndIndexesOutsideTheKeyAnswerAsUntagged)
{
    // Types past the table wrap onto another type's key byte (257 and -255 onto 1); index 0x1000005 onto 5.
    ASSERT_EQ(Resource_Call("asset_add_tags", {Num(5), Str("mine"), Num(ASSET_TYPE_SPRITE)}).value.real, 1.0);
    struct Case {
        double index;
        double type;
    };
    // In the fourth case the type is valid and only the index is out: with the bits from 0x1000000
    // up cut off, 0x1000005 would be 5. In the last, 12 + 256 would wrap to 12, which names no
    // type.
    const Case hostile[] = {{5, 17}, {5, 257}, {5, -255}, {0x1000005, 1}, {5, 12 + 256}};
    for (const Case& c : hostile) {
        EXPECT_EQ(Resource_Call("asset_has_tags", {Num(c.index), Str("mine"), Num(c.type)}).value.real, 0.0) << c.type;
        // An untagged asset answers with an empty array, so a script can loop over the result
        // without checking its kind.
        EXPECT_EQ(Resource_Call("asset_get_tags", {Num(c.index), Num(c.type)}).value.arr->length, 0) << c.type;
        EXPECT_EQ(Resource_Call("asset_clear_tags", {Num(c.index), Num(c.type)}).value.real, 0.0) << c.type;
        // Adding comes last, after the three reads and clears have shown that nothing was there.
        EXPECT_EQ(Resource_Call("asset_add_tags", {Num(c.index), Str("theirs"), Num(c.type)}).value.real, 0.0) << c.type;
    }
    // The real proof that no key wrapped: a stray add would have left "theirs" beside "mine", and
    // a stray clear would have removed "mine".
    EXPECT_EQ(builtin_test::ArrayTexts(Resource_Call("asset_get_tags", {Num(5), Num(ASSET_TYPE_SPRITE)})),
              (std::vector<std::string>{"mine"}));
}

TEST_F(AssetTagTest, CountTypeAndTagsArgumentsAreChecked)
{
    AddObject(0, "o_a");
    ScriptErrorCapture errors;
    struct ErrorCase {
        const char* name;
        std::vector<Value> args;
        const char* error;
    };
    // The first two cases give one argument too few and one too many. A bare number needs a type
    // because 0 may be an object, a room or anything else. A reference has its own type, so an
    // optional type argument that disagrees with it is an error.
    const ErrorCase cases[] = {
        {"asset_add_tags", {Str("o_a")}, "asset_add_tags() - wrong number of arguments"},
        {"asset_clear_tags", {Str("o_a"), Num(0), Num(0)}, "asset_clear_tags() - wrong number of arguments"},
        {"asset_add_tags", {Num(0), Str("t")},
         "asset_add_tags() - asset type argument is required for numeric asset indexes"},
        {"asset_get_tags", {Num(0)}, "asset_get_tags() - asset type argument is required for numeric asset indexes"},
        {"asset_has_tags", {Resource_AssetRef(ASSET_TYPE_OBJECT, 0), Str("t"), Num(ASSET_TYPE_ROOM)},
         "asset_has_tags() - asset 'o_a' is a object, but optional asset type argument specified a room"},
    };
    for (const ErrorCase& c : cases) {
        // Cleared for each case, so LastError can't return the message of the case before.
        errors.Clear();
        const Value result = Resource_Call(c.name, c.args);
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
        // The report returned: the built-in stopped with its start value.
        if (result.value.Kind() == KIND_NUMBER) {
            EXPECT_EQ(result.value.real, 0.0) << c.name;
        }
    }
    // Null means that no entry exists at all, which is stricter than the empty entry left behind
    // by a clear.
    EXPECT_TRUE(TagManager_GetAssetTags(0, ASSET_TYPE_OBJECT) == nullptr) << "nothing was added";

    errors.Clear();
    // Tags of the wrong kind are treated more mildly than the cases above: the built-in answers 0
    // and writes a console line, and no script error is raised.
    ConsoleCapture console(&DebugConsole);
    EXPECT_EQ(Resource_Call("asset_has_tags", {Str("o_a"), Num(3)}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("asset_has_any_tag", {Str("o_a"), Num(3)}).value.real, 0.0);
    EXPECT_EQ(Resource_Call("asset_add_tags", {Str("o_a"), Num(3)}).value.real, 0.0);
    // Both questions report under the same name, asset_has_tag, which is why the first two lines
    // are equal.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "asset_has_tag: parameter 2 should be string or array of strings\n",
                                   "asset_has_tag: parameter 2 should be string or array of strings\n",
                                   "asset_add_tags: parameter 2 should be string or array of strings\n",
                               }));
    EXPECT_TRUE(errors.Errors().empty());
}

}  // namespace

namespace {

TEST(TextureLogTest, WhileTheFlagIsSetPagesNameTheirGroupAndUngroupedOnesNeedTheLevel)
{
    // The flag is set before anything is logged, because without it neither kind of message is
    // written.
    Texture_SetDebugMessages(1);
    TextureGroup_ResetForTest();
    int32_t index = -1;
    TextureGroupInfo* group = TextureGroup_Alloc(&index);
    ASSERT_NE(group, nullptr);
    group->name = "ui";
    // Group membership goes by texture id: 5 matches the page named grouped below, and 6 is in no
    // group.
    group->textures = {5};
    D3DTexture grouped(64, 32, 1);
    grouped.textureId = 5;
    D3DTexture loose(16, 16, 1);
    loose.textureId = 6;
    D3DTexture none(8, 8, 1);
    none.textureId = -1;  // the id 0xFFFFFFFF
    ConsoleCapture console(&ReleaseConsole);
    Texture_LogFlushed(&grouped);
    Texture_LogUnpacked(&grouped);
    // Still at the starting level, where a page without a group stays silent. The next two calls
    // show that an id of -1 and a null page write nothing either.
    Texture_LogFlushed(&loose);
    Texture_LogFlushed(&none);
    Texture_LogFlushed(nullptr);
    // The same page that was silent above is now logged, with None in place of a group name.
    Texture_SetDebugLevel(2);
    Texture_LogUnpacked(&loose);
    Texture_SetDebugMessages(0);  // the flag off: nothing more
    // The level is still 2 here, so the silence of these two calls comes from the flag alone.
    Texture_LogFlushed(&grouped);
    Texture_LogUnpacked(&loose);
    Texture_SetDebugLevel(0);
    // Eight calls leave three lines: two for the grouped page and one for the loose page after the
    // level was raised.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "Texture flushed - Group: \"ui\", Texture ID: 5, Width: 64, Height 32\n",
                                   "Texture unpacked - Group: \"ui\", Texture ID: 5, Width: 64, Height 32\n",
                                   "Texture unpacked - Group: None, Texture ID: 6, Width: 16, Height 16\n",
                               }));
    // The group list outlives the test, so the "ui" group is removed again.
    TextureGroup_ResetForTest();
}

}  // namespace

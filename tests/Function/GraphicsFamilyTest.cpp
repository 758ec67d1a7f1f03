// The graphics family's registration in its fixed place and order, its waiting rows, and the unit's small shared functions.
#include "BuiltinCall.h"

#include "Files/Builtins/CameraBuiltins.h"
#include "Files/Builtins/GameFamily.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/Colour.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using builtin_test::CallBuiltin;
using builtin_test::Value;

// Checks where the graphics functions land in the registry and a few shared helpers that need no
// registry. The order test registers the earlier families alone to learn the family's first id,
// empties the registry, runs the full registration, and then compares ids, names, argument counts
// and function pointers with the family's table. IndexOf turns a name into its id, or -1 for an
// unknown one. The helper test reads values straight from the array, colour and text functions,
// and puts the text settings back at its end.
int32_t IndexOf(const char* name)
{
    int32_t id = -1;
    return Function_Find(name, &id) ? id : -1;
}

class GraphicsFamilyTest : public testing::Test {
protected:
    // The registry outlives a fixture, so it is emptied on both sides: the ids counted in a test
    // must not depend on what ran before it.
    void SetUp() override { Function_FreeAll(); }
    void TearDown() override { Function_FreeAll(); }
};

TEST_F(GraphicsFamilyTest, ThreeHundredThirtyTwoNamesFollowTheGameAndMathFamiliesInOrder)
{
    // What comes before the family fixes its first number.
    Camera_RegisterFunctions();
    Function_Game_Register();
    Math_RegisterFunctions();
    // Ids are given out in registration order, so the count so far is the id of the next function;
    // the family then covers first to first + 331.
    const int32_t first = Function_Count();
    // Without this the full registration would come on top of the three families already there,
    // and the number just taken would not fit.
    Function_FreeAll();
    InitTDLFunctions();
    const std::span<const BuiltinEntry> table = Function_Graphics_Table();
    ASSERT_EQ(table.size(), 332u);
    EXPECT_EQ(IndexOf("display_get_width"), first);
    EXPECT_EQ(IndexOf("is_keyboard_used_debug_overlay"), first + 331);
    for (size_t i = 0; i < table.size(); ++i) {
        const FunctionRecord* record = Function_GetRecord(first + static_cast<int32_t>(i));
        ASSERT_NE(record, nullptr);
        ASSERT_STREQ(record->name, table[i].name) << "consecutive, in table order";
    }
    // Positions and declared counts taken from the family's list (1-based positions).
    struct Row {
        int32_t position;
        const char* name;
        int32_t count;
    };
    const Row rows[] = {
        {9, "draw_enable_drawevent", 1},   {70, "draw_getpixel", 2},          {96, "draw_clear", 1},
        {100, "draw_clear_ext", -1},       {113, "draw_path", 4},             {143, "sprite_get_uvs", 2},
        {164, "draw_get_font", 0},         {186, "draw_self", 0},             {198, "surface_create", -1},
        {262, "draw_skeleton_collision", 9}, {263, "draw_enable_skeleton_blendmodes", 1},
        {294, "draw_get_svg_aa_level", 0}, {295, "vector_sprite_cache_limit", 1}, {304, "ref_create", -1},
        {330, "dbg_get_gamepad_input", 0}, {331, "is_mouse_over_debug_overlay", -1},
    };
    for (const Row& row : rows) {
        // Positions count from 1 and ids from 0: position 9 is id first + 8.
        const FunctionRecord* record = Function_GetRecord(first + row.position - 1);
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_STREQ(record->name, row.name);
        EXPECT_EQ(record->argumentCount, row.count) << row.name;
    }
    // The two spellings share one function.
    for (const auto& pair : {std::pair{"draw_set_colour", "draw_set_color"},
                             std::pair{"window_minimise", "window_minimize"},
                             std::pair{"draw_roundrect_colour_ext", "draw_roundrect_color_ext"}}) {
        EXPECT_EQ(Function_GetRecord(IndexOf(pair.first))->function, Function_GetRecord(IndexOf(pair.second))->function)
            << pair.first;
    }
}

TEST(GraphicsUnitHelpers, ArraysColoursAndTheTextSetters)
{
    RValue value = RValue_MakeReal(3);
    // -1 stands for "not an array", be it a number or a null pointer.
    EXPECT_EQ(RValue_ArrayLength(&value), -1);
    EXPECT_EQ(RValue_ArrayLength(nullptr), -1);
    const double numbers[] = {1.5, 0, 7};
    const char* const texts[] = {nullptr, "left", nullptr};
    Value mixed;
    // Where a text is given it wins over the number at the same place: element 1 becomes "left"
    // and its 0 is not used.
    Array_CreateMixed(mixed.value, 3, numbers, texts);
    EXPECT_EQ(RValue_ArrayLength(&mixed.value), 3);
    EXPECT_EQ(RValue_ToReal(&mixed.value.arr->elements[0]), 1.5);
    EXPECT_EQ(mixed.value.arr->elements[1].Kind(), KIND_STRING);
    EXPECT_EQ(builtin_test::ArrayTexts(mixed)[1], "left");
    EXPECT_EQ(RValue_ToReal(&mixed.value.arr->elements[2]), 7.0);

    // Red is in the lowest byte and blue in the third, so 0xFF332211 has red 0x11; the top byte is
    // in none of the three.
    EXPECT_EQ(Colour_GetRed(0xFF332211), 0x11u);
    EXPECT_EQ(Colour_GetGreen(0xFF332211), 0x22u);
    EXPECT_EQ(Colour_GetBlue(0xFF332211), 0x33u);
    EXPECT_EQ(Colour_MakeRGB(0x11, 0x22, 0x33), 0x332211u);

    KVC_DrawSetHAlign(2);
    KVC_DrawSetVAlign(7);
    EXPECT_EQ(GR_Text_GetHAlign(), 2);
    EXPECT_EQ(GR_Text_GetVAlign(), 0) << "the built-in's rule: other values become 0";
    KVC_DrawSetFont(12345);
    EXPECT_EQ(GR_Text_GetFont(), -1) << "an index naming no font selects the built-in font";
    // The text settings are kept outside the test, so alignment and font are set back for whatever
    // draws next; the vertical one is 0 already.
    KVC_DrawSetHAlign(0);
    KVC_DrawSetFont(-1);
}

}  // namespace

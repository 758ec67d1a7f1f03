// The registration of the built-in variables: ids in the fixed order, the instance boundary, settable flags and the families' tail.
#include <gtest/gtest.h>

#include <string>

#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "Files/BuiltinVariables/OSVariables.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Platform/OSInfo.h"
#include "Variable/VariableTestSupport.h"

namespace {

// Compares the registered built-in variables, entry by entry, with a fixed list whose position is
// the expected id, so an inserted, removed or moved variable shows up as a shifted id. The fixture
// registers the table before each test; the tests then look it up by id and by name and check that
// both ways agree. One test registers again on top of that to show that ids do not move, and the
// last reads values through the getters instead of looking at the entries. The list, the instance
// block size and the argument ids depend on one another, so a variable added before
// drawn_by_sequence changes all three.
struct ExpectedVariable {
    const char* name;
    // Stands for two things in the table at once: the canSet flag and the presence of a setter.
    bool settable;
};

// Every built-in variable in id order: the per-instance block (x .. drawn_by_sequence), the global
// block (argument_relative .. audio_bus_main), then the OS, rollback and wallpaper variables.
constexpr ExpectedVariable kExpected[] = {
    {"x", true},
    {"y", true},
    {"xprevious", true},
    {"yprevious", true},
    {"xstart", true},
    {"ystart", true},
    {"hspeed", true},
    {"vspeed", true},
    {"direction", true},
    {"speed", true},
    {"friction", true},
    {"gravity", true},
    {"gravity_direction", true},
    {"in_collision_tree", false},
    {"object_index", false},
    {"id", false},
    {"alarm", true},
    {"solid", true},
    {"visible", true},
    {"managed", false},
    {"collision_space", false},
    {"persistent", true},
    {"depth", true},
    {"bbox_left", false},
    {"bbox_right", false},
    {"bbox_top", false},
    {"bbox_bottom", false},
    {"sprite_index", true},
    {"image_index", true},
    {"image_single", true},
    {"image_number", false},
    {"sprite_width", false},
    {"sprite_height", false},
    {"sprite_xoffset", false},
    {"sprite_yoffset", false},
    {"image_xscale", true},
    {"image_yscale", true},
    {"image_angle", true},
    {"image_alpha", true},
    {"image_blend", true},
    {"image_speed", true},
    {"mask_index", true},
    {"path_index", false},
    {"path_position", true},
    {"path_positionprevious", true},
    {"path_speed", true},
    {"path_scale", true},
    {"path_orientation", true},
    {"path_endaction", true},
    {"timeline_index", true},
    {"timeline_position", true},
    {"timeline_speed", true},
    {"timeline_running", true},
    {"timeline_loop", true},
    {"async_load", false},
    {"event_data", false},
    {"phy_rotation", true},
    {"phy_position_x", true},
    {"phy_position_y", true},
    {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true},
    {"phy_linear_velocity_y", true},
    {"phy_speed_x", true},
    {"phy_speed_y", true},
    {"phy_angular_damping", true},
    {"phy_linear_damping", true},
    {"phy_bullet", true},
    {"phy_fixed_rotation", true},
    {"phy_active", true},
    {"phy_mass", false},
    {"phy_inertia", false},
    {"phy_com_x", false},
    {"phy_com_y", false},
    {"phy_speed", false},
    {"phy_dynamic", false},
    {"phy_kinematic", false},
    {"phy_sleeping", false},
    {"phy_position_xprevious", false},
    {"phy_position_yprevious", false},
    {"phy_collision_points", false},
    {"phy_collision_x", false},
    {"phy_collision_y", false},
    {"phy_col_normal_x", false},
    {"phy_col_normal_y", false},
    {"display_aa", false},
    {"delta_time", false},
    {"webgl_enabled", false},
    {"layer", true},
    {"on_ui_layer", false},
    {"in_sequence", false},
    {"sequence_instance", false},
    {"drawn_by_sequence", true},
    {"argument_relative", false},
    {"argument", true},
    {"argument0", true},
    {"argument1", true},
    {"argument2", true},
    {"argument3", true},
    {"argument4", true},
    {"argument5", true},
    {"argument6", true},
    {"argument7", true},
    {"argument8", true},
    {"argument9", true},
    {"argument10", true},
    {"argument11", true},
    {"argument12", true},
    {"argument13", true},
    {"argument14", true},
    {"argument15", true},
    {"argument_count", false},
    {"debug_mode", false},
    {"pointer_invalid", false},
    {"pointer_null", false},
    {"undefined", false},
    {"NaN", false},
    {"infinity", false},
    {"room", true},
    {"room_first", false},
    {"room_last", false},
    {"transition_kind", true},
    {"transition_steps", true},
    {"score", true},
    {"lives", true},
    {"health", true},
    {"game_id", false},
    {"game_display_name", false},
    {"game_project_name", false},
    {"game_save_id", false},
    {"working_directory", false},
    {"temp_directory", false},
    {"cache_directory", false},
    {"program_directory", false},
    {"instance_count", false},
    {"instance_id", false},
    {"room_width", true},
    {"room_height", true},
    {"room_caption", true},
    {"room_speed", true},
    {"room_persistent", true},
    {"view_enabled", true},
    {"view_current", false},
    {"view_visible", true},
    {"view_xview", true},
    {"view_yview", true},
    {"view_wview", true},
    {"view_hview", true},
    {"view_xport", true},
    {"view_yport", true},
    {"view_wport", true},
    {"view_hport", true},
    {"view_angle", true},
    {"view_hborder", true},
    {"view_vborder", true},
    {"view_hspeed", true},
    {"view_vspeed", true},
    {"view_object", true},
    {"view_surface_id", true},
    {"view_camera", true},
    {"mouse_x", false},
    {"mouse_y", false},
    {"mouse_button", true},
    {"mouse_lastbutton", true},
    {"keyboard_key", true},
    {"keyboard_lastkey", true},
    {"keyboard_lastchar", true},
    {"keyboard_string", true},
    {"cursor_sprite", true},
    {"show_score", true},
    {"show_lives", true},
    {"show_health", true},
    {"caption_score", true},
    {"caption_lives", true},
    {"caption_health", true},
    {"fps", false},
    {"fps_real", false},
    {"current_time", false},
    {"current_year", false},
    {"current_month", false},
    {"current_day", false},
    {"current_weekday", false},
    {"current_hour", false},
    {"current_minute", false},
    {"current_second", false},
    {"event_type", false},
    {"event_number", false},
    {"event_object", false},
    {"event_action", false},
    {"error_occurred", true},
    {"error_last", true},
    {"application_surface", false},
    {"font_texture_page_size", true},
    {"audio_bus_main", false},
    {"os_type", false},
    {"os_device", false},
    {"os_version", false},
    {"os_browser", false},
    {"browser_width", false},
    {"browser_height", false},
    {"rollback_current_frame", false},
    {"rollback_confirmed_frame", false},
    {"rollback_event_id", false},
    {"rollback_event_param", false},
    {"rollback_game_running", false},
    {"rollback_api_server", false},
    {"wallpaper_config", false},
    {"wallpaper_subscription_data", false},
};

// The number of ids before the global block, and so also the first global id: x is 0,
// drawn_by_sequence is 91 and argument_relative is 92. It is written out rather than worked out
// from the list, so a variable put on the wrong side of the boundary is noticed even when the
// total is right.
constexpr int32_t kInstanceBlock = 92;

using RegistrationTest = VariableTest;

// Walks the whole table once and checks each entry in both directions, id to entry and name to id.
TEST_F(RegistrationTest, IdsFollowTheTableOrderWithTheBoundaryAfterTheInstanceBlock)
{
    // Has to stop the test on a mismatch: the loop below runs to the table's count and indexes
    // kExpected with it, so a longer table would read past the end of the list.
    ASSERT_EQ(Variable_BuiltIn_Count(), static_cast<int32_t>(std::size(kExpected)));
    for (int32_t id = 0; id < Variable_BuiltIn_Count(); ++id) {
        const BuiltinVariable* entry = Variable_BuiltIn_Get(id);
        EXPECT_STREQ(entry->name, kExpected[id].name) << "id " << id;
        // canSet and the setter pointer are separate fields that must agree. VariableTest::Set
        // looks only at the pointer, so an entry with a setter but no canSet would still be
        // writable in the tests.
        EXPECT_EQ(entry->canSet != 0, kExpected[id].settable) << kExpected[id].name;
        EXPECT_EQ(entry->setter != nullptr, kExpected[id].settable) << kExpected[id].name;
        // Read-only or not, each variable can be read, so a getter is required even where the
        // setter is null.
        EXPECT_NE(entry->getter, nullptr) << kExpected[id].name;
        // The way back from the name also rules out duplicates: if two entries shared a name, Find
        // could give only one of their ids and the other entry would fail here.
        EXPECT_EQ(Variable_BuiltIn_Find(kExpected[id].name), id);
    }
    EXPECT_EQ(Variable_BuiltIn_InstanceCount(), kInstanceBlock);
    // Ties the number to a name: the first id after the block must be the first global, not merely
    // any variable.
    EXPECT_STREQ(Variable_BuiltIn_GetName(kInstanceBlock), "argument_relative");
}

// The argument variables have to lie side by side because their ids are reckoned from one base:
// argument_relative is 92, argument 93, argument0 94 and argument15 92 + 2 + 15 = 109. A variable
// put between them would shift the later ones away from that sum.
TEST_F(RegistrationTest, ArgumentIdsAreConsecutiveFromArgumentRelative)
{
    const int32_t base = VM_ArgumentBaseId();
    // The base the VM reports must be the first global id. The sums below start from it, so a
    // wrong base ends the test here instead of failing seventeen more times.
    ASSERT_EQ(base, kInstanceBlock);
    EXPECT_EQ(Variable_BuiltIn_Find("argument"), base + 1);
    for (int32_t n = 0; n < 16; ++n) {
        EXPECT_EQ(Variable_BuiltIn_Find(("argument" + std::to_string(n)).c_str()), base + 2 + n);
    }
}

// The fixture's SetUp has already registered the table, so the call here is a repeated one. It
// must rebuild the same table and not append to it, which would make the count grow, and ids taken
// before it must stay valid after it.
TEST_F(RegistrationTest, InitAgainGivesTheSameIds)
{
    // score lies well inside the global block, so its id would move if anything before it were
    // registered differently the second time.
    const int32_t scoreId = Variable_BuiltIn_Find("score");
    Variable_BuiltIn_Init();
    EXPECT_EQ(Variable_BuiltIn_Count(), static_cast<int32_t>(std::size(kExpected)));
    EXPECT_EQ(Variable_BuiltIn_Find("score"), scoreId);
}

// Reads the variables at the end of the list with no instance, since none of them needs one.
// GetReal also demands a plain number, so the values of another kind are read with Get and their
// kind is checked by hand.
TEST_F(RegistrationTest, TheFamiliesTailReadsAsAGameWithoutBrowserRollbackOrWallpaper)
{
    EXPECT_EQ(GetReal("os_type", nullptr), 0);
    EXPECT_EQ(GetReal("os_device", nullptr), -1);
    EXPECT_EQ(GetReal("os_browser", nullptr), -1);
    // Every Windows the program runs on is version 6 or later.
    EXPECT_GE(GetReal("os_version", nullptr), 6 * 65536);
    // The major version sits above the low 16 bits, which makes version 6.0 equal to 393216 and
    // 10.0 equal to 655360. The bound above catches a wrong packing; this line ties the value to
    // the platform's own answer.
    EXPECT_EQ(GetReal("os_version", nullptr), Platform_GetOSVersion());
    RValue confirmed = Get("rollback_confirmed_frame", nullptr);
    // The kind is checked before i64 is read, because that member holds the value only for a
    // 64-bit integer. GetReal would reject this variable even with the right value.
    EXPECT_EQ(confirmed.Kind(), KIND_INT64);
    EXPECT_EQ(confirmed.i64, -1);
    EXPECT_EQ(Get("rollback_game_running", nullptr).Kind(), KIND_BOOL);
    // Starts as true so that the false expected below must come from the getter's answer. Get
    // writes the flag on each call, so one variable serves both reads.
    bool ok = true;
    Get("wallpaper_config", nullptr, ARRAY_NO_INDEX, &ok);
    EXPECT_FALSE(ok);
    Get("wallpaper_subscription_data", nullptr, ARRAY_NO_INDEX, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace

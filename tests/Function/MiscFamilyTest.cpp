// The misc family's registration: one table in its fixed order with the declared counts of its rows.
#include "Files/Builtins/MiscFamily.h"
#include "Files/Code/Script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The family's full order.
const char* const kMiscOrder[] = {
    "event_inherited", "event_perform", "event_perform_async", "event_user", "event_perform_object",
    "external_define", "external_call", "external_free", "window_handle", "window_device", "window_post_message",
    "show_debug_message", "show_debug_message_ext", "show_debug_overlay", "is_debug_overlay_open", "show_debug_log",
    "debug_event", "debug_get_callstack", "gif_add_surface", "gif_save", "gif_save_buffer", "gif_open", "alarm_set",
    "alarm_get", "variable_global_exists", "variable_global_get", "variable_global_set", "variable_instance_exists",
    "variable_instance_get", "variable_instance_set", "variable_instance_get_names",
    "variable_instance_names_count", "variable_struct_exists", "variable_struct_get", "variable_struct_set",
    "variable_struct_set_pre", "variable_struct_set_post", "variable_struct_get_names",
    "variable_struct_names_count", "variable_struct_remove", "variable_clone", "variable_get_hash", "struct_exists",
    "struct_exists_from_hash", "struct_get", "struct_get_from_hash", "struct_set", "struct_set_from_hash",
    "struct_get_names", "struct_names_count", "struct_remove", "struct_remove_from_hash", "struct_foreach",
    "static_get", "static_set", "gc_collect", "gc_enable", "gc_is_enabled", "gc_get_stats", "gc_target_frame_time",
    "gc_get_target_frame_time", "clipboard_has_text", "clipboard_set_text", "clipboard_get_text",
    "date_current_datetime", "date_create_datetime", "date_valid_datetime", "date_inc_year", "date_inc_month",
    "date_inc_week", "date_inc_day", "date_inc_hour", "date_inc_minute", "date_inc_second", "date_get_year",
    "date_get_month", "date_get_week", "date_get_day", "date_get_hour", "date_get_minute", "date_get_second",
    "date_get_weekday", "date_get_day_of_year", "date_get_hour_of_year", "date_get_minute_of_year",
    "date_get_second_of_year", "date_year_span", "date_month_span", "date_week_span", "date_day_span",
    "date_hour_span", "date_minute_span", "date_second_span", "date_compare_datetime", "date_compare_date",
    "date_compare_time", "date_date_of", "date_time_of", "date_datetime_string", "date_date_string",
    "date_time_string", "date_days_in_month", "date_days_in_year", "date_leap_year", "date_is_today",
    "date_set_timezone", "date_get_timezone", "game_set_speed", "game_get_speed", "extension_exists",
    "extension_get_version", "extension_get_options", "extension_get_option_count", "extension_get_option_names",
    "extension_get_option_value",
};

// Pairs a built-in's name with the argument count its record must hold. FUNCTION_ANY_ARGUMENTS
// stands in the count field like an ordinary number, so it is compared for equality with the same
// code as a fixed count.
struct NameCount {
    const char* name;
    int32_t count;
};

// Rows with their declared counts (most date rows are checked by their own tests).
const NameCount kBuilt[] = {
    {"event_inherited", 0}, {"event_perform", 2}, {"event_perform_async", 2}, {"event_user", 1},
    {"event_perform_object", 3}, {"external_define", FUNCTION_ANY_ARGUMENTS},
    {"external_call", FUNCTION_ANY_ARGUMENTS}, {"external_free", 1}, {"window_handle", 0}, {"window_device", 0}, {"window_post_message", 1},
    {"show_debug_message", FUNCTION_ANY_ARGUMENTS}, {"show_debug_message_ext", 2},
    {"show_debug_overlay", FUNCTION_ANY_ARGUMENTS}, {"is_debug_overlay_open", 0}, {"show_debug_log", 1},
    {"debug_event", FUNCTION_ANY_ARGUMENTS}, {"debug_get_callstack", FUNCTION_ANY_ARGUMENTS}, {"gif_add_surface", 3},
    {"gif_save", 2}, {"gif_save_buffer", 1}, {"gif_open", FUNCTION_ANY_ARGUMENTS}, {"alarm_set", 2},
    {"alarm_get", 1}, {"gc_collect", 0}, {"gc_enable", 1}, {"gc_is_enabled", 0}, {"gc_get_stats", 0},
    {"gc_target_frame_time", 1}, {"gc_get_target_frame_time", 1},
    {"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0},
    {"date_current_datetime", 0}, {"date_create_datetime", 6}, {"date_get_timezone", 0},
    {"game_set_speed", 2}, {"game_get_speed", 2}, {"extension_exists", 1}, {"extension_get_version", 1},
    {"extension_get_options", 1}, {"extension_get_option_count", 1}, {"extension_get_option_names", 1},
    {"extension_get_option_value", 2},
};

// The order check works in three steps: names that can be found are gathered in table order, the
// two sizes are compared, then the registry is walked by index. The counts come last and are
// looked up by name, so kBuilt does not have to follow the order of kMiscOrder.
TEST(MiscFamily, RegistersOneTableInTheFamilyOrder)
{
    // The registry is global and ids are used below as positions from 0. Rows left by another test
    // would shift the indexes and raise Function_Count, so it is emptied before the family
    // registers.
    Function_FreeAll();
    Function_Misc_Register();
    std::vector<std::string> expected;
    for (const char* name : kMiscOrder) {
        int32_t id = -1;
        // A name that cannot be found is left out of the list instead of failing here. The size
        // check below then reports the shortfall before names are compared by position, where one
        // gap would make the later rows look wrong too.
        if (Function_Find(name, &id)) {
            expected.emplace_back(name);
        }
    }
    // Every row is there, and nothing else.
    ASSERT_EQ(expected.size(), std::size(kMiscOrder));
    // With both sizes equal, a row registered without being in kMiscOrder is caught, and the
    // indexes used in the next loop are known to lie inside the registry.
    ASSERT_EQ(static_cast<int32_t>(expected.size()), Function_Count());
    // The id of a row is its place in the registration order: id 0 must be event_inherited and id
    // 3 event_user. Two swapped rows pass both size checks and fail here at both places. The right
    // side is a std::string, so the text is compared and not the pointer.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Function_GetRecord(static_cast<int32_t>(i))->name, expected[i]);
    }
    for (const NameCount& row : kBuilt) {
        int32_t id = -1;
        // An ASSERT, since id stays at -1 when the name is missing and must not reach
        // Function_GetRecord.
        ASSERT_TRUE(Function_Find(row.name, &id)) << row.name;
        EXPECT_EQ(Function_GetRecord(id)->argumentCount, row.count) << row.name;
    }
    // Leaves an empty registry for whichever test runs next in the same process.
    Function_FreeAll();
}

}  // namespace

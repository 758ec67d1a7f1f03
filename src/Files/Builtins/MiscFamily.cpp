// The misc family of built-ins: events, alarms, variables and structs, dates, the collector and debugging.
#include "Files/Builtins/MiscFamily.h"

#include "Files/Code/Script.h"
#include "Files/Builtins/DateBuiltins.h"
#include "Files/Builtins/DebugBuiltins.h"
#include "Files/Builtins/EventBuiltins.h"
#include "Files/Builtins/ExtensionBuiltins.h"
#include "Files/Builtins/GifBuiltins.h"
#include "Files/Builtins/ClipboardBuiltins.h"
#include "Files/Builtins/VariableBuiltins.h"
#include "Files/Builtins/VariableClone.h"
#include "Files/Runner/CommandLine.h"

#include <algorithm>
#include <string>

namespace {

// Builds the text of one frame for F_DebugGetCallstack. The frame is read without a null test, so
// the caller must pass a real one; the loop there tests it before each call. A frame named "step"
// with a stored line of 41 gives "step:42".
std::string FrameText(const StackTraceFrame* frame)
{
    // A std::string cannot be built from a null pointer, so a frame without a name starts from
    // empty text and may still get its line added.
    std::string text = frame->name != nullptr ? frame->name : "";
    // Stored lines count from 0, so 0 is a real line and passes this test; a negative value means
    // the frame has no line, and the text stays the name alone.
    if (frame->line >= 0) {
        text += ':';
        // The value is widened to 64 bits before the 1 is added, so the sum cannot overflow even
        // for the largest 32-bit line.
        text += std::to_string(static_cast<int64_t>(frame->line) + 1);
    }
    return text;
}

// The family in registration order, cut where the external rows go.
constexpr BuiltinEntry kMiscEvents[] = {
    {"event_inherited", &F_EventInherited, 0},
    {"event_perform", &F_EventPerform, 2},
    {"event_perform_async", &F_EventPerformAsync, 2},
    {"event_user", &F_EventUser, 1},
    {"event_perform_object", &F_EventPerformObject, 3},
};

// Registered only while the game may call native libraries.
constexpr BuiltinEntry kMiscExternals[] = {
    {"external_define", &F_ExternalDefine, FUNCTION_ANY_ARGUMENTS},
    {"external_call", &F_ExternalCall, FUNCTION_ANY_ARGUMENTS},
    {"external_free", &F_ExternalFree, 1},
};

// Several names here share one function: variable_instance_get, variable_struct_get and struct_get
// all run F_VariableStructGet, so a change made there for one name reaches the others too. The
// last column is the argument count. A row with FUNCTION_ANY_ARGUMENTS leaves the count open, so
// its function has to look at argc before it reads an optional argument, as F_DebugGetCallstack
// does.
constexpr BuiltinEntry kMiscRest[] = {
    {"window_handle", &F_WindowHandle, 0},
    {"window_device", &F_WindowDevice, 0},
    {"window_post_message", &F_WindowPostMessage, 1},
    {"show_debug_message", &F_ShowDebugMessage, FUNCTION_ANY_ARGUMENTS},
    {"show_debug_message_ext", &F_ShowDebugMessageExt, 2},
    {"show_debug_overlay", &F_ShowDebugOverlay, FUNCTION_ANY_ARGUMENTS},
    {"is_debug_overlay_open", &F_IsDebugOverlayOpen, 0},
    {"show_debug_log", &F_ShowDebugLog, 1},
    {"debug_event", &F_DebugEvent, FUNCTION_ANY_ARGUMENTS},
    {"debug_get_callstack", &F_DebugGetCallstack, FUNCTION_ANY_ARGUMENTS},
    {"gif_add_surface", &F_GifAddSurface, 3},
    {"gif_save", &F_GifSave, 2},
    {"gif_save_buffer", &F_GifSaveBuffer, 1},
    {"gif_open", &F_GifOpen, FUNCTION_ANY_ARGUMENTS},
    {"alarm_set", &F_AlarmSet, 2},
    {"alarm_get", &F_AlarmGet, 1},
    {"variable_global_exists", &F_VariableGlobalExists, 1},
    {"variable_global_get", &F_VariableGlobalGet, 1},
    {"variable_global_set", &F_VariableGlobalSet, 2},
    {"variable_instance_exists", &F_VariableStructExists, 2},
    {"variable_instance_get", &F_VariableStructGet, 2},
    {"variable_instance_set", &F_VariableStructSet, 3},
    {"variable_instance_get_names", &F_VariableStructGetNames, 1},
    {"variable_instance_names_count", &F_VariableStructNamesCount, 1},
    {"variable_struct_exists", &F_VariableStructExists, 2},
    {"variable_struct_get", &F_VariableStructGet, 2},
    {"variable_struct_set", &F_VariableStructSet, 3},
    {"variable_struct_set_pre", &F_VariableStructSetPre, 3},
    {"variable_struct_set_post", &F_VariableStructSetPost, 3},
    {"variable_struct_get_names", &F_VariableStructGetNames, 1},
    {"variable_struct_names_count", &F_VariableStructNamesCount, 1},
    {"variable_struct_remove", &F_VariableStructRemove, 2},
    {"variable_clone", &F_VariableClone, FUNCTION_ANY_ARGUMENTS},
    {"variable_get_hash", &F_VariableGetHash, 1},
    {"struct_exists", &F_VariableStructExists, 2},
    {"struct_exists_from_hash", &F_StructExistsFromHash, 2},
    {"struct_get", &F_VariableStructGet, 2},
    {"struct_get_from_hash", &F_StructGetFromHash, 2},
    {"struct_set", &F_VariableStructSet, 3},
    {"struct_set_from_hash", &F_StructSetFromHash, 3},
    {"struct_get_names", &F_VariableStructGetNames, 1},
    {"struct_names_count", &F_VariableStructNamesCount, 1},
    {"struct_remove", &F_VariableStructRemove, 2},
    {"struct_remove_from_hash", &F_StructRemoveFromHash, 2},
    {"struct_foreach", &F_StructForeach, 2},
    {"static_get", &F_StaticGet, 1},
    {"static_set", &F_StaticSet, 2},
    {"gc_collect", &F_GcCollect, 0},
    {"gc_enable", &F_GcEnable, 1},
    {"gc_is_enabled", &F_GcIsEnabled, 0},
    {"gc_get_stats", &F_GcGetStats, 0},
    {"gc_target_frame_time", &F_GcTargetFrameTime, 1},
    {"gc_get_target_frame_time", &F_GcGetTargetFrameTime, 1},
    {"clipboard_has_text", &F_ClipboardHasText, 0},
    {"clipboard_set_text", &F_ClipboardSetText, 1},
    {"clipboard_get_text", &F_ClipboardGetText, 0},
    {"date_current_datetime", &F_DateCurrentDatetime, 0},
    {"date_create_datetime", &F_DateCreateDatetime, 6},
    {"date_valid_datetime", &F_DateValidDatetime, 6},
    {"date_inc_year", &F_DateIncYear, 2},
    {"date_inc_month", &F_DateIncMonth, 2},
    {"date_inc_week", &F_DateIncWeek, 2},
    {"date_inc_day", &F_DateIncDay, 2},
    {"date_inc_hour", &F_DateIncHour, 2},
    {"date_inc_minute", &F_DateIncMinute, 2},
    {"date_inc_second", &F_DateIncSecond, 2},
    {"date_get_year", &F_DateGetYear, 1},
    {"date_get_month", &F_DateGetMonth, 1},
    {"date_get_week", &F_DateGetWeek, 1},
    {"date_get_day", &F_DateGetDay, 1},
    {"date_get_hour", &F_DateGetHour, 1},
    {"date_get_minute", &F_DateGetMinute, 1},
    {"date_get_second", &F_DateGetSecond, 1},
    {"date_get_weekday", &F_DateGetWeekday, 1},
    {"date_get_day_of_year", &F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", &F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", &F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", &F_DateGetSecondOfYear, 1},
    {"date_year_span", &F_DateYearSpan, 2},
    {"date_month_span", &F_DateMonthSpan, 2},
    {"date_week_span", &F_DateWeekSpan, 2},
    {"date_day_span", &F_DateDaySpan, 2},
    {"date_hour_span", &F_DateHourSpan, 2},
    {"date_minute_span", &F_DateMinuteSpan, 2},
    {"date_second_span", &F_DateSecondSpan, 2},
    {"date_compare_datetime", &F_DateCompareDatetime, 2},
    {"date_compare_date", &F_DateCompareDate, 2},
    {"date_compare_time", &F_DateCompareTime, 2},
    {"date_date_of", &F_DateDateOf, 1},
    {"date_time_of", &F_DateTimeOf, 1},
    {"date_datetime_string", &F_DateDatetimeString, 1},
    {"date_date_string", &F_DateDateString, 1},
    {"date_time_string", &F_DateTimeString, 1},
    {"date_days_in_month", &F_DateDaysInMonth, 1},
    {"date_days_in_year", &F_DateDaysInYear, 1},
    {"date_leap_year", &F_DateLeapYear, 1},
    {"date_is_today", &F_DateIsToday, 1},
    {"date_set_timezone", &F_DateSetTimezone, 1},
    {"date_get_timezone", &F_DateGetTimezone, 0},
    {"game_set_speed", &F_GameSetSpeed, 2},
    {"game_get_speed", &F_GameGetSpeed, 2},
    {"extension_exists", &F_ExtensionExists, 1},
    {"extension_get_version", &F_ExtensionGetVersion, 1},
    {"extension_get_options", &F_ExtensionGetOptions, 1},
    {"extension_get_option_count", &F_ExtensionGetOptionCount, 1},
    {"extension_get_option_names", &F_ExtensionGetOptionNames, 1},
    {"extension_get_option_value", &F_ExtensionGetOptionValue, 2},
};

}  // namespace

// The command line is read once, during this call, so its options must be in place beforehand;
// changing noExternalCalls later neither adds nor removes rows.
void Function_Misc_Register()
{
    Function_AddTable(kMiscEvents);
    // The external rows sit in a table of their own so that they can be left out as a block; the
    // events still come before the rest, and the order among those rows is the same either way.
    if (!CommandLine_Get().noExternalCalls) {
        Function_AddTable(kMiscExternals);
    }
    Function_AddTable(kMiscRest);
}

// Walks the linked stack-trace frames from the head through previous and writes each text straight
// into the array held by result. With five frames and a maximum of 2, count is 2: slots 0 and 1
// get texts, slot 2 gets the number 0, and the array has three elements.
BUILTIN_FUNCTION(F_DebugGetCallstack)
{
    // The function is registered for any number of arguments, so args[0] may be read only once
    // argc shows that it is there.
    const int32_t maxDepth = argc > 0 ? KVGetInt32(args, 0) : DEBUG_CALLSTACK_DEFAULT_DEPTH;
    // The inner max turns a negative maximum into 0, which keeps the index of the closing write
    // below from going negative. A maximum of -5 gives a count of 0: no frame is listed and the 0
    // lands in slot 0.
    const int32_t count = std::min(StackTrace_Count(), std::max(maxDepth, 0));
    RValue_SetNewArray(&result, GC_GetContextOrGlobal());
    // This points at the same array that result holds, so filling it fills what the script
    // receives, with no later assignment.
    RefArray* record = result.arr;
    if (record == nullptr) {
        return;
    }
    KVObjectBase* owner = Instance_AsObject(self);
    const StackTraceFrame* frame = StackTrace_GetHead();
    // Two limits end the walk: count holds it to the asked depth, and the null test stops it if
    // the list runs out first.
    for (int32_t i = 0; i < count && frame != nullptr; ++i, frame = frame->previous) {
        RValue text = RValue_MakeUndefined();
        // The string returned by FrameText lives only until the end of this statement, so its
        // c_str() pointer must not be kept for later use.
        RValue_InitString(&text, FrameText(frame).c_str());
        RefArray_EnsureIndex(record, &text, owner, i);
        // Each pass makes its own string value and releases it here, after the array write that
        // reads it; without this, a value would be left behind for every frame.
        RValue_Free(&text);
    }
    const RValue zero = RValue_MakeReal(0.0);
    // The index is count and not count - 1, because the texts take slots 0 to count - 1. Code that
    // loops over the array has to allow for this extra number at the end.
    RefArray_EnsureIndex(record, &zero, owner, count);
}

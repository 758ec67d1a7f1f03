// The time family of built-ins: time sources, delayed calls and tempo conversions.
#include "Files/Builtins/TimeFamily.h"

#include <limits>
#include <vector>

#include "Files/Code/Script.h"
#include "Files/Run/TimeSource/CTimeSource.h"
#include "Files/Run/TimeSource/TimeSource.h"

namespace {

// The reference type "time_source": the payload is the source's id.
constexpr uint32_t kTimeSourceTag = 0x08000005;
// Argument counts of create and reconfigure: the four required ones, up to the expiry type.
constexpr int kConfigureMinArguments = 4;
// The three beyond the minimum are the callback's arguments, the repetitions and the expiry type,
// in that order, so a later one can be given only together with those before it.
constexpr int kConfigureMaxArguments = 7;
// call_later: period, units and callback are required.
constexpr int kCallLaterMinArguments = 3;
constexpr double kSecondsPerMinute = 60.0;

// The entries that take a source read it here, except time_source_exists, which passes true for
// both final flags.
int32_t ReadSource(RValue* args, int index)
{
    return KVGetRefUnbounded(args, index, kTimeSourceTag, nullptr, false, false);
}

// A built-in registered for any count that needs more than it was given raises the readers' error
// for the first missing argument instead of reading past the array.
bool HasArguments(int argc, int needed)
{
    if (argc >= needed) {
        return true;
    }
    // The substitute array has a slot for each needed argument, so index argc is valid in it:
    // call_later given 1 argument builds 3 unset values and reads slot 1, the first one not given.
    // The caller must return on false, because args itself is still too short.
    std::vector<RValue> missing(static_cast<size_t>(needed), RValue_MakeUnset());
    KVGetReal(missing.data(), argc);
    return false;
}

// Reads the arguments shared by create and reconfigure after the leading source id.
struct Configuration {
    double period;
    int32_t units;
    // This and the next pointer refer into the caller's args and own nothing, so a Configuration
    // must not outlive the built-in that filled it.
    RValue* callback;
    RValue* arguments;
    int64_t repetitions;
    int32_t expiryType;
};

// On a wrong count the error carries name, out stays as it was and the caller must return at once.
bool ReadConfiguration(int argc, RValue* args, const char* name, Configuration* out)
{
    if (argc < kConfigureMinArguments || argc > kConfigureMaxArguments) {
        VM_Error("%s: 4-7 arguments are required", name);
        return false;
    }
    // Slot 0 is left to the caller, which reads it after this returns true.
    out->period = KVGetReal(args, 1);
    out->units = KVGetInt32(args, 2);
    out->callback = &args[3];
    // Omitted trailing arguments get null, 1 and 1. With five arguments the callback's arguments
    // come from args[4], while repetitions and expiry type keep their 1.
    out->arguments = argc >= 5 ? &args[4] : nullptr;
    out->repetitions = argc >= 6 ? KVGetInt64(args, 5) : 1;
    out->expiryType = argc >= 7 ? KVGetInt32(args, 6) : 1;
    return true;
}

BUILTIN_FUNCTION(F_TimeSourceCreate)
{
    Configuration c{};
    if (!ReadConfiguration(argc, args, "time_source_create", &c)) {
        return;
    }
    const int32_t parent = ReadSource(args, 0);
    const int32_t id = TimeSource_Create(parent, c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiryType);
    RValue_SetRef(&result, kTimeSourceTag, id);
}

BUILTIN_FUNCTION(F_TimeSourceDestroy)
{
    if (!HasArguments(argc, 1)) {
        return;
    }
    const int32_t id = ReadSource(args, 0);
    // A missing second argument counts as false, so TimeSource_DestroyTree needs an explicit true.
    if (argc >= 2 && KVGetBool(args, 1)) {
        TimeSource_DestroyTree(id);
    } else {
        TimeSource_Destroy(id);
    }
}

// The back-end function is a template argument, so another operation of this shape needs only a
// table row.
template <void (*Operation)(int32_t)>
BUILTIN_FUNCTION(F_TimeSourceOperation)
{
    Operation(ReadSource(args, 0));
}

BUILTIN_FUNCTION(F_TimeSourceReconfigure)
{
    Configuration c{};
    if (!ReadConfiguration(argc, args, "time_source_reconfigure", &c)) {
        return;
    }
    TimeSource_Reconfigure(ReadSource(args, 0), c.period, c.units, c.callback, c.arguments, c.repetitions,
                           c.expiryType);
}

// Getters answer undefined where the back end answers -1.
template <typename T, T (*Getter)(int32_t)>
BUILTIN_FUNCTION(F_TimeSourceGetter)
{
    const T value = Getter(ReadSource(args, 0));
    // The -1 is cast to the getter's own type, so one test serves double, int64_t and int32_t
    // answers alike.
    if (value == static_cast<T>(-1)) {
        RValue_SetUndefined(&result);
    } else {
        Script_ReturnReal(result, static_cast<double>(value));
    }
}

BUILTIN_FUNCTION(F_TimeSourceGetChildren)
{
    const std::vector<CTimeSource*>* children = TimeSource_GetChildren(ReadSource(args, 0));
    // A null list gives an empty array, not undefined as the getters would.
    const int32_t count = children != nullptr ? static_cast<int32_t>(children->size()) : 0;
    Script_ReturnNewArray(result, count);
    for (int32_t i = 0; i < count; ++i) {
        const RValue id = RValue_MakeReal((*children)[static_cast<size_t>(i)]->id);
        Script_ArrayPush(result, id);
    }
}

BUILTIN_FUNCTION(F_TimeSourceExists)
{
    const int32_t id = KVGetRefUnbounded(args, 0, kTimeSourceTag, nullptr, true, true);
    // An argument read as -1 answers false without asking the back end.
    Script_ReturnBool(result, id != -1 && TimeSource_Exists(id));
}

// 60 / x for x above 0; positive infinity otherwise (NaN included).
double SixtyOver(double x)
{
    // Comparing with x > 0.0 sends NaN, zero and negatives the same way. 120 gives 0.5 and 0.5
    // gives 120: the function is its own inverse, which is why both tempo conversions share it.
    return x > 0.0 ? kSecondsPerMinute / x : std::numeric_limits<double>::infinity();
}

BUILTIN_FUNCTION(F_TimeSecondsToBpm)
{
    Script_ReturnReal(result, SixtyOver(KVGetReal(args, 0)));
}

BUILTIN_FUNCTION(F_TimeBpmToSeconds)
{
    Script_ReturnReal(result, SixtyOver(KVGetReal(args, 0)));
}

BUILTIN_FUNCTION(F_CallLater)
{
    if (!HasArguments(argc, kCallLaterMinArguments)) {
        return;
    }
    const double period = KVGetReal(args, 0);
    const int32_t units = KVGetInt32(args, 1);
    // The count is tested first so that args[3] is not touched when only three arguments came;
    // repeat is then false.
    const bool repeat = argc >= 4 && KVGetBool(args, 3);
    RValue_SetRef(&result, kTimeSourceTag, TimeSource_CallLater(period, units, &args[2], repeat));
}

BUILTIN_FUNCTION(F_CallCancel)
{
    TimeSource_CancelCall(ReadSource(args, 0));
}

// Rows marked FUNCTION_ANY_ARGUMENTS check argc in their own code, through HasArguments or
// ReadConfiguration. The others read args[0] unchecked and rely on the count of 1 given here, so a
// row changed to any count needs such a check too.
constexpr BuiltinEntry kTimeBuiltins[] = {
    {"time_source_create", &F_TimeSourceCreate, FUNCTION_ANY_ARGUMENTS},
    {"time_source_destroy", &F_TimeSourceDestroy, FUNCTION_ANY_ARGUMENTS},
    {"time_source_start", &F_TimeSourceOperation<&TimeSource_Start>, 1},
    {"time_source_stop", &F_TimeSourceOperation<&TimeSource_Stop>, 1},
    {"time_source_pause", &F_TimeSourceOperation<&TimeSource_Pause>, 1},
    {"time_source_resume", &F_TimeSourceOperation<&TimeSource_Resume>, 1},
    {"time_source_reset", &F_TimeSourceOperation<&TimeSource_Reset>, 1},
    {"time_source_reconfigure", &F_TimeSourceReconfigure, FUNCTION_ANY_ARGUMENTS},
    {"time_source_get_period", &F_TimeSourceGetter<double, &TimeSource_GetPeriod>, 1},
    {"time_source_get_reps_completed", &F_TimeSourceGetter<int64_t, &TimeSource_GetRepsCompleted>, 1},
    {"time_source_get_reps_remaining", &F_TimeSourceGetter<int64_t, &TimeSource_GetRepsRemaining>, 1},
    {"time_source_get_units", &F_TimeSourceGetter<int32_t, &TimeSource_GetUnits>, 1},
    {"time_source_get_time_remaining", &F_TimeSourceGetter<double, &TimeSource_GetTimeRemaining>, 1},
    {"time_source_get_state", &F_TimeSourceGetter<int32_t, &TimeSource_GetState>, 1},
    {"time_source_get_parent", &F_TimeSourceGetter<int32_t, &TimeSource_GetParent>, 1},
    {"time_source_get_children", &F_TimeSourceGetChildren, 1},
    {"time_source_exists", &F_TimeSourceExists, 1},
    {"time_seconds_to_bpm", &F_TimeSecondsToBpm, 1},
    {"time_bpm_to_seconds", &F_TimeBpmToSeconds, 1},
    {"call_later", &F_CallLater, FUNCTION_ANY_ARGUMENTS},
    {"call_cancel", &F_CallCancel, 1},
};

}  // namespace

void Time_RegisterBuiltins()
{
    Function_AddTable(kTimeBuiltins);
}

// The timeline built-ins: each reads its timeline with the table's bound, then calls the timeline table or the timeline.
#include "Files/Builtins/TimeLineBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Object/CTimeLine.h"
#include "Files/Object/TimeLine.h"

namespace {

const uint32_t kTimeLineTag = Asset_RefTag(ASSET_TYPE_TIMELINE);
// What the counting getters answer for a missing timeline.
constexpr double kMissingAnswer = -1.0;

int32_t CheckedIndex(RValue* args)
{
    return KVGetRef(args, 0, kTimeLineTag, TimeLine_Count(), nullptr, false, false);
}

// The timeline argument with the bound check; null for a missing one.
CTimeLine* CheckedTimeLine(RValue* args)
{
    return TimeLine_Get(CheckedIndex(args));
}

// A script argument: the function index of a callable value, else the value as a number.
int32_t ScriptArgument(RValue* args, int index)
{
    return JS_IsCallable(&args[index]) ? Method_GetFunctionIndex(&args[index]) : KVGetInt32(args, index);
}

}  // namespace

BUILTIN_FUNCTION(F_TimeLineExists)
{
    const int32_t index = Asset_ReadQuietIndex(args, 0, kTimeLineTag);
    Script_ReturnReal(result, TimeLine_Exists(index) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_TimeLineGetName)
{
    Script_ReturnString(result, TimeLine_GetName(KVGetRef(args, 0, kTimeLineTag, TimeLine_Count(), nullptr, true, false)));
}

BUILTIN_FUNCTION(F_TimeLineAdd)
{
    result = RValue_MakeRef(kTimeLineTag, TimeLine_Add());
}

BUILTIN_FUNCTION(F_TimeLineDelete)
{
    Script_ReturnReal(result, 0.0);
    const int32_t index = CheckedIndex(args);
    if (!TimeLine_Exists(index)) {
        VM_Error("Trying to delete non-existing timeline.");
        return;
    }
    Script_ReturnReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_TimeLineMomentClear)
{
    CTimeLine* timeline = CheckedTimeLine(args);
    if (timeline != nullptr) {
        timeline->RemoveMoment(KVGetInt32(args, 1));
    }
}

BUILTIN_FUNCTION(F_TimeLineClear)
{
    CTimeLine* timeline = CheckedTimeLine(args);
    if (timeline != nullptr) {
        timeline->Clear();
    }
}

BUILTIN_FUNCTION(F_TimeLineMomentAddScript)
{
    CTimeLine* timeline = CheckedTimeLine(args);
    if (timeline == nullptr) {
        return;
    }
    const int32_t step = KVGetInt32(args, 1);
    const int32_t script = ScriptArgument(args, 2);
    if (timeline->FindMoment(step) < 0) {
        timeline->AddScriptMoment(step, script);
    } else {
        timeline->AddScriptToMoment(step, script);
    }
}

BUILTIN_FUNCTION(F_TimeLineSize)
{
    const CTimeLine* timeline = CheckedTimeLine(args);
    Script_ReturnReal(result, timeline != nullptr ? timeline->GetMomentCount() : kMissingAnswer);
}

BUILTIN_FUNCTION(F_TimeLineMaxMoment)
{
    const CTimeLine* timeline = CheckedTimeLine(args);
    Script_ReturnReal(result, timeline != nullptr ? timeline->GetMomentTime(timeline->GetMomentCount() - 1)
                                                  : kMissingAnswer);
}

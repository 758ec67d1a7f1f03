// The planner built-ins (mp_linear_, mp_potential_) and path_start and path_end.
#include "Files/Builtins/PlannerBuiltins.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Run/MotionPlanning.h"

namespace {

// Connects script calls to the motion planners and to an instance's path following. Step built-ins
// go through StepBuiltin, while the path built-ins first look up the path and then the calling
// instance. In both groups the plain form plans against TARGET_ALL and takes the check-all flag
// from the script, and the object form takes a target and fixes the flag to true. A planner's
// outcome goes back to the script as 1 or 0.
constexpr const char* kNoPath = "Trying to assign to a non-existing path.";
// path_end's request: no path, with StartPath's neutral values.
constexpr int32_t kNoPathIndex = -1;

void ReturnFlag(RValue& result, bool flag)
{
    result = RValue_MakeReal(flag ? 1.0 : 0.0);
}

// The step planners from something that is not an instance: the obstacle test's report, no move.
template <class Step>
void StepBuiltin(RValue& result, CInstance* self, RValue* args, int32_t target, bool checkall, Step step)
{
    // The planner moves a real instance, so any other caller is reported and gets 0. The target
    // and flag have already been read by then, since they are evaluated as arguments of this call.
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("current self is not an instance");
        ReturnFlag(result, false);
        return;
    }
    // The planner is passed in as a function, so linear and potential steps share one argument
    // layout: x, y and step size first, then the fourth argument as target or flag.
    ReturnFlag(result, step(caller, KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetFloat(args, 2), target, checkall));
}

// The path argument (first); null after the report when it names no path.
CPath* PathArgument(RValue* args)
{
    CPath* path = Path_Get(KVGetInt32(args, 0));
    if (path == nullptr) {
        VM_Error("%s", kNoPath);
    }
    return path;
}

CInstance* PathCaller(CInstance* self)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("current self is not an instance");
    }
    return caller;
}

}  // namespace

BUILTIN_FUNCTION(F_PathStart)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("path_start :: function cannot be called from outside the scope of an instance");
        return;
    }
    const int32_t path = KVGetRef(args, 0, Asset_RefTag(ASSET_TYPE_PATH), Path_Count(), nullptr, false, false);
    // The last two script arguments are swapped on the way in, and the boolean is inverted:
    // passing true for argument 3 hands StartPath false.
    caller->StartPath(path, KVGetFloat(args, 1), 1.0f, 0.0f, !KVGetBool(args, 3), KVGetInt32(args, 2));
}

BUILTIN_FUNCTION(F_PathEnd)
{
    CInstance* caller = Instance_IfInstance(self);
    if (caller == nullptr) {
        VM_Error("path_end :: function cannot be called from outside the scope of an instance");
        return;
    }
    caller->StartPath(kNoPathIndex, 0.0f, 1.0f, 0.0f, false, 0);
}

BUILTIN_FUNCTION(F_MPLinearStep)
{
    // Argument 3 is the check-all flag here, whereas in the object form the same position holds
    // the target.
    StepBuiltin(result, self, args, TARGET_ALL, KVGetBool(args, 3), &MPLinear_Step);
}

BUILTIN_FUNCTION(F_MPLinearStepObject)
{
    StepBuiltin(result, self, args, KVGetInt32(args, 3), true, &MPLinear_Step);
}

BUILTIN_FUNCTION(F_MPPotentialStep)
{
    StepBuiltin(result, self, args, TARGET_ALL, KVGetBool(args, 3), &MPPotential_Step);
}

BUILTIN_FUNCTION(F_MPPotentialStepObject)
{
    StepBuiltin(result, self, args, KVGetInt32(args, 3), true, &MPPotential_Step);
}

BUILTIN_FUNCTION(F_MPLinearPath)
{
    CPath* path = PathArgument(args);
    // The caller is looked up only once the path is known to exist, so a call that fails both ways
    // reports one error. After either error the result is not written.
    CInstance* caller = path != nullptr ? PathCaller(self) : nullptr;
    if (caller != nullptr) {
        ReturnFlag(result, MPLinear_Path(caller, path, KVGetFloat(args, 1), KVGetFloat(args, 2), KVGetFloat(args, 3),
                                         TARGET_ALL, KVGetBool(args, 4)));
    }
}

BUILTIN_FUNCTION(F_MPLinearPathObject)
{
    CPath* path = PathArgument(args);
    CInstance* caller = path != nullptr ? PathCaller(self) : nullptr;
    if (caller != nullptr) {
        ReturnFlag(result, MPLinear_Path(caller, path, KVGetFloat(args, 1), KVGetFloat(args, 2), KVGetFloat(args, 3),
                                         KVGetInt32(args, 4), true));
    }
}

BUILTIN_FUNCTION(F_MPPotentialPath)
{
    CPath* path = PathArgument(args);
    CInstance* caller = path != nullptr ? PathCaller(self) : nullptr;
    if (caller != nullptr) {
        // The potential planner takes a step count or size of its own as argument 4, which pushes
        // the check-all flag to argument 5, one place later than in the linear form.
        ReturnFlag(result, MPPotential_Path(caller, path, KVGetFloat(args, 1), KVGetFloat(args, 2), KVGetFloat(args, 3),
                                            KVGetFloat(args, 4), TARGET_ALL, KVGetBool(args, 5)));
    }
}

BUILTIN_FUNCTION(F_MPPotentialPathObject)
{
    CPath* path = PathArgument(args);
    CInstance* caller = path != nullptr ? PathCaller(self) : nullptr;
    if (caller != nullptr) {
        // The extra planner value again takes argument 4, so the target is read from argument 5.
        ReturnFlag(result, MPPotential_Path(caller, path, KVGetFloat(args, 1), KVGetFloat(args, 2), KVGetFloat(args, 3),
                                            KVGetFloat(args, 4), KVGetInt32(args, 5), true));
    }
}

BUILTIN_FUNCTION(F_MPPotentialSettings)
{
    // Takes no caller and writes no result: the settings are handed to the planner as a whole, not
    // to an instance.
    MPPotential_Settings(KVGetFloat(args, 0), KVGetFloat(args, 1), KVGetFloat(args, 2), KVGetBool(args, 3));
}

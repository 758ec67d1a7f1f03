// The path built-ins: each reads its path with the table's bound, then calls the path table or the path one to one.
#include "Files/Builtins/PathBuiltins.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Builtins/ResourceFamily.h"

namespace {

// Script calls on paths are unpacked here and handed to the path table or to a single path.
// Getters go through ReturnFromPath and edits through EditPath, which both look up argument 0 and
// deal with an empty slot, so the small lambdas can rely on a real path. Creation, duplication,
// assignment and deletion work on table indices instead, and all but creation raise a script error
// when they fail. The path table is the shared state, so an edit is visible to later calls that
// use the same index.
const uint32_t kPathTag = Asset_RefTag(ASSET_TYPE_PATH);
// What the getters answer for an empty slot (path_get_closed answers 0).
constexpr double kEmptySlotAnswer = -1.0;

int32_t CheckedPathIndex(RValue* args, int index)
{
    // Gives the index and not the path, because duplicate, assign and delete hand indices to the
    // table.
    return KVGetRef(args, index, kPathTag, Path_Count(), nullptr, false, false);
}

// The path argument with the bound check; null for an empty slot.
CPath* CheckedPath(RValue* args)
{
    return Path_Get(CheckedPathIndex(args, 0));
}

// A getter: the path's answer, or -1 for an empty slot.
template <class Read>
void ReturnFromPath(RValue& result, RValue* args, Read read)
{
    const CPath* path = CheckedPath(args);
    // The cast lets read return an int or a float while both branches of the conditional stay
    // double. A genuine coordinate of -1 gives the same answer as an empty slot; F_PathExists
    // tells the two apart.
    Script_ReturnReal(result, path != nullptr ? static_cast<double>(read(*path)) : kEmptySlotAnswer);
}

// An edit: does nothing for an empty slot; the result stays undefined.
template <class Edit>
void EditPath(RValue* args, Edit edit)
{
    CPath* path = CheckedPath(args);
    if (path != nullptr) {
        edit(*path);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_PathExists)
{
    // The index is read quietly, not through CheckedPathIndex, because asking about a path that is
    // not there is a normal question here.
    const int32_t index = Asset_ReadQuietIndex(args, 0, kPathTag);
    Script_ReturnReal(result, Path_Exists(index) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PathGetName)
{
    const char* name = Path_GetName(KVGetRef(args, 0, kPathTag, Path_Count(), nullptr, true, false));
    // A null name is replaced by a fixed text, so the script gets a string either way.
    Script_ReturnString(result, name != nullptr ? name : "<undefined>");
}

BUILTIN_FUNCTION(F_PathGetLength)
{
    ReturnFromPath(result, args, [](const CPath& p) { return p.GetLength(); });
}

BUILTIN_FUNCTION(F_PathGetKind)
{
    ReturnFromPath(result, args, [](const CPath& p) { return p.GetKind(); });
}

BUILTIN_FUNCTION(F_PathGetClosed)
{
    const CPath* path = CheckedPath(args);
    // An open path and an empty slot both answer 0. ReturnFromPath would give -1 for the empty
    // slot, so it is not used.
    Script_ReturnReal(result, path != nullptr && path->GetClosed() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PathGetPrecision)
{
    ReturnFromPath(result, args, [](const CPath& p) { return p.GetPrecision(); });
}

BUILTIN_FUNCTION(F_PathGetNumber)
{
    ReturnFromPath(result, args, [](const CPath& p) { return p.GetNumberOfPoints(); });
}

BUILTIN_FUNCTION(F_PathGetPointX)
{
    // The point number is converted before the path is looked up, and it is captured by value. It
    // is passed to GetPoint as given, with no range check at this level.
    const int32_t n = KVGetInt32(args, 1);
    ReturnFromPath(result, args, [n](const CPath& p) { return p.GetPoint(n).x; });
}

BUILTIN_FUNCTION(F_PathGetPointY)
{
    const int32_t n = KVGetInt32(args, 1);
    ReturnFromPath(result, args, [n](const CPath& p) { return p.GetPoint(n).y; });
}

BUILTIN_FUNCTION(F_PathGetPointSpeed)
{
    const int32_t n = KVGetInt32(args, 1);
    ReturnFromPath(result, args, [n](const CPath& p) { return p.GetPoint(n).speed; });
}

BUILTIN_FUNCTION(F_PathGetX)
{
    // This is a position along the path, read as a float, where the F_PathGetPoint functions take
    // a whole point number.
    const float pos = KVGetFloat(args, 1);
    ReturnFromPath(result, args, [pos](const CPath& p) { return p.GetX(pos); });
}

BUILTIN_FUNCTION(F_PathGetY)
{
    const float pos = KVGetFloat(args, 1);
    ReturnFromPath(result, args, [pos](const CPath& p) { return p.GetY(pos); });
}

BUILTIN_FUNCTION(F_PathGetSpeed)
{
    const float pos = KVGetFloat(args, 1);
    ReturnFromPath(result, args, [pos](const CPath& p) { return p.GetSpeed(pos); });
}

BUILTIN_FUNCTION(F_PathSetKind)
{
    const int32_t kind = KVGetInt32(args, 1);
    EditPath(args, [kind](CPath& p) { p.SetKind(kind); });
}

BUILTIN_FUNCTION(F_PathSetClosed)
{
    const bool closed = KVGetBool(args, 1);
    EditPath(args, [closed](CPath& p) { p.SetClosed(closed); });
}

BUILTIN_FUNCTION(F_PathSetPrecision)
{
    const int32_t precision = KVGetInt32(args, 1);
    EditPath(args, [precision](CPath& p) { p.SetPrecision(precision); });
}

BUILTIN_FUNCTION(F_PathAdd)
{
    RValue_Free(&result);
    // A new path comes back as a path reference, while F_PathDuplicate returns its new index as a
    // plain number.
    result = RValue_MakeRef(kPathTag, Path_Add());
}

BUILTIN_FUNCTION(F_PathDuplicate)
{
    const int32_t source = CheckedPathIndex(args, 0);
    // The 0 is set before the check, so it is what the script gets if the error path is taken.
    Script_ReturnReal(result, 0.0);
    if (!Path_Exists(source)) {
        VM_Error("Trying to duplicate non-existing path.");
        return;
    }
    Script_ReturnReal(result, Path_Duplicate(source));
}

BUILTIN_FUNCTION(F_PathAssign)
{
    const int32_t target = CheckedPathIndex(args, 0);
    const int32_t source = CheckedPathIndex(args, 1);
    // The table reports a failed assignment through its return value, so neither index is tested
    // beforehand. The result is not written in either case.
    if (!Path_Assign(target, source)) {
        VM_Error("Error assigning a path.");
    }
}

BUILTIN_FUNCTION(F_PathAppend)
{
    CPath* target = Path_Get(CheckedPathIndex(args, 0));
    const CPath* source = Path_Get(CheckedPathIndex(args, 1));
    // The target is tested first, so when both paths are missing only the target's error is
    // raised.
    if (target == nullptr) {
        VM_Error("Appending to non-existing path.");
    } else if (source == nullptr) {
        VM_Error("Appending a non-existing path.");
    } else {
        // Nothing here rules out the same index twice; Append then receives its own path as the
        // source.
        target->Append(source);
    }
}

BUILTIN_FUNCTION(F_PathDelete)
{
    const int32_t index = CheckedPathIndex(args, 0);
    Script_ReturnReal(result, 0.0);
    if (!Path_Exists(index)) {
        VM_Error("Trying to delete non-existing path.");
        return;
    }
    // A missing path has already been reported above, so a 0 from this line means that the table
    // itself declined the deletion.
    Script_ReturnReal(result, Path_Delete(index) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_PathAddPoint)
{
    const float x = KVGetFloat(args, 1);
    const float y = KVGetFloat(args, 2);
    const float speed = KVGetFloat(args, 3);
    // The floats are copied into the lambda, and for an empty slot they are simply dropped.
    EditPath(args, [=](CPath& p) { p.AddPoint(x, y, speed); });
}

BUILTIN_FUNCTION(F_PathInsertPoint)
{
    // The point number takes argument 1, so x, y and speed sit one place later than in
    // F_PathAddPoint, at 2, 3 and 4. F_PathChangePoint uses the same layout.
    const int32_t n = KVGetInt32(args, 1);
    const float x = KVGetFloat(args, 2);
    const float y = KVGetFloat(args, 3);
    const float speed = KVGetFloat(args, 4);
    EditPath(args, [=](CPath& p) { p.InsertPoint(n, x, y, speed); });
}

BUILTIN_FUNCTION(F_PathChangePoint)
{
    const int32_t n = KVGetInt32(args, 1);
    const float x = KVGetFloat(args, 2);
    const float y = KVGetFloat(args, 3);
    const float speed = KVGetFloat(args, 4);
    EditPath(args, [=](CPath& p) { p.ChangePoint(n, x, y, speed); });
}

BUILTIN_FUNCTION(F_PathDeletePoint)
{
    const int32_t n = KVGetInt32(args, 1);
    EditPath(args, [n](CPath& p) { p.DeletePoint(n); });
}

BUILTIN_FUNCTION(F_PathClearPoints)
{
    // Clearing acts on the path and not on the table, so the slot and its index stay in use,
    // unlike after F_PathDelete.
    EditPath(args, [](CPath& p) { p.Clear(); });
}

BUILTIN_FUNCTION(F_PathReverse)
{
    EditPath(args, [](CPath& p) { p.Reverse(); });
}

BUILTIN_FUNCTION(F_PathMirror)
{
    EditPath(args, [](CPath& p) { p.Mirror(); });
}

BUILTIN_FUNCTION(F_PathFlip)
{
    EditPath(args, [](CPath& p) { p.Flip(); });
}

BUILTIN_FUNCTION(F_PathRotate)
{
    const float angle = KVGetFloat(args, 1);
    // The angle is passed on in the script's own unit; no conversion happens here.
    EditPath(args, [angle](CPath& p) { p.Rotate(angle); });
}

BUILTIN_FUNCTION(F_PathRescale)
{
    const float xscale = KVGetFloat(args, 1);
    const float yscale = KVGetFloat(args, 2);
    EditPath(args, [=](CPath& p) { p.Scale(xscale, yscale); });
}

BUILTIN_FUNCTION(F_PathShift)
{
    const float dx = KVGetFloat(args, 1);
    const float dy = KVGetFloat(args, 2);
    EditPath(args, [=](CPath& p) { p.Shift(dx, dy); });
}

// The animation-curve built-ins: each checks its count, resolves its curve through the curve table and answers from the curve's channels.
#include "Files/Builtins/AnimCurveBuiltins.h"

#include <cstring>

#include "Files/Builtins/SequenceBuiltins.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"

namespace {

// The null test must come before the kind is read. The casts to curve and channel classes further
// down rely on this check, because static_cast does not verify the class itself.
bool IsObjectOfKind(const RValue& value, int32_t kind)
{
    return value.Kind() == KIND_OBJECT && value.obj != nullptr && value.obj->kind == kind;
}

// The index of the first named channel whose name equals the text byte for byte; -1 when none.
int32_t FindChannel(const CAnimCurve& curve, const char* name)
{
    // Empty slots are skipped but still counted, so the answer indexes the channel list directly.
    // When two channels share a name, the lower index wins.
    for (size_t i = 0; i < curve.channels.size(); ++i) {
        const CAnimCurveChannel* channel = curve.channels[i];
        if (channel != nullptr && channel->name != nullptr && name != nullptr && std::strcmp(channel->name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

BUILTIN_FUNCTION(F_AnimcurveGet)
{
    // The failure answer is set first, so each early return below leaves -1; only a curve that was
    // found replaces it.
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "animcurve_get() - requires a curve ID")) {
        return;
    }
    CAnimCurve* curve = AnimCurve_Resolve(args, 0);
    if (curve == nullptr) {
        VM_Error("animcurve_get() - specified curve not valid");
        return;
    }
    RValue_SetObject(&result, curve);
}

BUILTIN_FUNCTION(F_AnimcurveGetChannel)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 2, "animcurve_get_channel() - wrong number of arguments")) {
        return;
    }
    CAnimCurve* curve = nullptr;
    // An object must be a real curve before the cast; anything else is read as a number and looked
    // up in the table.
    if (args[0].Kind() == KIND_OBJECT) {
        if (!IsObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE)) {
            VM_Error("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
        curve = static_cast<CAnimCurve*>(args[0].obj);
    } else {
        curve = AnimCurveTable_Get(KVGetInt32(args, 0));
    }
    // A number without a curve ends quietly with -1, while an object of the wrong kind has already
    // raised an error above.
    if (curve == nullptr) {
        return;
    }
    if (args[1].Kind() == KIND_STRING) {
        const int32_t found = FindChannel(*curve, KVGetString(args, 1));
        // An unknown name also leaves -1 without an error. A channel number outside the list is
        // treated more strictly below and raises one.
        if (found >= 0) {
            RValue_SetObject(&result, curve->channels[static_cast<size_t>(found)]);
        }
        return;
    }
    const int32_t index = KVGetInt32(args, 1);
    // The sign is tested before the cast, which would turn a negative number into a huge one. With
    // three channels, 0 to 2 are accepted.
    if (index < 0 || static_cast<size_t>(index) >= curve->channels.size()) {
        VM_Error("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    CAnimCurveChannel* channel = curve->channels[static_cast<size_t>(index)];
    // A slot inside the range can still be empty, so being in range is not enough.
    if (channel == nullptr) {
        VM_Error("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    RValue_SetObject(&result, channel);
}

BUILTIN_FUNCTION(F_AnimcurveGetChannelIndex)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 2, "animcurve_get_channel_index() - wrong number of arguments")) {
        return;
    }
    const CAnimCurve* curve = AnimCurve_Resolve(args, 0);
    if (curve == nullptr) {
        VM_Error("animcurve_get() - specified curve not valid");
        return;
    }
    if (args[1].Kind() != KIND_STRING) {
        VM_Error("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    // FindChannel's -1 is passed on as it is, so a missing name gives the same answer as the
    // default, with no error.
    Script_ReturnReal(result, FindChannel(*curve, KVGetString(args, 1)));
}

BUILTIN_FUNCTION(F_AnimcurveChannelEvaluate)
{
    // The default is 0 and not -1, so a failed evaluation reads as a plain curve value.
    Script_ReturnReal(result, 0.0);
    if (!SequenceBuiltin_CountIs(argc, 2, "animcurve_channel_evaluate() - wrong number of arguments")) {
        return;
    }
    if (!IsObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE_CHANNEL)) {
        VM_Error("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    // The cast relies on the kind check just above it.
    auto* channel = static_cast<CAnimCurveChannel*>(args[0].obj);
    Script_ReturnReal(result, channel->Evaluate(KVGetFloat(args, 1)));
}

BUILTIN_FUNCTION(F_AnimcurveCreate)
{
    Script_ReturnReal(result, -1.0);
    // The curve is made through the table, so the other built-ins can find it; a channel or point
    // made on its own below is not entered there.
    CAnimCurve* curve = AnimCurveTable_Create();
    if (curve == nullptr) {
        VM_Error("animcurve_create() - could not create new curve");
        return;
    }
    RValue_SetObject(&result, curve);
}

BUILTIN_FUNCTION(F_AnimcurveDestroy)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "animcurve_destroy() - requires a curve ID or object")) {
        return;
    }
    CAnimCurve* curve = AnimCurve_Resolve(args, 0);
    if (curve == nullptr) {
        VM_Error("animcurve_destroy() - specified curve not valid");
        return;
    }
    // Curves loaded with the game are refused before the table is touched, so they stay usable
    // after the error.
    if (curve->fromGameFile != 0) {
        VM_Error("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    // The result stays -1 after a successful removal too, so scripts cannot use it to detect
    // failure.
    AnimCurveTable_Remove(curve);
}

BUILTIN_FUNCTION(F_AnimcurveExists)
{
    Script_ReturnReal(result, -1.0);
    if (!SequenceBuiltin_CountIs(argc, 1, "animcurve_exists() - requires an animcurve ID or struct")) {
        return;
    }
    bool exists = false;
    if (args[0].Kind() == KIND_OBJECT) {
        // The kind is checked before the cast. Having the object is not enough for a yes: the
        // table must still contain it.
        exists = IsObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE) &&
                 AnimCurveTable_Contains(static_cast<const CAnimCurve*>(args[0].obj));
    } else {
        // A number or a reference counts as existing when the table has a curve for it.
        exists = AnimCurveTable_Get(KVGetRef(args, 0, ANIMCURVE_REF_TAG, 0, nullptr, true, true)) != nullptr;
    }
    // An answer of 1 or 0 means the question was decided; -1 remains only when the argument count
    // was wrong.
    Script_ReturnReal(result, exists ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_AnimcurveChannelNew)
{
    // The channel starts outside any curve, and the result is its only holder here, so the script
    // has to put it into a curve itself.
    RValue_SetObject(&result, new CAnimCurveChannel());
}

BUILTIN_FUNCTION(F_AnimcurvePointNew)
{
    RValue_SetObject(&result, new CCurvePoint());
}

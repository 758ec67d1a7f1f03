// CInstance saved-game record: written field by field, read back with every field and count checked.
#include "Files/Code/Instance/CInstance.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/ValueSerialise.h"
#include "Files/Code/Variable/VariableNames.h"

namespace {

// Raised when a record cannot be read back; the load that asked for it fails.
constexpr const char* kDamagedRecordText = "Save game is damaged (instance record)";
// Every variable entry holds at least its slot id and the kind word of its value.
constexpr uint32_t kMinVariableEntryBytes = 8;

void WriteS32(ValueStream* stream, int32_t value)
{
    stream->WriteNumber(BUFFER_TYPE_S32, RValue_MakeInt32(value));
}

// The value travels as a 64-bit integer, so a word with its top bit set stays positive: 0x80000000
// goes in as 2147483648, which an int32 could not hold. RecordReader::U32 narrows it back from the
// same 64-bit member.
void WriteU32(ValueStream* stream, uint32_t value)
{
    stream->WriteNumber(BUFFER_TYPE_U32, RValue_MakeInt64(value));
}

void WriteF32(ValueStream* stream, float value)
{
    stream->WriteNumber(BUFFER_TYPE_F32, RValue_MakeReal(value));
}

// Reads fields in turn; after the first failure every read gives 0 and ok stays false.
class RecordReader {
public:
    explicit RecordReader(ValueStream* stream) : m_stream(stream) {}

    int32_t S32()
    {
        RValue v = RValue_MakeUndefined();
        return Read(BUFFER_TYPE_S32, &v) ? v.i32 : 0;
    }
    uint32_t U32()
    {
        RValue v = RValue_MakeUndefined();
        return Read(BUFFER_TYPE_U32, &v) ? static_cast<uint32_t>(v.i64) : 0;
    }
    float F32()
    {
        RValue v = RValue_MakeUndefined();
        return Read(BUFFER_TYPE_F32, &v) ? static_cast<float>(v.real) : 0.0f;
    }
    bool ok = true;

private:
    // The && stops before ReadField once ok is false, so the stream is not touched again after a
    // failure. Callers can therefore read a long run of fields and test ok once at the end.
    bool Read(int type, RValue* value)
    {
        ok = ok && m_stream->ReadField(type, value);
        return ok;
    }

    // Borrowed from the caller. LoadFromBuffer also reads variable values straight from this
    // stream between calls to S32, so the reader must not read ahead or keep a position of its
    // own.
    ValueStream* m_stream;
};

// The fixed part of a record, read completely before anything is applied.
constexpr int kMotionFields = 13;

struct FixedFields {
    int32_t id;
    uint32_t flags;
    int32_t objectIndex;
    int32_t spriteIndex;
    float image[6];  // index, speed, x scale, y scale, angle, alpha
    uint32_t blend;
    int32_t maskIndex;
    float depth;
    float motion[kMotionFields];  // x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction,
                       // gravity direction, gravity, hspeed, vspeed
    float box[4];      // left, right, top, bottom
    int32_t persistent;
    int32_t visible;
    int32_t alarms[INSTANCE_ALARM_COUNT];
    int32_t hasPath;
    int32_t pathIndex;
    float pathValues[5];  // position, previous position, speed, scale, orientation
    int32_t endAction;
    float origin[2];
    int32_t timelineIndex;
    float timelineValues[3];  // previous position, position, speed
    int32_t layer;
    int32_t variableCount;
};

// The reads must follow the exact order of the writes in SaveToBuffer, because the record carries
// no field names. A field added to one has to be added to the other at the same place.
bool ReadFixed(RecordReader& in, FixedFields& f)
{
    f.id = in.S32();
    f.flags = in.U32();
    f.objectIndex = in.S32();
    f.spriteIndex = in.S32();
    for (float& value : f.image) {
        value = in.F32();
    }
    f.blend = in.U32();
    f.maskIndex = in.S32();
    f.depth = in.F32();
    for (float& value : f.motion) {
        value = in.F32();
    }
    for (float& value : f.box) {
        value = in.F32();
    }
    f.persistent = in.S32();
    f.visible = in.S32();
    for (int32_t& value : f.alarms) {
        value = in.S32();
    }
    f.hasPath = in.S32();
    // The 13 path and time-line fields are present only when the flag is non-zero; without them
    // the layer follows at once. After a failed read the flag is 0, so this part is skipped too.
    if (f.hasPath != 0) {
        f.pathIndex = in.S32();
        for (float& value : f.pathValues) {
            value = in.F32();
        }
        f.endAction = in.S32();
        f.origin[0] = in.F32();
        f.origin[1] = in.F32();
        f.timelineIndex = in.S32();
        for (float& value : f.timelineValues) {
            value = in.F32();
        }
    }
    f.layer = in.S32();
    f.variableCount = in.S32();
    return in.ok;
}

}  // namespace

void CInstance::SaveToBuffer(ValueStream* stream)
{
    // Done before the first write, so that the flags word and the box further down are both taken
    // after the recomputation.
    if (HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        ComputeBoundingBox(true);
    }
    WriteS32(stream, id);
    WriteU32(stream, instanceFlags);
    WriteS32(stream, objectIndex);
    WriteS32(stream, spriteIndex);
    for (float value : {imageIndex, imageSpeed, imageXScale, imageYScale, imageAngle, imageAlpha}) {
        WriteF32(stream, value);
    }
    WriteU32(stream, imageBlend);
    WriteS32(stream, maskIndex);
    WriteF32(stream, depth);
    for (float value : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravityDirection,
                        gravity, hspeed, vspeed}) {
        WriteF32(stream, value);
    }
    // The record's order differs from the array's: a box held as {10, 20, 30, 40} (left, top,
    // right, bottom) is written as 10, 30, 20, 40. LoadFromBuffer undoes this by the same named
    // indices.
    for (float value : {bbox[BOX_LEFT], bbox[BOX_RIGHT], bbox[BOX_TOP], bbox[BOX_BOTTOM]}) {
        WriteF32(stream, value);
    }
    WriteS32(stream, HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    WriteS32(stream, HasFlag(INSTANCE_FLAG_VISIBLE) ? 1 : 0);
    for (int32_t value : alarm) {
        WriteS32(stream, value);
    }
    WriteS32(stream, pathState != nullptr ? 1 : 0);
    if (const PathState* path = pathState) {
        WriteS32(stream, path->pathIndex);
        for (float value : {path->position, path->positionPrevious, path->speed, path->scale, path->orientation}) {
            WriteF32(stream, value);
        }
        WriteS32(stream, path->endAction);
        WriteF32(stream, path->originX);
        WriteF32(stream, path->originY);
        WriteS32(stream, path->timelineIndex);
        for (float value : {path->timelinePrevious, path->timelinePosition, path->timelineSpeed}) {
            WriteF32(stream, value);
        }
    }
    WriteS32(stream, layer);
    // The loader reads exactly this many entries, so the count must agree with what the loop below
    // writes.
    WriteS32(stream, VariableCount());
    if (variables == nullptr) {
        return;
    }
    for (auto& entry : *variables) {
        WriteS32(stream, entry.key);
        RValue_Serialise(stream, entry.value);
    }
}

// Damage found in the fixed part leaves the instance as it was. Damage found later, among the
// variables, returns false with the fixed fields and the earlier variables already applied.
bool CInstance::LoadFromBuffer(ValueStream* stream, bool addToObjectLists)
{
    RecordReader in(stream);
    FixedFields f{};
    // Bounds the loop below before it starts: with 100 bytes left at most 100 / 8 = 12 entries can
    // follow, so a count of 13 is refused. Dividing the bytes instead of multiplying the count
    // rules out overflow.
    if (!ReadFixed(in, f) || f.variableCount < 0 ||
        static_cast<uint64_t>(f.variableCount) > stream->BytesLeft() / kMinVariableEntryBytes) {
        VM_Error("%s", kDamagedRecordText);
        return false;
    }
    id = f.id;
    // Layer membership belongs to the live instance, so that bit is kept and the rest come from
    // the record: saved 0x410 loaded into an instance without the bit gives 0x010.
    instanceFlags = (f.flags & ~INSTANCE_FLAG_ON_LAYER) | (instanceFlags & INSTANCE_FLAG_ON_LAYER);
    // An instance saved as deactivated stays out of the object's lists even when the caller asks
    // for adding. Binding comes before the sprite, image and mask fields are assigned, so the
    // record has the last word on them.
    SetObjectIndex(f.objectIndex, addToObjectLists && (f.flags & INSTANCE_FLAG_DEACTIVATED) == 0);
    // Not part of the record; back to the value of a new instance, since a count noted for the
    // former image would not fit the loaded one.
    lastFrameCount = -1.0f;
    spriteIndex = f.spriteIndex;
    imageIndex = f.image[0];
    imageSpeed = f.image[1];
    imageXScale = f.image[2];
    imageYScale = f.image[3];
    imageAngle = f.image[4];
    imageAlpha = f.image[5];
    imageBlend = f.blend;
    maskIndex = f.maskIndex;
    depth = f.depth;
    // Same order as the motion list in SaveToBuffer, for instance 6 is direction and 11 is hspeed.
    // Writing through pointers bypasses setters such as SetHSpeed, so no saved value is
    // recalculated from another.
    float* motionFields[kMotionFields] = {&x,         &y,     &xstart,   &ystart,           &xprevious,
                                          &yprevious, &direction, &speed, &friction, &gravityDirection,
                                          &gravity,   &hspeed, &vspeed};
    for (int i = 0; i < kMotionFields; ++i) {
        *motionFields[i] = f.motion[i];
    }
    bbox[BOX_LEFT] = f.box[0];
    bbox[BOX_RIGHT] = f.box[1];
    bbox[BOX_TOP] = f.box[2];
    bbox[BOX_BOTTOM] = f.box[3];
    SetPersistent(f.persistent != 0);
    SetVisible(f.visible != 0);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        alarm[i] = f.alarms[i];
    }
    if (f.hasPath != 0) {
        SetPathIndex(f.pathIndex);
        SetPathPosition(f.pathValues[0]);
        SetPathPositionPrevious(f.pathValues[1]);
        SetPathSpeed(f.pathValues[2]);
        SetPathScale(f.pathValues[3]);
        SetPathOrientation(f.pathValues[4]);
        SetPathEndAction(f.endAction);
        SetPathOrigin(f.origin[0], f.origin[1]);
        SetTimelineIndex(f.timelineIndex);
        SetTimelinePrevious(f.timelineValues[0]);
        SetTimelinePosition(f.timelineValues[1]);
        SetTimelineSpeed(f.timelineValues[2]);
    }
    layer = f.layer;
    for (int32_t i = 0; i < f.variableCount; ++i) {
        int32_t slot = in.S32();
        RValue value = RValue_MakeUndefined();
        // in.ok is tested first because a failed read gives slot 0, which would pass as a valid
        // id. The value is read only after a good slot.
        if (!in.ok || slot < 0 || !RValue_DeserialiseSaved(stream, &value)) {
            RValue_Free(&value);
            VM_Error("%s", kDamagedRecordText);
            return false;
        }
        RValue* variable = GetOrCreateVarById(slot);
        // Without a variable the value is dropped, but it has already been read, so the next entry
        // still starts at the right place.
        if (variable != nullptr) {
            GCContextScope context(this);
            RValue_Set(variable, &value);
        }
        RValue_Free(&value);
    }
    return true;
}

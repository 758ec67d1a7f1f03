// SequenceProperties: getters and setters of a sequence's name, timing, origin, volume, event keyframes and tracks.
#include "Files/Sequence/SequenceProperties.h"

#include <iterator>

#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceLists.h"
#include "Platform/Console.h"

namespace {

// Serves a sequence's script properties through a table of names, getters and setters that is
// handed out at the end. The accessors first check that self is a sequence and otherwise leave
// without touching anything, so this unchecked cast runs only after that test. Getters find the
// index in args[0]; setters find the value in args[0] and the index in args[1]. Scalar properties
// refuse an index, while tracks and keyframes pass it on to the shared list routines.
CSequence* Sequence(KVObjectBase* self)
{
    return static_cast<CSequence*>(self);
}

// Accessors run on the prototype too (reading it there does nothing).
bool IsSequence(KVObjectBase* self)
{
    return self != nullptr && self->kind == OBJECT_KIND_SEQUENCE;
}

// The member pointer is a template argument, so one body yields a plain getter function per field.
// Widening int32_t or float to double is exact, but a float set to 0.1 reads back as about
// 0.100000001.
template <class Field, Field CSequence::*Member>
void GetNumber(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[0])) {
        RValue_SetReal(result, static_cast<double>(Sequence(self)->*Member));
    }
}

template <float CSequence::*Member>
void SetFloat(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[1])) {
        // No range is enforced: negative values are stored as they come, rounded to float
        // precision.
        Sequence(self)->*Member = static_cast<float>(RValue_ToReal(args[0]));
    }
}

// A number stored only when above 0 (else 0): the length and the volume.
template <float CSequence::*Member>
void SetNotNegative(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[1])) {
        const auto value = static_cast<float>(RValue_ToReal(args[0]));
        // The test is written so that NaN fails it as well: -2.5 and NaN both store 0.
        Sequence(self)->*Member = value > 0.0f ? value : 0.0f;
    }
}

void GetName(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[0])) {
        // A sequence without a name reads as an empty string, not as a null pointer.
        RValue_SetString(result, Sequence(self)->name != nullptr ? Sequence(self)->name : "");
    }
}

void SetName(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (IsSequence(self) && !Property_RefuseIndex(args[1])) {
        Sequence(self)->SetName(KVGetString(args[0], 0));
    }
}

void SetLoopMode(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!IsSequence(self) || Property_RefuseIndex(args[1])) {
        return;
    }
    const int32_t mode = RValue_ToInt32(args[0]);
    // A refused mode prints to the console, raises no script error and leaves the old mode in
    // place. The test and the message use the converted integer, not the number as the script gave
    // it.
    if (mode < SEQUENCE_LOOP_ONCE || mode > SEQUENCE_LOOP_PINGPONG) {
        // The cast matches the %f in the format, which takes a double.
        DebugConsole->Output("Trying to set loopmode property of sequence to out-of-bounds value %f\n",
                             static_cast<double>(mode));
        return;
    }
    Sequence(self)->loopmode = mode;
}

// Speed types: 0 units per second, 1 units per game frame.
constexpr int32_t kLastSpeedType = 1;

void SetSpeedType(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!IsSequence(self) || Property_RefuseIndex(args[1])) {
        return;
    }
    const int32_t type = RValue_ToInt32(args[0]);
    // Only 0 and 1 pass; a 2 is reported and the previous type stays.
    if (type < 0 || type > kLastSpeedType) {
        DebugConsole->Output("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n",
                             static_cast<double>(type));
        return;
    }
    Sequence(self)->playbackSpeedType = type;
}

void GetTracks(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (IsSequence(self)) {
        // An index is not refused here: it picks one track instead of the whole list.
        SequenceLists_ReadTracks(self, result, Property_Index(args[0]));
    }
}

void SetTracks(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (IsSequence(self)) {
        SequenceLists_WriteTracks(self, args[0], Property_Index(args[1]));
    }
}

template <class Store, Store* CSequence::*Member>
void GetKeyframes(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (!IsSequence(self)) {
        return;
    }
    const IKeyframeStore* store = Sequence(self)->*Member;
    // A sequence without this store reads as -1, whereas writing to it raises a script error.
    if (store == nullptr) {
        RValue_SetReal(result, -1.0);
        return;
    }
    SequenceLists_ReadKeyframes(store, result, Property_Index(args[0]));
}

// The store takes only keyframes of its own key class (message events, or moments).
template <class Store, Store* CSequence::*Member, const char* Property>
void SetKeyframes(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!IsSequence(self)) {
        return;
    }
    IKeyframeStore* store = Sequence(self)->*Member;
    // Checked before the write because the list routine works on the store it is given.
    if (store == nullptr) {
        VM_Error("Sequence data is corrupted");
        return;
    }
    SequenceLists_WriteKeyframes(store, args[0], Property_Index(args[1]), Property);
}

// A string literal cannot be a template argument, so the names passed to SetKeyframes are arrays
// with static storage. Their text repeats the names in the table below and must change with them.
constexpr char kMessageProperty[] = "messageEventKeyframes";
constexpr char kMomentProperty[] = "momentKeyframes";

// Each row pairs a name with its getter and setter. The choice of setter decides the rule: length
// and volume go through SetNotNegative, while playbackSpeed and the origin accept negative
// numbers.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"name", &GetName, &SetName},
    {"loopmode", &GetNumber<int32_t, &CSequence::loopmode>, &SetLoopMode},
    {"playbackSpeed", &GetNumber<float, &CSequence::playbackSpeed>, &SetFloat<&CSequence::playbackSpeed>},
    {"playbackSpeedType", &GetNumber<int32_t, &CSequence::playbackSpeedType>, &SetSpeedType},
    {"length", &GetNumber<float, &CSequence::length>, &SetNotNegative<&CSequence::length>},
    {"xorigin", &GetNumber<float, &CSequence::xorigin>, &SetFloat<&CSequence::xorigin>},
    {"yorigin", &GetNumber<float, &CSequence::yorigin>, &SetFloat<&CSequence::yorigin>},
    {"volume", &GetNumber<float, &CSequence::volume>, &SetNotNegative<&CSequence::volume>},
    {"messageEventKeyframes",
     &GetKeyframes<CKeyFrameStore<CMessageEventKey>, &CSequence::messageEventKeyframes>,
     &SetKeyframes<CKeyFrameStore<CMessageEventKey>, &CSequence::messageEventKeyframes, kMessageProperty>},
    {"momentKeyframes", &GetKeyframes<CKeyFrameStore<CMomentEventKey>, &CSequence::momentKeyframes>,
     &SetKeyframes<CKeyFrameStore<CMomentEventKey>, &CSequence::momentKeyframes, kMomentProperty>},
    {"tracks", &GetTracks, &SetTracks},
};

}  // namespace

// The count is taken from the array itself, so an added row needs no other change here. The table
// has static storage, so the pointer stays valid for the whole run and the caller must not free
// it.
const KVObjectBase::PropertyEntry* SequenceProperties_Table(int32_t* count)
{
    *count = static_cast<int32_t>(std::size(kProperties));
    return kProperties;
}

// CSequence: construction, the track list, marking, the loop modes of a head and the objects its instance tracks use.
#include "Files/Sequence/CSequence.h"

#include <algorithm>
#include <cstdint>

#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/SequenceProperties.h"
#include "Files/Sequence/SequenceRecord.h"
#include "Files/Sequence/SequenceTable.h"
#include "Platform/MemoryManager.h"

namespace {

// The function map starts with 8 buckets: one per event index fits without growing.
constexpr int kFunctionMapCapacity = 8;

// The position in this table is the event index that EventVariableName takes, so the order must
// stay: 0 gives "event_create" and 7 "event_broadcast_message". The constructor adds a variable
// for each row.
constexpr const char* kEventVariables[] = {
    "event_create",    "event_destroy",   "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
};

KVObjectBase* g_SequencePrototype = nullptr;

// The quotient truncated to 32 bits as the processor does it: a value outside the range (or NaN)
// gives the lowest integer, which is even.
int32_t TruncateToInt32(float value)
{
    constexpr float kTwoPow31 = 2147483648.0f;
    // The test is negated so that NaN, which fails both comparisons, takes the fallback as well.
    // Casting such a value to int32_t would be undefined.
    if (!(value > -kTwoPow31 && value < kTwoPow31)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

void PlayOnce(float length, float* head, float direction, bool* finished, bool* wrapped)
{
    // The negated test also catches NaN and puts the head at 0.
    if (!(*head > 0.0f)) {
        *head = 0.0f;
        // Only a head moving backwards finishes at 0; one that starts there going forwards is
        // merely clamped.
        if (direction < 0.0f) {
            *finished = true;
            *wrapped = true;
        }
    } else if (*head >= length) {
        *head = length;
        // With length 60, a head at 63 moving forwards is set to 60 and finishes; moving backwards
        // it is set to 60 and plays on.
        if (direction > 0.0f) {
            *finished = true;
            *wrapped = true;
        }
    }
}

// Each full length travelled turns the direction once, and an odd count means the head is on its
// way back. With length 10, a head at 13 has 1 bounce and rest 3, giving 7 and direction -1; a
// head at 25 has 2 bounces and rest 5, giving 5 and direction 1. A head at -3 is mirrored to 3 and
// goes forwards.
void PingPong(float length, float* head, float* direction)
{
    const float distance = *head < 0.0f ? -*head : *head;
    const int32_t bounces = TruncateToInt32(distance / length);
    const float rest = Math_FModPositive(distance, length);
    const bool odd = (bounces & 1) != 0;
    *head = odd ? length - rest : rest;
    *direction = odd ? -1.0f : 1.0f;
}

}  // namespace

void CSequence::WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished,
                                 bool* wrapped)
{
    if (sequence == nullptr) {
        return;
    }
    *finished = false;
    const float length = sequence->length;
    // Play once comes before the outside test because it also acts on a head at exactly 0, which
    // that test counts as inside.
    if (sequence->loopmode == SEQUENCE_LOOP_ONCE) {
        PlayOnce(length, head, *direction, finished, wrapped);
        return;
    }
    // A head inside [0, length) is left alone, so a ping-pong head on its way back keeps its
    // direction of -1 from call to call.
    const bool outside = *head < 0.0f || *head >= length;
    if (!outside || !(length > 0.0f)) {
        return;
    }
    // With length 10, a head at 23 becomes 3.
    if (sequence->loopmode == SEQUENCE_LOOP_REPEAT) {
        *head = Math_FModPositive(*head, length);
        *wrapped = true;
    } else if (sequence->loopmode == SEQUENCE_LOOP_PINGPONG) {
        PingPong(length, head, direction);
        *wrapped = true;
    }
}

// The sequence properties come with the script side of sequences; the class is named from the start.
CSequence::CSequence()
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE),
      messageEventKeyframes(new CKeyFrameStore<CMessageEventKey>()),
      momentKeyframes(new CKeyFrameStore<CMomentEventKey>()),
      functions(new FunctionMap(kFunctionMapCapacity))
{
    int32_t propertyCount = 0;
    const PropertyEntry* properties = SequenceProperties_Table(&propertyCount);
    InitWithPrototype(&g_SequencePrototype, "Sequence", "SequencePrototype", properties, propertyCount);
    // The two stores are collected objects, so the collector is told of the new references. The
    // function map is owned outright and deleted in the destructor, so it needs no barrier.
    GC_WriteBarrier(this, messageEventKeyframes);
    GC_WriteBarrier(this, momentKeyframes);
    for (const char* variable : kEventVariables) {
        AddReal(variable, -1.0);
    }
}

CSequence::~CSequence()
{
    MEMORY_FREE(name);
    delete functions;
}

const char* CSequence::EventVariableName(int32_t eventIndex)
{
    constexpr int32_t count = static_cast<int32_t>(sizeof(kEventVariables) / sizeof(kEventVariables[0]));
    return eventIndex >= 0 && eventIndex < count ? kEventVariables[eventIndex] : nullptr;
}

void CSequence::SetName(const char* text)
{
    // The old name is freed before the copy is made, so text must not point into it.
    MEMORY_FREE(name);
    name = String_Duplicate(text);
}

void CSequence::AddTrack(CSequenceBaseTrack* track, bool atFront)
{
    // Detaching comes first because linking requires a track without parent or neighbours. A track
    // already in this sequence is taken out too, so adding it again moves it to the chosen end.
    // The track must not be null.
    if (!SequenceTrack_Detach(track)) {
        VM_Error("Sequence track has invalid parent");
        return;
    }
    SequenceTrack_Link(this, track, firstTrack, lastTrack, atFront);
}

void CSequence::RemoveTrack(CSequenceBaseTrack* track)
{
    // The parent test keeps a track of another holder from being unlinked with this sequence's
    // list ends.
    if (track != nullptr && track->parent == this) {
        SequenceTrack_Unlink(track, firstTrack, lastTrack);
    }
}

bool CSequence::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CSequenceBaseClass::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(messageEventKeyframes);
    Sequence_QueueMark(momentKeyframes);
    // Only the top level is queued here; sub-tracks are queued by the mark of the track that holds
    // them.
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->next) {
        Sequence_QueueMark(track);
    }
    return true;
}

bool CSequence::LoadFromChunk(DataReader& reader, uint64_t offset)
{
    return SequenceRecord_Read(*this, reader, offset);
}

namespace {

// The walk of GetObjects: the objects found and the sequences already walked.
struct ObjectWalk {
    // This is the caller's own list, so an index already in it on entry is not appended again.
    std::vector<int32_t>& objects;
    std::vector<const CSequence*> walked;

    void Sequence(const CSequence* sequence)
    {
        if (sequence == nullptr || std::find(walked.begin(), walked.end(), sequence) != walked.end()) {
            return;
        }
        // The sequence is noted before its tracks are walked; otherwise a sequence reached again
        // from its own tracks would recurse without end.
        walked.push_back(sequence);
        Tracks(sequence->firstTrack);
    }

    // Siblings are handled by the loop and sub-tracks by recursion, so the depth of the calls
    // follows the nesting and not the length of a list.
    void Tracks(const CSequenceBaseTrack* track)
    {
        for (; track != nullptr; track = track->next) {
            if (const auto* instances = dynamic_cast<const CSequenceInstanceTrack*>(track)) {
                ForEachKey(instances->KeyStore(), [this](const CInstanceTrackKey& key) { Object(key.objectIndex); });
            } else if (const auto* nested = dynamic_cast<const CSequenceSequenceTrack*>(track)) {
                // Sequence accepts a null from the table and returns at once.
                ForEachKey(nested->KeyStore(), [this](const CSequenceTrackKey& key) { Sequence(SequenceTable_Get(key.sequence)); });
            }
            Tracks(track->firstSubTrack);
        }
    }

    void Object(int32_t index)
    {
        if (std::find(objects.begin(), objects.end(), index) == objects.end()) {
            objects.push_back(index);
        }
    }

    // Calls visit for each channel value that is set, keyframe by keyframe in store order. The
    // store, its keyframes and their channel maps must exist, as only the values are tested for
    // null.
    template <class Key, class Visit>
    static void ForEachKey(const CKeyFrameStore<Key>* store, Visit visit)
    {
        for (int32_t i = 0; i < store->GetCount(); ++i) {
            const Keyframe<Key>* keyframe = store->At(i);
            for (auto& entry : *keyframe->channels) {
                if (entry.value != nullptr) {
                    visit(*entry.value);
                }
            }
        }
    }
};

}  // namespace

void CSequence::GetObjects(std::vector<int32_t>& objects) const
{
    ObjectWalk walk{objects, {}};
    walk.Sequence(this);
}

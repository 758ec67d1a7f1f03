// IKeyframeStore: ordered insertion, spans, the bisection, marking and the store's keyframes property.
#include "Files/Sequence/KeyframeStore.h"

#include "Files/Sequence/SequenceLists.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

KVObjectBase* g_StorePrototype = nullptr;

// The store's own "keyframes": its keyframes in store order; replaced only whole.
void GetKeyframes(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // The kind test comes before the cast, because the accessor receives a plain object and the
    // cast itself checks nothing.
    if (self != nullptr && self->kind == OBJECT_KIND_KEYFRAME_STORE) {
        SequenceLists_ReadKeyframes(static_cast<IKeyframeStore*>(self), result, Property_Index(args[0]));
    }
}

void SetKeyframes(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (self == nullptr || self->kind != OBJECT_KIND_KEYFRAME_STORE) {
        return;
    }
    // An indexed write is refused here, before the store is touched, so a failed script assignment
    // leaves the keyframes as they were.
    if (Property_Index(args[1]) != ARRAY_NO_INDEX) {
        VM_Error("Can't currently set an individual element of the keyframes property");
        return;
    }
    SequenceLists_WriteKeyframes(static_cast<IKeyframeStore*>(self), args[0], ARRAY_NO_INDEX, "keyframes");
}

// In ping-pong mode a move shorter than this share of one expected step is taken as a bounce.
constexpr float kPingPongShortMove = 0.99f;

// The last index whose keyframe qualifies, by halving from [0, n); 0 when none does.
template <class Qualifies>
int32_t Bisect(const IKeyframeStore* store, Qualifies qualifies)
{
    // The predicate must hold for a leading run of keyframes and fail after it. Frames 0, 10, 20,
    // 30, 40 with frame <= 25: probe 2 passes, probe 3 fails, the next probe is 2 again and 2 is
    // returned. Index 0 is never probed, so callers must tell "only the first" from "none"
    // themselves.
    int32_t low = 0;
    int32_t high = store->GetCount();
    int32_t probe = high / 2;
    while (probe != low) {
        if (qualifies(store->KeyframeAt(probe)->frame)) {
            low = probe;
        } else {
            high = probe;
        }
        probe = (low + high) / 2;
    }
    return low;
}

// Takes the stored length for a stretched keyframe too; the reach up to the next keyframe is
// worked out in GetKeySpan.
float EndOf(const KeyframeBase* keyframe)
{
    return keyframe->frame + keyframe->length;
}

// One search of FindKeysInRange into range k.
struct RangeSearch {
    const IKeyframeStore* store;
    int32_t* first;
    int32_t* last;
    bool found = false;

    void Find(int32_t k, float a, float b, float direction, bool includeBoundary, float boundary)
    {
        // The search stands left of the || so that it runs even when an earlier range already
        // found something; swapped, range 1 would stay unfilled.
        found = KeyframeStore_FindRange(store, a, b, &first[k], &last[k], direction, includeBoundary, boundary) || found;
    }
};

}  // namespace

IKeyframeStore::IKeyframeStore() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_STORE)
{
    InitWithPrototype(&g_StorePrototype, "SequenceKeyframeStore", "___struct___", nullptr, 0);
    AddObject("keyframes", Property_Create(this, &GetKeyframes, &SetKeyframes));
}

IKeyframeStore::~IKeyframeStore()
{
    MEMORY_FREE(keyframes);
    keyframes = nullptr;
    count = 0;
}

KeyframeBase* IKeyframeStore::KeyframeAt(int32_t index) const
{
    // The null for an index outside the store is what GetKeyLength and GetKeySpan build their
    // answer of 0 on.
    return index >= 0 && index < count ? keyframes[index] : nullptr;
}

float IKeyframeStore::GetKeyLength(int32_t index, float sequenceLength) const
{
    const KeyframeBase* keyframe = KeyframeAt(index);
    if (keyframe == nullptr || keyframe->stretch == 0) {
        return GetKeySpan(index, sequenceLength);
    }
    // A stretched keyframe at 10 followed by one at 25 spans 15 and so has length 14.
    return GetKeySpan(index, sequenceLength) - 1.0f;
}

float IKeyframeStore::GetKeySpan(int32_t index, float lastEnd) const
{
    const KeyframeBase* keyframe = KeyframeAt(index);
    if (keyframe == nullptr) {
        return 0.0f;
    }
    if (keyframe->stretch == 0) {
        return keyframe->length;
    }
    // With keyframes at 10 and 25 the first reaches 15 frames; the last, at 25 with lastEnd 60,
    // reaches 35.
    const float end = index + 1 < count ? keyframes[index + 1]->frame : lastEnd;
    return end - keyframe->frame;
}

int32_t IKeyframeStore::FindAtOrBefore(float frame) const
{
    // Written as a negated <= so that a NaN frame, for which every comparison is false, also gives
    // -1.
    if (count == 0 || !(keyframes[0]->frame <= frame)) {
        return -1;
    }
    // Throughout the loop the keyframe at low lies at or before the frame, and high is either
    // count or a keyframe past it. Among equal frames the last one wins. The answer depends on the
    // array being in ascending order.
    int32_t low = 0;
    int32_t high = count;
    while (high - low > 1) {
        const int32_t probe = (low + high) / 2;
        if (keyframes[probe]->frame <= frame) {
            low = probe;
        } else {
            high = probe;
        }
    }
    return low;
}

int32_t IKeyframeStore::FindKeyframeAt(float position, float sequenceLength) const
{
    const int32_t at = FindAtOrBefore(position);
    if (at < 0) {
        return -1;
    }
    const KeyframeBase* keyframe = keyframes[at];
    const bool last = at == count - 1;
    // Must return before the span is computed: the last keyframe has no successor, and the next
    // line reads at + 1 for a stretched one.
    if (keyframe->stretch != 0 && last) {
        return at;
    }
    const float span = keyframe->stretch != 0 ? keyframes[at + 1]->frame - keyframe->frame : keyframe->length;
    const float end = keyframe->frame + span;
    // The end is exclusive except at the sequence's very end: in a sequence of length 60 a last
    // keyframe at 50 with length 10 still holds position 60, while one ending at 55 does not.
    if (position < end || (last && position == sequenceLength && end == sequenceLength)) {
        return at;
    }
    return -1;
}

bool IKeyframeStore::Mark(uint32_t* markBits, int32_t bitCount)
{
    // A store that was already marked stops here, so its keyframes are not queued again when
    // several objects refer to it.
    if (!CSequenceBaseClass::Mark(markBits, bitCount)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        Sequence_QueueMark(keyframes[i]);
    }
    return true;
}

void IKeyframeStore::RefreshModified()
{
    // The stamp on entry is kept apart because modifiedStamp rises inside the loop. Every keyframe
    // is asked against the entry stamp, and only a newer one raises the result, which ends as the
    // maximum.
    const uint32_t own = modifiedStamp;
    for (int32_t i = 0; i < count; ++i) {
        KeyframeBase* keyframe = keyframes[i];
        if (keyframe != nullptr && keyframe->IsModifiedSince(own) &&
            static_cast<int32_t>(keyframe->modifiedStamp) > static_cast<int32_t>(modifiedStamp)) {
            modifiedStamp = keyframe->modifiedStamp;
        }
    }
}

// Scans every keyframe instead of bisecting, so it also holds after a script has changed a frame
// and left the array out of order. The comparison is exact: 10 and 10.001 are two different
// frames.
bool IKeyframeStore::HasFrame(float frame) const
{
    for (int32_t i = 0; i < count; ++i) {
        if (keyframes[i]->frame == frame) {
            return true;
        }
    }
    return false;
}

bool IKeyframeStore::Insert(KeyframeBase* keyframe)
{
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        // The result goes to a local first: on failure the old array, count and capacity are still
        // valid, which AddKeyframe relies on when it hands the map back.
        void* array = MEMORY_REALLOC(keyframes, sizeof(KeyframeBase*) * static_cast<uint64_t>(grown));
        if (array == nullptr) {
            return false;
        }
        keyframes = static_cast<KeyframeBase**>(array);
        capacity = grown;
    }
    // Starts as an append. The strict > places a keyframe after those of equal frame: 10 entering
    // 0, 10, 20 lands at index 2.
    int32_t at = count;
    for (int32_t i = 0; i < count; ++i) {
        if (keyframes[i]->frame > keyframe->frame) {
            at = i;
            break;
        }
    }
    // Moves from the top down, so each pointer is copied before its place is overwritten.
    for (int32_t i = count; i > at; --i) {
        keyframes[i] = keyframes[i - 1];
    }
    keyframes[at] = keyframe;
    ++count;
    GC_WriteBarrier(this, keyframe);
    SUPPORT_ASSERT(count <= capacity);
    return true;
}

bool KeyframeStore_FindRange(const IKeyframeStore* store, float a, float b, int32_t* first, int32_t* last,
                             float direction, bool includeBoundary, float boundary)
{
    const int32_t n = store->GetCount();
    if (n == 0) {
        return false;
    }
    const float low = a < b ? a : b;
    const float high = a < b ? b : a;
    // The side the head leaves is closed and the side it arrives at is open, so successive moves
    // that join up do not meet the same point twice; includeBoundary closes the arrival side at 0
    // or at the boundary.
    const bool lowClosed = direction > 0.0f || (includeBoundary && low == 0.0f);
    const bool highClosed = direction <= 0.0f || (includeBoundary && high == boundary);
    const float firstFrame = store->KeyframeAt(0)->frame;
    // Past this test keyframe 0 is known to start within the high limit, so an answer of 0 from
    // the second Bisect is a real match.
    if (highClosed ? firstFrame > high : firstFrame >= high) {
        return false;
    }
    const KeyframeBase* final = store->KeyframeAt(n - 1);
    if (final->stretch == 0 && (low > EndOf(final) || (!lowClosed && EndOf(final) == low))) {
        return false;
    }
    // Only the keyframe at or before low is tested for covering it.
    int32_t from = Bisect(store, [low](float frame) { return frame <= low; });
    // With keyframes at 0 and 10, both of length 5, a move from 6 to 12 bisects to index 0, whose
    // reach of 5 falls short of 6, so the range begins at index 1. When no keyframe starts by low,
    // index 0 is kept because it ends later still.
    const float reach = EndOf(store->KeyframeAt(from));
    if (low > reach || (!lowClosed && reach == low)) {
        ++from;
    }
    const int32_t to = Bisect(store, [high, highClosed](float frame) { return highClosed ? frame <= high : frame < high; });
    // The interval lies in a gap: with the same keyframes a move from 6 to 8 gives from 1 and to
    // 0.
    if (to < from) {
        return false;
    }
    const bool reversed = a > b;
    *first = reversed ? to : from;
    *last = reversed ? from : to;
    return true;
}

bool IKeyframeStore::FindKeysInRange(int32_t loopMode, float stepRate, float length, float start, float end,
                                     float direction, int32_t first[2], int32_t last[2], bool includeBoundary,
                                     bool wrapped) const
{
    // Both ranges are reset first, so callers can read them without looking at the result, also
    // for an unknown loop mode.
    first[0] = first[1] = last[0] = last[1] = -1;
    RangeSearch search{this, first, last};
    const bool up = direction > 0.0f;
    const float step = stepRate > 0.0f ? 1.0f / stepRate : 0.0f;
    switch (loopMode) {
    case 0:
        search.Find(0, start, end, direction, includeBoundary, length);
        break;
    case 1:
        // A head that went against its direction must have wrapped, even without the flag. With
        // length 60 moving up from 55 to 4, range 0 covers 55 to 60 and range 1 covers 0 to 4.
        if (!wrapped && (up ? start <= end : end <= start)) {
            search.Find(0, start, end, direction, includeBoundary, length);
        } else {
            const float edge = up ? length : 0.0f;
            // Standing on the edge with the boundary included leaves nothing to travel before the
            // wrap, so range 0 stays empty.
            if (!(includeBoundary && start == edge)) {
                search.Find(0, start, edge, direction, includeBoundary, length);
            }
            search.Find(1, up ? 0.0f : length, end, direction, includeBoundary, length);
        }
        break;
    case 2: {
        const float moved = up ? end - start : start - end;
        // With stepRate 2 the expected step is 0.5 and the limit 0.495, so a move of only 0.2 is
        // treated as a bounce. The boundary of -1 is not looked at, since includeBoundary is
        // false.
        if (!wrapped && moved >= 0.0f && moved >= kPingPongShortMove * step) {
            search.Find(0, start, end, direction, false, -1.0f);
        } else if (up) {
            // The direction is the one after the bounce: a head now moving up first came down from
            // start to 0, hence the negated direction in range 0, and then rose to end in range 1.
            if (!includeBoundary || start > 0.0f) {
                search.Find(0, start, 0.0f, -direction, false, -1.0f);
            }
            search.Find(1, 0.0f, end, direction, includeBoundary, length);
        } else {
            // The mirror case: the head rose from start to the sequence's length, then came down
            // to end.
            if (!(includeBoundary && start >= length)) {
                search.Find(0, start, length, -direction, false, -1.0f);
            }
            search.Find(1, length, end, direction, includeBoundary, length);
        }
        break;
    }
    default:
        break;
    }
    return search.found;
}

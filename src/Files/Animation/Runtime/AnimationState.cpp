// AnimationState: tracks of animation entries, their time, linear crossfades and the notifications of what they pass.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// Plays animations on numbered tracks, where a track's current entry links through mixingFrom to
// the entries it is fading out. Setting an animation replaces the current entry, update moves the
// clocks, and apply poses the skeleton from them, oldest entry first, so a frame calls update and
// then apply. Notices go into a queue, which is drained at the end of the calls that change or
// play tracks. Ended entries are freed only after that drain, so a pointer to one must not be kept
// beyond it. Mix lengths come from a list of animation pairs, with a default for the rest.
struct spMixEntry {
    const spAnimation* from;
    const spAnimation* to;
    float duration;
    spMixEntry* next;
};

namespace {

// Events one apply gathers before they are told; keys past this in one step are dropped.
constexpr int kMaxEventsPerApply = 256;

// One queued call to the listener. The event is null except for SP_ANIMATION_EVENT, and neither
// pointer is owned here.
struct Notice {
    spEventType type;
    spTrackEntry* entry;
    spEvent* event;
};

// The state with its notice queue; entries that ended are freed once their notices are out.
struct StateImpl {
    // Must stay the first member: callers hold a pointer to this part and Impl casts it back to
    // the whole.
    spAnimationState pub;
    Notice* queue;
    int queueCount, queueCapacity;
    // Entries already off their tracks but still named by queued notices.
    spTrackEntry** ended;
    int endedCount, endedCapacity;
    bool draining;
};

spTimelineArray s_noTimelines = {0, nullptr};
// One static entry shared by all states and recognised by its address. It has no timelines and no
// duration, so applying it keys nothing, and mixing to it merely fades the older bones to setup.
spAnimation s_emptyAnimation = {"<empty>", 0, &s_noTimelines};

StateImpl* Impl(spAnimationState* state) { return reinterpret_cast<StateImpl*>(state); }

// Grows by doubling from 16. The items are moved as raw bytes by the realloc, so T must be
// trivially copyable, and item must not refer into the array itself.
template <typename T>
void Push(T*& items, int& count, int& capacity, const T& item)
{
    if (count == capacity) {
        capacity = capacity > 0 ? capacity * 2 : 16;
        items = static_cast<T*>(Sp_Realloc(items, sizeof(T) * static_cast<size_t>(capacity)));
    }
    items[count++] = item;
}

void Queue(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event = nullptr)
{
    StateImpl* impl = Impl(state);
    Push(impl->queue, impl->queueCount, impl->queueCapacity, Notice{type, entry, event});
}

// Ends an entry and the chain it was mixing from: told, then freed after the notices.
void EndChain(spAnimationState* state, spTrackEntry* entry)
{
    // Only queues and records, so the entries stay readable until the drain frees them. The caller
    // must already have unlinked the chain from its track or newer entry, or a freed entry would
    // remain reachable.
    for (spTrackEntry* e = entry; e != nullptr; e = e->mixingFrom) {
        Queue(state, SP_ANIMATION_END, e);
        Queue(state, SP_ANIMATION_DISPOSE, e);
        StateImpl* impl = Impl(state);
        Push(impl->ended, impl->endedCount, impl->endedCapacity, e);
    }
}

void Drain(spAnimationState* state)
{
    StateImpl* impl = Impl(state);
    if (impl->draining)
        return; // a listener's own changes join the queue being told
    impl->draining = true;
    // queueCount is read again on each pass, so notices a listener adds are told in this same
    // loop.
    for (int i = 0; i < impl->queueCount; ++i) {
        // Copied out because a listener may add notices, and the queue can then move in memory.
        Notice notice = impl->queue[i];
        if (state->listener != nullptr)
            state->listener(state, notice.type, notice.entry, notice.event);
    }
    impl->queueCount = 0;
    // Freed only after the last notice, since several may name the same entry.
    for (int i = 0; i < impl->endedCount; ++i)
        Sp_Free(impl->ended[i]);
    impl->endedCount = 0;
    impl->draining = false;
}

spTrackEntry* SetEntry(spAnimationState* self, int trackIndex, spAnimation* animation, int loop, bool mixGiven,
                       float mix)
{
    // A refused call returns null before anything has changed, so the track goes on playing what
    // it had.
    if (trackIndex < 0 || trackIndex >= SP_ANIMATION_STATE_MAX_TRACKS || animation == nullptr)
        return nullptr;
    if (trackIndex >= self->tracksCount)
        self->tracksCount = trackIndex + 1;
    // trackTime, started and the mixing links are not set below, so they rely on SP_NEW giving
    // zeroed memory.
    spTrackEntry* entry = SP_NEW(spTrackEntry);
    entry->animation = animation;
    entry->loop = loop;
    entry->trackIndex = trackIndex;
    entry->timeScale = entry->alpha = 1;
    // -1 means not applied yet: it lets an event key at time 0 be told, and keeps the first apply
    // from reporting a completion.
    entry->trackLast = entry->animationLast = -1;
    entry->trackEnd = FLT_MAX;
    spTrackEntry* current = self->tracks[trackIndex];
    if (current != nullptr) {
        if (!current->started) { // never shown: the new entry takes its place in the mix
            entry->mixingFrom = current->mixingFrom;
            // Cutting the link first makes EndChain end this entry alone. If A plays and B then C
            // are set before an apply, B ends without ever starting and A stays alive as what C
            // mixes from.
            current->mixingFrom = nullptr;
            EndChain(self, current);
            current = nullptr;
        } else {
            Queue(self, SP_ANIMATION_INTERRUPT, current);
        }
    }
    // A given length wins over the pair's own. A length of 0 means a cut, with the older chain
    // ended at once.
    entry->mixDuration = mixGiven ? mix
                                  : (current != nullptr ? spAnimationStateData_getMix(self->data, current->animation, animation)
                                                        : 0);
    if (current != nullptr) {
        if (entry->mixDuration > 0) {
            entry->mixingFrom = current;
            current->mixingTo = entry;
        } else {
            EndChain(self, current);
        }
    }
    // Needed for an inherited link, whose mixingTo still names the replaced entry that the drain
    // is about to free.
    if (entry->mixingFrom != nullptr)
        entry->mixingFrom->mixingTo = entry;
    // Stored before the drain, so a listener asking for the current entry already sees the new
    // one.
    self->tracks[trackIndex] = entry;
    Drain(self);
    return entry;
}

// Entries being faded out keep playing. The entry's timeScale affects its playback but not its
// fade: a delta of 0.1 at timeScale 2 adds 0.2 to trackTime and 0.1 to mixTime.
void AdvanceChain(spTrackEntry* entry, float delta)
{
    for (spTrackEntry* e = entry; e != nullptr; e = e->mixingFrom) {
        e->trackTime += delta * e->timeScale;
        if (e->mixingFrom != nullptr)
            e->mixTime += delta;
    }
}

// Applies entry's animation; events are gathered only for the current entry of a track.
void ApplyEntry(spAnimationState* state, spTrackEntry* e, spSkeleton* skeleton, float alpha, SpMixBlend blend,
                spEvent** events, int* eventsCount)
{
    // Set by the first apply, not when the animation is chosen; SetEntry uses it to tell whether
    // the entry was ever shown.
    if (!e->started) {
        e->started = 1;
        Queue(state, SP_ANIMATION_START, e);
    }
    float time = spTrackEntry_getAnimationTime(e);
    // Compares track times because these do not fall back when a loop wraps, as the animation time
    // does.
    bool backward = e->trackTime < e->trackLast;
    // Backward time (a frame stepped back) passes no keys.
    float last = backward ? -2.0f : e->animationLast;
    Sp_ApplyAnimation(e->animation, skeleton, last, time, e->loop, events, eventsCount, kMaxEventsPerApply, alpha,
                      blend);
    float duration = e->animation->duration;
    if (!backward && duration > 0 && e->trackLast >= 0) {
        // For a loop of duration 2, going from 3.9 to 4.1 raises the loop count from 1 to 2 and
        // completes. Without looping, only the step that reaches the duration does. One step gives
        // at most one notice, however many loops it spans.
        bool complete = e->loop ? std::floor(e->trackTime / duration) > std::floor(e->trackLast / duration)
                                : e->trackLast < duration && e->trackTime >= duration;
        if (complete)
            Queue(state, SP_ANIMATION_COMPLETE, e);
    }
    // Stored last, as the event range and the completion test above need the previous values.
    e->animationLast = time;
    e->trackLast = e->trackTime;
}

// The from chain first, oldest at full weight, each newer one mixed over it.
void ApplyMixed(spAnimationState* state, spTrackEntry* e, spSkeleton* skeleton, SpMixBlend blend, spEvent** events,
                int* eventsCount, bool current)
{
    spEvent** ownEvents = current ? events : nullptr;
    if (e->mixingFrom == nullptr) {
        ApplyEntry(state, e, skeleton, e->alpha, blend, ownEvents, eventsCount);
        return;
    }
    // The recursion goes down to the oldest entry, so each newer one finds the older pose already
    // set and mixes over it. Passing false keeps entries that are fading out from telling events.
    ApplyMixed(state, e->mixingFrom, skeleton, blend, events, eventsCount, false);
    // A mixTime of 0.1 in a mixDuration of 0.4 gives 0.25, which then scales the entry's own
    // alpha.
    float mix = e->mixDuration > 0 ? e->mixTime / e->mixDuration : 1;
    if (mix > 1)
        mix = 1;
    ApplyEntry(state, e, skeleton, e->alpha * mix, SP_MIX_REPLACE, ownEvents, eventsCount);
    Sp_FadeAnimationToSetup(e->mixingFrom->animation, skeleton, mix, e->animation);
    if (mix >= 1) { // the mix is done: the older entries go
        spTrackEntry* from = e->mixingFrom;
        // Unlinked before the chain is ended, so the track no longer leads to entries that the
        // drain will free.
        e->mixingFrom = nullptr;
        EndChain(state, from);
    }
}

} // namespace

extern "C" {

// At trackTime 5 with duration 2, a looping entry is at 1 and any other is held at 2. The duration
// test avoids fmod by zero, whose NaN would spread into the pose.
float spTrackEntry_getAnimationTime(const spTrackEntry* self)
{
    float duration = self->animation->duration;
    if (self->loop)
        return duration > 0 ? std::fmod(self->trackTime, duration) : 0;
    return self->trackTime < duration ? self->trackTime : duration;
}

// The skeleton data is only borrowed: dispose frees the mix list and this struct, not the data.
spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData)
{
    spAnimationStateData* self = SP_NEW(spAnimationStateData);
    self->skeletonData = skeletonData;
    return self;
}

void spAnimationStateData_dispose(spAnimationStateData* self)
{
    if (self == nullptr)
        return;
    for (spMixEntry* entry = self->entries; entry != nullptr;) {
        spMixEntry* next = entry->next;
        Sp_Free(entry);
        entry = next;
    }
    Sp_Free(self);
}

// The pair has a direction, so A to B and B to A are set separately. Setting a pair again
// overwrites its length instead of adding a second record.
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration)
{
    if (from == nullptr || to == nullptr)
        return;
    for (spMixEntry* entry = self->entries; entry != nullptr; entry = entry->next)
        if (entry->from == from && entry->to == to) {
            entry->duration = duration;
            return;
        }
    spMixEntry* entry = SP_NEW(spMixEntry);
    *entry = {from, to, duration, self->entries};
    self->entries = entry;
}

void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration)
{
    spAnimationStateData_setMix(self, spSkeletonData_findAnimation(self->skeletonData, fromName),
                                spSkeletonData_findAnimation(self->skeletonData, toName), duration);
}

void spAnimationStateData_copyMixes(spAnimationStateData* self, const spAnimationStateData* source)
{
    // Goes by name because the source's animation pointers may belong to other skeleton data. The
    // default mix is not copied.
    for (const spMixEntry* entry = source->entries; entry != nullptr; entry = entry->next)
        spAnimationStateData_setMixByName(self, entry->from->name, entry->to->name, entry->duration);
}

float spAnimationStateData_getMix(const spAnimationStateData* self, const spAnimation* from, const spAnimation* to)
{
    for (spMixEntry* entry = self->entries; entry != nullptr; entry = entry->next)
        if (entry->from == from && entry->to == to)
            return entry->duration;
    return self->defaultMix;
}

spAnimationState* spAnimationState_create(spAnimationStateData* data)
{
    StateImpl* impl = SP_NEW(StateImpl);
    impl->pub.data = data;
    impl->pub.timeScale = 1;
    // The array has its full size from the start and never moves. Setting track 3 first raises
    // tracksCount to 4, and tracks 0 to 2 must then read as null.
    impl->pub.tracks = SP_ARRAY(spTrackEntry*, SP_ANIMATION_STATE_MAX_TRACKS);
    return &impl->pub;
}

// Frees without telling the listener. Entries in ended are no longer on a track, so none is freed
// twice. The state data is left to its owner.
void spAnimationState_dispose(spAnimationState* self)
{
    if (self == nullptr)
        return;
    StateImpl* impl = Impl(self);
    for (int i = 0; i < self->tracksCount; ++i)
        for (spTrackEntry* e = self->tracks[i]; e != nullptr;) {
            spTrackEntry* from = e->mixingFrom;
            Sp_Free(e);
            e = from;
        }
    for (int i = 0; i < impl->endedCount; ++i)
        Sp_Free(impl->ended[i]);
    Sp_Free(impl->ended);
    Sp_Free(impl->queue);
    Sp_Free(self->tracks);
    Sp_Free(impl);
}

void spAnimationState_update(spAnimationState* self, float delta)
{
    delta *= self->timeScale;
    // An infinite or NaN delta would stay in trackTime for good, so the whole step is dropped.
    if (!std::isfinite(delta))
        return;
    for (int i = 0; i < self->tracksCount; ++i) {
        spTrackEntry* e = self->tracks[i];
        if (e == nullptr)
            continue;
        AdvanceChain(e, delta);
        // An empty entry that has faded its track out ends the track.
        if (e->animation == &s_emptyAnimation && e->mixingFrom == nullptr && e->trackTime >= e->trackEnd) {
            // The wait for mixingFrom to clear means an apply must have finished the fade before
            // the track can end here.
            self->tracks[i] = nullptr;
            EndChain(self, e);
        }
    }
    Drain(self);
}

int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton)
{
    spEvent* events[kMaxEventsPerApply];
    int applied = 0;
    for (int i = 0; i < self->tracksCount; ++i) {
        spTrackEntry* e = self->tracks[i];
        if (e == nullptr)
            continue;
        // Starts again for each track, so each can tell up to kMaxEventsPerApply events.
        int count = 0;
        // Only track 0 resets bone values that are before their first key; higher tracks leave
        // what lies below them.
        ApplyMixed(self, e, skeleton, i == 0 ? SP_MIX_FIRST : SP_MIX_REPLACE, events, &count, true);
        for (int k = 0; k < count; ++k) // told after the whole pose is set
            Queue(self, SP_ANIMATION_EVENT, e, events[k]);
        applied = 1;
    }
    Drain(self);
    return applied;
}

void spAnimationState_clearTrack(spAnimationState* self, int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= self->tracksCount || self->tracks[trackIndex] == nullptr)
        return;
    spTrackEntry* e = self->tracks[trackIndex];
    // Emptied before the drain, so listeners see the track as free. The skeleton keeps its last
    // pose, as nothing here moves it back to setup.
    self->tracks[trackIndex] = nullptr;
    EndChain(self, e);
    Drain(self);
}

void spAnimationState_clearTracks(spAnimationState* self)
{
    // tracksCount does not shrink, so cleared tracks remain as null places that the loops skip.
    for (int i = 0; i < self->tracksCount; ++i)
        spAnimationState_clearTrack(self, i);
}

spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop)
{
    return SetEntry(self, trackIndex, animation, loop, false, 0);
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop)
{
    return SetEntry(self, trackIndex, spSkeletonData_findAnimation(self->data->skeletonData, name), loop, false, 0);
}

spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration)
{
    // The fade length is passed as given, so the pair list and the default mix are not consulted.
    spTrackEntry* entry = SetEntry(self, trackIndex, &s_emptyAnimation, 0, true, mixDuration);
    // Ending the track when the fade is over lets update remove the empty entry; other entries
    // keep FLT_MAX and stay until replaced or cleared.
    if (entry != nullptr)
        entry->trackEnd = mixDuration;
    return entry;
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* self, int trackIndex)
{
    return trackIndex >= 0 && trackIndex < self->tracksCount ? self->tracks[trackIndex] : nullptr;
}

} // extern "C"

// Animation: timelines (bone, slot, draw order, events) with linear or stepped keys, applied to a skeleton.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cmath>
#include <cstring>

namespace {

// Index of the last frame whose time is at most time (the caller made sure time >= the first key).
int FrameAt(const spTimeline* timeline, float time)
{
    // Binary search over the keys that keeps the answer between low and high. Rounding mid up
    // matters: with low 3 and high 4 it tests 4, whereas rounding down would test 3 again and
    // never end. A time before the first key would also give 0, which is why callers rule that out
    // first.
    int low = 0, high = timeline->frameCount - 1;
    while (low < high) {
        int mid = (low + high + 1) / 2;
        // Keys lie flat in frames, frameEntries floats apiece with the time first, so key mid
        // starts at mid * frameEntries.
        if (timeline->frames[mid * timeline->frameEntries] <= time)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// The keyed values at time, interpolated linearly unless the key is stepped.
void ValuesAt(const spTimeline* timeline, float time, float* out)
{
    // Writes frameEntries - 1 floats to out, so the caller's buffer has to hold that many;
    // ApplyTimeline offers eight.
    int entries = timeline->frameEntries;
    int i = FrameAt(timeline, time);
    const float* key = timeline->frames + i * entries;
    // The last key has no successor to move towards, so its values are held from there on, just
    // like those of a stepped key.
    if (i + 1 >= timeline->frameCount || timeline->stepped[i]) {
        std::memcpy(out, key + 1, sizeof(float) * static_cast<size_t>(entries - 1));
        return;
    }
    const float* next = key + entries;
    float span = next[0] - key[0];
    // With keys 10 at time 1 and 20 at time 2, time 1.25 gives percent 0.25 and the value 12.5.
    // The span test keeps two keys at one time from dividing by zero.
    float percent = span > 0 ? (time - key[0]) / span : 0;
    for (int v = 1; v < entries; ++v)
        out[v - 1] = key[v] + (next[v] - key[v]) * percent;
}

// At full weight a value is the keyed one whatever the blend: the layers below are covered.
float Mix(float current, float target, float alpha, SpMixBlend)
{
    return alpha >= 1 ? target : current + (target - current) * alpha;
}

// Keyed bone values are relative to the setup pose: rotation, translation and shear are added to
// it, scale multiplies it. So 0, or 1 for scale, means the setup value itself, which the callers
// use to bring a bone back to rest.
void ApplyBone(const spTimeline* timeline, spBone* bone, const float* v, float alpha, SpMixBlend blend)
{
    const spBoneData* data = bone->data;
    switch (timeline->type) {
    case SP_TIMELINE_ROTATE: {
        // Turn the short way from the current rotation towards the keyed one.
        float target = data->rotation + v[0];
        if (alpha >= 1) {
            bone->rotation = target;
            break;
        }
        // Whole turns are taken out of the difference. From 350 to a target of 10 the raw delta is
        // -340, which becomes 20, so half weight gives 360 rather than swinging back through 180.
        float delta = target - bone->rotation;
        delta -= 360.0f * std::round(delta / 360.0f);
        bone->rotation += delta * alpha;
        break;
    }
    case SP_TIMELINE_TRANSLATE:
        bone->x = Mix(bone->x, data->x + v[0], alpha, blend);
        bone->y = Mix(bone->y, data->y + v[1], alpha, blend);
        break;
    case SP_TIMELINE_SCALE:
        bone->scaleX = Mix(bone->scaleX, data->scaleX * v[0], alpha, blend);
        bone->scaleY = Mix(bone->scaleY, data->scaleY * v[1], alpha, blend);
        break;
    case SP_TIMELINE_SHEAR:
        bone->shearX = Mix(bone->shearX, data->shearX + v[0], alpha, blend);
        bone->shearY = Mix(bone->shearY, data->shearY + v[1], alpha, blend);
        break;
    default:
        break;
    }
}

// Colour keys are absolute, unlike bone keys: v holds the four channels themselves and the slot's
// setup colour plays no part.
void MixColor(spColor* color, const float* v, float alpha, SpMixBlend blend)
{
    color->r = Mix(color->r, v[0], alpha, blend);
    color->g = Mix(color->g, v[1], alpha, blend);
    color->b = Mix(color->b, v[2], alpha, blend);
    color->a = Mix(color->a, v[3], alpha, blend);
}

void ApplyAttachment(const spAttachmentTimeline* timeline, spSkeleton* skeleton, float time, float alpha)
{
    // Attachments do not blend: the mixed-in animation takes over from half way.
    if (alpha < 0.5f)
        return;
    // The key in force is looked up anew at each apply, by name and slot index through the
    // skeleton. A null name is a key that empties the slot.
    spSlot* slot = skeleton->slots[timeline->super.index];
    const char* name = timeline->attachmentNames[FrameAt(&timeline->super, time)];
    spSlot_setAttachment(slot, name == nullptr ? nullptr
                                               : spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index, name));
}

void ApplyDrawOrder(const spDrawOrderTimeline* timeline, spSkeleton* skeleton, float time, float alpha)
{
    if (alpha < 0.5f)
        return;
    // Entry i of an order is the index of the slot drawn at place i, so {2, 0, 1} draws slot 2
    // first. A null order stands for the slots in their own order. An order needs at least
    // slotsCount entries.
    const int* order = timeline->drawOrders[FrameAt(&timeline->super, time)];
    for (int i = 0; i < skeleton->slotsCount; ++i)
        skeleton->drawOrder[i] = skeleton->slots[order != nullptr ? order[i] : i];
}

void CollectEvents(const spEventTimeline* timeline, float lastTime, float time, spEvent** events, int* count,
                   int capacity)
{
    // The interval excludes lastTime and includes time, so consecutive steps tell a key once: a
    // key at 0.5 belongs to the step 0 to 0.5 and not to 0.5 to 1. The pointers handed out still
    // belong to the timeline.
    for (int i = 0; i < timeline->super.frameCount; ++i) {
        float key = timeline->super.frames[i];
        if (key > lastTime && key <= time && *count < capacity)
            events[(*count)++] = timeline->events[i];
    }
}

void ApplyTimeline(const spTimeline* timeline, spSkeleton* skeleton, float time, float alpha, SpMixBlend blend)
{
    // frameCount is tested first because an empty timeline has no frames[0] to read. Before its
    // first key a timeline leaves the pose alone, except for bone timelines under SP_MIX_FIRST.
    if (timeline->frameCount < 1 || time < timeline->frames[0]) {
        if (blend == SP_MIX_FIRST && timeline->index >= 0 && timeline->type <= SP_TIMELINE_SHEAR) {
            // Before the first key a lowest-layer value rests at its setup value.
            float none[2] = {timeline->type == SP_TIMELINE_SCALE ? 1.0f : 0.0f,
                             timeline->type == SP_TIMELINE_SCALE ? 1.0f : 0.0f};
            // The weight is 1 whatever alpha is, so the bone value lands exactly on setup and
            // nothing remains of an earlier pose.
            ApplyBone(timeline, skeleton->bones[timeline->index], none, 1, SP_MIX_FIRST);
        }
        return;
    }
    float v[8] = {};
    switch (timeline->type) {
    case SP_TIMELINE_ROTATE:
    case SP_TIMELINE_TRANSLATE:
    case SP_TIMELINE_SCALE:
    case SP_TIMELINE_SHEAR:
        ValuesAt(timeline, time, v);
        ApplyBone(timeline, skeleton->bones[timeline->index], v, alpha, blend);
        break;
    case SP_TIMELINE_RGBA:
        ValuesAt(timeline, time, v);
        MixColor(&skeleton->slots[timeline->index]->color, v, alpha, blend);
        break;
    // Seven values per key: four for the light colour, then three for the dark one. The dark alpha
    // is mixed with itself and so stays as it was.
    case SP_TIMELINE_RGBA2: {
        ValuesAt(timeline, time, v);
        spSlot* slot = skeleton->slots[timeline->index];
        MixColor(&slot->color, v, alpha, blend);
        if (slot->darkColor != nullptr) {
            float dark[4] = {v[4], v[5], v[6], slot->darkColor->a};
            MixColor(slot->darkColor, dark, alpha, blend);
        }
        break;
    }
    case SP_TIMELINE_ATTACHMENT:
        // This cast and the similar ones need the spTimeline part to sit at the start of the
        // larger struct.
        ApplyAttachment(reinterpret_cast<const spAttachmentTimeline*>(timeline), skeleton, time, alpha);
        break;
    case SP_TIMELINE_DRAWORDER:
        ApplyDrawOrder(reinterpret_cast<const spDrawOrderTimeline*>(timeline), skeleton, time, alpha);
        break;
    default:
        break;
    }
}

// Two timelines compete only when both kind and target match: a rotation of bone 3 does not clash
// with a translation of bone 3.
bool KeysSameValue(const spTimeline* a, const spTimeline* b) { return a->type == b->type && a->index == b->index; }

} // namespace

void Sp_ApplyAnimation(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** events, int* eventsCount, int eventsCapacity, float alpha, SpMixBlend blend)
{
    float duration = animation->duration;
    // The caller passes time already folded into the loop, so a smaller time than before means the
    // end was passed. With duration 2, last 1.8 and time 0.3, the keys in (1.8, 2] are told and
    // then those up to 0.3.
    bool wrapped = loop && duration > 0 && time < lastTime && lastTime >= -1;
    for (int t = 0; t < animation->timelines->size; ++t) {
        const spTimeline* timeline = animation->timelines->items[t];
        if (timeline->type == SP_TIMELINE_EVENT) {
            // A lastTime below -1 is the caller's sign to tell no events, while -1 itself means
            // nothing has been told yet.
            if (events == nullptr || lastTime < -1)
                continue;
            const spEventTimeline* eventTimeline = reinterpret_cast<const spEventTimeline*>(timeline);
            if (wrapped) { // the keys to the end, then those from the start
                CollectEvents(eventTimeline, lastTime, duration, events, eventsCount, eventsCapacity);
                // Starting from -1 rather than 0 lets a key at time 0 be told on each wrap, since
                // the lower bound is excluded.
                CollectEvents(eventTimeline, -1, time, events, eventsCount, eventsCapacity);
            } else {
                CollectEvents(eventTimeline, lastTime, time, events, eventsCount, eventsCapacity);
            }
            continue;
        }
        ApplyTimeline(timeline, skeleton, time, alpha, blend);
    }
}

void Sp_FadeAnimationToSetup(const spAnimation* animation, spSkeleton* skeleton, float alpha,
                             const spAnimation* except)
{
    // Runs after the newer animation has been mixed in, and eases back those bone values that only
    // the older one keys. A bone with setup rotation 10, posed at 40, goes to 32.5 at alpha 0.25.
    // Slot colours, attachments and draw order are not touched.
    for (int t = 0; t < animation->timelines->size; ++t) {
        const spTimeline* timeline = animation->timelines->items[t];
        if (timeline->index < 0 || timeline->type > SP_TIMELINE_SHEAR)
            continue;
        bool keyedByOther = false;
        for (int o = 0; except != nullptr && o < except->timelines->size && !keyedByOther; ++o)
            keyedByOther = KeysSameValue(timeline, except->timelines->items[o]);
        // The newer animation has already moved this value, so fading it as well would pull it
        // away from its key.
        if (keyedByOther)
            continue;
        float none[2] = {timeline->type == SP_TIMELINE_SCALE ? 1.0f : 0.0f,
                         timeline->type == SP_TIMELINE_SCALE ? 1.0f : 0.0f};
        ApplyBone(timeline, skeleton->bones[timeline->index], none, alpha, SP_MIX_REPLACE);
    }
}

// Frees the animation with all it owns: timelines, their keys, and each key's name, order or
// event. Events gathered by Sp_ApplyAnimation point into this data, so the animation must outlive
// any still waiting to be told.
void Sp_DisposeAnimation(spAnimation* animation)
{
    if (animation == nullptr)
        return;
    spTimelineArray* timelines = animation->timelines;
    for (int t = 0; timelines != nullptr && t < timelines->size; ++t) {
        spTimeline* timeline = timelines->items[t];
        if (timeline == nullptr)
            continue;
        // Each kind's own array is freed item by item before the timeline, as both the array
        // pointer and the count live in the timeline struct. Null names and orders are normal
        // keys, and they reach Sp_Free too.
        int frames = timeline->frameCount;
        if (timeline->type == SP_TIMELINE_ATTACHMENT) {
            char** names = reinterpret_cast<spAttachmentTimeline*>(timeline)->attachmentNames;
            for (int i = 0; names != nullptr && i < frames; ++i)
                Sp_Free(names[i]);
            Sp_Free(names);
        } else if (timeline->type == SP_TIMELINE_DRAWORDER) {
            int** orders = reinterpret_cast<spDrawOrderTimeline*>(timeline)->drawOrders;
            for (int i = 0; orders != nullptr && i < frames; ++i)
                Sp_Free(orders[i]);
            Sp_Free(orders);
        } else if (timeline->type == SP_TIMELINE_EVENT) {
            spEvent** events = reinterpret_cast<spEventTimeline*>(timeline)->events;
            for (int i = 0; events != nullptr && i < frames; ++i)
                if (events[i] != nullptr)
                    spEvent_dispose(events[i]);
            Sp_Free(events);
        }
        Sp_Free(timeline->frames);
        Sp_Free(timeline->stepped);
        Sp_Free(timeline);
    }
    if (timelines != nullptr)
        Sp_Free(timelines->items);
    Sp_Free(timelines);
    // The name is freed as heap memory, so an animation named by a string literal must not come
    // here.
    Sp_Free(const_cast<char*>(animation->name));
    Sp_Free(animation);
}

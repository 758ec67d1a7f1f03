// CSkeletonInstance: makes and frees a skeleton state, steps its animation by frames, and answers track queries.
#include "Files/Animation/CSkeletonInstance.h"

#include "Files/Animation/CSkeletonSkin.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonDraw.h"
#include "Files/Animation/SkeletonPageTexture.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/CurrentSkeletonScope.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Script.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunEvents.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <numbers>

// Written by Update when it steps while g_CurrentSkeletonInstance is set: true if the state was
// clean and the frame equals that of the last such step. Other calls leave the old value standing.
bool g_SkeletonFrameUnchanged = false;

namespace {

// An animation change without mixing on an instance that does not animate still moves the state this
// far, so the empty entry that ends the old animation is taken before the new one starts.
constexpr float kStillInstanceNudgeSeconds = 0.001f;
// An unmixed change with nothing to interpolate still moves the state by this many seconds.
constexpr float kDirtyStillSeconds = 1.0f;

// Shared by the queries that look an animation up by name, so their warnings read the same.
const char* const kNoAnimation = "WARNING: Could not find animation \"%s\"\n";

// The game speed truncated to whole frames per second.
int32_t WholeGameSpeed()
{
    // Cuts rather than rounds: 59.9 gives 59. A speed below 1 gives 0, which the track frame
    // methods treat as no speed at all.
    return static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed));
}

// Stepping a track back by dt moves what it mixes from back too, oldest first.
void StepMixChainBack(spTrackEntry* entry, float dt)
{
    // dt is negative. Going back, each older entry's time stops at 0 rather than wrapping.
    spTrackEntry* from = entry->mixingFrom;
    if (from == nullptr)
        return;
    StepMixChainBack(from, dt);
    from->trackTime = std::fmax(0.0f, from->trackTime + dt * from->timeScale);
    // The fade itself still moves forward while the animations run backward. With dt -0.1 a
    // mixTime of 0.2 becomes 0.3, so playing in reverse does not hold a mix open.
    entry->mixTime += std::fabs(dt);
}

// Returns the first event timeline only. The cast relies on the type tag and on the base timeline
// being the first member of spEventTimeline.
const spEventTimeline* FindEventTimeline(const spAnimation* animation)
{
    for (int i = 0; i < animation->timelines->size; ++i)
        if (animation->timelines->items[i]->type == SP_TIMELINE_EVENT)
            return reinterpret_cast<const spEventTimeline*>(animation->timelines->items[i]);
    return nullptr;
}

}  // namespace

// A null record, or one without skeleton data, still makes an object, but with no skeleton. The
// other methods therefore check their pointers before use.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* data) : m_record(data)
{
    if (m_record == nullptr)
        return;
    // Held until the destructor's last step, because the skeleton and the animation state point
    // into the record's data.
    m_record->AddRef();
    if (m_record->skeletonData != nullptr)
        Init(m_record->skeletonData);
}

// Delegating first gives the copy its own skeleton, state and reference on the record. CopyFrom
// then only has to transfer what is playing and shown.
CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other) : CSkeletonInstance(other.m_record)
{
    CopyFrom(other);
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance& source)
{
    if (skeleton == nullptr || source.skeleton == nullptr)
        return;
    // Every track the source plays, with its time, and the skin it shows.
    RestoreTracks(source);
    // RestoreTracks has already put the spine skin on the skeleton, so SetSkin could return early
    // without taking a reference. The reference is therefore taken here by hand.
    if (source.skin != nullptr) {
        source.skin->AddInstanceRef();
        skin = source.skin;
    }
    CopyCustomAttachments(source);
    CopySlotAttachments(source);
    // Copied after RestoreTracks, so setting the tracks again does not start fades with the
    // source's mix times.
    spAnimationStateData_copyMixes(stateData, source.stateData);
    // RestoreTracks left the state dirty and the frame equal to the source's, so this poses the
    // copy without moving time on.
    Update(source.frame, source.skeleton->scaleX, source.skeleton->scaleY, source.angle, nullptr, nullptr);
    // Cleared so that the copy's first frame change is not taken for a wrap past the end or the
    // start.
    direction = 0;
    dirty = 0;
}

// The order matters: the skin object is let go while the skeleton still exists to be detached, the
// state goes before the mix data it uses, and the record goes last.
CSkeletonInstance::~CSkeletonInstance()
{
    SUPPORT_ASSERT(m_busy == 0);
    ReleaseSkinObject();
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(stateData);
    if (skeleton != nullptr) {
        spSkeletonBounds_dispose(rotatedBounds);
        spSkeletonBounds_dispose(bounds);
        spSkeleton_dispose(skeleton);
    }
    // The two arrays run in parallel: entry i of one holds the atlas that belongs to attachment i
    // of the other.
    for (int32_t i = 0; i < customAttachmentCount; ++i) {
        SkeletonPages_DisposeAtlas(static_cast<spAtlas*>(customAtlases[i]));
        spAttachment_dispose(customAttachments[i]);
    }
    MemoryManager::Free(customAttachments);
    MemoryManager::Free(customAtlases);
    if (m_record != nullptr)
        m_record->Release();
}

// Builds everything that plays one state of the data. A failed creation returns at once and leaves
// the later members unset, so a skeleton can exist without an animation state.
void CSkeletonInstance::Init(spSkeletonData* data)
{
    skeletonData = data;
    skeleton = spSkeleton_create(data);
    if (skeleton == nullptr)
        return;
    stateData = spAnimationStateData_create(data);
    state = stateData != nullptr ? spAnimationState_create(stateData) : nullptr;
    if (state == nullptr)
        return;
    // Set before the first animation starts, so the listener is in place from the beginning and
    // can get back to this object through rendererObject.
    state->rendererObject = this;
    state->listener = Skeleton_AnimationStateListener;
    // A null name selects the data's first animation, which loops on track 0.
    if (data->animationsCount > 0)
        SetAnimation(nullptr, true, nullptr);
    // The skin decides which attachments the slots can show, bounding boxes included, so it has to
    // be set before the first bounds are computed.
    spSkeleton_setSkin(skeleton, data->defaultSkin);
    bounds = spSkeletonBounds_create();
    rotatedBounds = spSkeletonBounds_create();
    // Posed in its setup pose at once: a skeleton without animations never changes frame, so no
    // update would ever place its bones.
    UpdateWorldAndBounds();
}

// Rebuilds the source's tracks by setting each animation anew under the same track number, then
// copying its time and speed. Fades in progress are not carried over.
void CSkeletonInstance::RestoreTracks(const CSkeletonInstance& other)
{
    if (state == nullptr || other.state == nullptr)
        return;
    for (int32_t i = 0; i < other.state->tracksCount; ++i) {
        const spTrackEntry* source = other.state->tracks[i];
        // Only the data's own animations are set again (an empty entry ends with its fade).
        if (source == nullptr || FindAnimation(source->animation->name) != source->animation)
            continue;
        spTrackEntry* entry = spAnimationState_setAnimation(state, i, source->animation, source->loop);
        entry->trackTime = source->trackTime;
        entry->timeScale = source->timeScale;
    }
    // Sets the bare spine skin only. No reference on a skin object is taken here; CopyFrom does
    // that.
    spSkeleton_setSkin(skeleton, other.skeleton->skin);
    frame = other.frame;
    direction = other.direction;
    lastEventFrame = other.lastEventFrame;
    drawCollision = other.drawCollision;
    angle = other.angle;
    currentAnimation = other.currentAnimation;
    // The frame now equals the source's, so without this the next Update could see no change and
    // never apply the tracks.
    dirty = 1;
}

// The rate at which image frames are counted. A sprite whose speed is given per second uses its
// own rate; without a sprite, or with a speed per game frame, it is the game speed.
float CSkeletonInstance::FramesPerSecond(const CSprite* sprite)
{
    const float framesPerSecond = sprite != nullptr && sprite->playbackSpeedType != SPRITE_SPEED_PER_GAME_FRAME
                                      ? sprite->playbackSpeed
                                      : static_cast<float>(GameSpeed_GetFPS(&g_GameSpeed));
    // A speed of 0 or not finite has no frame length: no time passes and the animation has no frames.
    return std::isfinite(framesPerSecond) ? framesPerSecond : 0.0f;
}

// Turns a frame step into seconds: 30 frames per second give 1/30. The result of 0 for no speed
// avoids a division by zero and makes time stand still.
float CSkeletonInstance::SecondsPerFrame(const CSprite* sprite)
{
    const float framesPerSecond = FramesPerSecond(sprite);
    return framesPerSecond != 0.0f ? 1.0f / framesPerSecond : 0.0f;
}

// Also null for a track in range that has nothing playing, so callers must check the result and
// not just the number.
spTrackEntry* CSkeletonInstance::TrackEntry(int32_t track) const
{
    if (state == nullptr || track < 0 || track >= SP_ANIMATION_STATE_MAX_TRACKS || track >= state->tracksCount)
        return nullptr;
    return state->tracks[track];
}

spAnimation* CSkeletonInstance::FindAnimation(const char* name) const
{
    return skeletonData != nullptr && name != nullptr ? spSkeletonData_findAnimation(skeletonData, name) : nullptr;
}

// Moves the animation to frame f by turning the frame difference into seconds, then applies it to
// the bones, raises the instance's event and rebuilds world transforms and polygons. The result
// tells whether the state was stepped or applied, not whether the skeleton is usable.
bool CSkeletonInstance::Update(float f, float xscale, float yscale, float angleDegrees, CInstance* instance,
                               CSprite* sprite)
{
    if (skeleton == nullptr)
        return false;
    BusyScope busy(this);
    // Small differences in the frame do not count as a change, while scale and angle below are
    // compared exactly.
    bool changed = std::fabs(static_cast<double>(frame - f)) > SKELETON_FRAME_CHANGE;
    bool ran = dirty != 0 || changed || skeleton->scaleX != xscale || skeleton->scaleY != yscale ||
               angle != angleDegrees;
    if (ran) {
        if (sprite == nullptr && instance != nullptr)
            sprite = Sprite_Get(instance->spriteIndex);
        const float spf = SecondsPerFrame(sprite);
        const float length = GetAnimationFrameCount(sprite, 0);
        if (g_CurrentSkeletonInstance != nullptr) {
            // Compared before lastEventFrame is overwritten on the next line; the other way round
            // the frames would be equal whenever f is a number.
            g_SkeletonFrameUnchanged = dirty == 0 && lastEventFrame == f;
            lastEventFrame = f;
        }
        // A length of 0 means nothing plays on track 0, the animation has no duration, or the
        // speed is 0. Frames cannot be converted to time then, yet a pending animation change
        // still has to be taken up.
        if (dirty != 0 && length == 0.0f) {
            spAnimationState_update(state, kDirtyStillSeconds);
        } else if (changed && f != frame) {
            float current = frame;
            int32_t step = 0;
            // The direction is trusted only for steps shorter than half the animation. With length
            // 10, going from 3 to 4 gives 1, while going from 9 to 1 is 8 apart and gives 0.
            if (length * 0.5f > std::fabs(f - current))
                step = f > current ? 1 : (current > f ? -1 : 0);
            // With length 10, direction 1 and frame 9, an f of 1 becomes target 11: two frames
            // forward instead of eight back. With direction -1, frame 1 and f 9, current becomes
            // 11, which is two frames back.
            float target = f;
            if (direction > 0 && current > f)
                target = f + length;  // wrapped forward past the end
            else if (direction < 0 && f > current)
                current += length;  // wrapped backward past the start
            float dt = (target - current) * spf;
            // A step back is done by hand on the track times. The state is then updated by 0
            // seconds, so its own bookkeeping still runs.
            if (dt < 0.0f) {
                StepBackward(dt);
                dt = 0.0f;
            }
            spAnimationState_update(state, dt);
            frame = Math_FModPositive(f, length);
            direction = step;
        } else if (dirty != 0 && f == frame) {
            spAnimationState_update(state, 0.0f);
        }
        // Applying writes the animated values over the bones, so values set by hand on animated
        // properties before this point are lost.
        spAnimationState_apply(state, skeleton);
        // The skeleton stays at the origin because callers add the instance's position themselves;
        // the polygons would otherwise be shifted twice.
        skeleton->x = skeleton->y = 0.0f;
        skeleton->scaleX = xscale;
        skeleton->scaleY = yscale;
        // Cleared before the event below, so that a handler which changes an animation or a
        // track's frame marks the state dirty for the next update.
        dirty = 0;
        angle = angleDegrees;
    } else if (instance == nullptr) {
        return false;
    }
    // Raised after the animation is applied and before the world transform, so bone values set by
    // the handler are not overwritten and do reach the pose.
    if (instance != nullptr && instance->kind == OBJECT_KIND_INSTANCE)
        PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_UPDATE);
    UpdateWorldAndBounds();
    return ran;
}

// dt is negative. Only the track times and mixes are moved; the caller applies the state
// afterwards.
void CSkeletonInstance::StepBackward(float dt)
{
    for (int32_t i = 0; i < state->tracksCount; ++i) {
        spTrackEntry* entry = state->tracks[i];
        if (entry == nullptr)
            continue;
        entry->trackTime += dt;
        StepMixChainBack(entry, dt);
        if (entry->trackTime < 0.0f) {
            // With duration 2, a time of -0.5 wraps to 1.5, and so does -2.5, because whole rounds
            // are dropped first. An entry that does not loop stops at 0.
            const float duration = entry->animation->duration;
            // A looping entry wraps to near its end; one of no length has nowhere to wrap but 0.
            entry->trackTime = entry->loop != 0 && duration > 0.0f
                                   ? duration - std::fmod(-entry->trackTime, duration)
                                   : 0.0f;
        }
    }
}

// Keeps two sets of polygons: bounds as the skeleton lies unturned, and rotatedBounds turned by
// the instance's angle. The skeleton must exist. The turn comes from the stored angle, which
// Update sets first.
void CSkeletonInstance::UpdateWorldAndBounds()
{
    spSkeleton_updateWorldTransform(skeleton);
    spSkeletonBounds_update(bounds, skeleton, 1);
    // Refilled from the skeleton on each call, so the turn below starts from unturned points and
    // does not add up over calls.
    spSkeletonBounds_update(rotatedBounds, skeleton, 1);
    if (rotatedBounds->count == 0)
        return;
    // With angle 90 the cosine is 0 and the sine -1, so the point (10, 0) turns to (0, -10), the
    // same turn that RoomPosition applies.
    const double radians = -static_cast<double>(angle) * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    bool first = true;
    for (int i = 0; i < rotatedBounds->count; ++i) {
        spPolygon* polygon = rotatedBounds->polygons[i];
        // Points are pairs of floats; the bound on v + 1 keeps the read inside the array.
        for (int v = 0; v + 1 < polygon->count; v += 2) {
            const float x = polygon->vertices[v];
            const float y = polygon->vertices[v + 1];
            const float rx = c * x - s * y;
            const float ry = s * x + c * y;
            polygon->vertices[v] = rx;
            polygon->vertices[v + 1] = ry;
            // The box left by the runtime fits the unturned points. The first turned point
            // replaces it, so old extents cannot stay in the new box.
            if (first) {
                rotatedBounds->minX = rotatedBounds->maxX = rx;
                rotatedBounds->minY = rotatedBounds->maxY = ry;
                first = false;
            }
            rotatedBounds->minX = std::fmin(rotatedBounds->minX, rx);
            rotatedBounds->minY = std::fmin(rotatedBounds->minY, ry);
            rotatedBounds->maxX = std::fmax(rotatedBounds->maxX, rx);
            rotatedBounds->maxY = std::fmax(rotatedBounds->maxY, ry);
        }
    }
}

// The pending advance is added once and cleared before the update. Update gets no instance, so no
// animation update event is raised from here.
void CSkeletonInstance::UpdateForInstance(CInstance* instance)
{
    float f = instance->GetImageIndexForDraw() + instance->skeletonFrameAdvance;
    instance->skeletonFrameAdvance = 0.0f;
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    const CurrentSkeletonScope current(instance);
    Update(f, instance->imageXScale, instance->imageYScale, instance->imageAngle, nullptr, sprite);
}

// Plays on track 0, the track whose length defines the frame count in Update. The result says
// whether a mix began, not whether the animation was found.
bool CSkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* instance)
{
    return SetAnimationOnTrack(name, 0, loop, instance);
}

// Returns true only when a mix began on track 0. False covers an unknown animation, an unmixed
// change and any other track, so it does not signal failure.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance)
{
    if (skeletonData == nullptr || state == nullptr || track < 0 || track >= SP_ANIMATION_STATE_MAX_TRACKS)
        return false;
    // No name is the first animation, on track 0 only.
    if (name == nullptr && track == 0 && skeletonData->animationsCount > 0)
        name = skeletonData->animations[0]->name;
    spAnimation* animation = FindAnimation(name);
    if (animation == nullptr)
        return false;
    const spTrackEntry* current = spAnimationState_getCurrent(state, track);
    if (current != nullptr && current->animation != nullptr &&
        spAnimationStateData_getMix(stateData, current->animation, animation) == 0.0f) {
        // With no mix time between the two, an empty animation of length 0 comes in between and
        // ends the old one at once.
        spAnimationState_setEmptyAnimation(state, track, 0.0f);
        if (instance != nullptr && instance->imageSpeed == 0.0f)
            spAnimationState_update(state, kStillInstanceNudgeSeconds);
    }
    const spTrackEntry* entry = spAnimationState_setAnimation(state, track, animation, loop ? 1 : 0);
    const bool mixed = entry != nullptr && entry->mixDuration != 0.0f;
    // The other tracks play on top and leave the instance's frame and current animation alone.
    if (track != 0)
        return false;
    // An unmixed change starts at frame 0 and must be applied even if the frame was 0 already,
    // hence dirty. A mix keeps the frame number, so the count runs on during the fade.
    if (!mixed) {
        frame = 0.0f;
        dirty = 1;
    }
    currentAnimation = animation;
    return mixed;
}

// Builds a new skin from the named ones, copied in the order given. Unknown or null names are
// reported and skipped, so the result can be empty, but it is null only without skeleton data. It
// is not put on this skeleton; SetSkin does that.
CSkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const char* const* names, int32_t count) const
{
    if (skeletonData == nullptr)
        return nullptr;
    spSkin* combined = spSkin_create(name != nullptr ? name : "");
    for (int32_t i = 0; i < count; ++i) {
        const spSkin* part = names[i] != nullptr ? spSkeletonData_findSkin(skeletonData, names[i]) : nullptr;
        if (part == nullptr) {
            DebugConsole->Output("Skin %s not found in skeleton\n", names[i] != nullptr ? names[i] : "");
            continue;
        }
        spSkin_copySkin(combined, part);
    }
    return new CSkeletonSkin(combined, true);
}

// Detaches the skin before dropping the reference, so the skeleton does not keep a pointer to a
// skin whose last reference may have just gone. Does nothing for a skin taken from the data by
// name.
void CSkeletonInstance::ReleaseSkinObject()
{
    if (skin == nullptr)
        return;
    if (skeleton != nullptr)
        spSkeleton_setSkin(skeleton, nullptr);
    skin->ReleaseInstanceRef();
    skin = nullptr;
}

void CSkeletonInstance::SetSkin(CSkeletonSkin* object)
{
    // The skin already shown is left alone, which also keeps its slots from being reset.
    if (skeleton == nullptr || object == nullptr || skeleton->skin == object->spineSkin)
        return;
    ReleaseSkinObject();
    object->AddInstanceRef();
    skin = object;
    spSkeleton_setSkin(skeleton, object->spineSkin);
    // Slots keep their attachments across a skin change; resetting them makes them look up those
    // of the new skin.
    spSkeleton_setSlotsToSetupPose(skeleton);
}

void CSkeletonInstance::SetSkinByName(const char* name)
{
    if (skeleton == nullptr)
        return;
    // Released before the names are compared: a skin object that happens to bear the wanted name
    // must not pass for the data's own skin.
    ReleaseSkinObject();
    if (name == nullptr) {
        if (skeletonData->defaultSkin == nullptr)
            return;
        name = skeletonData->defaultSkin->name;
    }
    if (skeleton->skin != nullptr && std::strcmp(skeleton->skin->name, name) == 0)
        return;
    // The result is 0 for an unknown name, and the slots then keep what they show.
    if (spSkeleton_setSkinByName(skeleton, name) != 0)
        spSkeleton_setSlotsToSetupPose(skeleton);
}

std::string CSkeletonInstance::GetSkinName() const
{
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name : "";
}

// With mixOut the track fades to an empty animation over mixDuration. Without it the entry is
// removed at once, and the bones keep their last values.
void CSkeletonInstance::ClearTrack(int32_t track, bool mixOut, float mixDuration)
{
    if (state == nullptr || track < 0 || track >= state->tracksCount)
        return;
    if (mixOut)
        spAnimationState_setEmptyAnimation(state, track, mixDuration);
    else
        spAnimationState_clearTrack(state, track);
}

// Takes effect for later animation changes, where SetAnimationOnTrack looks up the pair; entries
// already playing keep the mix they started with.
void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    if (stateData != nullptr)
        spAnimationStateData_setMixByName(stateData, from, to, duration);
}

// Counts in the sprite's speed: half a second at 30 frames per second is 15. Update relies on the
// value for track 0 to wrap the frame.
float CSkeletonInstance::GetAnimationFrameCount(CSprite* sprite, int32_t track) const
{
    const spTrackEntry* entry = TrackEntry(track);
    if (entry == nullptr || entry->animation == nullptr)
        return 0.0f;
    // Multiplied by the speed rather than divided by the frame's length, so whole lengths stay whole.
    return entry->animation->duration * FramesPerSecond(sprite);
}

// Counts in whole game steps, not in the sprite's speed. At game speed 60 with a duration of 2, a
// time of 2.25 is 135 steps, which wraps to 15.
float CSkeletonInstance::GetTrackFrame(int32_t track) const
{
    const spTrackEntry* entry = TrackEntry(track);
    const int32_t speed = WholeGameSpeed();
    if (entry == nullptr || speed < 1)
        return 0.0f;
    const float f = static_cast<float>(speed);
    return Math_FModPositive(f * entry->trackTime, f * entry->animation->duration);
}

void CSkeletonInstance::SetTrackFrame(int32_t track, float frameNumber)
{
    spTrackEntry* entry = TrackEntry(track);
    const int32_t speed = WholeGameSpeed();
    if (entry == nullptr || speed < 1)
        return;
    const float f = static_cast<float>(speed);
    // The inverse of GetTrackFrame: at speed 60 and duration 2, frame 135 wraps to 15 and is
    // stored as 0.25 seconds.
    entry->trackTime = Math_FModPositive(frameNumber, f * entry->animation->duration) / f;
    // The instance's own frame does not move, so this is what makes the next Update apply the new
    // time.
    dirty = 1;
}

std::string CSkeletonInstance::GetTrackAnimationName(int32_t track) const
{
    const spTrackEntry* entry = TrackEntry(track);
    return entry != nullptr && entry->animation != nullptr ? entry->animation->name : "";
}

// A looping entry never counts as finished, and neither does a track with nothing on it.
bool CSkeletonInstance::IsTrackFinished(int32_t track) const
{
    const spTrackEntry* entry = TrackEntry(track);
    return entry != nullptr && entry->loop == 0 && entry->trackTime >= entry->animation->duration;
}

bool CSkeletonInstance::IsTrackLooping(int32_t track) const
{
    const spTrackEntry* entry = TrackEntry(track);
    return entry != nullptr && entry->loop != 0;
}

// In seconds, read from the data, so the animation need not be playing. An unknown name is
// reported and gives 0.
float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    if (skeletonData == nullptr)
        return 0.0f;
    const spAnimation* animation = FindAnimation(name);
    if (animation == nullptr) {
        DebugConsole->Output(kNoAnimation, name != nullptr ? name : "");
        return 0.0f;
    }
    return animation->duration;
}

int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const
{
    if (skeletonData == nullptr)
        return 0;
    const spAnimation* animation = FindAnimation(name);
    if (animation == nullptr) {
        DebugConsole->Output(kNoAnimation, name != nullptr ? name : "");
        return 0;
    }
    // Adding a half rounds to the nearest frame: 1.01 seconds at speed 30 is 30.3 and gives 30,
    // while 0.51 seconds at 60 is 30.6 and gives 31.
    return static_cast<int32_t>(static_cast<float>(WholeGameSpeed()) * animation->duration + 0.5f);
}

// Lists the frame of each key that fires the named event, in timeline order and with repeats kept.
// Each way of finding nothing has its own warning, and the result is then empty.
std::vector<float> CSkeletonInstance::GetEventFrames(const char* animationName, const char* eventName) const
{
    if (skeletonData == nullptr)
        return {};
    const char* shownAnimation = animationName != nullptr ? animationName : "";
    const char* shownEvent = eventName != nullptr ? eventName : "";
    const spAnimation* animation = FindAnimation(animationName);
    if (animation == nullptr) {
        DebugConsole->Output(kNoAnimation, shownAnimation);
        return {};
    }
    if (animation->timelines == nullptr || animation->timelines->size == 0) {
        DebugConsole->Output("WARNING: Animation \"%s\" has no timelines\n", shownAnimation);
        return {};
    }
    const spEventTimeline* timeline = FindEventTimeline(animation);
    if (timeline == nullptr) {
        DebugConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", shownAnimation);
        return {};
    }
    // Neither cut to whole speed nor rounded, unlike GetAnimationFrames, so an event between two
    // frames gives a fraction: 0.26 seconds at 60 is 15.6.
    const double speed = GameSpeed_GetFPS(&g_GameSpeed);
    std::vector<float> frames;
    for (int i = 0; i < timeline->super.frameCount; ++i) {
        const spEvent* event = timeline->events[i];
        if (event != nullptr && event->data != nullptr && std::strcmp(event->data->name, shownEvent) == 0)
            frames.push_back(static_cast<float>(speed * event->time));
    }
    if (frames.empty())
        DebugConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", shownEvent,
                             shownAnimation);
    return frames;
}

// While a BusyScope is open the object is only marked, and the last scope to close deletes it. The
// caller must treat the pointer as gone in either case.
void CSkeletonInstance::Release()
{
    if (m_busy > 0) {
        m_parked = true;
        return;
    }
    delete this;
}

// Scopes may nest, as when a collision test calls Update, which opens its own. The count keeps the
// object alive until the outermost one ends, so that test can still read the polygons afterwards.
CSkeletonInstance::BusyScope::BusyScope(CSkeletonInstance* skeleton) : m_skeleton(skeleton)
{
    ++m_skeleton->m_busy;
}

CSkeletonInstance::BusyScope::~BusyScope()
{
    SUPPORT_ASSERT(m_skeleton->m_busy > 0);
    // May delete the object whose method opened the scope, so no member may be touched once the
    // outermost scope has ended.
    if (--m_skeleton->m_busy == 0 && m_skeleton->m_parked)
        delete m_skeleton;
}

namespace {

CSkeletonInstance* ServiceCreate(CSkeletonSprite* data) { return new CSkeletonInstance(data); }
CSkeletonInstance* ServiceCopy(const CSkeletonInstance* source) { return new CSkeletonInstance(*source); }
// Goes through Release rather than delete, since the request can come from an event handler while
// the skeleton is still updating.
void ServiceDestroy(CSkeletonInstance* skeleton) { skeleton->Release(); }
const CSkeletonSprite* ServiceGetData(const CSkeletonInstance* skeleton) { return skeleton->GetData(); }

float ServiceGetFrameCount(CSkeletonInstance* skeleton, CSprite* sprite, int32_t track)
{
    return skeleton->GetAnimationFrameCount(sprite, track);
}

// The length of the record's first animation: what a fresh state of it would answer.
float ServiceGetDataFrameCount(const CSkeletonSprite* data, CSprite* sprite)
{
    // Works on the record alone, with no state created. Init starts the same first animation,
    // which is why the two lengths agree.
    const spSkeletonData* skeletonData = data->skeletonData;
    if (skeletonData == nullptr || skeletonData->animationsCount == 0)
        return 0.0f;
    return skeletonData->animations[0]->duration * CSkeletonInstance::FramesPerSecond(sprite);
}

void ServiceScaleTime(CSkeletonInstance* skeleton, float factor) { skeleton->ScaleAnimationTime(factor); }

bool ServiceUpdate(CSkeletonInstance* skeleton, float f, float xscale, float yscale, float angle, CInstance* instance,
                   CSprite* sprite)
{
    return skeleton->Update(f, xscale, yscale, angle, instance, sprite);
}

bool ServiceComputeBoundingBox(CSkeletonInstance* skeleton, float* box, float f, float x, float y, float xscale,
                               float yscale, float angle)
{
    return skeleton->ComputeBoundingBox(box, f, x, y, xscale, yscale, angle);
}

bool ServiceCollideShape(CSkeletonInstance* skeleton, int32_t shape, float f, float x, float y, float xscale,
                         float yscale, float angle, float x1, float y1, float x2, float y2)
{
    return skeleton->CollideShape(shape, f, x, y, xscale, yscale, angle, x1, y1, x2, y2);
}

bool ServiceCollideSkeleton(CSkeletonInstance* skeleton, float f, float x, float y, float xscale, float yscale,
                            float angle, CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                            float otherXScale, float otherYScale, float otherAngle)
{
    return skeleton->CollisionSkeleton(f, x, y, xscale, yscale, angle, other, otherFrame, otherX, otherY, otherXScale,
                                       otherYScale, otherAngle);
}

bool ServiceCollideSprite(CSkeletonInstance* skeleton, float f, float x, float y, float xscale, float yscale,
                          float angle, CSprite* sprite, const float* box, int32_t spriteFrame, float spriteX,
                          float spriteY, float spriteXScale, float spriteYScale, float spriteAngle)
{
    return skeleton->CollisionSpriteMask(f, x, y, xscale, yscale, angle, sprite, box, spriteFrame, spriteX, spriteY,
                                         spriteXScale, spriteYScale, spriteAngle);
}

// Filled by position, so the order here has to follow the members of SkeletonInstanceService.
const SkeletonInstanceService kService = {
    ServiceCreate,          ServiceCopy,      ServiceDestroy,         ServiceGetData,
    ServiceGetFrameCount,   ServiceGetDataFrameCount, ServiceScaleTime, ServiceUpdate,
    ServiceComputeBoundingBox, ServiceCollideShape, ServiceCollideSkeleton, ServiceCollideSprite,
};

}  // namespace

// The table is constant and lives as long as the program, so the caller may keep the pointer and
// must not free it.
const SkeletonInstanceService* CSkeletonInstance::Service()
{
    return &kService;
}

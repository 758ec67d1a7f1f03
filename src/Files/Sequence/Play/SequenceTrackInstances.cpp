// SequenceTrackInstances: the creation, binding, moving and release of what instance and particle tracks own, and the lookups the drawing makes.
#include "Files/Sequence/Play/SequenceTrackInstances.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/Run_Command.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceParticleTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/Play/SequenceAudioTracks.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceKeyWalk.h"
#include "Files/Sequence/SequenceParameters.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Files/Support/Support_Various.h"

namespace {

// Object filter that overrides the keys of every object.
constexpr int32_t kFilterAll = -3;
// Overrides above this are instance ids (bound, not made); at or below it, object indices.
constexpr int32_t kOverrideInstanceFloor = 9999;
// Flags a sequence sets on what it made: made by a sequence (bit 16), in_sequence, bound.
constexpr uint32_t kInstanceMadeBySequence = 0x10000;
constexpr uint32_t kBoundFlags = INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_BOUND;
// Degrees per radian as the single-precision factor the angle is taken with (sign: y points down).
constexpr float kRadiansToDegrees = -57.2957763671875f;
// How far the decomposed angle may stray from the node's own rotation before a mirror is put on x.
constexpr float kMirrorAngleTolerance = 0.0001f;
constexpr float kHalfTurn = 180.0f;
// Parameter bits of a node's valueMask.
constexpr uint64_t kParamRotation = SequenceParameter_Bit(SEQUENCE_PARAM_ROTATION);
constexpr uint64_t kParamBlendMultiply = SequenceParameter_Bit(SEQUENCE_PARAM_BLEND_MULTIPLY);
constexpr uint64_t kParamPosition = SequenceParameter_Bit(SEQUENCE_PARAM_POSITION);
constexpr uint64_t kParamScale = SequenceParameter_Bit(SEQUENCE_PARAM_SCALE);
constexpr uint64_t kParamImageSpeed = SequenceParameter_Bit(SEQUENCE_PARAM_IMAGE_SPEED);
constexpr uint64_t kParamImageIndex = SequenceParameter_Bit(SEQUENCE_PARAM_IMAGE_INDEX);
constexpr uint32_t kWhite = 0xFFFFFF;

// The instance of the id while it exists: not found, destroyed or excluded ones count as gone.
CInstance* LiveInstance(int32_t id)
{
    CInstance* found = Instance_Find(id);
    return found != nullptr && !found->IsGone() ? found : nullptr;
}

// Points the instance at the sequence instance (through its script object, when it has one).
void PointAt(CInstance* target, CSequenceInstance* owner)
{
    KVObjectBase* object = owner != nullptr ? SequenceInstance_ScriptObject(owner) : nullptr;
    target->sequenceInstance = object;
    if (object != nullptr) {
        GC_WriteBarrier(Instance_AsObject(target), object);
    }
}

// An instance of the object at (0, 0), on the layer or at depth 0, made by and bound to the sequence
// instance, with its pre-create and create events; null when none was made.
CInstance* MakeInstance(CSequenceInstance* owner, int32_t objectIndex, int32_t layerId)
{
    KVObjectBase* object = SequenceInstance_ScriptObject(owner);
    CInstance* made = layerId != -1 ? Command_CreateInstanceLayer(objectIndex, 0.0f, 0.0f, layerId, object, nullptr)
                                    : Command_CreateInstanceDepth(objectIndex, 0.0f, 0.0f, 0, object, nullptr);
    if (made != nullptr) {
        made->instanceFlags |= kInstanceMadeBySequence | kBoundFlags;
        PointAt(made, owner);
    }
    return made;
}

// A copy of the path being walked, freed on every way out (creation and destroy events may raise).
struct CurrentPath {
    CurrentPath() { SequencePath_CopyCurrent(&items); }
    ~CurrentPath() { SequencePath_Free(&items); }
    CurrentPath(const CurrentPath&) = delete;
    CurrentPath& operator=(const CurrentPath&) = delete;
    SequencePathItems items;
};

// The key at the path being walked: an override replaces its entry; else an entry is made when
// missing, and an instance for a pending object override.
void PrepareKey(CSequenceInstance* owner, CInstanceTrackKey* key, int32_t objectFilter, int32_t overrideValue,
                int32_t layerId)
{
    SequenceInstanceMap& map = owner->instanceMap;
    CurrentPath current;
    SequencePathItems& path = current.items;
    const int32_t slot = map.Find(path);
    if (objectFilter == kFilterAll || objectFilter == key->objectIndex) {
        if (slot >= 0) {
            const SequenceInstanceEntry old = map.At(slot).value;
            CInstance* made = old.owned != 0 ? LiveInstance(old.instanceId) : nullptr;
            // Erased first: the destroy events may walk this table again.
            map.EraseAt(map.Find(path));
            if (made != nullptr) {
                Command_Destroy(made);
            }
        }
        SequenceInstanceEntry entry;
        entry.key = key;
        if (overrideValue > kOverrideInstanceFloor) {
            entry.instanceId = overrideValue;
        } else {
            entry.overrideObject = overrideValue;
            entry.owned = 1;
        }
        map.Insert(&path, entry);
    } else if (slot < 0) {
        if (CInstance* made = MakeInstance(owner, key->objectIndex, layerId)) {
            SequenceInstanceEntry entry;
            entry.key = key;
            entry.instanceId = made->id;
            entry.owned = 1;
            owner->instanceMap.Insert(&path, entry);
        }
    } else if (map.At(slot).value.overrideObject != -1 && map.At(slot).value.instanceId == -1) {
        const int32_t objectIndex = map.At(slot).value.overrideObject;
        if (CInstance* made = MakeInstance(owner, objectIndex, layerId)) {
            // Looked up again: the creation events may have changed the table.
            const int32_t now = map.Find(path);
            if (now >= 0) {
                map.At(now).value.instanceId = made->id;
            }
        }
    }
}

void PrepareInstanceTrack(CSequenceInstance* owner, CSequenceBaseTrack* track, int32_t objectFilter,
                          int32_t overrideValue, int32_t layerId)
{
    auto* store = static_cast<CSequenceInstanceTrack::Store*>(track->GetKeyframeStore());
    SequenceKeys_ForEach(store, [&](CInstanceTrackKey* key) {
        if (key->objectIndex != -1) {
            PrepareKey(owner, key, objectFilter, overrideValue, layerId);
        }
    });
}

void PrepareSequenceTrack(CSequenceInstance* owner, CSequenceBaseTrack* track, int32_t objectFilter,
                          int32_t overrideValue, int32_t layerId)
{
    auto* store = static_cast<CSequenceSequenceTrack::Store*>(track->GetKeyframeStore());
    SequenceKeys_ForEachNested(store, [&](CSequence* nested) {
        SequenceInstance_PrepareTrackInstances(owner, nested->firstTrack, objectFilter, overrideValue, layerId);
    });
}

struct Decomposed {
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
};

// Position, angle and scales of a world matrix (row vectors); a mirror goes on x when the angle
// disagrees with the node's own rotation, else on y.
Decomposed Decompose(const Matrix4& w, float nodeRotation)
{
    Decomposed d;
    d.angle = std::atan2(w.m[1], w.m[0]) * kRadiansToDegrees;
    d.xscale = std::sqrt(w.m[0] * w.m[0] + w.m[1] * w.m[1]);
    d.yscale = std::sqrt(w.m[4] * w.m[4] + w.m[5] * w.m[5]);
    d.x = w.m[12];
    d.y = w.m[13];
    if (w.m[5] * w.m[0] - w.m[4] * w.m[1] < 0.0f) {
        if (std::fabs(d.angle - nodeRotation) > kMirrorAngleTolerance) {
            d.xscale = -d.xscale;
            d.angle -= kHalfTurn;
        } else {
            d.yscale = -d.yscale;
        }
    }
    return d;
}

// A colour fraction as a byte, as the drawing takes it: truncated and held to 0..255 (scripts write
// node colours of any value, NaN included, which give 0).
int32_t ChannelByte(float value)
{
    return std::clamp(Support_TruncateSaturated(static_cast<double>(value) * 255.0), 0, 255);
}

// The node's colour and alpha, tinted by the element's, as the instance's blend and alpha.
void ApplyColour(CInstance* target, const TrackEvalNode& node, const CLayerSequenceElement& element)
{
    float rgb[3] = {node.colorMultiply[0], node.colorMultiply[1], node.colorMultiply[2]};
    const uint32_t tint = element.blend & kWhite;
    if (tint != kWhite) {
        for (int i = 0; i < 3; ++i) {
            rgb[i] *= static_cast<float>((tint >> (8 * i)) & 0xFF) / 255.0f;
        }
    }
    target->imageBlend = static_cast<uint32_t>(ChannelByte(rgb[2]) << 16 | ChannelByte(rgb[1]) << 8 | ChannelByte(rgb[0]));
    target->UpdateSimpleDrawFlag();
    target->imageAlpha = element.alpha * node.colorMultiply[3];
    target->UpdateSimpleDrawFlag();
}

// The frame of the instance's sprite's own sequence at the node's animated image position, that
// sequence's speed taken relative to the playing one's; the index is left alone without a frames track.
void ApplySpriteSequenceFrame(CInstance* target, const TrackEvalNode& node, const CSequence& playing)
{
    const CSprite* sprite = Sprite_Get(target->spriteIndex);
    const CSequence* own = sprite != nullptr ? sprite->sequence : nullptr;
    // A still playing sequence gives no ratio (it would divide by zero); nothing moves then.
    CSequenceSpriteFramesTrack* frames = own != nullptr ? Sprite_FramesTrack(*sprite) : nullptr;
    CSequenceSpriteFramesTrack::Store* store = frames != nullptr ? frames->FramesStore() : nullptr;
    if (store == nullptr || playing.playbackSpeed == 0.0f || node.imagePosition < 0.0f) {
        return;
    }
    const double ratio = own->playbackSpeedType == SEQUENCE_SPEED_PER_SECOND
                             ? static_cast<double>(own->playbackSpeed) / playing.playbackSpeed
                             : own->playbackSpeed * (GameSpeed_GetFPS(&g_GameSpeed) / playing.playbackSpeed);
    float direction = 1.0f;
    const float local =
        CSequence::WrapLocalHead(own, static_cast<float>(node.imagePosition * ratio), &direction);
    const int32_t at = store->FindKeyframeAt(local, own->length);
    const CSpriteFramesTrackKey* key = at >= 0 ? store->At(at)->GetFirstChannel() : nullptr;
    target->imageIndex = key != nullptr ? static_cast<float>(key->imageIndex) : -1.0f;
}

// The active keyframe's instance takes the node's placement and the parameters that were set.
void MoveInstance(CInstance* target, const Decomposed& d, const TrackEvalNode& node,
                  const CLayerSequenceElement& element, const CSequence& playing)
{
    const uint64_t changed = node.valueMask | element.changedMask;
    const CLayer* layer = element.layer;
    if (target->HasFlag(INSTANCE_FLAG_ON_UI_LAYER) || (changed & kParamPosition) != 0 ||
        (layer != nullptr && (layer->x != 0.0f || layer->y != 0.0f))) {
        target->SetPosition(d.x, d.y);
    }
    if ((changed & kParamRotation) != 0) {
        target->SetImageAngle(d.angle);
    }
    if ((changed & kParamScale) != 0) {
        target->SetImageXScale(d.xscale);
        target->SetImageYScale(d.yscale);
    }
    if ((node.valueMask & kParamBlendMultiply) != 0 || (element.blend & kWhite) != kWhite || element.alpha != 1.0f) {
        ApplyColour(target, node, element);
    }
    if ((node.valueMask & kParamImageSpeed) != 0) {
        target->imageSpeed = node.imagespeed;
        if ((node.valueMask & kParamImageIndex) == 0) {
            ApplySpriteSequenceFrame(target, node, playing);
        }
    }
    if ((node.valueMask & kParamImageIndex) != 0) {
        target->imageIndex = node.imageindex;
    }
}

// The innermost sequence's tracks, with the sequence on the path (the callers push it).
CSequenceBaseTrack* TopTracks()
{
    CSequence* sequence = SequencePath_TopSequence();
    return sequence != nullptr ? sequence->firstTrack : nullptr;
}

int32_t TrackInstanceAt(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count)
{
    const SequencePathItems key{count, const_cast<KVObjectBase**>(path)};
    const int32_t slot = instance->instanceMap.Find(key);
    return slot >= 0 ? instance->instanceMap.At(slot).value.instanceId : -1;
}

int32_t TrackParticleSystemAt(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count)
{
    const SequencePathItems key{count, const_cast<KVObjectBase**>(path)};
    const SequenceParticleMap::Entry* entry = instance->particleMap.FindEntry(key);
    return entry != nullptr ? entry->value.particleSystemId : -1;
}

// Bursts the one-shot emitters again after a wrap, with their delays started over.
void RestartEmitters(int32_t system)
{
    const int32_t emitters = ParticleSystem_EmitterCount(system);
    for (int32_t e = 0; e < emitters; ++e) {
        ParticleEmitter_ResetDelay(system, e);
    }
    for (int32_t e = 0; e < emitters; ++e) {
        float number = 0.0f;
        if (ParticleEmitter_BurstsOnce(system, e, &number)) {
            ParticleSystem_EmitterBurst(system, e, number);
        }
    }
}

}  // namespace

void SequenceInstance_PrepareTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack,
                                            int32_t objectFilter, int32_t overrideValue, int32_t layerId)
{
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->next) {
        SequencePathScope onTrack(track);
        if (track->type == SEQUENCE_TRACK_INSTANCE) {
            PrepareInstanceTrack(instance, track, objectFilter, overrideValue, layerId);
        } else if (track->type == SEQUENCE_TRACK_SEQUENCE) {
            PrepareSequenceTrack(instance, track, objectFilter, overrideValue, layerId);
        }
        SequenceInstance_PrepareTrackInstances(instance, track->firstSubTrack, objectFilter, overrideValue, layerId);
    }
}

void SequenceInstance_SetTrackInstancesActive(CSequenceInstance* instance, bool active)
{
    instance->instanceMap.ForEachValue([instance, active](const SequenceInstanceEntry& entry) {
        CInstance* target = LiveInstance(entry.instanceId);
        if (target == nullptr) {
            return;
        }
        if (active) {
            target->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE;
            PointAt(target, instance);
        } else {
            target->instanceFlags &= ~INSTANCE_FLAG_IN_SEQUENCE;
            target->sequenceInstance = nullptr;
        }
    });
}

void SequenceInstance_ReleaseTrackInstances(CSequenceInstance* instance)
{
    SequenceInstanceMap& map = instance->instanceMap;
    for (int32_t slot = 0; slot < map.Capacity(); ++slot) {
        if (!map.Occupied(slot)) {
            continue;
        }
        SequenceInstanceEntry& entry = map.At(slot).value;
        CInstance* target = LiveInstance(entry.instanceId);
        if (target == nullptr) {
            continue;
        }
        target->instanceFlags &= ~kBoundFlags;
        target->sequenceInstance = nullptr;
        entry.instanceId = -1;
        // Destroyed last: its events may run script, but the entry no longer names it.
        if (entry.owned != 0) {
            Command_Destroy(target);
        }
    }
}

void SequenceInstance_ReleaseParticleSystems(CSequenceInstance* instance)
{
    instance->particleMap.ForEachValue([](const SequenceParticleEntry& entry) {
        if (entry.particleSystemId != -1) {
            ParticleSystem_Destroy(entry.particleSystemId);
        }
    });
    instance->particleMap.Clear();
}

void CSequenceManager::EvaluateInstanceTrack(CLayerSequenceElement* element, CSequence* sequence,
                                             CSequenceInstance* instance, TrackEvalNode* node,
                                             CSequenceBaseTrack* track, const Matrix4& world, float head,
                                             float /*lastHead*/, float /*direction*/)
{
    node->instanceID = TRACK_EVAL_NO_INSTANCE;
    CSequenceInstanceTrack::Store* store = SequenceTrack_ReadStore<CSequenceInstanceTrack>(track);
    if (store == nullptr || sequence == nullptr) {
        return;
    }
    const Decomposed placement = Decompose(world, node->rotation);
    const int32_t active = store->FindKeyframeAt(head, sequence->length);
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        Keyframe<CInstanceTrackKey>* keyframe = store->At(i);
        SequencePathScope onKeyframe(keyframe);
        for (auto& channel : *keyframe->channels) {
            SequencePathScope onKey(channel.value);
            const CurrentPath path;
            const int32_t slot = instance->instanceMap.Find(path.items);
            CInstance* target = slot >= 0 ? LiveInstance(instance->instanceMap.At(slot).value.instanceId) : nullptr;
            if (target == nullptr) {
                continue;
            }
            target->instanceFlags |= kBoundFlags;
            PointAt(target, instance);
            if (i != active) {
                if (target->HasFlag(INSTANCE_FLAG_VISIBLE)) {
                    target->SetVisible(false);
                }
                continue;
            }
            node->instanceID = target->id;
            if (!target->HasFlag(INSTANCE_FLAG_VISIBLE)) {
                target->SetVisible(true);
            }
            if (element != nullptr) {
                MoveInstance(target, placement, *node, *element, *sequence);
            }
        }
    }
}

void CSequenceManager::EvaluateParticleTrack(CLayerSequenceElement* /*element*/, CSequence* sequence,
                                             CSequenceInstance* instance, TrackEvalNode* node,
                                             CSequenceBaseTrack* track, const Matrix4& world, float head,
                                             float /*lastHead*/, float /*direction*/)
{
    node->particleSystemID = -1;
    CSequenceParticleTrack::Store* store = SequenceTrack_ReadStore<CSequenceParticleTrack>(track);
    const int32_t at = store != nullptr && sequence != nullptr ? store->FindKeyframeAt(head, sequence->length) : -1;
    CParticleTrackKey* key = at >= 0 ? store->At(at)->GetFirstChannel() : nullptr;
    // The path of a particle track ends with the track twice, as the drawing looks it up.
    SequencePathScope again(track);
    const CurrentPath current;
    const SequencePathItems& path = current.items;
    SequenceParticleMap& map = instance->particleMap;
    SequenceParticleMap::Entry* entry = map.FindEntry(path);
    if (entry != nullptr && entry->value.particleSystemId != -1 && entry->value.key != key) {
        ParticleSystem_Destroy(entry->value.particleSystemId);
        entry->value.particleSystemId = -1;
    }
    if (key != nullptr && key->particleSystemIndex != -1) {
        if (entry == nullptr) {
            SequencePathItems stored;
            SequencePath_Copy(path, &stored);
            map.Insert(&stored, SequenceParticleEntry{});
            entry = map.FindEntry(path);
        }
        if (entry != nullptr) {
            if (entry->value.particleSystemId == -1) {
                const int32_t system = ParticleSystem_CreateDetached(key->particleSystemIndex);
                if (system != -1) {
                    ParticleSystem_SetAutomaticDraw(system, false);
                    ParticleSystem_SetAutomaticUpdate(system, false);
                }
                entry->value.particleSystemId = system;
            }
            entry->value.key = key;
            const int32_t system = entry->value.particleSystemId;
            if (system != -1) {
                node->particleSystemID = system;
                ParticleSystem_SetMatrix(system, world);
                if (instance->wrapped != 0) {
                    RestartEmitters(system);
                }
                ParticleSystem_Update(system);
            }
        }
    }
}

void SequenceTrackInstances_InstallHooks()
{
    SequenceInstanceHooks hooks = SequenceInstance_GetHooks();
    hooks.prepareTrackInstances = [](CSequenceInstance* instance, int32_t layerId) {
        SequenceInstance_PrepareTrackInstances(instance, TopTracks(), -1, -1, layerId);
    };
    hooks.overrideObject = [](CSequenceInstance* instance, int32_t objectIndex, int32_t replacement) {
        SequenceInstance_PrepareTrackInstances(instance, TopTracks(), objectIndex, replacement, -1);
    };
    hooks.releaseTrackInstances = [](CSequenceInstance* instance) {
        SequenceInstance_SetTrackInstancesActive(instance, false);
    };
    hooks.releaseTrackOwned = [](CSequenceInstance* instance) {
        SequenceInstance_ReleaseTrackInstances(instance);
        SequenceInstance_ReleaseAudio(instance);
        SequenceInstance_ReleaseParticleSystems(instance);
    };
    hooks.evaluateInstanceTrack = &CSequenceManager::EvaluateInstanceTrack;
    hooks.evaluateParticleTrack = &CSequenceManager::EvaluateParticleTrack;
    hooks.trackInstanceAt = &TrackInstanceAt;
    hooks.trackParticleSystemAt = &TrackParticleSystemAt;
    SequenceInstance_SetHooks(hooks);
}

// CSequenceManager: the track evaluation of a playing sequence: the node tree, parameters, transforms, inheritance and the graphic, text and nested-sequence kinds.
#include <cmath>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Font/TextLayout.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceGraphicTrack.h"
#include "Files/Sequence/CSequenceParameterTrack.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/CSequenceTextTrack.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/Play/SequenceAudioTracks.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceMatrix.h"
#include "Files/Sequence/SequenceParameters.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"

namespace {

// The text-effect parameters, whose presence switches the effects.
constexpr uint64_t kTextEffectBits =
    SequenceParameter_Bit(SEQUENCE_PARAM_AUDIO_BUS) - SequenceParameter_Bit(SEQUENCE_PARAM_THICKNESS);

// Bit 0 of a track's traits: its children are not placed relative to its pivot.
constexpr int32_t kTraitChildrenIgnoreOrigin = 1;

// Which parameter tracks a parameter takes its value from.
constexpr uint8_t kFromReal = 1;
constexpr uint8_t kFromColour = 2;
constexpr uint8_t kFromEffect = 4;
constexpr uint8_t kFromAnyValued = kFromReal | kFromColour | kFromEffect;

// White in the low 24 bits of a colour word: a core colour that changes nothing.
constexpr uint32_t kWhite = 0xFFFFFFu;

// The result is tested against a row's sources; 0 matches no row, so such a track is passed over
// in EvaluateParameters.
uint8_t SourceOf(int32_t trackType)
{
    switch (trackType) {
    case SEQUENCE_TRACK_REAL:
        return kFromReal;
    case SEQUENCE_TRACK_COLOUR:
        return kFromColour;
    case SEQUENCE_TRACK_AUDIO_EFFECT:
        return kFromEffect;
    default:
        return 0;  // bool and string tracks never give values
    }
}

// Divides a list of sub tracks between two walks: EvaluateParameters takes only these kinds and
// EvaluateTracks skips them. A new parameter kind has to be added here, or it would be given a
// node of its own.
bool IsParameterKind(int32_t trackType)
{
    return trackType == SEQUENCE_TRACK_REAL || trackType == SEQUENCE_TRACK_COLOUR ||
           trackType == SEQUENCE_TRACK_BOOL || trackType == SEQUENCE_TRACK_STRING ||
           trackType == SEQUENCE_TRACK_AUDIO_EFFECT;
}

// Byte 0 is the lowest. For 0x80FF0040 byte 0 is 64, giving about 0.251, and byte 3 is 128, giving
// about 0.502.
float ColourComponent(uint32_t colour, int32_t byte)
{
    return static_cast<float>(static_cast<double>((colour >> (8 * byte)) & 0xFFu) / 255.0);
}

void StoreNodeColour(float* components, uint32_t colour)
{
    for (int32_t k = 0; k < 4; ++k) {
        components[k] = ColourComponent(colour, k);
    }
}

// A text-effect colour keeps its word, its alpha apart.
void StoreTextColour(uint32_t* word, float* alpha, uint32_t colour)
{
    *word = colour;
    *alpha = ColourComponent(colour, 3);
}

// What a parameter fills: up to three real channels, or one colour.
struct ParameterRow {
    int32_t id;
    // A mask of the kFrom bits; a track whose SourceOf bit is missing here gives the parameter
    // nothing.
    uint8_t sources;
    int32_t channels;
    // Returns the address to write, so one loop in EvaluateParameters can fill any channel. A row
    // sets either this or colour, and a colour row has 0 channels.
    float* (*real)(TrackEvalNode& node, int32_t channel);
    void (*colour)(TrackEvalNode& node, uint32_t colour);
    bool colourAlways;     // written with the start colour when the track gives nothing
    uint32_t colourStart;
};

// The node must already own its text effects; there is no null test here or in EvaluateTextTrack.
TrackEvalTextEffects& Effects(TrackEvalNode& node)
{
    return *node.textEffects;
}

// The two blend rows are always written and start at their neutral colours, 0 for adding and all
// ones for multiplying, so a head outside their keyframes resets the node instead of leaving the
// last colour. The other rows leave the field alone when the track gives nothing.
const ParameterRow kParameters[] = {
    {SEQUENCE_PARAM_GAIN, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &n.gain; }, nullptr, false, 0},
    {SEQUENCE_PARAM_PITCH, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &n.pitch; }, nullptr, false, 0},
    {SEQUENCE_PARAM_FALLOFF, kFromReal, 3,
     [](TrackEvalNode& n, int32_t c) { return c == 0 ? &n.falloffRef : c == 1 ? &n.falloffMax : &n.falloffFactor; },
     nullptr, false, 0},
    {SEQUENCE_PARAM_ROTATION, kFromAnyValued, 1, [](TrackEvalNode& n, int32_t) { return &n.rotation; }, nullptr, false, 0},
    {SEQUENCE_PARAM_BLEND_ADD, kFromAnyValued, 0, nullptr, [](TrackEvalNode& n, uint32_t c) { StoreNodeColour(n.colorAdd, c); },
     true, 0u},
    {SEQUENCE_PARAM_BLEND_MULTIPLY, kFromAnyValued, 0, nullptr,
     [](TrackEvalNode& n, uint32_t c) { StoreNodeColour(n.colorMultiply, c); }, true, 0xFFFFFFFFu},
    {SEQUENCE_PARAM_POSITION, kFromAnyValued, 2, [](TrackEvalNode& n, int32_t c) { return c == 0 ? &n.posx : &n.posy; },
     nullptr, false, 0},
    {SEQUENCE_PARAM_SCALE, kFromAnyValued, 2, [](TrackEvalNode& n, int32_t c) { return c == 0 ? &n.scalex : &n.scaley; },
     nullptr, false, 0},
    {SEQUENCE_PARAM_ORIGIN, kFromAnyValued, 2, [](TrackEvalNode& n, int32_t c) { return c == 0 ? &n.xorigin : &n.yorigin; },
     nullptr, false, 0},
    {SEQUENCE_PARAM_IMAGE_SPEED, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &n.imagespeed; }, nullptr, false, 0},
    {SEQUENCE_PARAM_IMAGE_INDEX, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &n.imageindex; }, nullptr, false, 0},
    {SEQUENCE_PARAM_FRAME_SIZE, kFromReal, 2, [](TrackEvalNode& n, int32_t c) { return c == 0 ? &n.frameSizeX : &n.frameSizeY; },
     nullptr, false, 0},
    {SEQUENCE_PARAM_CHARACTER_SPACING, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &n.characterSpacing; }, nullptr,
     false, 0},
    {SEQUENCE_PARAM_LINE_SPACING, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &n.lineSpacing; }, nullptr, false, 0},
    {SEQUENCE_PARAM_PARAGRAPH_SPACING, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &n.paragraphSpacing; }, nullptr,
     false, 0},
    {SEQUENCE_PARAM_THICKNESS, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &Effects(n).thickness; }, nullptr, false, 0},
    {SEQUENCE_PARAM_CORE_COLOUR, kFromColour, 0, nullptr,
     [](TrackEvalNode& n, uint32_t c) { StoreTextColour(&Effects(n).coreColour, &Effects(n).coreAlpha, c); }, false, 0},
    {SEQUENCE_PARAM_GLOW_START, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &Effects(n).glowStart; }, nullptr, false, 0},
    {SEQUENCE_PARAM_GLOW_END, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &Effects(n).glowEnd; }, nullptr, false, 0},
    {SEQUENCE_PARAM_GLOW_COLOUR, kFromColour, 0, nullptr,
     [](TrackEvalNode& n, uint32_t c) { StoreTextColour(&Effects(n).glowColour, &Effects(n).glowAlpha, c); }, false, 0},
    {SEQUENCE_PARAM_OUTLINE_DIST, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &Effects(n).outlineDist; }, nullptr, false,
     0},
    {SEQUENCE_PARAM_OUTLINE_COLOUR, kFromColour, 0, nullptr,
     [](TrackEvalNode& n, uint32_t c) { StoreTextColour(&Effects(n).outlineColour, &Effects(n).outlineAlpha, c); },
     false, 0},
    {SEQUENCE_PARAM_SHADOW_SOFTNESS, kFromReal, 1, [](TrackEvalNode& n, int32_t) { return &Effects(n).shadowSoftness; }, nullptr,
     false, 0},
    {SEQUENCE_PARAM_SHADOW_OFFSET, kFromReal, 2,
     [](TrackEvalNode& n, int32_t c) { return c == 0 ? &Effects(n).shadowOffsetX : &Effects(n).shadowOffsetY; },
     nullptr, false, 0},
    {SEQUENCE_PARAM_SHADOW_COLOUR, kFromColour, 0, nullptr,
     [](TrackEvalNode& n, uint32_t c) { StoreTextColour(&Effects(n).shadowColour, &Effects(n).shadowAlpha, c); },
     false, 0},
};

const ParameterRow* FindParameter(int32_t id)
{
    for (const ParameterRow& row : kParameters) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// What a child takes from its parent node: combined with its own value, or copied when it has none.
struct InheritRow {
    int32_t id;
    int32_t count;
    float* (*field)(TrackEvalNode& node, int32_t i);
    bool add;  // combined by adding, else by multiplying
};

// Position, scale, rotation and origin are absent because they reach a child through the matrices.
// A new row needs the right combining rule: 0 is neutral for adding, 1 for multiplying.
const InheritRow kInherited[] = {
    {SEQUENCE_PARAM_BLEND_MULTIPLY, 4, [](TrackEvalNode& n, int32_t i) { return &n.colorMultiply[i]; }, false},
    {SEQUENCE_PARAM_BLEND_ADD, 4, [](TrackEvalNode& n, int32_t i) { return &n.colorAdd[i]; }, true},
    {SEQUENCE_PARAM_GAIN, 1, [](TrackEvalNode& n, int32_t) { return &n.gain; }, false},
    {SEQUENCE_PARAM_PITCH, 1, [](TrackEvalNode& n, int32_t) { return &n.pitch; }, false},
    {SEQUENCE_PARAM_FALLOFF, 3,
     [](TrackEvalNode& n, int32_t i) { return i == 0 ? &n.falloffRef : i == 1 ? &n.falloffMax : &n.falloffFactor; },
     false},
    {SEQUENCE_PARAM_IMAGE_SPEED, 1, [](TrackEvalNode& n, int32_t) { return &n.imagespeed; }, false},
    {SEQUENCE_PARAM_IMAGE_INDEX, 1, [](TrackEvalNode& n, int32_t) { return &n.imageindex; }, true},
};

// Runs after the node's own parameters are written and before its children are evaluated, so
// values build up level by level. It must run once per evaluation: the fields are combined in
// place, and a second call would multiply the parent in again.
void Inherit(TrackEvalNode* node, TrackEvalNode* parent)
{
    // Must be taken before the masks are merged on the next line; afterwards no bit would be
    // missing from the node and nothing would be copied.
    const uint64_t inherited = parent->valueMask & ~node->valueMask;
    node->valueMask |= parent->valueMask;
    for (const InheritRow& row : kInherited) {
        if ((parent->valueMask & SequenceParameter_Bit(row.id)) == 0) {
            continue;
        }
        const bool copy = (inherited & SequenceParameter_Bit(row.id)) != 0;
        // With a parent gain of 0.5, an own gain of 0.8 becomes 0.4, while a node without its own
        // gain simply takes 0.5.
        for (int32_t i = 0; i < row.count; ++i) {
            float* own = row.field(*node, i);
            const float theirs = *row.field(*parent, i);
            *own = copy ? theirs : row.add ? *own + theirs : *own * theirs;
        }
    }
}

// The first key of the keyframe whose span holds the head; null when none.
template <class Track>
typename Track::KeyClass* KeyAt(CSequenceBaseTrack* track, float head, float length)
{
    // A missing store and a head outside every span both end as index -1, so callers have a single
    // null to test.
    typename Track::Store* store = SequenceTrack_ReadStore<Track>(track);
    const int32_t at = store != nullptr ? store->FindKeyframeAt(head, length) : -1;
    return at >= 0 ? store->At(at)->GetFirstChannel() : nullptr;
}

// The frames an animated image speed has moved through since the owning track's key began: only
// graphic and instance tracks count them.
void SetImagePosition(CSequenceBaseTrack* owner, CSequenceBaseTrack* speedTrack, float head, float length,
                      TrackEvalNode* node)
{
    // -1 stands for "no position" and remains on each early return below, also when the
    // integration fails.
    node->imagePosition = -1.0f;
    if (owner->type != SEQUENCE_TRACK_GRAPHIC && owner->type != SEQUENCE_TRACK_INSTANCE) {
        return;
    }
    const IKeyframeStore* own = owner->GetKeyframeStore();
    const int32_t at = own != nullptr ? own->FindKeyframeAt(head, length) : -1;
    CSequenceBaseTrack* source = speedTrack->ResolveTrack();
    // The type test has to follow ResolveTrack and precede the cast: the resolved track, not the
    // one in the list, is the one integrated.
    if (at < 0 || source->type != SEQUENCE_TRACK_REAL) {
        return;
    }
    float position = 0.0f;
    // Integration starts at the frame of the owner's keyframe, not of the speed track's, so every
    // new key of the owner counts from zero again.
    if (static_cast<CSequenceRealTrack*>(source)->IntegrateChannel(0, own->KeyframeAt(at)->frame, head, length,
                                                                   &position)) {
        node->imagePosition = position;
    }
}

// An audio, instance or particle track's step, when its subsystem installed one.
void OwnedTrackStep(SequenceOwnedTrackStep step, CLayerSequenceElement* element, CSequence* sequence,
                    CSequenceInstance* instance, TrackEvalNode* node, CSequenceBaseTrack* track, const Matrix4& world,
                    float head, float lastHead, float direction)
{
    // Both the hook and the instance are optional; without either the track still has its node,
    // matrix and children.
    if (step != nullptr && instance != nullptr) {
        step(element, sequence, instance, node, track, world, head, lastHead, direction);
    }
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : value > high ? high : value;
}

}  // namespace

// Evaluates a list of sibling tracks and, by recursion, all below them. For each track the order
// is fixed: own parameters, additions to the origin, matrix, inheritance, world matrix, the kind's
// own step, then the sub tracks. Each stage reads what the earlier ones left in the node. slot and
// matrix must not be null; sequence and instance may be.
void CSequenceManager::EvaluateTracks(CLayerSequenceElement* element, CSequence* sequence,
                                      CSequenceInstance* instance, TrackEvalNode** slot, KVObjectBase* parentObject,
                                      Matrix4* matrix, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack,
                                      float head, float lastHead, float direction, bool force)
{
    // The parent may be null or an object of another kind; the list then has no parent node and
    // nothing is inherited.
    TrackEvalNode* parentNode = parentObject != nullptr && parentObject->kind == OBJECT_KIND_TRACK_EVAL_NODE
                                    ? static_cast<TrackEvalNode*>(parentObject)
                                    : nullptr;
    const float length = sequence != nullptr ? sequence->length : 0.0f;
    // The object whose field the slot is (null for the instance's own first node).
    KVObjectBase* holder = parentNode;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->next) {
        // A skipped track does not advance slot, so it takes no node, and its sub tracks are
        // skipped with it.
        if (IsParameterKind(track->type) || !track->IsEnabled()) {
            continue;
        }
        // Lives until the end of this iteration, so it also spans the nested sequences and sub
        // tracks evaluated below.
        SequencePathScope onPath(track);
        TrackEvalNode* node = *slot;
        if (node == nullptr) {
            // Nodes are kept by position: the nth enabled track of a list always takes the nth node.
            node = new TrackEvalNode();
            node->parent = parentNode;
            if (parentNode != nullptr) {
                GC_WriteBarrier(parentNode, node);
                GC_WriteBarrier(node, parentNode);
            }
            // The address comparison picks out the instance's own first link, which is set through
            // SequenceInstance_SetFirstNode; every other link is written directly, with the
            // barrier on the node that holds it.
            if (instance != nullptr && slot == &instance->activeTracks) {
                SequenceInstance_SetFirstNode(instance, node);
            } else {
                *slot = node;
                if (holder != nullptr) {
                    GC_WriteBarrier(holder, node);
                }
            }
        }
        // Set on every pass, because a reused node may serve a different track after one before it
        // was enabled or disabled.
        node->track = track;
        GC_WriteBarrier(node, track);

        // Passed on as force to the children: their matrices and inherited values are built from
        // this node, so they must be evaluated again whenever it is.
        const bool changed = force || node->lastHead != head;
        if (changed) {
            uint64_t mask = ~uint64_t{0};
            if (parentNode != nullptr) {
                // A cleared bit makes a creation-only value be applied again. That is needed where
                // the parent gives the parameter anew, since Inherit mixed the parent into the
                // child's field on the last pass and the own value must be restored first.
                mask = ~parentNode->valueMask | parentNode->creationMask;
            }
            // The origin is evaluated on every pass: the kinds add to it.
            mask &= ~SequenceParameter_Bit(SEQUENCE_PARAM_ORIGIN);
            EvaluateParameters(track, head, length, node, mask);
            node->lastHead = head;
        }

        // These kinds add to the origin, so they come before the matrix is composed from it.
        // Sequence tracks are visited again further down, once the world matrix exists.
        switch (track->type) {
        case SEQUENCE_TRACK_GRAPHIC:
            EvaluateGraphicTrack(instance, track, node, head, lastHead, direction, length, changed);
            break;
        case SEQUENCE_TRACK_SEQUENCE:
            EvaluateSequenceTrack(1, element, sequence, instance, track, node, matrix, head, lastHead, direction,
                                  changed);
            break;
        case SEQUENCE_TRACK_TEXT:
            EvaluateTextTrack(track, node, head, length, changed);
            break;
        default:
            break;
        }

        // On an unchanged pass the node keeps its matrix and its combined values; running Inherit
        // again without fresh parameters would apply the parent twice.
        if (changed) {
            node->matrix = Matrix_Identity();
            SequenceMatrix_Compose(&node->matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation,
                                   node->xorigin, node->yorigin);
            if (parentNode != nullptr) {
                // Children are placed relative to the parent's pivot: a parent origin of (16, 8)
                // shifts them by that much unless its track has the trait bit.
                if (parentTrack == nullptr || (parentTrack->traits & kTraitChildrenIgnoreOrigin) == 0) {
                    node->matrix = Matrix_Multiply(
                        node->matrix, Matrix_BuildTranslation(parentNode->xorigin, parentNode->yorigin));
                }
                Inherit(node, parentNode);
            }
        }
        // Computed on every pass, also for an unchanged node, because the caller's matrix can
        // differ while the head stands still.
        Matrix4 world = Matrix_Multiply(node->matrix, *matrix);

        // These steps need the finished world matrix and run on unchanged passes too.
        switch (track->type) {
        case SEQUENCE_TRACK_AUDIO:
            OwnedTrackStep(SequenceInstance_GetHooks().evaluateAudioTrack, element, sequence, instance, node, track,
                           world, head, lastHead, direction);
            break;
        case SEQUENCE_TRACK_INSTANCE:
            OwnedTrackStep(SequenceInstance_GetHooks().evaluateInstanceTrack, element, sequence, instance, node,
                           track, world, head, lastHead, direction);
            break;
        case SEQUENCE_TRACK_PARTICLE:
            OwnedTrackStep(SequenceInstance_GetHooks().evaluateParticleTrack, element, sequence, instance, node,
                           track, world, head, lastHead, direction);
            break;
        case SEQUENCE_TRACK_SEQUENCE:
            EvaluateSequenceTrack(2, element, sequence, instance, track, node, &world, head, lastHead, direction,
                                  changed);
            break;
        default:
            break;
        }

        // The list also holds this track's parameter tracks, which the recursion skips. The
        // children hang from node->activeTracks, while siblings are linked through next.
        if (track->firstSubTrack != nullptr) {
            EvaluateTracks(element, sequence, instance, &node->activeTracks, node, &world, track,
                           track->firstSubTrack, head, lastHead, direction, changed);
        }
        // From here the slot is this node's next field, so the node becomes the holder that the
        // write barrier names.
        holder = node;
        slot = &node->next;
    }
}

// Resets the node's masks and origin, then lets each enabled parameter track write its fields.
// Fields that get no value keep what they held, so valueMask, not the field, tells what was given
// in this pass.
void CSequenceManager::EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                          uint64_t mask)
{
    node->xorigin = 0.0f;
    node->yorigin = 0.0f;
    node->valueMask = 0;
    node->overrideFlags = 0;
    // Forgets the creation-only values the mask rules out, so that they are applied again below.
    node->creationMask &= mask;
    uint64_t applied = node->creationMask;
    for (CSequenceBaseTrack* sub = track->firstSubTrack; sub != nullptr; sub = sub->next) {
        if (!IsParameterKind(sub->type) || !sub->IsEnabled()) {
            continue;
        }
        // Stands before the table lookup, so a track handled there never sets a bit in the node.
        if (SequenceAudioTracks_ApplyEffectTrack(sub, head, length, node->valueMask)) {
            continue;  // buses and effects take these values, the node none
        }
        const ParameterRow* row = FindParameter(sub->subType);
        if (row == nullptr) {
            continue;  // ids outside the table feed nothing
        }
        const uint64_t bit = SequenceParameter_Bit(row->id);
        // On the first pass the bit is clear, so the value is written and the bit remembered; on
        // the next pass the track is skipped and the field keeps its value, now without a bit in
        // valueMask.
        if (sub->creationOnly != 0) {
            // Applied once; a value an earlier track gave in this pass stands too.
            if ((applied & bit) != 0 || (node->valueMask & bit) != 0) {
                continue;
            }
            applied |= bit;
        } else {
            // An ordinary track takes the parameter over, so it no longer counts as applied at
            // creation.
            applied &= ~bit;
        }
        if ((row->sources & SourceOf(sub->type)) == 0) {
            continue;
        }
        if (row->colour != nullptr) {
            SequenceParameterValue value{};
            // The start colour is set before the evaluation, so it is what remains to be written
            // when the track gives nothing.
            value.colour = row->colourStart;
            const bool given = CSequenceParameterTrack::EvaluateLinked(sub, 0, head, length, &value);
            if (given || row->colourAlways) {
                row->colour(*node, value.colour);
                node->valueMask |= bit;
            }
            continue;
        }
        // Channels are independent: if only the second one has a value, the first field keeps its
        // old content, yet the parameter's bit is set for both.
        for (int32_t channel = 0; channel < row->channels; ++channel) {
            SequenceParameterValue value{};
            if (CSequenceParameterTrack::EvaluateLinked(sub, channel, head, length, &value)) {
                *row->real(*node, channel) = value.real;
                node->valueMask |= bit;
            }
        }
        // The flag is raised for the track's presence, even when no channel gave a value.
        if (row->id == SEQUENCE_PARAM_IMAGE_SPEED) {
            node->overrideFlags |= TRACK_EVAL_IMAGE_SPEED;
            SetImagePosition(track, sub, head, length, node);
        } else if (row->id == SEQUENCE_PARAM_IMAGE_INDEX) {
            node->overrideFlags |= TRACK_EVAL_IMAGE_INDEX;
        }
    }
    // The origin bit is always outside the mask, so a creation-only origin is not remembered; it
    // has to be applied each time because the origin was zeroed above.
    node->creationMask = applied & mask;
}

void CSequenceManager::EvaluateGraphicTrack(CSequenceInstance* instance, CSequenceBaseTrack* track,
                                            TrackEvalNode* node, float head, float lastHead, float direction,
                                            float length, bool evaluated)
{
    // Cleared first, so a head between keyframes or a key with a missing sprite leaves the node
    // without one.
    node->spriteIndex = -1;
    CSequenceGraphicTrack::Store* store = SequenceTrack_ReadStore<CSequenceGraphicTrack>(track);
    // The index is looked up here rather than through KeyAt because the event hook below needs it
    // as well as the key.
    const int32_t at = store != nullptr ? store->FindKeyframeAt(head, length) : -1;
    const CGraphicTrackKey* key = at >= 0 ? store->At(at)->GetFirstChannel() : nullptr;
    if (key == nullptr || !Sprite_Exists(key->spriteIndex)) {
        return;
    }
    node->spriteIndex = key->spriteIndex;
    // The origin is added only when the parameters were evaluated again, which cleared it.
    if (evaluated) {
        const CSprite* sprite = Sprite_Get(key->spriteIndex);
        if ((node->overrideFlags & TRACK_EVAL_XORIGIN_SET) == 0) {
            // Added to an animated origin, not put in its place: a parameter of 4 and a sprite
            // origin of 16 give 20.
            node->xorigin += static_cast<float>(sprite->xorigin);
        }
        if ((node->overrideFlags & TRACK_EVAL_YORIGIN_SET) == 0) {
            node->yorigin += static_cast<float>(sprite->yorigin);
        }
    }
    const SequenceInstanceHooks& hooks = SequenceInstance_GetHooks();
    // Called on unchanged passes too, and only when a valid sprite was found.
    if (instance != nullptr && hooks.queueGraphicSpriteEvents != nullptr) {
        hooks.queueGraphicSpriteEvents(instance, node, track, at, key->spriteIndex, head, lastHead, direction);
    }
}

void CSequenceManager::EvaluateTextTrack(CSequenceBaseTrack* track, TrackEvalNode* node, float head, float length,
                                         bool evaluated)
{
    const CTextTrackKey* key = KeyAt<CSequenceTextTrack>(track, head, length);
    // Origin 0 is the first column and row and would add nothing, so the measuring is skipped. The
    // evaluated test keeps the anchor from being added again to an origin that was not reset.
    if (key != nullptr && key->origin != 0 && evaluated) {
        // The anchor: column origin mod 3, row origin / 3, each half a size per step.
        float width = node->frameSizeX;
        float height = node->frameSizeY;
        // Wrapped text is anchored within its frame size; unwrapped text is measured, and the
        // result replaces both sizes.
        if (key->wrap == 0) {
            GR_Text_MeasureWithFont(key->text != nullptr ? key->text : "", key->fontIndex, node->characterSpacing,
                                    node->lineSpacing, node->paragraphSpacing, &width, &height);
        }
        if ((node->overrideFlags & TRACK_EVAL_XORIGIN_SET) == 0) {
            // Origin 5 is column 2, row 1: a text 100 wide and 40 high moves the origin by 100
            // across and, below, by 20 down.
            node->xorigin += static_cast<float>(key->origin % 3) * width * 0.5f;
        }
        if ((node->overrideFlags & TRACK_EVAL_YORIGIN_SET) == 0) {
            node->yorigin += static_cast<float>(key->origin / 3) * height * 0.5f;
        }
    }

    TrackEvalTextEffects& effects = *node->textEffects;
    effects.effectsEnabled = 0;
    // The mask is the difference of two single bits, which sets every bit from the lower one up to
    // just below the higher, as 128 - 16 gives bits 4, 5 and 6. Without any of them the effects
    // stay off.
    if ((node->valueMask & kTextEffectBits) == 0) {
        return;
    }
    // The bit is tested beside each value because the fields keep values from earlier passes; a
    // number alone does not show that a track gave it now.
    auto has = [node](int32_t id) { return (node->valueMask & SequenceParameter_Bit(id)) != 0; };
    // Thickness 0 and an opaque white core alter nothing, so they do not turn the effects on by
    // themselves.
    if ((has(SEQUENCE_PARAM_THICKNESS) && effects.thickness != 0.0f) ||
        (has(SEQUENCE_PARAM_CORE_COLOUR) && ((effects.coreColour & kWhite) != kWhite || effects.coreAlpha != 1.0f))) {
        effects.effectsEnabled = 1;
    }
    effects.glowEnabled = (has(SEQUENCE_PARAM_GLOW_START) && effects.glowStart != 0.0f) ||
                          (has(SEQUENCE_PARAM_GLOW_END) && effects.glowEnd != 0.0f);
    effects.outlineEnabled = has(SEQUENCE_PARAM_OUTLINE_DIST) && effects.outlineDist != 0.0f;
    effects.dropShadowEnabled =
        (has(SEQUENCE_PARAM_SHADOW_SOFTNESS) && effects.shadowSoftness != 0.0f) ||
        (has(SEQUENCE_PARAM_SHADOW_OFFSET) && (effects.shadowOffsetX != 0.0f || effects.shadowOffsetY != 0.0f));
    // Any single effect is enough to turn the whole on, even with a neutral core.
    if (effects.glowEnabled != 0 || effects.outlineEnabled != 0 || effects.dropShadowEnabled != 0) {
        effects.effectsEnabled = 1;
    }
}

// Called twice per track. Pass 1 only adds the nested sequence's origin, which the node's matrix
// needs; pass 2 takes the world matrix built from it and evaluates the nested tracks. Both passes
// select keyframes the same way, so the origin and the tracks come from the same nested sequence.
void CSequenceManager::EvaluateSequenceTrack(int32_t pass, CLayerSequenceElement* element, CSequence* sequence,
                                             CSequenceInstance* instance, CSequenceBaseTrack* track,
                                             TrackEvalNode* node, Matrix4* world, float head, float lastHead,
                                             float direction, bool changed)
{
    node->sequenceID = -1;
    node->sequence = nullptr;
    CSequenceSequenceTrack::Store* store = SequenceTrack_ReadStore<CSequenceSequenceTrack>(track);
    if (store == nullptr || sequence == nullptr) {
        return;
    }
    float speed = sequence->playbackSpeed;
    // The search wants a positive rate, so a sequence playing backwards hands over its speed's
    // size and a flipped direction.
    if (speed < 0.0f) {
        speed = -speed;
        direction = -direction;
    }
    int32_t first[2];
    int32_t last[2];
    // The result can be ignored: empty ranges come back as -1 and are skipped in the loop.
    store->FindKeysInRange(sequence->loopmode, speed, sequence->length, lastHead, head, direction, first, last, false,
                           false);
    // Only whole frames decide: at head 14.7 a keyframe at 10 with span 5 still plays, as 14 < 15,
    // while one at 14.5 waits until the head reaches 15.
    const float whole = std::trunc(head);
    for (int32_t range = 0; range < 2; ++range) {
        if (first[range] < 0 || last[range] < first[range]) {
            continue;  // empty, or met moving down
        }
        for (int32_t i = first[range]; i <= last[range]; ++i) {
            Keyframe<CSequenceTrackKey>* keyframe = store->At(i);
            CSequenceTrackKey* key = keyframe->GetFirstChannel();
            CSequence* nested = key != nullptr ? SequenceTable_Get(key->sequence) : nullptr;
            // A sequence already on the path is skipped; one that contains itself, directly or
            // through others, would otherwise recurse without end.
            if (nested == nullptr || SequencePath_Contains(nested)) {
                continue;
            }
            SequencePathScope onKeyframe(keyframe);
            SequencePathScope onKey(key);
            SequencePathScope onSequence(nested);
            const float span = store->GetKeySpan(i, sequence->length);
            const float from = keyframe->frame;
            // The search returns all keyframes met on the way from lastHead to head; this keeps
            // just those the head now stands in.
            if (!(from <= whole && whole < from + span)) {
                continue;
            }
            if (pass == 1) {
                // Only a changed pass has zeroed the origin, so adding on other passes would make
                // it grow with each update.
                if (changed && (node->overrideFlags & TRACK_EVAL_XORIGIN_SET) == 0) {
                    node->xorigin += nested->xorigin;
                }
                if (changed && (node->overrideFlags & TRACK_EVAL_YORIGIN_SET) == 0) {
                    node->yorigin += nested->yorigin;
                }
                continue;
            }
            node->sequenceID = nested->index;
            node->sequence = nested;
            GC_WriteBarrier(node, nested);
            float ratio = 1.0f;
            // A stopped parent keeps ratio 1, which also avoids dividing by zero. At speeds per
            // second, a nested 30 in a parent at 60 gives 0.5, so 20 frames into the keyframe is
            // local frame 10.
            if (sequence->playbackSpeed != 0.0f) {
                ratio = nested->playbackSpeed;
                if (sequence->playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) {
                    ratio /= sequence->playbackSpeed;
                }
            }
            // Taken from the two heads rather than from the direction parameter; a head that did
            // not move counts as forward.
            float localDirection = lastHead > head ? -1.0f : 1.0f;
            float t = (Clamp(head, from, from + span) - from) * ratio;
            // Clamped to the keyframe as well: entering one at 10 from a last head of 8 gives
            // local 0, not a negative frame.
            const float t0 = (Clamp(lastHead, from, from + span) - from) * ratio;
            t = CSequence::WrapLocalHead(nested, t, &localDirection);
            // The nested tracks become children of this node, so they inherit its values and are
            // placed by its world matrix; passing track lets its trait decide about the pivot.
            EvaluateTracks(element, nested, instance, &node->activeTracks, node, world, track, nested->firstTrack, t,
                           t0, localDirection, changed);
        }
    }
}

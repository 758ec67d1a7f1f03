// SpriteSequence: the sprite's own sequence as a root, its loading and the animation's questions.
#include "Files/Sprite/SpriteSequence.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"

namespace {

// The word before a sprite's sequence record is not part of it.
constexpr uint64_t kSequenceLeadWord = 4;

// Null means either no such sprite or a sprite without a sequence; callers get one test for both.
const CSequence* SequenceOf(int32_t index)
{
    const CSprite* sprite = Sprite_Get(index);
    return sprite != nullptr ? sprite->sequence : nullptr;
}

}  // namespace

// The sprite is touched only after the whole record has been read, so a false return leaves its
// earlier sequence and origin as they were.
bool Sprite_LoadSequence(CSprite& sprite, DataReader& reader, uint32_t offset)
{
    if (reader.Bytes(offset, kSequenceLeadWord, "the sequence") == nullptr) {
        return false;
    }
    // The offset is widened to 64 bits before the lead word is added, so one near the top of the
    // 32-bit range cannot wrap round to the start of the image.
    auto* sequence = new CSequence();
    // A sequence that failed stays unreachable and the collector takes it.
    if (!sequence->LoadFromChunk(reader, uint64_t{offset} + kSequenceLeadWord)) {
        return false;
    }
    sprite.xorigin = static_cast<int32_t>(sequence->xorigin);
    sprite.yorigin = static_cast<int32_t>(sequence->yorigin);
    Sprite_SetSequence(sprite, sequence);
    return true;
}

void Sprite_SetSequence(CSprite& sprite, CSequence* sequence)
{
    // Without this test, setting the held sequence again would take it off the roots and put it
    // back, leaving it unrooted in between.
    if (sprite.sequence == sequence) {
        return;
    }
    Sprite_ReleaseSequence(sprite.sequence);
    sprite.sequence = sequence;
    // Null is a valid argument: the sprite then simply ends up without a sequence.
    if (sequence != nullptr) {
        GC_AddRoot(sequence);
    }
}

// Only the root is removed. A sprite's pointer to the sequence is not cleared here, so the caller
// must replace it, as Sprite_SetSequence does.
void Sprite_ReleaseSequence(CSequence* sequence)
{
    if (sequence != nullptr) {
        GC_RemoveRoot(sequence);
    }
}

CSequenceSpriteFramesTrack* Sprite_FramesTrack(const CSprite& sprite)
{
    // Only the first track is looked at, so a frames track further along is not found. The type is
    // tested before the cast because a static_cast checks nothing itself.
    CSequenceBaseTrack* first = sprite.sequence != nullptr ? sprite.sequence->firstTrack : nullptr;
    return first != nullptr && first->type == SEQUENCE_TRACK_SPRITE_FRAMES ? static_cast<CSequenceSpriteFramesTrack*>(first)
                                                                          : nullptr;
}

bool Sprite_GetAnimation(int32_t index, RunSpriteAnimation* out)
{
    // The lookup comes before the reset, so on false the caller's structure is left untouched.
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return false;
    }
    *out = RunSpriteAnimation{};
    const CSequence* sequence = sprite->sequence;
    out->playbackSpeed = sequence != nullptr ? sequence->playbackSpeed : sprite->playbackSpeed;
    out->speedType = sequence != nullptr ? sequence->playbackSpeedType : sprite->playbackSpeedType;
    out->sequenceBacked = sequence != nullptr;
    // Without a sequence the track and key fields keep the defaults set by the reset above.
    if (sequence == nullptr) {
        return true;
    }
    CSequenceSpriteFramesTrack* frames = Sprite_FramesTrack(*sprite);
    out->hasFramesTrack = frames != nullptr;
    out->keyCount = frames != nullptr ? frames->GetKeyframeCount() : 0;
    out->hasMessageKeys = sequence->messageEventKeyframes->GetCount() > 0;
    return true;
}

float Sprite_SequenceImageAt(int32_t index, float head)
{
    const CSprite* sprite = Sprite_Get(index);
    CSequenceSpriteFramesTrack* frames = sprite != nullptr ? Sprite_FramesTrack(*sprite) : nullptr;
    return frames != nullptr ? frames->GetImageIndexAt(head) : -1.0f;
}

void Sprite_SequenceKey(int32_t index, int32_t key, float* start, float* length)
{
    *start = 0.0f;
    *length = 0.0f;
    const CSprite* sprite = Sprite_Get(index);
    CSequenceSpriteFramesTrack* frames = sprite != nullptr ? Sprite_FramesTrack(*sprite) : nullptr;
    const CSequenceSpriteFramesTrack::Store* store = frames != nullptr ? frames->FramesStore() : nullptr;
    const KeyframeBase* keyframe = store != nullptr ? store->KeyframeAt(key) : nullptr;
    // A keyframe is reached only through the sprite's sequence, so SequenceOf cannot give null
    // here.
    if (keyframe != nullptr) {
        *start = keyframe->frame;
        *length = store->GetKeyLength(key, SequenceOf(index)->length);
    }
}

bool Sprite_SequenceWrapHead(int32_t index, float* head, float* step)
{
    const CSequence* sequence = SequenceOf(index);
    if (sequence == nullptr) {
        return false;
    }
    // The wrap works on a copy of which only the sign is used: if 0.5 goes in and comes back
    // negative, whatever its size, the step becomes -0.5.
    float direction = *step;
    bool finished = false;
    bool wrapped = false;
    CSequence::WrapHeadPosition(sequence, head, &direction, &finished, &wrapped);
    // A zero step has no direction to turn; the last test keeps it from becoming -0.0.
    if ((direction < 0.0f) != (*step < 0.0f) && *step != 0.0f) {
        *step = -*step;
    }
    return wrapped;
}

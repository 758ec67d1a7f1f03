// SpriteSequence: a sprite's own sequence: loading it from a sprite record, holding it, and what image animation asks of it.
#pragma once

#include <cstdint>

class CSequence;
class CSequenceSpriteFramesTrack;
class CSprite;
class DataReader;
struct RunSpriteAnimation;

// Reads the sequence a sprite record carries at the image offset (the word there is skipped, the
// record follows it); the sprite takes the sequence and its origin, truncated. False when the record
// does not lie inside the image (the reader has reported it).
bool Sprite_LoadSequence(CSprite& sprite, DataReader& reader, uint32_t offset);
// Gives the sprite its own sequence (releasing one it held). The sequence is a permanent root while
// the sprite holds it, whatever the collector switch: the collector frees it once let go.
void Sprite_SetSequence(CSprite& sprite, CSequence* sequence);
// Lets a sequence go (the release hook the sprite record calls when cleared).
void Sprite_ReleaseSequence(CSequence* sequence);

// The sequence's first track when it is a sprite-frames track; null otherwise.
CSequenceSpriteFramesTrack* Sprite_FramesTrack(const CSprite& sprite);

// Image animation's questions, by sprite index. The settings: false when the sprite does not exist;
// a sprite's own sequence stands for its speed and type.
bool Sprite_GetAnimation(int32_t index, RunSpriteAnimation* out);
// The frames track's image index at a head; -1 without one or where no keyframe holds the head.
float Sprite_SequenceImageAt(int32_t index, float head);
// A frames keyframe's start and the span it covers; both 0 for a key the track does not have.
void Sprite_SequenceKey(int32_t index, int32_t key, float* start, float* length);
// The sprite's sequence's loop mode applied to a head moving by the step: ping-pong turns the step
// (its size kept). True when the head wrapped, bounced or reached the end of a play-once sequence;
// nothing (false) for a sprite without a sequence.
bool Sprite_SequenceWrapHead(int32_t index, float* head, float* step);

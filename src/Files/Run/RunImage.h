// Image animation of one instance per frame, for plain sprites and for sprites backed by an embedded sequence.
#pragma once

#include <cstdint>

class CInstance;

// Advances image_index by image_speed, wraps it once and raises the animation-end event.
void Run_AdvanceImage(CInstance* instance);
// Moves the head of an instance whose sprite is a sequence; unless quiet, queues the message events passed.
void Run_SetSequenceHead(CInstance* instance, float head, bool quiet);

// The key of a sequence-backed sprite that shows image_index, and the share of that key: image_index's
// share of the frames picks the key. False when the sprite has no frames (the head then stays).
bool Run_SequenceKeyForImage(float imageIndex, int32_t imageNumber, int32_t keyCount, int32_t* key, float* fraction);

// SequenceTrackProperties: the script properties of tracks: the ten every track has, the parameter tracks' interpolation, and the clip-mask track's mask and subject.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// The properties every track has, in prototype order; count receives their number.
const KVObjectBase::PropertyEntry* SequenceTrackProperties_Common(int32_t* count);
// The property table a track class of its own builds its prototype from: the common ten followed by
// interpolation for the real, colour and audio-effect types, by mask and subject for the clip-mask type.
const KVObjectBase::PropertyEntry* SequenceTrackProperties_Table(int32_t trackType, int32_t* count);

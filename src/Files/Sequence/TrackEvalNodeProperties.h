// TrackEvalNodeProperties: the script properties of an evaluated node: its transform, colours, audio and image values, what its track kind made, the text values and effects, and its place in the node tree.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// The property table the node class builds its prototype from, in prototype order; count receives its length.
const KVObjectBase::PropertyEntry* TrackEvalNodeProperties_Table(int32_t* count);

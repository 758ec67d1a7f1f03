// SequenceProperties: the script properties of the "Sequence" class, read and written on the sequence itself.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// The property table a sequence's prototype is built from, in prototype order; count receives its length.
const KVObjectBase::PropertyEntry* SequenceProperties_Table(int32_t* count);

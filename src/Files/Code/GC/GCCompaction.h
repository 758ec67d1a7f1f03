// After a pass: survivors move up a generation, the generation sets move with them, and the registry is packed.
#pragma once

#include <cstdint>

// The oldest generation whose survivors are raised by a pass: survivors end at most in generation 3.
constexpr int32_t GC_PROMOTE_UP_TO = 2;

// Ends a finished pass over generation g. Every survivor of generations 0..min(g, GC_PROMOTE_UP_TO)
// moves up one generation, and the generation sets move with them so that every reference from an
// older object into a younger one stays remembered. When the swept slot range is sparse (more than
// GC_COMPACT_SPARSENESS slots per survivor) its objects are moved down into the freed slots: the
// registry, the objects' slot numbers and the generations' slot ranges stay consistent, and new
// objects are then made above them. firstGarbageSlot (-1 none) widens the range downwards.
void GCCompaction_FinishPass(int32_t generation, int32_t firstGarbageSlot);

// The same spread over slices: begun once, then continued until it reports that it is done. The
// sets move and the generations' slot ranges are reset at the start; when more survivors are left
// to raise than one slice walks, the walk raises them slice by slice instead, without packing (script
// code runs between slices, making objects in free slots). Objects made during the pass are raised
// with the survivors (a survivor may hold them unremembered). True when the whole end was done.
bool GCCompaction_BeginFinish(int32_t generation, int32_t firstGarbageSlot);
// Raises survivors until the clock passes the deadline; true when the walk is over.
bool GCCompaction_ContinueFinish(int64_t deadline);

// Survivors one slice raises at most (and packs, when the range is sparse) in one go: about 30 ns
// each (an object read and maybe moved), some 250 us, half the slice ceiling.
constexpr int32_t GC_FINISH_SURVIVORS_PER_SLICE = 8000;
// Packing ends by remaking the free ranges from every word of the registry (about 3 ns a word, and
// the old ranges given back): above this many words (262144 slots) that alone would take the slice
// past its ceiling, so survivors are then raised over slices without packing.
constexpr int32_t GC_PACK_REGISTRY_WORDS = 8192;

// The union of the registry-slot ranges of generations 0..g (first > last when empty).
void GC_GenerationSlotRange(int32_t generation, int32_t* first, int32_t* last);

// Slots per survivor above which a swept range is packed.
constexpr double GC_COMPACT_SPARSENESS = 2.0;

// Before a pass over generation g: the sets of the younger generations that grew large and emptied
// out are made smaller again.
void GCCompaction_ShrinkSets(int32_t generation);

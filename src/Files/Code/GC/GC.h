// The collector's face: what the rest of the script core, and the areas above it through Script.h, use of Files/Code/GC/ (entry points, contexts, marking of held objects, roots, registry, write barrier).
//
// The collector is generational, incremental and mark-and-sweep. Every collected object has a
// registry slot and a generation: 0 when made, raised by one (up to GC_PROMOTE_UP_TO + 1) each time
// it survives a pass that collects its generation. A pass over generation g marks from the roots
// (permanent roots, root sources, the context stack, the interpreter's stacks) and from the
// generation sets of 0..g, then sweeps the slots of generations 0..g; older objects are neither
// traced nor freed, so they count as alive. The frame loop runs a pass in slices (GC_Collect), so
// script code runs, and stores references, between the slices of one marking phase, and between
// the slices of its sweep (unless dispose methods must be looked for first).
//
// While a sweep is spread over slices: objects made since the pass began carry its creation stamp
// and are live; every other unmarked object of the swept generations is unreachable, and the only
// way script code could reach one again, a weak reference, reads it as gone (GC_IsDoomed): what it
// references may have been freed in an earlier slice. What the emptied objects held is released
// once the whole sweep (or the worker's batch) is over, a slice at a time.
//
// What the write barrier (GC_WriteBarrier, run for every object reference stored into an object,
// an array holder or a container) keeps true:
// - While marking: no unmarked object of a collected generation is reachable only through a holder
//   the pass already marked (or an older holder, which the pass treats as marked): such a stored
//   object is queued for marking at once, so a slice boundary never loses it.
// - Between generations, at all times: an object that holds a reference into a younger generation
//   is in the generation sets from the target's generation up to just below its own, and the target
//   is in its generation's set. A pass over a young generation marks from those sets, so it never
//   frees what only an older object references.
// When the sets are rebuilt: a pass over every generation starts with the sets empty and refills
// them from the references it traces (and from the barrier while it runs), so entries of
// references that are gone stop keeping objects alive; a pass abandoned half-way first finishes
// marking so that the sets are whole again. GC_Reset (shutdown, restart) empties them and makes
// every survivor generation 0, after which no reference between generations needs remembering.
#pragma once

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCRoots.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCWriteBarrier.h"

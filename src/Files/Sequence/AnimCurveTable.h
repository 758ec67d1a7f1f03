// AnimCurveTable: the animation curves numbered by their slot, and what names one of them in a script value.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

class CAnimCurve;

// The reference tag of animation-curve assets.
constexpr uint32_t ANIMCURVE_REF_TAG = 0x0100000A;

// A new curve in the first empty slot (the table doubles when full, from 1), its index the slot; a
// permanent root while the table holds it. Null when no slot can be had.
CAnimCurve* AnimCurveTable_Create();
// Empties the table and gives it exactly count empty slots (the data file's curves are placed next).
bool AnimCurveTable_SetSlots(int32_t count);
// Gives the table count empty leading slots for the curves of the data file's curve chunk: the curves
// it already holds (the ones sprites' sequences own, read before the chunk) move to the slots after
// them, their index updated and still roots, so that no two curves ever claim one slot.
bool AnimCurveTable_ReserveLeading(int32_t count);
// Puts a curve read from the data file into its (empty) slot: index set, counted, made a root.
void AnimCurveTable_Place(int32_t slot, CAnimCurve* curve);
// The curve of the slot; null for a negative index, one past the table or an empty slot.
CAnimCurve* AnimCurveTable_Get(int32_t index);
bool AnimCurveTable_Contains(const CAnimCurve* curve);
// Empties the curve's slot and lets the collector have it (nothing when the table does not hold it).
void AnimCurveTable_Remove(CAnimCurve* curve);
// Slots of the table, used or not: the bound of curve references.
int32_t AnimCurveTable_Capacity();
int32_t AnimCurveTable_Count();
// Lets every curve go and frees the slots (end of the game, tests).
void AnimCurveTable_Clear();

// The curve the argument names: a curve object itself (another object names none), or an index or
// curve reference bounded by the table, whose reference error is raised. Null when none.
CAnimCurve* AnimCurve_Resolve(RValue* args, int index);

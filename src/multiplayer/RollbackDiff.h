// The rollback state diff: a readable report, on the error console, of every difference between a saved state and its re-simulation.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>
#include <string>

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

// One report's context: the value slots compared so far, on either side.
struct RollbackDiffContext {
    CHashMap<const RValue*, bool> visited;
};

// The base state (the one saved first) against the rollback state (the same frame simulated again):
// the first differing byte, the frames, the lengths, then the instances field by field down through
// their variables. In every line the base state's value comes first.
void Rollback_DiffStates(RollbackDiffContext* context, const uint8_t* base, uint32_t baseLength,
                         const uint8_t* rollback, uint32_t rollbackLength);

// The parts of the walk: each names instance `index` of the section (of object `name`) and the path
// of the item compared, and prints only differences. Values of different kinds are reported as such
// and compared no further.
void Rollback_DiffValues(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                         const RValue* base, const RValue* rollback);
void Rollback_DiffObjects(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                          const RValue* base, const RValue* rollback);
void Rollback_DiffArrays(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                         const RValue* base, const RValue* rollback);
// The occupied slots of both maps in lock step (a base map with no element reports nothing).
void Rollback_DiffVariableMaps(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                               VarMap* base, VarMap* rollback);
void Rollback_DiffCurves(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                         const CAnimCurve* base, const CAnimCurve* rollback);
void Rollback_DiffCurveChannels(RollbackDiffContext* context, int32_t index, const char* name,
                                const std::string& path, const CAnimCurveChannel* base,
                                const CAnimCurveChannel* rollback);
void Rollback_DiffCurvePoints(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                              const CCurvePoint* base, const CCurvePoint* rollback);

// One line when the two differ: "Instance <index> (<name>) diff in <label>: <base> <rollback>".
// Floats are compared at single precision; texts character by character (none as empty).
void Rollback_DiffPrintInts(int32_t index, const char* name, const std::string& label, int32_t base, int32_t rollback);
void Rollback_DiffPrintUInts(int32_t index, const char* name, const std::string& label, uint32_t base,
                             uint32_t rollback);
void Rollback_DiffPrintFloats(int32_t index, const char* name, const std::string& label, float base, float rollback);
void Rollback_DiffPrintUInt64(int32_t index, const char* name, const std::string& label, uint64_t base,
                              uint64_t rollback);
void Rollback_DiffPrintStrings(int32_t index, const char* name, const std::string& label, const char* base,
                               const char* rollback);

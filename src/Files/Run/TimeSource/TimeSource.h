// The time sources' process-wide state (the three roots, the id map) and the back ends of the time built-ins.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

class CTimeSource;

// Ids of the built-in roots.
constexpr int32_t TIME_SOURCE_GLOBAL_ID = 0;
constexpr int32_t TIME_SOURCE_GAME_ID = 1;
constexpr int32_t TIME_SOURCE_DELAYED_ID = 2;

// Creates the three roots and the id map when not yet present.
void TimeSource_Init();
// Deletes the roots with their trees and the id map.
void TimeSource_Shutdown();

CTimeSource* TimeSource_GetGlobalRoot();
CTimeSource* TimeSource_GetGameRoot();
CTimeSource* TimeSource_GetDelayedRoot();

CTimeSource* TimeSource_Find(int32_t id);
bool TimeSource_Exists(int32_t id);
// Missing ids, built-in roots and failed checks write their message; -1 when nothing was made.
int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType);
int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool repeat);
void TimeSource_CancelCall(int32_t id);
void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyTree(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, int32_t expiryType);
// Getters: -1 after the missing-id message, -1 without one for a built-in root.
int32_t TimeSource_GetParent(int32_t id);
double TimeSource_GetPeriod(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
int32_t TimeSource_GetState(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
// The children in creation order, or null after the missing-id message.
const std::vector<CTimeSource*>* TimeSource_GetChildren(int32_t id);
// Sources scripts made: id-map entries other than the two roots, plus the pending delayed calls.
int32_t TimeSource_Count();


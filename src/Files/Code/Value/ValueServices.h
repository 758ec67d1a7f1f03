// What the value layer asks of subsystems built above it; each owner installs its service at start-up.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class KVObjectBase;

// The id of an instance object (object kind 1).
using InstanceIdReader = int32_t (*)(const KVObjectBase* instance);
// The name of an asset (reference tag group 0x01) or null when it has none.
using AssetNameReader = const char* (*)(uint32_t tag, int32_t index);
// Calls a method object with self, other and arguments, writing its result.
using MethodCaller = void (*)(RValue* result, KVObjectBase* method, KVObjectBase* self, KVObjectBase* other,
                              int argc, RValue* args);

// Each setter takes null to restore the fallback.
void Value_SetInstanceIdReader(InstanceIdReader reader);
void Value_SetAssetNameReader(AssetNameReader reader);
void Value_SetMethodCaller(MethodCaller caller);
// The installed reader (null: none).
InstanceIdReader Value_GetInstanceIdReader();

// The instance id through the installed reader; -1 without one.
int32_t Value_GetInstanceId(const KVObjectBase* instance);
// The asset name through the installed reader; null without one.
const char* Value_GetAssetName(uint32_t tag, int32_t index);
// Calls the method through the installed caller. The fallback runs native and natively compiled
// functions of a method object; other methods leave the result as it is.
void Value_CallMethod(RValue* result, KVObjectBase* method, KVObjectBase* self, KVObjectBase* other, int argc,
                      RValue* args);

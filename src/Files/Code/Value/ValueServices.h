// What the value layer asks of subsystems built above it; each owner installs its service at start-up.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"

class KVObjectBase;

// The id of an instance object (object kind 1).
using InstanceIdReader = int32_t (*)(const KVObjectBase* instance);
// The name of an asset (reference tag group 0x01) or null when it has none.
using AssetNameReader = const char* (*)(uint32_t tag, int32_t index);
// Its reverse: the index of the asset of that reference tag named name, or -1 when none has it.
using AssetIndexReader = int32_t (*)(uint32_t tag, const char* name);
// Whether a reference names something that exists.
using RefExistsReader = bool (*)(uint32_t tag, int32_t index);
// Calls a method object with self, other and arguments, writing its result.
using MethodCaller = void (*)(RValue* result, KVObjectBase* method, KVObjectBase* self, KVObjectBase* other,
                              int argc, RValue* args);

// Each setter takes null to restore the fallback.
void Value_SetInstanceIdReader(InstanceIdReader reader);
void Value_SetAssetNameReader(AssetNameReader reader);
void Value_SetAssetIndexReader(AssetIndexReader reader);
void Value_SetRefExistsReader(RefExistsReader reader);
void Value_SetMethodCaller(MethodCaller caller);
// The installed readers (null: none).
InstanceIdReader Value_GetInstanceIdReader();
AssetNameReader Value_GetAssetNameReader();
AssetIndexReader Value_GetAssetIndexReader();
RefExistsReader Value_GetRefExistsReader();

// The instance id through the installed reader; -1 without one.
int32_t Value_GetInstanceId(const KVObjectBase* instance);
// The asset name through the installed reader; null without one.
const char* Value_GetAssetName(uint32_t tag, int32_t index);
// The asset index through the installed reader; -1 without one.
int32_t Value_FindAssetIndex(uint32_t tag, const char* name);
// Existence through the installed reader; true without one (nothing to check against).
bool Value_RefExists(uint32_t tag, int32_t index);
// Calls the method through the installed caller. The fallback runs native and natively compiled
// functions of a method object; other methods leave the result as it is.
void Value_CallMethod(RValue* result, KVObjectBase* method, KVObjectBase* self, KVObjectBase* other, int argc,
                      RValue* args);

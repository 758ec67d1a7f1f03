// EffectInstance: the collected script object (kind 22) of one effect, pointing at its host, and the parameter operations on its host's members.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

struct EffectInfo;
struct EffectParamInfo;

class EffectInstance : public KVObjectBase {
public:
    // Takes the next process-wide id (1 for the first, wrapping from INT32_MAX to 0).
    EffectInstance(KVObjectBase* host, const EffectInfo* info);
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    // Marks itself and its host: an instance keeps its host alive.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;
    // Forgets the host, then the base's weak references.
    void DetachWeakRefs() override;

    // Sets the host with the collector's write barrier.
    void SetHost(KVObjectBase* newHost);

    KVObjectBase* host = nullptr;
    const EffectInfo* info = nullptr;
    int32_t id = 0;
    uint32_t lastStepFrame = UINT32_MAX;  // the manager's frame counter of its last step; -1 at first
};

// The id the next instance takes (tests put it back).
int32_t EffectInstance_PeekNextId();
void EffectInstance_SetNextId(int32_t id);

// True for an object of kind 22.
bool EffectInstance_IsValue(const RValue& value);
// The instance a value holds, or null.
EffectInstance* EffectInstance_FromValue(const RValue& value);
// The host of an effect instance value, null otherwise.
KVObjectBase* EffectInstance_GetFilterHost(const RValue& value);
// Calls the host's member of that name when it is a method; the result is dropped.
void FilterHost_CallMethod(KVObjectBase* host, const char* name, int32_t argc, RValue* args);

// Host members from the definition's defaults (a parameter without defaults gets no member).
void EffectInstance_InitParameters(EffectInstance* instance);
// result = a new array of the parameter names; unchanged without host, info or parameters.
void EffectInstance_GetParameterNames(EffectInstance* instance, RValue* result);
// The host member of a parameter (created when missing), null for a name that is no parameter.
RValue* EffectInstance_GetParameterRef(EffectInstance* instance, const char* name);
// A new "EffectParameterObject" struct with a member per parameter in result; false (result
// unchanged) without host, info or parameters.
bool EffectInstance_GetParameters(EffectInstance* instance, RValue* result);
// The host's member, or null.
RValue* EffectInstance_GetHostMember(EffectInstance* instance, const char* name);
// Copies the value into the host member when the name is a parameter.
bool EffectInstance_SetParameter(EffectInstance* instance, const char* name, const RValue* value);
// Copies every member of the struct that names a parameter.
bool EffectInstance_SetParameters(EffectInstance* instance, KVObjectBase* values);
// Sets a host member from typed raw data: count below 2 one value, else an array of count values
// (type 1 floats, 2 int32, 3 bytes as 0/1, 4 sprite names as sprite indices).
void EffectInstance_SetParameterFromData(EffectInstance* instance, const char* name, int32_t type, int32_t count,
                                         const void* values);
// The member's value and whether the object has it.
RValue* Struct_FindMemberIfPresent(KVObjectBase* object, const char* name, bool* found);
// The parameter of that name in the definition, or null.
const EffectParamInfo* EffectInfo_FindParam(const EffectInfo* info, const char* name);

// EffectInstance: the effect object's collector life, its host link and the parameter members it reads and writes on its host.
#include "Files/Layer/Effects/EffectInstance.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/Effects/EffectInfo.h"
#include "Files/Support/Support_Assert.h"

#include <climits>

namespace {

// The id the next instance will take. It is shared by all instances, and after INT32_MAX it goes
// on from 0, not from 1.
int32_t s_nextId = 1;

// The prototype of parameter structs: made once, a permanent root like the engine's shared prototypes.
KVObjectBase* s_parameterPrototype = nullptr;

KVObjectBase* ParameterPrototype()
{
    if (s_parameterPrototype == nullptr) {
        s_parameterPrototype = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
        s_parameterPrototype->className = "[[EffectParameterObject]]";
        // The static pointer is invisible to the collector, so the root is what keeps the
        // prototype alive between uses.
        GC_AddRoot(s_parameterPrototype);
        if (RValue* printer = Struct_GetEnginePrototype()->FindVarByName("toString")) {
            s_parameterPrototype->AddValue("toString", printer);
        }
    }
    return s_parameterPrototype;
}

// The shared condition of the calls that walk the whole parameter list: info supplies the names
// and host holds the values.
bool HasParameters(const EffectInstance* instance)
{
    return instance != nullptr && instance->host != nullptr && instance->info != nullptr &&
           !instance->info->params.empty();
}

// One value of raw typed data.
RValue RawValue(int32_t type, const void* values, int32_t index)
{
    // The type decides how the untyped data is read, so it must match what values points to. Bools
    // come back as the integers 0 and 1. A sampler's entry is a sprite name, which is looked up
    // here and returned as an index, or -1 for a null name.
    switch (type) {
        case EFFECT_PARAM_FLOAT: return RValue_MakeReal(static_cast<const float*>(values)[index]);
        case EFFECT_PARAM_INT: return RValue_MakeInt32(static_cast<const int32_t*>(values)[index]);
        case EFFECT_PARAM_BOOL: return RValue_MakeInt32(static_cast<const uint8_t*>(values)[index] != 0 ? 1 : 0);
        case EFFECT_PARAM_SAMPLER: {
            const char* name = static_cast<const char* const*>(values)[index];
            return RValue_MakeInt32(name != nullptr ? Sprite_Find(name) : -1);
        }
        default: return RValue_MakeUndefined();
    }
}

// The raw storage of a parameter's defaults (null when it has none of its type).
const void* DefaultsData(const EffectParamInfo& param, std::vector<const char*>* names)
{
    const EffectParamValues& values = param.defaults;
    switch (param.type) {
        case EFFECT_PARAM_FLOAT: return values.floats.empty() ? nullptr : values.floats.data();
        case EFFECT_PARAM_INT: return values.ints.empty() ? nullptr : values.ints.data();
        case EFFECT_PARAM_BOOL: return values.bools.empty() ? nullptr : values.bools.data();
        case EFFECT_PARAM_SAMPLER:
            // Raw sampler data is an array of char pointers, which a vector of strings does not
            // provide, so the pointers are gathered in names. The result points into names, and
            // the caller must keep that vector alive and unchanged while it reads.
            for (const std::string& text : values.texts) {
                names->push_back(text.c_str());
            }
            return names->empty() ? nullptr : names->data();
        default: return nullptr;
    }
}

}  // namespace

EffectInstance::EffectInstance(KVObjectBase* newHost, const EffectInfo* newInfo)
    : KVObjectBase(0, KIND_UNSET), info(newInfo), id(s_nextId)
{
    s_nextId = s_nextId == INT32_MAX ? 0 : s_nextId + 1;
    // Registration comes before SetHost, which raises a write barrier for this object.
    GC_RegisterObject(this, OBJECT_KIND_EFFECT_INSTANCE);
    SetHost(newHost);
}

bool EffectInstance::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    // The host is a plain field and not a script variable, so it is queued here by hand; without
    // this it could be collected while the instance still points to it.
    GC_QueueMark(host);
    return true;
}

// Weak references go first, then the variables, then the object itself, so nothing may use the
// instance after this call.
void EffectInstance::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void EffectInstance::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    // The instance does not own its host, so the link is only dropped, not freed.
    host = nullptr;
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void EffectInstance::DetachWeakRefs()
{
    host = nullptr;
    KVObjectBase::DetachWeakRefs();
}

void EffectInstance::SetHost(KVObjectBase* newHost)
{
    host = newHost;
    // Tells the collector of the new reference. Storing a host directly would bypass this; the
    // other writes to the field only clear it.
    GC_WriteBarrier(this, newHost);
}

int32_t EffectInstance_PeekNextId()
{
    return s_nextId;
}

// The next instance made takes exactly this id. Nothing here checks whether a live instance
// already has it.
void EffectInstance_SetNextId(int32_t id)
{
    s_nextId = id;
}

bool EffectInstance_IsValue(const RValue& value)
{
    // The test of the object's kind is what makes the downcast in EffectInstance_FromValue valid.
    return value.Kind() == KIND_OBJECT && value.obj != nullptr && value.obj->kind == OBJECT_KIND_EFFECT_INSTANCE;
}

EffectInstance* EffectInstance_FromValue(const RValue& value)
{
    return EffectInstance_IsValue(value) ? static_cast<EffectInstance*>(value.obj) : nullptr;
}

KVObjectBase* EffectInstance_GetFilterHost(const RValue& value)
{
    EffectInstance* instance = EffectInstance_FromValue(value);
    return instance != nullptr ? instance->host : nullptr;
}

void FilterHost_CallMethod(KVObjectBase* host, const char* name, int32_t argc, RValue* args)
{
    if (host == nullptr) {
        return;
    }
    const RValue* method = host->FindVarByName(name);
    // A missing member, or one that is not a method, is skipped silently, so a host need not
    // define every method.
    if (method == nullptr || method->Kind() != KIND_OBJECT || method->obj == nullptr ||
        method->obj->kind != OBJECT_KIND_METHOD) {
        return;
    }
    // The call may replace the member: it runs on a copy.
    ScopedRValue held;
    RValue_Set(&held.value, method);
    ScopedRValue result;
    Method_Call(host, host, &result.value, &held.value, argc, args);
}

const EffectParamInfo* EffectInfo_FindParam(const EffectInfo* info, const char* name)
{
    if (info == nullptr || name == nullptr) {
        return nullptr;
    }
    // With duplicate names the first one wins. The pointer leads into the params vector and lasts
    // only while that vector is unchanged.
    for (const EffectParamInfo& param : info->params) {
        if (param.name == name) {
            return &param;
        }
    }
    return nullptr;
}

void EffectInstance_SetParameterFromData(EffectInstance* instance, const char* name, int32_t type, int32_t count,
                                         const void* values)
{
    if (instance == nullptr || instance->host == nullptr || name == nullptr || values == nullptr) {
        return;
    }
    KVObjectBase* host = instance->host;
    // The name is not checked against the definition, so this can add a member to the host that
    // the effect does not declare.
    RValue* member = host->GetOrCreateVarByName(name);
    if (member == nullptr) {
        return;
    }
    RValue_Free(member);
    RValue_SetUndefined(member);
    // A count of 1 is stored as a plain value and not as an array of one. A count of 0 also comes
    // here and reads index 0, so values must hold at least one entry.
    if (count < 2) {
        const RValue single = RawValue(type, values, 0);
        RValue_Set(member, &single);
        return;
    }
    GCContextScope context(host);
    RValue_SetNewArray(member, host);
    // From the last element down: the first store sizes the array.
    for (int32_t i = count - 1; i >= 0; --i) {
        const RValue element = RawValue(type, values, i);
        RValue_SetIndexed(member, &element, host, i);
    }
}

void EffectInstance_InitParameters(EffectInstance* instance)
{
    if (instance == nullptr || instance->info == nullptr) {
        return;
    }
    for (const EffectParamInfo& param : instance->info->params) {
        std::vector<const char*> names;
        const void* data = DefaultsData(param, &names);
        // Both tests are needed, since present can be set while the vector of the type is empty. A
        // skipped parameter leaves the host's member as it was.
        if (param.name.empty() || !param.defaults.present || data == nullptr) {
            continue;
        }
        // ReadValues sizes array defaults to Count() and takes a single default only where Count()
        // is 1, so the read stays inside the storage.
        EffectInstance_SetParameterFromData(instance, param.name.c_str(), param.type, param.Count(), data);
    }
}

void EffectInstance_GetParameterNames(EffectInstance* instance, RValue* result)
{
    if (!HasParameters(instance)) {
        return;
    }
    RValue_Free(result);
    RValue_SetNewArray(result, GC_GetContextOrGlobal());
    const int32_t count = static_cast<int32_t>(instance->info->params.size());
    // Filled from the last name down, as in EffectInstance_SetParameterFromData: three names are
    // stored at 2, 1, 0, so the array has its full size after the first store.
    for (int32_t i = count - 1; i >= 0; --i) {
        ScopedRValue name;
        RValue_SetString(&name.value, instance->info->params[static_cast<size_t>(i)].name.c_str());
        RValue_SetIndexed(result, &name.value, nullptr, i);
    }
}

RValue* EffectInstance_GetParameterRef(EffectInstance* instance, const char* name)
{
    // The lookup also returns null for a null info or name. Requiring a declared parameter keeps
    // callers from creating other members on the host.
    if (instance == nullptr || instance->host == nullptr || EffectInfo_FindParam(instance->info, name) == nullptr) {
        return nullptr;
    }
    return instance->host->GetOrCreateVarByName(name);
}

bool EffectInstance_GetParameters(EffectInstance* instance, RValue* result)
{
    if (!HasParameters(instance)) {
        return false;
    }
    KVObjectBase* values = Struct_Create(result);
    values->className = "EffectParameterObject";
    values->prototype = ParameterPrototype();
    // The prototype is stored straight into the field, so the barrier has to be raised by hand.
    GC_WriteBarrier(values, values->prototype);
    for (const EffectParamInfo& param : instance->info->params) {
        RValue* member = instance->host->GetOrCreateVarByName(param.name.c_str());
        // A host member that is unset is reported as undefined, so the struct still gets an entry
        // for that parameter.
        const RValue copy = member != nullptr && member->Kind() != KIND_UNSET ? *member : RValue_MakeUndefined();
        values->AddValue(param.name.c_str(), &copy);
    }
    return true;
}

RValue* EffectInstance_GetHostMember(EffectInstance* instance, const char* name)
{
    if (instance == nullptr || instance->host == nullptr) {
        return nullptr;
    }
    bool found = false;
    // Unlike EffectInstance_GetParameterRef, this accepts names the effect does not declare and
    // does not create a missing member.
    RValue* member = Struct_FindMemberIfPresent(instance->host, name, &found);
    return found ? member : nullptr;
}

bool EffectInstance_SetParameter(EffectInstance* instance, const char* name, const RValue* value)
{
    RValue* member = EffectInstance_GetParameterRef(instance, name);
    if (member == nullptr) {
        return false;
    }
    // The value is stored into a member of the host, so the host is the collector context for the
    // write.
    GCContextScope context(instance->host);
    RValue_Set(member, value);
    return true;
}

bool EffectInstance_SetParameters(EffectInstance* instance, KVObjectBase* values)
{
    if (!HasParameters(instance) || values == nullptr) {
        return false;
    }
    // The walk follows the declared parameters, not the members of values: extra members are
    // ignored, and a parameter missing from values keeps its present value. The result is true
    // even when nothing matched.
    for (const EffectParamInfo& param : instance->info->params) {
        bool found = false;
        const RValue* value = Struct_FindMemberIfPresent(values, param.name.c_str(), &found);
        if (found) {
            EffectInstance_SetParameter(instance, param.name.c_str(), value);
        }
    }
    return true;
}

RValue* Struct_FindMemberIfPresent(KVObjectBase* object, const char* name, bool* found)
{
    RValue* member = object != nullptr && name != nullptr ? object->FindVarByName(name) : nullptr;
    *found = member != nullptr && member->Kind() != KIND_UNSET;
    // The flag is written on every path, null arguments included, and agrees with the returned
    // pointer: an unset slot gives false and null.
    return *found ? member : nullptr;
}
